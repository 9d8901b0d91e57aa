// CALayerCategoriesTests.cpp: whole-point positions, anchor changes, tree
// walks, content modes and gravities, stretchable contents and layers in
// the responder chain.
#include <HVFoundation/CALayer+HVCAResponder.h>

#include <ObjC/Reflection.h>
#include <HVFoundation/CALayer+HVFoundationExtras.h>
#include <HVFoundation/CALayer+HVUIBase.h>
#include <HVFoundation/HVNoGeometryLayoutLayer.h>
#include <HVFoundation/UIImage+HVUIBase.h>

#include <HVBaseTestSupport/SoftAssertCapture.h>

#include <CoreGraphics/CGBitmapContext.h>
#include <Foundation/NSSet.h>
#include <ObjC/Runtime.h>
#include <QuartzCore/CATransaction.h>
#include <UIKit/UIImage.h>
#include <UIKit/UIScrollView.h>
#include <UIKit/UIViewController.h>
#include <UIKit/UIWindow.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

Ref<CALayer> layerWithFrame(CGRect frame)
{
    auto layer = make<CALayer>();
    layer->setFrame(frame);
    return layer;
}

Ref<UIImage> imageOfPixels(size_t width, size_t height, CGFloat scale)
{
    Ref<CGColorSpace> rgb = CGColorSpaceCreateDeviceRGB();
    Ref<CGContext> context = CGBitmapContextCreate(nullptr, width, height, 8, width * 4, rgb.get(), kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
    return UIImage::imageWithCGImage(CGBitmapContextCreateImage(context.get()).get(), scale);
}

}

TEST(LayerPositions, IntegralPositionsMoveTheOriginDownToAWholePoint)
{
    struct Case {
        const char* name;
        CGPoint position;
        CGPoint anchor;
        CGSize size;
        CGPoint expected;
    } cases[] = {
        { "origin 10.7 moves by 0.7", { 15.7, 20 }, HVAnchorPointCenter, { 10, 0 }, { 15, 20 } },
        { "origin -0.3 moves by 0.7", { -0.3, 0 }, HVAnchorPointTopLeft, { 5, 5 }, { -1, 0 } },
        { "whole origin stays", { 8, 3 }, HVAnchorPointBottomRight, { 4, 3 }, { 8, 3 } },
        { "both axes", { 10.25, 5.5 }, HVAnchorPointTopRight, { 3, 3 }, { 10, 5 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CGPoint forSize = hv::HVIntegralPositionForSize(c.position, c.anchor, c.size);
        EXPECT_NEAR(forSize.x, c.expected.x, 1e-4);
        EXPECT_NEAR(forSize.y, c.expected.y, 1e-4);
        // A bounds origin does not move the frame.
        CGPoint forBounds = hv::HVIntegralPositionForBounds(c.position, CGRectMake(7.3f, -2, c.size.width, c.size.height), c.anchor);
        EXPECT_NEAR(forBounds.x, c.expected.x, 1e-4);
        EXPECT_NEAR(forBounds.y, c.expected.y, 1e-4);
    }
    CGPoint moved = hv::HVPointAtAnchorPoint(CGPointMake(50, 50), HVAnchorPointCenter, HVAnchorPointBottomRight, CGSizeMake(20, 10));
    EXPECT_TRUE(CGPointEqualToPoint(moved, CGPointMake(60, 55)));
    EXPECT_EQ(HVPointNull.x, -3.4028235e38f);
}

TEST(LayerPositions, AnchorChangeKeepsTheCentreOnlyWithASuperlayer)
{
    auto superlayer = layerWithFrame(CGRectMake(0, 0, 200, 200));
    auto layer = layerWithFrame(CGRectMake(10, 20, 40, 60));
    superlayer->addSublayer(layer.get());
    hv::setAnchorPoint(layer.get(), HVAnchorPointTopLeft, true);
    EXPECT_TRUE(CGPointEqualToPoint(layer->anchorPoint(), HVAnchorPointTopLeft));
    EXPECT_TRUE(CGRectEqualToRect(layer->frame(), CGRectMake(10, 20, 40, 60)));
    EXPECT_TRUE(CGPointEqualToPoint(layer->position(), CGPointMake(10, 20)));

    hv::setAnchorPoint(layer.get(), HVAnchorPointBottomRight, false);
    EXPECT_TRUE(CGPointEqualToPoint(layer->position(), CGPointMake(10, 20)));
    EXPECT_TRUE(CGRectEqualToRect(layer->frame(), CGRectMake(-30, -40, 40, 60)));

    auto alone = layerWithFrame(CGRectMake(0, 0, 40, 60));
    CGPoint position = alone->position();
    hv::setAnchorPoint(alone.get(), HVAnchorPointTopLeft, true);
    EXPECT_TRUE(CGPointEqualToPoint(alone->position(), position));
    EXPECT_TRUE(CGPointEqualToPoint(alone->anchorPoint(), HVAnchorPointTopLeft));
}

// root -> a -> (a1, a2 -> a21), root -> b
class LayerTreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : { "root", "a", "b", "a1", "a2", "a21" }) {
            auto layer = make<CALayer>();
            layer->setName(NSString::stringWithUTF8String(name));
            m_layers[name] = layer;
        }
        m_layers["root"]->addSublayer(m_layers["a"]);
        m_layers["root"]->addSublayer(m_layers["b"]);
        m_layers["a"]->addSublayer(m_layers["a1"]);
        m_layers["a"]->addSublayer(m_layers["a2"]);
        m_layers["a2"]->addSublayer(m_layers["a21"]);
    }
    static std::string nameOf(CALayer* layer) { return layer ? layer->name()->utf8() : "nil"; }

    std::map<std::string, Ref<CALayer>> m_layers;
};

