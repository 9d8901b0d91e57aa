#include <QuartzCore/QuartzCore.h>

#include "LayerTestSupport.h"

#include <Foundation/NSData.h>
#include <Foundation/NSString.h>
#include <ImageIO/CGImageSource.h>
#include <ObjC/Runtime.h>
#include <Testing/ApplicationContainer.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// Draws a blue square in its top-left quarter, in layer (y-down) space.
class QuarterLayer : public CALayer {
    OBJC_CLASS(QuarterLayer, CALayer)
public:
    int drawCount { 0 };
    void drawInContext(CGContextRef context) override
    {
        ++drawCount;
        CGContextSetRGBFillColor(context, 0, 0, 1, 1);
        CGContextFillRect(context, CGRectMake(0, 0, bounds().size.width / 2, bounds().size.height / 2));
    }
};

}

OBJC_REGISTER_CLASS(QuarterLayer)

using Pixel = std::array<int, 4>;

// A 100 x 80 white root with: a red layer (10, 10, 40, 30); a green layer at
// half opacity (60, 10, 30, 30); a clipping layer (10, 50, 20, 20) whose
// yellow sublayer (10, 10, 40, 40) overflows; a drawing layer (40, 45, 40,
// 30); and a hidden black layer over everything.
struct SampleTree {
    Ref<CALayer> root = CALayer::layer();
    Ref<QuarterLayer> drawing = make<QuarterLayer>();

    SampleTree()
    {
        root->setBounds(CGRectMake(0, 0, 100, 80));
        root->setBackgroundColor(makeRGBColor(1, 1, 1).get());
        auto add = [&](CALayer* layer, CGRect frame, CGColorRef color, CALayer* parent) {
            layer->setFrame(frame);
            layer->setBackgroundColor(color);
            parent->addSublayer(layer);
        };
        add(CALayer::layer().get(), CGRectMake(10, 10, 40, 30), makeRGBColor(1, 0, 0).get(), root.get());
        Ref<CALayer> green = CALayer::layer();
        green->setOpacity(0.5);
        add(green.get(), CGRectMake(60, 10, 30, 30), makeRGBColor(0, 1, 0).get(), root.get());
        Ref<CALayer> clip = CALayer::layer();
        clip->setMasksToBounds(true);
        add(clip.get(), CGRectMake(10, 50, 20, 20), nullptr, root.get());
        add(CALayer::layer().get(), CGRectMake(10, 10, 40, 40), makeRGBColor(1, 1, 0).get(), clip.get());
        add(drawing.get(), CGRectMake(40, 45, 40, 30), nullptr, root.get());
        drawing->setNeedsDisplay();
        Ref<CALayer> hidden = CALayer::layer();
        hidden->setHidden(true);
        add(hidden.get(), CGRectMake(0, 0, 100, 80), makeRGBColor(0, 0, 0).get(), root.get());
    }
};

static void expectPixel(const PixelReader& pixels, size_t x, size_t y, Pixel expected)
{
    Pixel actual = pixels.at(x, y);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(actual[i], expected[i], 2) << "at (" << x << ", " << y << ") channel " << i;
}

TEST(CALayerRenderer, CompositesBackgroundsOpacityClipsAndDrawnContents)
{
    SampleTree tree;
    CATransaction::flush();
    EXPECT_EQ(tree.drawing->drawCount, 1);
    ASSERT_TRUE(tree.drawing->contents());

    for (CGFloat scale : { 1.0f, 2.0f }) {
        SCOPED_TRACE(scale);
        Ref<CGImage> image = CALayerRenderer::createImage(tree.root.get(), scale);
        ASSERT_TRUE(image);
        PixelReader pixels(image.get());
        ASSERT_EQ(pixels.width(), size_t(100 * scale));
        auto at = [&](CGFloat x, CGFloat y, Pixel expected) { expectPixel(pixels, size_t(x * scale), size_t(y * scale), expected); };
        at(5, 5, { 255, 255, 255, 255 }); // root
        at(20, 20, { 255, 0, 0, 255 }); // red, near the top: y-down
        at(75, 25, { 128, 255, 128, 255 }); // half green over white
        at(25, 65, { 255, 255, 0, 255 }); // yellow inside the clip
        at(35, 65, { 255, 255, 255, 255 }); // yellow cut off by the clip
        at(45, 50, { 0, 0, 255, 255 }); // drawn quarter (top-left of the layer)
        at(75, 70, { 255, 255, 255, 255 }); // rest of the drawing layer
    }
}

