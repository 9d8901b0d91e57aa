// CALayerEffectsTests.cpp: what the screen shows of animations, transitions,
// shadows, gradients, shapes, sublayer transforms and stretched contents,
// read back from rendered pixels.
#include <QuartzCore/QuartzCore.h>

#include "LayerTestSupport.h"

#include <Foundation/NSArray.h>
#include <Foundation/NSCFType.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSValue.h>
#include <Testing/ManualClock.h>
#include <Testing/RunLoopPump.h>

#include <gtest/gtest.h>

#include <cmath>

using Pixel = std::array<int, 4>;

namespace {

class LayerEffectsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CATransaction::flush();
        // Changes are made without implicit animations unless a test says.
        CATransaction::begin();
        CATransaction::setDisableActions(true);
        m_root->setBounds(CGRectMake(0, 0, 100, 100));
        m_root->setBackgroundColor(makeRGBColor(1, 1, 1).get());
    }
    void TearDown() override
    {
        CATransaction::commit();
        CATransaction::flush();
    }

    Ref<CALayer> addSquare(CGRect frame, Ref<CGColor> color)
    {
        Ref<CALayer> layer = CALayer::layer();
        layer->setFrame(frame);
        layer->setBackgroundColor(color.get());
        m_root->addSublayer(layer.get());
        return layer;
    }
    PixelReader screen() { return PixelReader(CALayerRenderer::createImage(m_root.get(), 1, CALayerRenderer::Tree::Presentation).get()); }
    static Ref<NSNumber> number(double value) { return NSNumber::numberWithDouble(value); }

    Testing::ManualClock m_clock;
    Ref<CALayer> m_root = CALayer::layer();
};

// The first column, from the left, whose pixel in row `y` is red.
int firstRedColumn(const PixelReader& pixels, size_t y)
{
    for (size_t x = 0; x < pixels.width(); ++x) {
        if (pixels.at(x, y) == Pixel { 255, 0, 0, 255 })
            return static_cast<int>(x);
    }
    return -1;
}

}

TEST_F(LayerEffectsTest, AFrameInTheMiddleOfAnAnimationShowsTheInterpolatedPosition)
{
    Ref<CALayer> square = addSquare(CGRectMake(0, 40, 20, 20), makeRGBColor(1, 0, 0));
    Ref<CABasicAnimation> move = CABasicAnimation::animationWithKeyPath(NSSTR("position.x"));
    move->setFromValue(number(10));
    move->setToValue(number(70));
    move->setDuration(1);
    square->addAnimation(move.get(), NSSTR("move"));
    struct Frame {
        double at;
        int left;
    };
    const Frame frames[] = { { 0, 0 }, { 0.25, 15 }, { 0.5, 30 }, { 0.9, 54 }, { 1.5, 0 } };
    double elapsed = 0;
    for (const Frame& frame : frames) {
        SCOPED_TRACE(frame.at);
        m_clock.advance(frame.at - elapsed);
        elapsed = frame.at;
        PixelReader pixels = screen();
        EXPECT_EQ(firstRedColumn(pixels, 50), frame.left);
        EXPECT_EQ(pixels.at(static_cast<size_t>(frame.left + 19), 50), (Pixel { 255, 0, 0, 255 }));
        EXPECT_EQ(pixels.at(static_cast<size_t>(frame.left + 20), 50), (Pixel { 255, 255, 255, 255 }));
    }
    // The model tree (renderInContext) never moved.
    PixelReader model(CALayerRenderer::createImage(m_root.get(), 1).get());
    EXPECT_EQ(firstRedColumn(model, 50), 0);
}

