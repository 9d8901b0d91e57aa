#include <QuartzCore/QuartzCore.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSNull.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSString.h>
#include <ObjC/Runtime.h>
#include <Testing/RunLoopPump.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

std::vector<std::string>& eventLog()
{
    static std::vector<std::string> log;
    return log;
}

class LoggingLayer : public CALayer {
    OBJC_CLASS(LoggingLayer, CALayer)
public:
    void display() override
    {
        eventLog().push_back("display " + std::string(name() ? name()->UTF8String() : "?"));
        CALayer::display();
    }
    void layoutSublayers() override
    {
        eventLog().push_back("layout " + std::string(name() ? name()->UTF8String() : "?"));
        // Layout that moves a sublayer must not make the pass loop.
        for (const auto& sublayer : sublayerList())
            sublayer->setPosition(CGPointMake(1, 1));
    }
    Ref<NSObject> defaultValueForKey(NSString* key) const override
    {
        if (key->isEqualToString(NSSTR("displayMode")))
            return NSNumber::numberWithInt(0);
        return CALayer::defaultValueForKey(key);
    }
};

class RecordingAction : public NSObject, public CAAction {
    OBJC_CLASS(RecordingAction, NSObject, CAAction)
public:
    std::vector<std::string> events;
    void runActionForKey(NSString* event, NSObject* object, NSDictionary*) override { events.push_back(event->UTF8String()); }
};

class Delegate : public NSObject, public CALayerDelegate {
    OBJC_CLASS(Delegate, NSObject, CALayerDelegate)
public:
    Ref<NSObject> answer;
    int drawCount { 0 };
    Ref<NSObject> actionForLayer(CALayer*, NSString*) override { return answer; }
    void drawLayer(CALayer*, CGContextRef) override { ++drawCount; }
};

// The display events of the log.
std::vector<std::string> displays()
{
    std::vector<std::string> result;
    for (const auto& event : eventLog()) {
        if (event.starts_with("display"))
            result.push_back(event);
    }
    return result;
}

Ref<LoggingLayer> namedLayer(const char* name)
{
    Ref<LoggingLayer> layer = make<LoggingLayer>();
    layer->setName(NSString::stringWithUTF8String(name));
    layer->setBounds(CGRectMake(0, 0, 10, 10));
    return layer;
}

}

OBJC_REGISTER_CLASS(LoggingLayer)
OBJC_REGISTER_CLASS(RecordingAction)
OBJC_REGISTER_CLASS(Delegate)

class CALayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CATransaction::flush();
        eventLog().clear();
    }
    void TearDown() override { CATransaction::flush(); }
};

TEST_F(CALayerTest, DisplaysOnlyWhenNeededAndOncePerCommit)
{
    Ref<LoggingLayer> layer = namedLayer("a");
    CATransaction::flush();
    EXPECT_TRUE(displays().empty()) << "a new layer does not display";

    layer->setNeedsDisplay();
    layer->setNeedsDisplay();
    EXPECT_TRUE(layer->needsDisplay());
    CATransaction::flush();
    EXPECT_EQ(displays(), std::vector<std::string> { "display a" });
    EXPECT_FALSE(layer->needsDisplay());

    eventLog().clear();
    layer->displayIfNeeded();
    layer->setBounds(CGRectMake(0, 0, 20, 20));
    CATransaction::flush();
    EXPECT_TRUE(displays().empty()) << "a bounds change redisplays only when asked to";
    layer->setNeedsDisplayOnBoundsChange(true);
    layer->setBounds(CGRectMake(0, 0, 30, 30));
    CATransaction::flush();
    EXPECT_EQ(displays(), std::vector<std::string> { "display a" });
}

TEST_F(CALayerTest, DrawsThroughTheDelegateIntoAnImageOfTheScaledBounds)
{
    Ref<CALayer> layer = CALayer::layer();
    Ref<Delegate> delegate = make<Delegate>();
    layer->setDelegate(Id<CALayerDelegate>(delegate.get()));
    layer->setBounds(CGRectMake(0, 0, 15, 10));
    layer->setContentsScale(2);
    layer->setNeedsDisplay();
    layer->displayIfNeeded();
    EXPECT_EQ(delegate->drawCount, 1);
    ASSERT_TRUE(layer->contents());
    EXPECT_EQ(CGImageGetWidth(layer->contents()), 30u);
    EXPECT_EQ(CGImageGetHeight(layer->contents()), 20u);

    layer->setBounds(CGRectZero);
    layer->setNeedsDisplay();
    layer->displayIfNeeded();
    EXPECT_FALSE(layer->contents()) << "empty bounds have no contents";
}