TEST_F(LayerTreeTest, AncestorSearchStopsAtThePassingLayerOrTheStopFlag)
{
    std::vector<std::string> visited;
    auto named = [&](const char* wanted, bool stopAt = false) {
        return [&visited, wanted, stopAt](CALayer* layer, bool* stop) {
            visited.push_back(nameOf(layer));
            if (stopAt && nameOf(layer) == wanted) {
                *stop = true;
                return false;
            }
            return nameOf(layer) == wanted;
        };
    };
    EXPECT_EQ(nameOf(hv::HVLayerFirstAncestorPassingTest(m_layers["a21"], named("a"))), "a");
    EXPECT_EQ(visited, (std::vector<std::string> { "a21", "a2", "a" }));
    EXPECT_EQ(nameOf(hv::HVLayerFirstAncestorPassingTest(m_layers["a21"], named("a21"))), "a21");
    EXPECT_EQ(hv::HVLayerFirstAncestorPassingTest(m_layers["a21"], named("b")), nullptr);
    visited.clear();
    EXPECT_EQ(hv::HVLayerFirstAncestorPassingTest(m_layers["a21"], named("a2", true)), nullptr);
    EXPECT_EQ(visited, (std::vector<std::string> { "a21", "a2" }));
    // Passing with the flag set also answers nil.
    EXPECT_EQ(hv::HVLayerFirstAncestorPassingTest(m_layers["a21"], [](CALayer*, bool* stop) { return *stop = true; }), nullptr);
    EXPECT_EQ(hv::HVLayerFirstAncestorPassingTest(nullptr, named("a")), nullptr);
}

TEST_F(LayerTreeTest, DescendantSearchGoesLevelByLevel)
{
    std::vector<std::string> visited;
    auto test = [&](const std::string& wanted, bool stopWith) {
        visited.clear();
        return hv::HVLayerFirstDescendantPassingTest(m_layers["root"], [&, wanted, stopWith](CALayer* layer, NSUInteger depth, bool* stop) {
            visited.push_back(nameOf(layer) + ":" + std::to_string(depth));
            if (nameOf(layer) != wanted)
                return false;
            *stop = stopWith;
            return !stopWith;
        });
    };
    EXPECT_EQ(nameOf(test("a21", false)), "a21");
    EXPECT_EQ(visited, (std::vector<std::string> { "root:0", "a:1", "b:1", "a1:2", "a2:2", "a21:3" }));
    EXPECT_EQ(test("b", true), nullptr);
    EXPECT_EQ(visited, (std::vector<std::string> { "root:0", "a:1", "b:1" }));
    EXPECT_EQ(test("none", false), nullptr);
    EXPECT_EQ(visited.size(), 6u);
}