TEST_F(LayerEffectsTest, TransitionsShowTheOldPictureGivingWayToTheNew)
{
    Ref<CALayer> panel = addSquare(CGRectMake(0, 0, 100, 100), makeRGBColor(1, 0, 0));
    struct Case {
        NSString* type;
        NSString* subtype;
        Pixel left, right; // at (10, 50) and (90, 50) halfway
    };
    const Case cases[] = {
        { kCATransitionFade, nullptr, { 128, 0, 128, 255 }, { 128, 0, 128, 255 } },
        { kCATransitionPush, kCATransitionFromRight, { 255, 0, 0, 255 }, { 0, 0, 255, 255 } },
        { kCATransitionPush, kCATransitionFromLeft, { 0, 0, 255, 255 }, { 255, 0, 0, 255 } },
        { kCATransitionMoveIn, kCATransitionFromRight, { 255, 0, 0, 255 }, { 0, 0, 255, 255 } },
        { kCATransitionReveal, kCATransitionFromLeft, { 0, 0, 255, 255 }, { 255, 0, 0, 255 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type->UTF8String()) + " " + (c.subtype ? c.subtype->UTF8String() : ""));
        panel->setBackgroundColor(makeRGBColor(1, 0, 0).get());
        Ref<CATransition> transition = CATransition::animation();
        transition->setType(c.type);
        transition->setSubtype(c.subtype);
        transition->setDuration(1);
        transition->setTimingFunction(CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionLinear).get());
        panel->addAnimation(transition.get(), kCATransition);
        panel->setBackgroundColor(makeRGBColor(0, 0, 1).get());
        m_clock.advance(0.5);
        PixelReader pixels = screen();
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(pixels.at(10, 50)[i], c.left[i], 1);
            EXPECT_NEAR(pixels.at(90, 50)[i], c.right[i], 1);
        }
        m_clock.advance(0.6);
        EXPECT_EQ(screen().at(10, 50), (Pixel { 0, 0, 255, 255 })) << "the new picture once done";
        panel->removeAllAnimations();
    }
}

TEST_F(LayerEffectsTest, ShadowsAreGaussianBlursOfTheShapeMovedByTheOffset)
{
    // A black square whose shadow is blurred by radius 8 (a deviation of 4
    // points), moved 30 points right: along the row through its middle the
    // shadow's alpha is the Gaussian's integral over the square.
    Ref<CALayer> square = addSquare(CGRectMake(10, 30, 40, 40), makeRGBColor(0, 0, 0));
    square->setShadowOpacity(1);
    square->setShadowRadius(8);
    square->setShadowOffset(CGSizeMake(30, 0));
    square->setShadowColor(makeRGBColor(0, 0, 1).get());
    PixelReader pixels = screen();
    auto expectedCoverage = [](double x) {
        // The square's shadow spans [40, 80) in x; sampled at pixel centres.
        double sigma = 4;
        auto cdf = [&](double v) { return 0.5 * std::erfc(-v / (sigma * std::sqrt(2.0))); };
        return cdf(x + 0.5 - 40) - cdf(x + 0.5 - 80);
    };
    for (size_t x : { 52u, 60u, 70u, 76u, 80u, 84u, 90u }) {
        SCOPED_TRACE(x);
        double coverage = expectedCoverage(double(x));
        Pixel pixel = pixels.at(x, 50);
        // Blue shadow over white: white * (1 - a) + blue * a.
        EXPECT_NEAR(pixel[0], 255 * (1 - coverage), 3);
        EXPECT_NEAR(pixel[2], 255, 1);
    }
    EXPECT_EQ(pixels.at(30, 50), (Pixel { 0, 0, 0, 255 })) << "the layer draws over its shadow";

    // A shadow path replaces the layer's shape.
    Ref<CGPath> path = CGPathCreateWithRect(CGRectMake(40, 0, 10, 10), nullptr);
    square->setShadowPath(path.get());
    square->setShadowRadius(0);
    PixelReader withPath = screen();
    EXPECT_EQ(withPath.at(85, 35), (Pixel { 0, 0, 255, 255 }));
    EXPECT_EQ(withPath.at(85, 45), (Pixel { 255, 255, 255, 255 }));

    // At half opacity the layer and its shadow fade as one group, the
    // shadow outside the bounds included.
    square->setOpacity(0.5f);
    PixelReader faded = screen();
    EXPECT_NEAR(faded.at(85, 35)[0], 128, 2);
    EXPECT_EQ(faded.at(85, 35)[2], 255);
    EXPECT_NEAR(faded.at(30, 50)[0], 128, 2);
}