TEST_F(CALayerTest, LaysOutParentsBeforeChildrenOnce)
{
    Ref<LoggingLayer> root = namedLayer("root");
    Ref<LoggingLayer> middle = namedLayer("middle");
    Ref<LoggingLayer> leaf = namedLayer("leaf");
    Ref<LoggingLayer> other = namedLayer("other");
    root->addSublayer(middle.get());
    middle->addSublayer(leaf.get());
    root->addSublayer(other.get());
    CATransaction::flush();
    EXPECT_EQ(eventLog(), (std::vector<std::string> { "layout root", "layout middle", "layout leaf", "layout other" }));

    eventLog().clear();
    leaf->setNeedsLayout();
    root->setNeedsLayout();
    leaf->layoutIfNeeded();
    EXPECT_EQ(eventLog(), (std::vector<std::string> { "layout leaf" })) << "the leaf's superlayers do not need layout";
    eventLog().clear();
    root->layoutIfNeeded();
    EXPECT_EQ(eventLog(), (std::vector<std::string> { "layout root" }));

    eventLog().clear();
    middle->setNeedsLayout();
    leaf->setNeedsLayout();
    leaf->layoutIfNeeded();
    EXPECT_EQ(eventLog(), (std::vector<std::string> { "layout middle", "layout leaf" })) << "starts at the topmost that needs it";

    eventLog().clear();
    leaf->setBounds(CGRectMake(0, 0, 50, 50));
    CATransaction::flush();
    EXPECT_EQ(eventLog(), (std::vector<std::string> { "layout middle", "layout leaf" })) << "a size change lays out the layer and its superlayer";
    eventLog().clear();
    leaf->setPosition(CGPointMake(40, 40));
    CATransaction::flush();
    EXPECT_TRUE(eventLog().empty()) << "moving does not lay out";
}

TEST_F(CALayerTest, DefaultValuesFillKeysUntilSet)
{
    Ref<LoggingLayer> layer = make<LoggingLayer>();
    EXPECT_EQ(dyn_cast<NSNumber>(layer->valueForKey(NSSTR("displayMode")).get())->intValue(), 0);
    EXPECT_FALSE(CALayer::layer()->valueForKey(NSSTR("displayMode")));
    layer->setValueForKey(NSNumber::numberWithInt(2), NSSTR("displayMode"));
    EXPECT_EQ(dyn_cast<NSNumber>(layer->valueForKey(NSSTR("displayMode")).get())->intValue(), 2);
    layer->setValueForKey(nullptr, NSSTR("displayMode"));
    EXPECT_EQ(dyn_cast<NSNumber>(layer->valueForKey(NSSTR("displayMode")).get())->intValue(), 0);

    EXPECT_EQ(dyn_cast<NSValue>(layer->defaultValueForKey(NSSTR("anchorPoint")).get())->value<CGPoint>().x, 0.5f);
    EXPECT_TRUE(dyn_cast<NSNumber>(layer->defaultValueForKey(NSSTR("needsLayoutOnGeometryChange")).get())->boolValue());

    // Properties are reachable by key too.
    layer->setValueForKey(NSNumber::numberWithFloat(0.25), NSSTR("opacity"));
    EXPECT_EQ(layer->opacity(), 0.25f);
    CATransaction::flush();

    // Turning off geometry layout through the key.
    eventLog().clear();
    layer->setValueForKey(NSNumber::numberWithBool(false), NSSTR("needsLayoutOnGeometryChange"));
    CATransaction::flush();
    eventLog().clear();
    layer->setBounds(CGRectMake(0, 0, 99, 99));
    CATransaction::flush();
    EXPECT_TRUE(eventLog().empty());
}