TEST(ViewTreeWalks, AncestorsOfAClassAreFoundFromViewsAndBareLayers)
{
    auto scrollView = make<UIScrollView>(CGRectMake(0, 0, 100, 100));
    auto middle = make<UIView>(CGRectMake(0, 0, 50, 50));
    auto leaf = make<UIView>(CGRectMake(0, 0, 10, 10));
    scrollView->addSubview(middle.get());
    middle->addSubview(leaf.get());
    auto bareLayer = make<HVNoGeometryLayoutLayer>();
    leaf->layer()->addSublayer(bareLayer.get());
    auto other = make<NSObject>();

    EXPECT_EQ(hv::HVViewFirstAncestorOfClass(leaf.get(), UIScrollView::classObject()), scrollView.get());
    EXPECT_EQ(hv::HVViewFirstAncestorOfClass(leaf.get(), UIView::classObject()), leaf.get());
    EXPECT_EQ(hv::HVViewFirstAncestorOfClass(leaf.get(), UIWindow::classObject()), nullptr);
    EXPECT_EQ(hv::HVViewFirstAncestorOfClass(nullptr, UIView::classObject()), nullptr);

    struct Case {
        const char* name;
        NSObject* start;
        Class cls;
        NSObject* expected;
    } cases[] = {
        { "view class from a bare layer", bareLayer.get(), UIScrollView::classObject(), scrollView.get() },
        { "nearest view from a bare layer", bareLayer.get(), UIView::classObject(), leaf.get() },
        { "the view itself", middle.get(), UIView::classObject(), middle.get() },
        { "layer class tests layers", leaf.get(), HVNoGeometryLayoutLayer::classObject(), nullptr },
        { "layer class finds the start", bareLayer.get(), CALayer::classObject(), bareLayer.get() },
        { "layer class from a view", leaf.get(), CALayer::classObject(), leaf->layer() },
        { "no such ancestor", leaf.get(), UIViewController::classObject(), nullptr },
        { "neither view nor layer", other.get(), NSObject::classObject(), nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hv::HVContainerFirstAncestorOfClass(c.start, c.cls), c.expected);
    }
}

class ContentModeTest : public SoftAssertCapture { };

TEST_F(ContentModeTest, ModesAndGravitiesTranslateBothWays)
{
    struct Case {
        UIViewContentMode mode;
        NSString* gravity;
        const char* name;
    } cases[] = {
        { UIViewContentModeScaleToFill, kCAGravityResize, "scaleToFill" },
        { UIViewContentModeScaleAspectFit, kCAGravityResizeAspect, "aspectFit" },
        { UIViewContentModeScaleAspectFill, kCAGravityResizeAspectFill, "aspectFill" },
        { UIViewContentModeCenter, kCAGravityCenter, "center" },
        { UIViewContentModeTop, kCAGravityBottom, "top" },
        { UIViewContentModeBottom, kCAGravityTop, "bottom" },
        { UIViewContentModeLeft, kCAGravityLeft, "left" },
        { UIViewContentModeRight, kCAGravityRight, "right" },
        { UIViewContentModeTopLeft, kCAGravityBottomLeft, "topLeft" },
        { UIViewContentModeTopRight, kCAGravityBottomRight, "topRight" },
        { UIViewContentModeBottomLeft, kCAGravityTopLeft, "bottomLeft" },
        { UIViewContentModeBottomRight, kCAGravityTopRight, "bottomRight" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hv::HVCAContentsGravityFromUIContentMode(c.mode), c.gravity);
        EXPECT_EQ(hv::HVUIContentModeFromCAContentsGravity(c.gravity), c.mode);
        // An equal string that is not the constant.
        EXPECT_EQ(hv::HVUIContentModeFromCAContentsGravity(NSString::stringWithUTF8String(c.gravity->utf8()).get()), c.mode);
        EXPECT_EQ(hv::HVUIContentModeDescription(c.mode)->utf8(), c.name);
    }
    EXPECT_EQ(hv::HVUIContentModeDescription(UIViewContentModeRedraw)->utf8(), "redraw");
    EXPECT_EQ(hv::HVUIContentModeDescription(static_cast<UIViewContentMode>(13))->utf8(), "13");
    EXPECT_EQ(hv::HVUIContentModeDescription(static_cast<UIViewContentMode>(-1))->utf8(), "-1");
    EXPECT_TRUE(takeAssertionReasons().empty());
}

