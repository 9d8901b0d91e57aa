// CAAnimationTests.cpp: timing, the animation kinds on the presentation
// layer, implicit animations, the engine's delegate and completion order,
// all on the manual media clock.
#include <QuartzCore/QuartzCore.h>

#include <ObjC/Runtime.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSCFType.h>
#include <Foundation/NSNull.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSRunLoop.h>
#include <Foundation/NSString.h>
#include <Foundation/NSValue.h>
#include <Testing/ManualClock.h>
#include <Testing/RunLoopPump.h>
#include <Testing/Strings.h>

#include "LayerTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

std::vector<std::string>& eventLog()
{
    static std::vector<std::string> log;
    return log;
}

class RecordingDelegate : public NSObject, public CAAnimationDelegate {
    OBJC_CLASS(RecordingDelegate, NSObject, CAAnimationDelegate)
public:
    explicit RecordingDelegate(std::string name) : m_name(std::move(name)) { }
    RecordingDelegate() = default;
    void animationDidStart(CAAnimation*) override { eventLog().push_back("start " + m_name); }
    void animationDidStop(CAAnimation*, bool finished) override { eventLog().push_back("stop " + m_name + (finished ? " finished" : " removed")); }

private:
    std::string m_name;
};

}

// The target of a display link.
class FrameCounter : public NSObject {
    OBJC_CLASS(FrameCounter, NSObject)
public:
    explicit FrameCounter(std::function<void(CADisplayLink*)> onFrame) : m_onFrame(std::move(onFrame)) { }
    void frame(CADisplayLink* link) { m_onFrame(link); }

private:
    std::function<void(CADisplayLink*)> m_onFrame;
};

OBJC_REGISTER_CLASS(RecordingDelegate)
OBJC_REGISTER_CLASS(FrameCounter, .methods = { objc_method<&FrameCounter::frame, "frame:">() })

namespace {

class CAAnimationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CATransaction::flush();
        eventLog().clear();
        m_layer = CALayer::layer();
        CATransaction::begin();
        CATransaction::setDisableActions(true);
        m_layer->setBounds(CGRectMake(0, 0, 100, 100));
        m_layer->setPosition(CGPointMake(50, 50));
        CATransaction::commit();
        m_start = CACurrentMediaTime();
    }
    void TearDown() override { CATransaction::flush(); }

    // Moves the clock and lets the engine's due work run.
    void advance(CFTimeInterval seconds)
    {
        m_clock.advance(seconds);
        ASSERT_TRUE(Testing::pumpMainRunLoopUntilDueWorkRan());
    }
    float presentedOpacity() { return m_layer->presentationLayer()->opacity(); }
    static Ref<NSNumber> number(double value) { return NSNumber::numberWithDouble(value); }

    Testing::ManualClock m_clock;
    Ref<CALayer> m_layer;
    CFTimeInterval m_start { 0 };
};

}

TEST(CAMediaTimingFunctionTest, NamedCurvesAndTheirValues)
{
    struct Case {
        NSString* name;
        float c1x, c1y, c2x, c2y;
    };
    const Case cases[] = {
        { kCAMediaTimingFunctionLinear, 0, 0, 1, 1 },
        { kCAMediaTimingFunctionEaseIn, 0.42f, 0, 1, 1 },
        { kCAMediaTimingFunctionEaseOut, 0, 0, 0.58f, 1 },
        { kCAMediaTimingFunctionEaseInEaseOut, 0.42f, 0, 0.58f, 1 },
        { kCAMediaTimingFunctionDefault, 0.25f, 0.1f, 0.25f, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name->UTF8String());
        Ref<CAMediaTimingFunction> function = CAMediaTimingFunction::functionWithName(c.name);
        float point[2];
        function->getControlPointAtIndex(1, point);
        EXPECT_FLOAT_EQ(point[0], c.c1x);
        EXPECT_FLOAT_EQ(point[1], c.c1y);
        function->getControlPointAtIndex(2, point);
        EXPECT_FLOAT_EQ(point[0], c.c2x);
        EXPECT_FLOAT_EQ(point[1], c.c2y);
        // Points of the curve from its parameter, independently of the solver.
        for (double t = 0; t <= 1.0001; t += 0.05) {
            double u = 1 - t;
            double x = 3 * u * u * t * c.c1x + 3 * u * t * t * c.c2x + t * t * t;
            double y = 3 * u * u * t * c.c1y + 3 * u * t * t * c.c2y + t * t * t;
            EXPECT_NEAR(function->solve(x), y, 1e-5) << "t = " << t;
        }
    }
    EXPECT_FALSE(CAMediaTimingFunction::functionWithName(NSSTR("bouncy")));
    Ref<CAMediaTimingFunction> easeIn = CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseIn);
    EXPECT_LT(easeIn->solve(0.5), 0.5) << "ease-in lags at the middle";
    EXPECT_EQ(easeIn->solve(-1), 0);
    EXPECT_EQ(easeIn->solve(2), 1);
}