TEST_F(CALayerTest, ActionsComeFromDelegateThenDictionaryAndRespectDisabling)
{
    Ref<CALayer> layer = CALayer::layer();
    Ref<RecordingAction> fromDictionary = make<RecordingAction>();
    layer->setActions(NSDictionary::dictionaryWithObject(fromDictionary.get(), NSSTR("opacity")));
    layer->setOpacity(0.5);
    EXPECT_EQ(fromDictionary->events, std::vector<std::string> { "opacity" });

    Ref<Delegate> delegate = make<Delegate>();
    Ref<RecordingAction> fromDelegate = make<RecordingAction>();
    delegate->answer = fromDelegate;
    layer->setDelegate(Id<CALayerDelegate>(delegate.get()));
    layer->setOpacity(0.25);
    EXPECT_EQ(fromDelegate->events, std::vector<std::string> { "opacity" });
    EXPECT_EQ(fromDictionary->events.size(), 1u);

    delegate->answer = NSNull::null();
    EXPECT_FALSE(layer->actionForKey(NSSTR("opacity"))) << "NSNull ends the search";
    layer->setOpacity(0.75);
    EXPECT_EQ(fromDictionary->events.size(), 1u);

    delegate->answer = nullptr;
    CATransaction::begin();
    CATransaction::setDisableActions(true);
    layer->setOpacity(0.1f);
    CATransaction::begin();
    EXPECT_TRUE(CATransaction::disableActions()) << "inherited by nested transactions";
    CATransaction::commit();
    CATransaction::commit();
    EXPECT_EQ(fromDictionary->events.size(), 1u);
    EXPECT_FALSE(CATransaction::disableActions());

    Ref<RecordingAction> orderIn = make<RecordingAction>();
    Ref<CALayer> child = CALayer::layer();
    child->setActions(NSDictionary::dictionaryWithObject(orderIn.get(), kCAOnOrderIn));
    layer->addSublayer(child.get());
    EXPECT_EQ(orderIn->events, std::vector<std::string> { "onOrderIn" });
}

TEST_F(CALayerTest, CompletionBlocksRunAfterTheOutermostCommit)
{
    std::vector<std::string> log;
    Ref<LoggingLayer> layer = namedLayer("a");
    // Made outside: an implicit transaction would hold the explicit ones.
    CATransaction::flush();
    eventLog().clear();
    CATransaction::begin();
    CATransaction::setCompletionBlock([&] { log.push_back("outer"); });
    CATransaction::begin();
    CATransaction::setCompletionBlock([&] { log.push_back("inner"); });
    layer->setNeedsDisplay();
    CATransaction::commit();
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(eventLog().empty()) << "nested commits do not display";
    CATransaction::commit();
    EXPECT_EQ(eventLog(), std::vector<std::string> { "display a" });
    EXPECT_EQ(log, (std::vector<std::string> { "inner", "outer" }));
}

TEST_F(CALayerTest, MainRunLoopCommitsTheImplicitTransaction)
{
    Ref<LoggingLayer> layer = namedLayer("a");
    layer->setNeedsDisplay();
    EXPECT_TRUE(Testing::pumpMainRunLoopUntil([&] { return !layer->needsDisplay(); }, 2));
    EXPECT_EQ(displays(), std::vector<std::string> { "display a" });
}