TEST_F(ContentModeTest, UnknownValuesFallBackWithAssertions)
{
    EXPECT_EQ(hv::HVCAContentsGravityFromUIContentMode(UIViewContentModeRedraw), nullptr);
    EXPECT_TRUE(takeAssertionReasons().empty());
    EXPECT_EQ(hv::HVCAContentsGravityFromUIContentMode(static_cast<UIViewContentMode>(42)), nullptr);
    EXPECT_EQ(takeAssertionReasons(), (std::vector<std::string> { "Encountered an unknown contentMode 42. Is this a new version of iOS?" }));
    EXPECT_EQ(hv::HVUIContentModeFromCAContentsGravity(nullptr), UIViewContentModeScaleToFill);
    EXPECT_EQ(takeAssertionReasons(), (std::vector<std::string> { "You passed nil to HVUIContentModeFromCAContentsGravity. We're falling back to resize, but this is probably a bug." }));
    EXPECT_EQ(hv::HVUIContentModeFromCAContentsGravity(NSSTR("sideways")), UIViewContentModeScaleToFill);
    EXPECT_EQ(takeAssertionReasons(), (std::vector<std::string> { "Encountered an unknown contentsGravity \"sideways\". Is this a new version of iOS?" }));
}

class StretchableContentsTest : public SoftAssertCapture { };