TEST(CALayerRenderer, MaskLayerKeepsOnlyItsOpaqueArea)
{
    Ref<CALayer> root = CALayer::layer();
    root->setBounds(CGRectMake(0, 0, 40, 40));
    root->setBackgroundColor(makeRGBColor(1, 0, 0).get());
    Ref<CALayer> mask = CALayer::layer();
    mask->setFrame(CGRectMake(0, 0, 20, 40));
    mask->setBackgroundColor(makeRGBColor(0, 0, 0).get());
    root->setMask(mask.get());
    Ref<CGImage> image = CALayerRenderer::createImage(root.get(), 1);
    PixelReader pixels(image.get());
    expectPixel(pixels, 10, 20, { 255, 0, 0, 255 });
    expectPixel(pixels, 30, 20, { 0, 0, 0, 0 });
}

TEST(CALayerRenderer, WritesAPNGThatDecodesToTheSameImage)
{
    SampleTree tree;
    CATransaction::flush();
    std::string path = Testing::applicationContainerPath() + "/tree.png";
    ASSERT_TRUE(CALayerRenderer::writePNGToFile(tree.root.get(), 2, NSString::stringWithUTF8String(path)));
    if (const char* keep = std::getenv("TRELLION_KEEP_RENDERING"))
        CALayerRenderer::writePNGToFile(tree.root.get(), 2, NSString::stringWithUTF8String(keep));

    Ref<NSData> data = NSData::dataWithContentsOfFile(NSString::stringWithUTF8String(path));
    ASSERT_TRUE(data);
    Ref<CGImageSource> source = CGImageSourceCreateWithData(data.get(), nullptr);
    Ref<CGImage> decoded = CGImageSourceCreateImageAtIndex(source.get(), 0, nullptr);
    ASSERT_TRUE(decoded);
    PixelReader fromFile(decoded.get());
    PixelReader rendered(CALayerRenderer::createImage(tree.root.get(), 2).get());
    ASSERT_EQ(fromFile.width(), 200u);
    ASSERT_EQ(fromFile.height(), 160u);
    for (size_t y = 0; y < 160; y += 7) {
        for (size_t x = 0; x < 200; x += 7)
            ASSERT_EQ(fromFile.at(x, y), rendered.at(x, y)) << x << ", " << y;
    }
}

TEST(CALayerRenderer, TreeDescriptionListsLayersAndTheirState)
{
    Ref<CALayer> root = CALayer::layer();
    root->setName(NSSTR("root"));
    root->setBounds(CGRectMake(0, 0, 100, 50));
    root->setPosition(CGPointMake(50, 25));
    Ref<CALayer> child = CALayer::layer();
    child->setFrame(CGRectMake(10, 5, 20, 10));
    child->setOpacity(0.5);
    child->setHidden(true);
    child->setMasksToBounds(true);
    child->setBackgroundColor(makeRGBColor(1, 0, 0).get());
    root->addSublayer(child.get());
    CATransaction::flush();
    EXPECT_STREQ(CALayerRenderer::treeDescription(root.get())->UTF8String(),
        "CALayer \"root\" frame=(0 0; 100 50)\n"
        "  CALayer frame=(10 5; 20 10) opacity=0.5 hidden masksToBounds background=(1 0 0 1)\n");
}