TEST_F(CAAnimationTest, TimingPlacesEachPassFillsAndRepeats)
{
    struct Case {
        const char* name;
        double duration;
        float repeatCount;
        bool autoreverses;
        NSString* fill;
        double beginOffset; // from now
        double at; // seconds after now
        double expected; // opacity; the model's 1 when the animation does not apply
    };
    const Case cases[] = {
        { "middle", 1, 0, false, kCAFillModeRemoved, 0, 0.5, 0.5 },
        { "quarter", 2, 0, false, kCAFillModeRemoved, 0, 0.5, 0.25 },
        { "after the end, removed", 1, 0, false, kCAFillModeRemoved, 0, 1.5, 1 },
        { "after the end, forwards", 1, 0, false, kCAFillModeForwards, 0, 1.5, 1.0 * 0.8 },
        { "before the begin", 1, 0, false, kCAFillModeRemoved, 1, 0.5, 1 },
        { "before the begin, backwards", 1, 0, false, kCAFillModeBackwards, 1, 0.5, 0 },
        { "second pass", 1, 2, false, kCAFillModeRemoved, 0, 1.25, 0.25 },
        { "reversing", 1, 1, true, kCAFillModeRemoved, 0, 1.25, 0.75 },
        { "reversed to the start, forwards", 1, 1, true, kCAFillModeForwards, 0, 3, 0 },
        { "half a repeat, forwards", 1, 1.5, false, kCAFillModeForwards, 0, 5, 0.5 },
        { "zero duration is a quarter second", 0, 0, false, kCAFillModeRemoved, 0, 0.125, 0.5 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<CABasicAnimation> animation = CABasicAnimation::animationWithKeyPath(NSSTR("opacity"));
        animation->setFromValue(number(0));
        // Forwards fills end at 0.8 so that the case tells them from the model.
        animation->setToValue(number(std::string(c.name).find("forwards") != std::string::npos && c.fill == kCAFillModeForwards && !c.autoreverses && c.repeatCount == 0 ? 0.8 : 1));
        animation->setDuration(c.duration);
        animation->setRepeatCount(c.repeatCount);
        animation->setAutoreverses(c.autoreverses);
        animation->setFillMode(c.fill);
        animation->setRemovedOnCompletion(false);
        animation->setBeginTime(CACurrentMediaTime() + c.beginOffset);
        m_layer->addAnimation(animation.get(), NSSTR("fade"));
        EXPECT_NEAR(m_layer->presentationLayerAtTime(CACurrentMediaTime() + c.at)->opacity(), c.expected, 1e-5);
        m_layer->removeAllAnimations();
    }
}

TEST_F(CAAnimationTest, LayerTimeMovesItsAnimations)
{
    Ref<CALayer> parent = CALayer::layer();
    parent->addSublayer(m_layer.get());
    Ref<CABasicAnimation> animation = CABasicAnimation::animationWithKeyPath(NSSTR("opacity"));
    animation->setFromValue(number(0));
    animation->setToValue(number(1));
    animation->setDuration(1);
    m_layer->addAnimation(animation.get(), nullptr);
    CFTimeInterval now = CACurrentMediaTime();
    EXPECT_NEAR(m_layer->presentationLayerAtTime(now + 0.25)->opacity(), 0.25, 1e-5);

    // A superlayer at double speed: its sublayers' time runs twice as fast
    // from the superlayer's begin time.
    parent->setBeginTime(now);
    parent->setSpeed(2);
    EXPECT_NEAR(m_layer->convertTimeFromLayer(now + 0.25, nullptr) - m_layer->convertTimeFromLayer(now, nullptr), 0.5, 1e-9);
    EXPECT_NEAR(m_layer->convertTimeToLayer(m_layer->convertTimeFromLayer(now + 0.3, nullptr), nullptr), now + 0.3, 1e-9);

    // Paused: speed 0 holds the time at timeOffset.
    parent->setSpeed(0);
    parent->setTimeOffset(parent->convertTimeFromLayer(now + 0.1, nullptr));
    double held = m_layer->presentationLayerAtTime(now + 0.1)->opacity();
    EXPECT_EQ(m_layer->presentationLayerAtTime(now + 0.9)->opacity(), held);
}

TEST_F(CAAnimationTest, BasicAnimationsResolveTheirValuesAsDocumented)
{
    m_layer->setValueForKey(number(10), NSSTR("level")); // a dynamic key, the model's value 10
    struct Case {
        const char* name;
        NSObject* from;
        NSObject* to;
        NSObject* by;
        bool additive;
        double atStart, atEnd;
    };
    Ref<NSNumber> two = number(2), six = number(6), four = number(4);
    const Case cases[] = {
        { "from and to", two.get(), six.get(), nullptr, false, 2, 6 },
        { "from and by", two.get(), nullptr, four.get(), false, 2, 6 },
        { "by and to", nullptr, six.get(), four.get(), false, 2, 6 },
        { "from only", two.get(), nullptr, nullptr, false, 2, 10 },
        { "to only", nullptr, six.get(), nullptr, false, 10, 6 },
        { "by only", nullptr, nullptr, four.get(), false, 10, 14 },
        { "additive from and to", two.get(), six.get(), nullptr, true, 12, 16 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<CABasicAnimation> animation = CABasicAnimation::animationWithKeyPath(NSSTR("level"));
        animation->setFromValue(c.from);
        animation->setToValue(c.to);
        animation->setByValue(c.by);
        animation->setAdditive(c.additive);
        animation->setDuration(1);
        animation->setFillMode(kCAFillModeForwards);
        m_layer->addAnimation(animation.get(), NSSTR("a"));
        CFTimeInterval now = CACurrentMediaTime();
        auto level = [&](CFTimeInterval at) { return cast<NSNumber>(m_layer->presentationLayerAtTime(at)->valueForKey(NSSTR("level")))->doubleValue(); };
        EXPECT_NEAR(level(now), c.atStart, 1e-9);
        EXPECT_NEAR(level(now + 0.5), (c.atStart + c.atEnd) / 2, 1e-9);
        EXPECT_NEAR(level(now + 1), c.atEnd, 1e-9);
        m_layer->removeAllAnimations();
    }
    EXPECT_EQ(cast<NSNumber>(m_layer->valueForKey(NSSTR("level")))->doubleValue(), 10) << "the model never moves";
}

TEST_F(CAAnimationTest, KeyPathsReachPartsOfValues)
{
    CATransaction::setDisableActions(true);
    m_layer->setAffineTransform(CGAffineTransformMakeTranslation(5, 0));
    struct Case {
        const char* keyPath;
        double from, to;
    };
    const Case cases[] = {
        { "position.x", 0, 100 },
        { "bounds.size.width", 20, 60 },
        { "transform.rotation.z", 0, M_PI },
        { "transform.scale", 1, 3 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyPath);
        Ref<CABasicAnimation> animation = CABasicAnimation::animationWithKeyPath(ns(c.keyPath).get());
        animation->setFromValue(number(c.from));
        animation->setToValue(number(c.to));
        animation->setDuration(1);
        m_layer->addAnimation(animation.get(), NSSTR("part"));
        Ref<CALayer> half = m_layer->presentationLayerAtTime(CACurrentMediaTime() + 0.5);
        double middle = (c.from + c.to) / 2;
        CGAffineTransform t = half->affineTransform();
        std::string path = c.keyPath;
        if (path == "position.x") {
            EXPECT_FLOAT_EQ(half->position().x, middle);
            EXPECT_FLOAT_EQ(half->position().y, 50) << "the other part stays";
        } else if (path == "bounds.size.width") {
            EXPECT_FLOAT_EQ(half->bounds().size.width, middle);
            EXPECT_FLOAT_EQ(half->bounds().size.height, 100);
        } else if (path == "transform.rotation.z") {
            EXPECT_NEAR(std::atan2(t.b, t.a), middle, 1e-5);
            EXPECT_NEAR(t.tx, 5, 1e-5) << "the translation stays";
        } else {
            EXPECT_NEAR(std::hypot(t.a, t.b), middle, 1e-5);
        }
        m_layer->removeAllAnimations();
    }
}

TEST_F(CAAnimationTest, KeyframesFollowTimesModesAndPaths)
{
    auto keyframes = [&](NSString* mode, NSArray* keyTimes) {
        Ref<CAKeyframeAnimation> animation = CAKeyframeAnimation::animationWithKeyPath(NSSTR("opacity"));
        animation->setValues(NSArray::arrayWithObjects({ number(0).get(), number(0.2).get(), number(1).get() }).get());
        animation->setKeyTimes(keyTimes);
        animation->setCalculationMode(mode);
        animation->setDuration(1);
        m_layer->addAnimation(animation.get(), NSSTR("k"));
    };
    auto at = [&](double seconds) { return m_layer->presentationLayerAtTime(m_start + seconds)->opacity(); };
    keyframes(kCAAnimationLinear, nullptr);
    EXPECT_NEAR(at(0.25), 0.1, 1e-5) << "even key times: the first segment's middle";
    EXPECT_NEAR(at(0.75), 0.6, 1e-5);
    keyframes(kCAAnimationLinear, NSArray::arrayWithObjects({ number(0).get(), number(0.8).get(), number(1).get() }).get());
    EXPECT_NEAR(at(0.4), 0.1, 1e-5);
    EXPECT_NEAR(at(0.9), 0.6, 1e-5);
    keyframes(kCAAnimationDiscrete, nullptr);
    EXPECT_NEAR(at(0.3), 0, 1e-6) << "discrete: thirds";
    EXPECT_NEAR(at(0.5), 0.2, 1e-6);
    EXPECT_NEAR(at(0.7), 1, 1e-6);
    keyframes(kCAAnimationPaced, nullptr);
    EXPECT_NEAR(at(0.2), 0.2, 1e-5) << "paced: constant speed over the distance 1";
    EXPECT_NEAR(at(0.6), 0.6, 1e-5);

    // Along a path, at constant speed when paced, and turning with it.
    Ref<CGPath> path = CGPathCreateMutable();
    CGPathMoveToPoint(path.get(), nullptr, 0, 0);
    CGPathAddLineToPoint(path.get(), nullptr, 100, 0);
    CGPathAddLineToPoint(path.get(), nullptr, 100, 300);
    Ref<CAKeyframeAnimation> along = CAKeyframeAnimation::animationWithKeyPath(NSSTR("position"));
    along->setPath(path.get());
    along->setDuration(1);
    along->setRotationMode(kCAAnimationRotateAuto);
    m_layer->addAnimation(along.get(), NSSTR("k"));
    Ref<CALayer> linear = m_layer->presentationLayerAtTime(m_start + 0.75);
    EXPECT_NEAR(linear->position().x, 100, 1e-3) << "linear: each element half the time";
    EXPECT_NEAR(linear->position().y, 150, 1e-3);
    EXPECT_NEAR(std::atan2(linear->affineTransform().b, linear->affineTransform().a), M_PI / 2, 1e-5) << "heading down";
    along->setCalculationMode(kCAAnimationPaced);
    m_layer->addAnimation(along.get(), NSSTR("k"));
    Ref<CALayer> paced = m_layer->presentationLayerAtTime(m_start + 0.25);
    EXPECT_NEAR(paced->position().x, 100, 1e-3) << "paced: a quarter of 400 points";
    EXPECT_NEAR(paced->position().y, 0, 1e-3);
}

TEST_F(CAAnimationTest, GroupsRunMembersInTheirTimeAndCutThemOff)
{
    Ref<CABasicAnimation> fade = CABasicAnimation::animationWithKeyPath(NSSTR("opacity"));
    fade->setFromValue(number(0));
    fade->setToValue(number(1));
    fade->setDuration(1);
    fade->setBeginTime(0.5); // in the group's time
    Ref<CABasicAnimation> move = CABasicAnimation::animationWithKeyPath(NSSTR("position.x"));
    move->setFromValue(number(0));
    move->setToValue(number(10));
    move->setDuration(4);
    Ref<CAAnimationGroup> group = CAAnimationGroup::animation();
    group->setAnimations(NSArray::arrayWithObjects({ fade.get(), move.get() }).get());
    group->setDuration(1);
    m_layer->addAnimation(group.get(), NSSTR("g"));
    fade->setDuration(100); // after adding: the layer runs its own copy
    Ref<CALayer> at = m_layer->presentationLayerAtTime(m_start + 0.75);
    EXPECT_NEAR(at->opacity(), 0.25, 1e-5);
    EXPECT_NEAR(at->position().x, 1.875, 1e-4);
    EXPECT_EQ(m_layer->presentationLayerAtTime(m_start + 0.25)->opacity(), 1) << "the member has not begun";
    EXPECT_EQ(m_layer->presentationLayerAtTime(m_start + 1.5)->position().x, 50) << "the group has ended";
}

TEST_F(CAAnimationTest, DelegatesHearStartAndStopAndFinishedAnimationsLeave)
{
    Ref<CABasicAnimation> animation = CABasicAnimation::animationWithKeyPath(NSSTR("opacity"));
    animation->setFromValue(number(0));
    animation->setDuration(1);
    animation->setBeginTime(CACurrentMediaTime() + 0.5);
    animation->setDelegate(Id<CAAnimationDelegate>(make<RecordingDelegate>("late")));
    m_layer->addAnimation(animation.get(), NSSTR("late"));
    Ref<CABasicAnimation> kept = CABasicAnimation::animationWithKeyPath(NSSTR("position.x"));
    kept->setFromValue(number(0));
    kept->setDuration(0.25);
    kept->setRemovedOnCompletion(false);
    kept->setFillMode(kCAFillModeForwards);
    kept->setDelegate(Id<CAAnimationDelegate>(make<RecordingDelegate>("kept")));
    m_layer->addAnimation(kept.get(), NSSTR("kept"));
    CATransaction::flush();

    advance(0);
    EXPECT_EQ(eventLog(), (std::vector<std::string> { "start kept" }));
    advance(0.3);
    EXPECT_EQ(eventLog(), (std::vector<std::string> { "start kept", "stop kept finished" }));
    EXPECT_TRUE(m_layer->animationForKey(NSSTR("kept"))) << "not removed on completion";
    EXPECT_EQ(m_layer->presentationLayer()->position().x, 50) << "filled forwards at its end value (the model's)";
    advance(0.3);
    advance(1);
    EXPECT_EQ(eventLog(), (std::vector<std::string> { "start kept", "stop kept finished", "start late", "stop late finished" }));
    EXPECT_FALSE(m_layer->animationForKey(NSSTR("late")));

    // Replacing and removing stop an animation unfinished.
    eventLog().clear();
    Ref<CABasicAnimation> first = CABasicAnimation::animationWithKeyPath(NSSTR("opacity"));
    first->setDelegate(Id<CAAnimationDelegate>(make<RecordingDelegate>("first")));
    m_layer->addAnimation(first.get(), NSSTR("same"));
    Ref<CABasicAnimation> second = CABasicAnimation::animationWithKeyPath(NSSTR("opacity"));
    second->setDelegate(Id<CAAnimationDelegate>(make<RecordingDelegate>("second")));
    m_layer->addAnimation(second.get(), NSSTR("same"));
    ASSERT_TRUE(Testing::pumpMainRunLoopUntilDueWorkRan());
    EXPECT_EQ(eventLog(), (std::vector<std::string> { "stop first removed", "start second" }));
    m_layer->removeAnimationForKey(NSSTR("same"));
    ASSERT_TRUE(Testing::pumpMainRunLoopUntilDueWorkRan());
    EXPECT_EQ(eventLog().back(), "stop second removed");
    Ref<NSArray> keys = m_layer->animationKeys();
    ASSERT_TRUE(keys);
    EXPECT_EQ(keys->count(), 1u);
    EXPECT_EQ(str(keys->objectAtIndex(0)), "kept");
}

TEST_F(CAAnimationTest, TransactionCompletionWaitsForItsAnimations)
{
    std::vector<std::string> log;
    CATransaction::begin();
    CATransaction::setCompletionBlock([&] { log.push_back("outer"); });
    CATransaction::begin();
    CATransaction::setCompletionBlock([&] { log.push_back("inner, no animations"); });
    CATransaction::commit();
    Ref<CABasicAnimation> animation = CABasicAnimation::animationWithKeyPath(NSSTR("opacity"));
    animation->setDuration(1);
    m_layer->addAnimation(animation.get(), nullptr);
    CATransaction::commit();
    EXPECT_EQ(log, std::vector<std::string> { "inner, no animations" });
    advance(0.5);
    EXPECT_EQ(log.size(), 1u);
    advance(0.5);
    EXPECT_EQ(log, (std::vector<std::string> { "inner, no animations", "outer" }));
}

namespace {

class NullActionDelegate : public NSObject, public CALayerDelegate {
    OBJC_CLASS(NullActionDelegate, NSObject, CALayerDelegate)
public:
    Ref<NSObject> actionForLayer(CALayer* layer, NSString*) override
    {
        // Asked before the change: the layer still has its old value.
        seenOpacity = layer->opacity();
        return Ref<NSObject>(NSNull::null());
    }
    float seenOpacity { -1 };
};

}

OBJC_REGISTER_CLASS(NullActionDelegate)

TEST_F(CAAnimationTest, StandaloneLayersAnimateChangesImplicitly)
{
    CATransaction::begin();
    CATransaction::setAnimationDuration(2);
    m_layer->setOpacity(0.2f);
    CATransaction::commit();
    auto* implicit = dyn_cast<CABasicAnimation>(m_layer->animationForKey(NSSTR("opacity")));
    ASSERT_TRUE(implicit);
    EXPECT_EQ(implicit->duration(), 2);
    EXPECT_EQ(m_layer->opacity(), 0.2f) << "the model has the new value at once";
    // From the old value, on the default curve.
    Ref<CAMediaTimingFunction> curve = CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionDefault);
    EXPECT_NEAR(m_layer->presentationLayerAtTime(m_start + 1)->opacity(), 1 - 0.8 * curve->solve(0.5), 1e-5);
    advance(2);
    EXPECT_FALSE(m_layer->animationForKey(NSSTR("opacity")));
    EXPECT_FLOAT_EQ(presentedOpacity(), 0.2f);

    // A change in flight starts from what is on screen.
    m_layer->setOpacity(1);
    advance(0.125);
    float onScreen = presentedOpacity();
    m_layer->setOpacity(0);
    EXPECT_NEAR(m_layer->presentationLayer()->opacity(), onScreen, 1e-5);

    CATransaction::begin();
    CATransaction::setDisableActions(true);
    m_layer->setCornerRadius(4);
    CATransaction::commit();
    EXPECT_FALSE(m_layer->animationForKey(NSSTR("cornerRadius"))) << "actions disabled";

    Ref<NullActionDelegate> delegate = make<NullActionDelegate>();
    m_layer->setDelegate(Id<CALayerDelegate>(delegate.get()));
    m_layer->setBorderWidth(3);
    m_layer->removeAllAnimations();
    m_layer->setOpacity(0.5f);
    EXPECT_FLOAT_EQ(delegate->seenOpacity, 0) << "the delegate is asked before the value changes";
    EXPECT_FALSE(m_layer->animationForKey(NSSTR("opacity")));
    EXPECT_FALSE(m_layer->animationForKey(NSSTR("borderWidth")));
}

TEST_F(CAAnimationTest, DisplayLinksFireOncePerFrameOnTheMediaClock)
{
    std::vector<CFTimeInterval> stamps;
    Ref<FrameCounter> counter = make<FrameCounter>([&](CADisplayLink* link) { stamps.push_back(link->timestamp()); });
    Ref<CADisplayLink> link = CADisplayLink::displayLinkWithTarget(counter.get(), SELECTOR(frame:));
    link->addToRunLoop(NSRunLoop::mainRunLoop(), NSRunLoopCommonModes);
    EXPECT_DOUBLE_EQ(link->duration(), 1.0 / 60);
    for (int i = 0; i < 3; ++i)
        advance(1.0 / 60);
    ASSERT_EQ(stamps.size(), 3u);
    EXPECT_NEAR(stamps[1] - stamps[0], 1.0 / 60, 1e-6);
    EXPECT_NEAR(std::remainder(stamps[0] * 60, 1.0), 0, 1e-4) << "on the frame grid";
    advance(0.5);
    EXPECT_EQ(stamps.size(), 4u) << "frames missed while the loop was away are skipped";

    link->setPaused(true);
    advance(1.0 / 60);
    EXPECT_EQ(stamps.size(), 4u);
    link->setPaused(false);
    link->setFrameInterval(2);
    advance(1.0 / 60);
    advance(1.0 / 60);
    advance(1.0 / 60);
    advance(1.0 / 60);
    EXPECT_EQ(stamps.size(), 6u) << "every second frame";

    Weak<FrameCounter> weakCounter(counter.get());
    counter = nullptr;
    EXPECT_TRUE(weakCounter.lock()) << "the link keeps its target";
    link->invalidate();
    EXPECT_FALSE(weakCounter.lock());
    advance(1.0 / 30);
    EXPECT_EQ(stamps.size(), 6u);
}