TEST_F(CALayerTest, ConvertsPointsThroughTransformsAndNesting)
{
    Ref<CALayer> root = CALayer::layer();
    root->setBounds(CGRectMake(0, 0, 200, 200));
    Ref<CALayer> parent = CALayer::layer();
    parent->setFrame(CGRectMake(20, 30, 100, 100));
    parent->setBounds(CGRectMake(10, 10, 100, 100)); // scrolled by (10, 10)
    Ref<CALayer> child = CALayer::layer();
    child->setBounds(CGRectMake(0, 0, 40, 20));
    child->setPosition(CGPointMake(60, 60));
    child->setAffineTransform(CGAffineTransformMakeScale(2, 2));
    root->addSublayer(parent.get());
    parent->addSublayer(child.get());
    Ref<CALayer> other = CALayer::layer();
    other->setFrame(CGRectMake(100, 0, 50, 50));
    root->addSublayer(other.get());

    struct Case {
        const char* name;
        CGPoint inChild;
        CGPoint inRoot;
    } cases[] = {
        // child (0, 0) is 20 x 10 left and up of the anchor, doubled.
        { "origin", { 0, 0 }, { 20 + 60 - 40 - 10, 30 + 60 - 20 - 10 } },
        { "anchor", { 20, 10 }, { 20 + 60 - 10, 30 + 60 - 10 } },
        { "corner", { 40, 20 }, { 20 + 60 + 40 - 10, 30 + 60 + 20 - 10 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CGPoint up = child->convertPointToLayer(c.inChild, root.get());
        EXPECT_FLOAT_EQ(up.x, c.inRoot.x);
        EXPECT_FLOAT_EQ(up.y, c.inRoot.y);
        CGPoint down = child->convertPointFromLayer(c.inRoot, root.get());
        EXPECT_NEAR(down.x, c.inChild.x, 1e-4);
        EXPECT_NEAR(down.y, c.inChild.y, 1e-4);
        CGPoint sideways = other->convertPointFromLayer(c.inChild, child.get());
        EXPECT_FLOAT_EQ(sideways.x, c.inRoot.x - 100);
        EXPECT_FLOAT_EQ(sideways.y, c.inRoot.y);
        CGPoint viaNil = child->convertPointToLayer(c.inChild, nullptr);
        EXPECT_FLOAT_EQ(viaNil.x, c.inRoot.x);
    }
    CGRect rect = child->convertRectToLayer(CGRectMake(0, 0, 40, 20), parent.get());
    EXPECT_TRUE(CGRectEqualToRect(rect, child->frame()));
    EXPECT_TRUE(CGRectEqualToRect(child->frame(), CGRectMake(20, 40, 80, 40)));

    // Without the implicit animations of the changes above, the presentation
    // carries the model values.
    child->removeAllAnimations();
    Ref<CALayer> presentation = child->presentationLayer();
    EXPECT_NE(presentation.get(), child.get());
    EXPECT_EQ(presentation->modelLayer(), child.get());
    EXPECT_TRUE(CGRectEqualToRect(presentation->frame(), child->frame()));
    CGPoint fromPresentation = presentation->convertPointToLayer(CGPointMake(20, 10), root.get());
    EXPECT_FLOAT_EQ(fromPresentation.x, 70);
}

TEST_F(CALayerTest, TreeEditsKeepOrderAndOwnership)
{
    Ref<CALayer> root = CALayer::layer();
    Ref<CALayer> a = namedLayer("a"), b = namedLayer("b"), c = namedLayer("c");
    root->addSublayer(a.get());
    root->addSublayer(c.get());
    root->insertSublayerBelow(b.get(), c.get());
    auto names = [&] {
        std::string result;
        for (const auto& layer : root->sublayerList())
            result += layer->name()->UTF8String();
        return result;
    };
    EXPECT_EQ(names(), "abc");
    root->insertSublayer(c.get(), 0);
    EXPECT_EQ(names(), "cab");
    root->insertSublayerAbove(c.get(), b.get());
    EXPECT_EQ(names(), "abc");
    Ref<CALayer> other = CALayer::layer();
    other->addSublayer(b.get());
    EXPECT_EQ(names(), "ac");
    EXPECT_EQ(b->superlayer(), other.get());
    root->replaceSublayer(a.get(), b.get());
    EXPECT_EQ(names(), "bc");
    EXPECT_FALSE(a->superlayer());
    b->addSublayer(root.get());
    EXPECT_EQ(root->superlayer(), nullptr) << "a cycle is refused";
    root->setSublayers(nullptr);
    EXPECT_FALSE(root->sublayers());
}

TEST(CATransform3D, RotationAboutZMatchesTheAffineRotation)
{
    CATransform3D t = CATransform3DMakeRotation(0.5f, 0, 0, 1);
    CGAffineTransform a = CGAffineTransformMakeRotation(0.5f);
    CGAffineTransform fromT = CATransform3DGetAffineTransform(t);
    EXPECT_NEAR(fromT.a, a.a, 1e-6);
    EXPECT_NEAR(fromT.b, a.b, 1e-6);
    EXPECT_NEAR(fromT.c, a.c, 1e-6);
    CATransform3D back = CATransform3DConcat(t, CATransform3DInvert(t));
    EXPECT_NEAR(back.m11, 1, 1e-5);
    EXPECT_NEAR(back.m12, 0, 1e-5);
    EXPECT_TRUE(CATransform3DIsAffine(CATransform3DTranslate(t, 3, 4, 0)));
}