TEST_F(LayerEffectsTest, GradientsShapesAndSublayerTransformsDraw)
{
    Ref<CAGradientLayer> gradient = CAGradientLayer::layer();
    gradient->setFrame(CGRectMake(0, 0, 100, 20));
    gradient->setColors(NSArray::arrayWithObjects({ CFBridgingObject(makeRGBColor(1, 0, 0).get()).get(), CFBridgingObject(makeRGBColor(0, 0, 1).get()).get() }).get());
    gradient->setStartPoint(CGPointMake(0, 0.5));
    gradient->setEndPoint(CGPointMake(1, 0.5));
    gradient->setLocations(NSArray::arrayWithObjects({ number(0.5).get(), number(1).get() }).get());
    m_root->addSublayer(gradient.get());

    Ref<CAShapeLayer> ring = CAShapeLayer::layer();
    ring->setFrame(CGRectMake(0, 30, 100, 40));
    Ref<CGPath> line = CGPathCreateMutable();
    CGPathMoveToPoint(line.get(), nullptr, 0, 20);
    CGPathAddLineToPoint(line.get(), nullptr, 100, 20);
    ring->setPath(line.get());
    ring->setStrokeColor(makeRGBColor(0, 1, 0).get());
    ring->setLineWidth(10);
    ring->setStrokeEnd(0.5);
    m_root->addSublayer(ring.get());

    Ref<CALayer> holder = addSquare(CGRectMake(0, 80, 20, 20), nullptr);
    holder->setSublayerTransform(CATransform3DMakeTranslation(40, 0, 0));
    Ref<CALayer> inner = CALayer::layer();
    inner->setFrame(CGRectMake(0, 0, 10, 10));
    inner->setBackgroundColor(makeRGBColor(0, 0, 0).get());
    holder->addSublayer(inner.get());

    PixelReader pixels = screen();
    EXPECT_EQ(pixels.at(20, 10), (Pixel { 255, 0, 0, 255 })) << "the first colour holds before its location";
    EXPECT_NEAR(pixels.at(75, 10)[0], 128, 3) << "halfway between the two locations";
    EXPECT_NEAR(pixels.at(75, 10)[2], 128, 3);
    EXPECT_EQ(pixels.at(25, 50), (Pixel { 0, 255, 0, 255 })) << "stroked up to its middle";
    EXPECT_EQ(pixels.at(75, 50), (Pixel { 255, 255, 255, 255 }));
    EXPECT_EQ(pixels.at(45, 85), (Pixel { 0, 0, 0, 255 })) << "moved by the holder's sublayer transform";
    EXPECT_EQ(pixels.at(5, 85), (Pixel { 255, 255, 255, 255 }));
    CGPoint inHolder = inner->convertPointToLayer(CGPointMake(5, 5), m_root.get());
    EXPECT_FLOAT_EQ(inHolder.x, 45) << "conversions see the sublayer transform too";

    // The stroke end animates.
    CATransaction::setDisableActions(false);
    ring->setStrokeEnd(1);
    Ref<CAMediaTimingFunction> curve = CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionDefault);
    m_clock.advance(0.125);
    double end = 0.5 + 0.5 * curve->solve(0.5);
    PixelReader moving = screen();
    EXPECT_EQ(moving.at(static_cast<size_t>(end * 100) - 2, 50), (Pixel { 0, 255, 0, 255 }));
    EXPECT_EQ(moving.at(static_cast<size_t>(end * 100) + 2, 50), (Pixel { 255, 255, 255, 255 }));
}

TEST_F(LayerEffectsTest, ContentsStretchAboutTheirCentre)
{
    // A 10 x 10 image: a 2-pixel red frame round a blue middle.
    Ref<CGColorSpace> rgb = CGColorSpaceCreateDeviceRGB();
    Ref<CGContext> drawing = CGBitmapContextCreate(nullptr, 10, 10, 8, 40, rgb.get(), kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
    CGContextSetRGBFillColor(drawing.get(), 1, 0, 0, 1);
    CGContextFillRect(drawing.get(), CGRectMake(0, 0, 10, 10));
    CGContextSetRGBFillColor(drawing.get(), 0, 0, 1, 1);
    CGContextFillRect(drawing.get(), CGRectMake(2, 2, 6, 6));
    Ref<CGImage> image = CGBitmapContextCreateImage(drawing.get());

    Ref<CALayer> layer = addSquare(CGRectMake(0, 0, 100, 60), nullptr);
    layer->setContents(image.get());
    layer->setContentsCenter(CGRectMake(0.2, 0.2, 0.6, 0.6));
    PixelReader pixels = screen();
    EXPECT_EQ(pixels.at(1, 30), (Pixel { 255, 0, 0, 255 })) << "the left edge keeps its 2 points";
    EXPECT_EQ(pixels.at(3, 30), (Pixel { 0, 0, 255, 255 }));
    EXPECT_EQ(pixels.at(97, 30), (Pixel { 0, 0, 255, 255 }));
    EXPECT_EQ(pixels.at(98, 30), (Pixel { 255, 0, 0, 255 }));
    EXPECT_EQ(pixels.at(50, 1), (Pixel { 255, 0, 0, 255 }));
    EXPECT_EQ(pixels.at(50, 57), (Pixel { 0, 0, 255, 255 }));
}