TEST_F(StretchableContentsTest, InsetsBecomeTheContentsCentre)
{
    Ref<UIImage> bitmap = imageOfPixels(40, 20, 2); // 20 x 10 points
    struct Case {
        const char* name;
        UIEdgeInsets insets;
        CGRect center;
    } cases[] = {
        { "no insets", UIEdgeInsetsZero, CGRectMake(0, 0, 1, 1) },
        { "left only", UIEdgeInsetsMake(0, 5, 0, 0), CGRectMake(5.49f / 20, 0, (20 - 5.98f) / 20, 1) },
        { "all sides", UIEdgeInsetsMake(2, 4, 3, 6), CGRectMake(4.49f / 20, 2.49f / 10, (20 - 10.98f) / 20, (10 - 5.98f) / 10) },
        { "bottom only", UIEdgeInsetsMake(0, 0, 4, 0), CGRectMake(0, 0.49f / 10, 1, (10 - 4.98f) / 10) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto layer = make<CALayer>();
        hv::setupLayerContentsWithResizableImage(layer.get(), bitmap->resizableImageWithCapInsets(c.insets, UIImageResizingModeStretch).get());
        EXPECT_EQ(layer->contents(), bitmap->CGImage());
        EXPECT_EQ(layer->contentsScale(), 2);
        EXPECT_EQ(layer->rasterizationScale(), 2);
        EXPECT_EQ(layer->contentsGravity(), kCAGravityResize);
        CGRect center = layer->contentsCenter();
        EXPECT_NEAR(center.origin.x, c.center.origin.x, 1e-5);
        EXPECT_NEAR(center.origin.y, c.center.origin.y, 1e-5);
        EXPECT_NEAR(center.size.width, c.center.size.width, 1e-5);
        EXPECT_NEAR(center.size.height, c.center.size.height, 1e-5);
    }
    EXPECT_TRUE(takeAssertionReasons().empty());
}

TEST_F(StretchableContentsTest, TiledInsetsAssertAndNilClears)
{
    Ref<UIImage> bitmap = imageOfPixels(10, 10, 1);
    auto layer = make<CALayer>();
    hv::setupLayerContentsWithResizableImage(layer.get(), bitmap->resizableImageWithCapInsets(UIEdgeInsetsMake(1, 1, 1, 1)).get());
    EXPECT_EQ(takeAssertionReasons(), (std::vector<std::string> { "the resizing mode of image should be stretch; if not, then its insets must be all-zero" }));
    EXPECT_NEAR(layer->contentsCenter().origin.x, 0.149, 1e-5);
    // Tiling without insets is fine.
    hv::setupLayerContentsWithResizableImage(layer.get(), bitmap.get());
    EXPECT_TRUE(takeAssertionReasons().empty());
    hv::setupLayerContentsWithResizableImage(layer.get(), nullptr);
    EXPECT_EQ(layer->contents(), nullptr);
}

TEST(LayerExtras, CurrentLayerOfAStillLayerIsItself)
{
    auto layer = make<CALayer>();
    EXPECT_EQ(hv::currentLayer(layer.get()), layer.get());
    EXPECT_EQ(hv::currentLayer(nullptr), nullptr);
}

TEST(LayerExtras, ScaledImageKeepsTheBitmapWithANewScaleUpright)
{
    Ref<UIImage> original = UIImage::imageWithCGImage(imageOfPixels(40, 20, 1)->CGImage(), 1, UIImageOrientationLeft);
    Ref<UIImage> scaled = hv::scaledImage(original.get(), 2);
    EXPECT_EQ(scaled->CGImage(), original->CGImage());
    EXPECT_EQ(scaled->scale(), 2);
    EXPECT_EQ(scaled->imageOrientation(), UIImageOrientationUp);
    EXPECT_TRUE(CGSizeEqualToSize(scaled->size(), CGSizeMake(20, 10)));
    EXPECT_EQ(hv::scaledImage(nullptr, 2), nullptr);
}

TEST(LayerExtras, NoGeometryLayoutLayerDoesNotAskForLayoutWhenResized)
{
    auto superlayer = make<CALayer>();
    auto plain = make<CALayer>();
    auto quiet = make<HVNoGeometryLayoutLayer>();
    superlayer->addSublayer(plain.get());
    superlayer->addSublayer(quiet.get());
    CATransaction::flush();
    ASSERT_FALSE(quiet->needsLayout());
    quiet->setBounds(CGRectMake(0, 0, 30, 30));
    EXPECT_FALSE(quiet->needsLayout());
    EXPECT_FALSE(superlayer->needsLayout());
    plain->setBounds(CGRectMake(0, 0, 30, 30));
    EXPECT_TRUE(plain->needsLayout());
    EXPECT_TRUE(superlayer->needsLayout());
    EXPECT_TRUE(quiet->valueForKey(NSSTR("opacity"))->isEqual(plain->valueForKey(NSSTR("opacity")).get()));
    CATransaction::flush();
}

namespace {

class TouchLayer : public CALayer, public HVCAResponder {
    OBJC_CLASS(TouchLayer, CALayer, HVCAResponder)
public:
    std::vector<std::string> touches;
    void touchesBegan(NSSet*, UIEvent*) override { touches.push_back("began"); }
    void touchesCancelled(NSSet*, UIEvent*) override { touches.push_back("cancelled"); }
    // touchesMoved and touchesEnded keep the category's default (nothing).
    void copy_(NSObject*) { }
};

}

OBJC_REGISTER_CLASS(TouchLayer, .methods = { objc_method<&TouchLayer::copy_, "copy:">() })

TEST(LayerResponders, LayersJoinTheResponderChain)
{
    auto view = make<UIView>(CGRectMake(0, 0, 10, 10));
    auto layer = make<TouchLayer>();
    view->layer()->addSublayer(layer.get());
    auto bare = make<CALayer>();
    layer->addSublayer(bare.get());

    EXPECT_EQ(hv::nextResponder(bare.get()), layer.get());
    EXPECT_EQ(hv::nextResponder(layer.get()), view->layer());
    EXPECT_EQ(hv::nextResponder(view->layer()), view.get());
    EXPECT_EQ(hv::nextResponder(make<CALayer>().get()), nullptr);
    EXPECT_EQ(hv::nextResponder(nullptr), nullptr);

    EXPECT_TRUE(hv::canPerformAction(layer.get(), SELECTOR(copy:), nullptr));
    EXPECT_FALSE(hv::canPerformAction(bare.get(), SELECTOR(copy:), nullptr));

    hv::touchesBegan(layer.get(), nullptr, nullptr);
    hv::touchesMoved(layer.get(), nullptr, nullptr);
    hv::touchesEnded(layer.get(), nullptr, nullptr);
    hv::touchesCancelled(layer.get(), nullptr, nullptr);
    hv::touchesBegan(bare.get(), nullptr, nullptr);
    EXPECT_EQ(layer->touches, (std::vector<std::string> { "began", "cancelled" }));
}
