// CALayerDisplayOverrideTests.cpp: a layer class that draws elsewhere
// overrides setNeedsDisplay and display without calling the superclass's.
#include <QuartzCore/QuartzCore.h>

#include <ObjC/Runtime.h>

#include <gtest/gtest.h>

namespace {

class ElsewhereLayer : public CALayer {
    OBJC_CLASS(ElsewhereLayer, CALayer)
public:
    ElsewhereLayer() = default;
    int requests { 0 };
    int displays { 0 };
    void setNeedsDisplay() override
    {
        ++requests;
        CALayer::setNeedsDisplay();
    }
    void display() override { ++displays; }
};

}

OBJC_REGISTER_CLASS(ElsewhereLayer)

namespace {

TEST(CALayerDisplayOverride, RequestsReachTheOverrideAndDisplayHappensOnce)
{
    auto root = CALayer::layer();
    auto layer = make<ElsewhereLayer>();
    root->addSublayer(layer.get());
    CATransaction::flush();

    // Through the base class, as the layer's own changes ask.
    CALayer* base = layer.get();
    base->setNeedsDisplay();
    layer->setContentsScale(2); // no contents yet, but display is pending
    EXPECT_EQ(layer->requests, 2);
    CATransaction::flush();
    EXPECT_EQ(layer->displays, 1);
    EXPECT_FALSE(layer->needsDisplay()) << "displayIfNeeded clears the flag even when display does not";

    // A later commit of the same tree does not display it again.
    root->setNeedsDisplay();
    CATransaction::flush();
    EXPECT_EQ(layer->displays, 1);
}

}
