// UIGestureRecognizerTests.cpp: touches through the application, windows
// and hit testing to recognizers and views; the concrete recognizers; who
// wins when several see the same touches.
#include <UIKit/UIKit.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSException.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSSet.h>
#include <ObjC/Reflection.h>
#include <ObjC/Runtime.h>
#include <UIKitTestSupport/InterfaceHost.h>
#include <UIKitTestSupport/TouchSynthesizer.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

std::vector<std::string>& eventLog()
{
    static std::vector<std::string> log;
    return log;
}

const char* stateName(UIGestureRecognizerState state)
{
    static const char* const names[] = { "possible", "began", "changed", "ended", "cancelled", "failed" };
    return names[state];
}

// Logs "<name> <state>" for each action of the recognizers it was given.
class ActionLog : public NSObject {
    OBJC_CLASS(ActionLog, NSObject)
public:
    void name(UIGestureRecognizer* recognizer, std::string name) { m_names[recognizer] = std::move(name); }
    void handle(UIGestureRecognizer* recognizer)
    {
        eventLog().push_back(m_names[recognizer] + " " + stateName(recognizer->state()));
        if (onAction)
            onAction(recognizer);
    }
    // Reads what a recognizer reports while it reports it (its reset clears it).
    std::function<void(UIGestureRecognizer*)> onAction;

private:
    std::map<const UIGestureRecognizer*, std::string> m_names;
};

// Logs the touches it gets as "view <phase>".
class TouchLoggingView : public UIView {
    OBJC_CLASS(TouchLoggingView, UIView)
public:
    explicit TouchLoggingView(CGRect frame) : UIView(frame) { }
    void touchesBegan(NSSet*, UIEvent*) override { eventLog().push_back("view began"); }
    void touchesMoved(NSSet*, UIEvent*) override { eventLog().push_back("view moved"); }
    void touchesEnded(NSSet*, UIEvent*) override { eventLog().push_back("view ended"); }
    void touchesCancelled(NSSet*, UIEvent*) override { eventLog().push_back("view cancelled"); }
};

class ArbitrationDelegate : public NSObject, public UIGestureRecognizerDelegate {
    OBJC_CLASS(ArbitrationDelegate, NSObject, UIGestureRecognizerDelegate)
public:
    bool shouldBegin { true };
    bool shouldReceive { true };
    bool simultaneous { false };
    bool gestureRecognizerShouldBegin(UIGestureRecognizer*) override { return shouldBegin; }
    bool gestureRecognizerShouldReceiveTouch(UIGestureRecognizer*, UITouch*) override { return shouldReceive; }
    bool gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(UIGestureRecognizer*, UIGestureRecognizer*) override { return simultaneous; }
};

// A pan whose arbitration methods the tests replace in its method table.
class ReplaceablePan : public UIPanGestureRecognizer {
    OBJC_CLASS(ReplaceablePan, UIPanGestureRecognizer)
public:
    using UIPanGestureRecognizer::UIPanGestureRecognizer;
};

// The subclass interface: recognizes once two fingers are down, ignoring
// any third, and logs its resets.
class TwoFingerRecognizer : public UIGestureRecognizer {
    OBJC_CLASS(TwoFingerRecognizer, UIGestureRecognizer)
public:
    using UIGestureRecognizer::UIGestureRecognizer;
    void touchesBegan(NSSet* touches, UIEvent* event) override
    {
        if (numberOfTouches() > 2) {
            for (NSObject* touch : *touches)
                ignoreTouch(cast<UITouch>(touch), event);
        }
        if (numberOfTouches() == 2 && state() == UIGestureRecognizerStatePossible)
            setState(UIGestureRecognizerStateRecognized);
    }
    void touchesEnded(NSSet*, UIEvent*) override
    {
        if (state() == UIGestureRecognizerStatePossible && !numberOfTouches())
            setState(UIGestureRecognizerStateFailed);
    }
    void reset() override
    {
        eventLog().push_back("reset");
        UIGestureRecognizer::reset();
    }
};

class ShakeListener : public UIView {
    OBJC_CLASS(ShakeListener, UIView)
public:
    bool canBecomeFirstResponder() const override { return true; }
    void motionBegan(UIEventSubtype motion, UIEvent*) override { eventLog().push_back("shake began " + std::to_string(motion)); }
    void motionEnded(UIEventSubtype motion, UIEvent*) override { eventLog().push_back("shake ended " + std::to_string(motion)); }
};

}

OBJC_REGISTER_CLASS(ActionLog, .methods = { objc_method<&ActionLog::handle, "handle:">() })
OBJC_REGISTER_CLASS(TouchLoggingView)
OBJC_REGISTER_CLASS(ArbitrationDelegate)
OBJC_REGISTER_CLASS(ReplaceablePan)
OBJC_REGISTER_CLASS(TwoFingerRecognizer)
OBJC_REGISTER_CLASS(ShakeListener)

namespace {

class GestureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        eventLog().clear();
        m_pad = make<TouchLoggingView>(CGRectMake(20, 100, 280, 300));
        m_host.controller()->view()->addSubview(m_pad.get());
        m_host.settle();
    }

    template<class Recognizer>
    Ref<Recognizer> attach(const std::string& name, UIView* view = nullptr)
    {
        Ref<Recognizer> recognizer = make<Recognizer>(m_log.get(), SELECTOR(handle:));
        m_log->name(recognizer.get(), name);
        (view ? view : m_pad.get())->addGestureRecognizer(recognizer.get());
        return recognizer;
    }
    // The log without the view's moves.
    static std::vector<std::string> events()
    {
        std::vector<std::string> events;
        for (const std::string& event : eventLog()) {
            if (event != "view moved")
                events.push_back(event);
        }
        return events;
    }

    Testing::InterfaceHost m_host;
    Testing::TouchSynthesizer m_finger { m_host };
    Ref<ActionLog> m_log = make<ActionLog>();
    Ref<TouchLoggingView> m_pad;
    const CGPoint m_middle = CGPointMake(160, 250);
};

using Log = std::vector<std::string>;

}

TEST_F(GestureTest, TouchesReachTheHitViewThroughTheApplication)
{
    Ref<UIView> hidden = make<UIView>(CGRectMake(0, 0, 280, 300));
    hidden->setHidden(true);
    m_pad->addSubview(hidden.get());
    Ref<UITouch> touch = m_finger.touchDown(m_middle);
    EXPECT_EQ(touch->view(), m_pad.get()) << "hidden views are passed over";
    EXPECT_EQ(touch->window(), m_host.window());
    CGPoint inPad = touch->locationInView(m_pad.get());
    EXPECT_FLOAT_EQ(inPad.x, 140);
    EXPECT_FLOAT_EQ(inPad.y, 150);
    m_finger.moveTouch(touch.get(), CGPointMake(170, 250));
    EXPECT_FLOAT_EQ(touch->previousLocationInView(nullptr).x, 160);
    m_finger.liftTouch(touch.get());
    EXPECT_EQ(eventLog(), (Log { "view began", "view moved", "view ended" }));

    Ref<UITouch> outside = m_finger.touchDown(CGPointMake(5, 5));
    EXPECT_EQ(outside->view(), m_host.controller()->view());
    m_finger.liftTouch(outside.get());
}

TEST_F(GestureTest, ExclusiveTouchKeepsOtherFingersOut)
{
    // Two halves of the pad; the second finger lands on the other half.
    Ref<UIView> left = make<UIView>(CGRectMake(0, 0, 140, 300));
    Ref<UIView> right = make<UIView>(CGRectMake(140, 0, 140, 300));
    m_pad->addSubview(left.get());
    m_pad->addSubview(right.get());
    struct Case {
        const char* name;
        bool leftExclusive;
        bool rightExclusive;
        bool secondGetsAView;
    };
    const Case cases[] = {
        { "neither exclusive", false, false, true },
        { "the first finger's view exclusive", true, false, false },
        { "the second finger's view exclusive", false, true, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        left->setExclusiveTouch(c.leftExclusive);
        right->setExclusiveTouch(c.rightExclusive);
        Ref<UITouch> first = m_finger.touchDown(CGPointMake(60, 250));
        Ref<UITouch> second = m_finger.touchDown(CGPointMake(260, 250));
        EXPECT_EQ(first->view(), left.get());
        EXPECT_EQ(second->view(), c.secondGetsAView ? right.get() : nullptr);
        m_finger.liftTouch(first.get());
        m_finger.liftTouch(second.get());
        Ref<UITouch> alone = m_finger.touchDown(CGPointMake(260, 250));
        EXPECT_EQ(alone->view(), right.get()) << "once the others have lifted";
        m_finger.liftTouch(alone.get());
    }
}

TEST_F(GestureTest, FingersLeftDownAreCancelledWithTheirSynthesizer)
{
    Ref<UIPanGestureRecognizer> pan = attach<UIPanGestureRecognizer>("pan");
    {
        Testing::TouchSynthesizer other(m_host);
        Ref<UITouch> touch = other.touchDown(m_middle);
        other.moveTouchAlong(touch.get(), CGPointMake(160, 300), 0.1);
    }
    Log seen = events();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), "pan cancelled");
    EXPECT_EQ(pan->state(), UIGestureRecognizerStatePossible) << "reset, ready for the next test";
}

TEST_F(GestureTest, TapsRecognizeAndTakeTheTouchesFromTheView)
{
    Ref<UITapGestureRecognizer> tap = attach<UITapGestureRecognizer>("tap");
    m_finger.tap(m_middle);
    EXPECT_EQ(events(), (Log { "view began", "tap ended", "view cancelled" }));
    CGPoint where = tap->locationInView(m_pad.get());
    EXPECT_FLOAT_EQ(where.x, 140);
    EXPECT_EQ(tap->state(), UIGestureRecognizerStatePossible) << "reset once the touches are gone";

    struct Case {
        const char* name;
        std::function<void(Testing::TouchSynthesizer&, CGPoint)> gesture;
    };
    const Case failures[] = {
        { "moved too far", [](Testing::TouchSynthesizer& f, CGPoint p) { f.drag(p, CGPointMake(p.x + 30, p.y), 0.1); } },
        { "held too long", [](Testing::TouchSynthesizer& f, CGPoint p) { f.tap(p, 1.0); } },
    };
    for (const Case& c : failures) {
        SCOPED_TRACE(c.name);
        eventLog().clear();
        c.gesture(m_finger, m_middle);
        EXPECT_EQ(events(), (Log { "view began", "view ended" }));
    }

    tap->setCancelsTouchesInView(false);
    eventLog().clear();
    m_finger.tap(m_middle);
    EXPECT_EQ(events(), (Log { "view began", "tap ended", "view ended" }));
}

TEST_F(GestureTest, SingleAndDoubleTapArbitration)
{
    struct Case {
        const char* name;
        bool singleWaitsForDouble;
        int taps;
        Log expected;
    };
    const Case cases[] = {
        { "waiting, one tap: the single tap once the double has failed", true, 1, { "view began", "single ended", "view cancelled" } },
        { "waiting, two taps: the double tap alone", true, 2, { "view began", "view began", "double ended", "view cancelled", "view cancelled" } },
        { "not waiting, two taps: both", false, 2, { "view began", "single ended", "view cancelled", "view began", "double ended", "view cancelled" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<UITapGestureRecognizer> single = attach<UITapGestureRecognizer>("single");
        Ref<UITapGestureRecognizer> twice = attach<UITapGestureRecognizer>("double");
        twice->setNumberOfTapsRequired(2);
        if (c.singleWaitsForDouble)
            single->requireGestureRecognizerToFail(twice.get());
        eventLog().clear();
        m_finger.multipleTap(m_middle, c.taps);
        m_host.advance(0.5);
        EXPECT_EQ(events(), c.expected);
        m_pad->removeGestureRecognizer(single.get());
        m_pad->removeGestureRecognizer(twice.get());
    }
}

TEST_F(GestureTest, PanAndSwipeArbitration)
{
    struct Case {
        const char* name;
        bool panWaitsForSwipe;
        bool simultaneous;
        double duration; // of a 100-point move to the right
        Log expected;
    };
    const Case cases[] = {
        { "a quick move: the pan begins first and the swipe fails", false, false, 0.1, { "pan began", "pan changed", "pan ended" } },
        { "the pan waits: the swipe wins", true, false, 0.1, { "swipe ended" } },
        { "the pan waits, a slow move: the swipe fails in time and the pan follows", true, false, 1.0, { "pan began", "pan changed", "pan ended" } },
        { "simultaneous: both", false, true, 0.1, { "pan began", "pan changed", "swipe ended", "pan changed", "pan ended" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<UIPanGestureRecognizer> pan = attach<UIPanGestureRecognizer>("pan");
        Ref<UISwipeGestureRecognizer> swipe = attach<UISwipeGestureRecognizer>("swipe");
        Ref<ArbitrationDelegate> delegate = make<ArbitrationDelegate>();
        delegate->simultaneous = c.simultaneous;
        pan->setDelegate(Id<UIGestureRecognizerDelegate>(delegate.get()));
        if (c.panWaitsForSwipe)
            pan->requireGestureRecognizerToFail(swipe.get());
        eventLog().clear();
        m_finger.fling(m_middle, CGPointMake(m_middle.x + 100, m_middle.y), c.duration);
        Log seen;
        for (const std::string& event : events()) {
            // Changes collapse into one entry per run.
            if (event.rfind("view", 0) == 0 || (!seen.empty() && seen.back() == event && event == "pan changed"))
                continue;
            seen.push_back(event);
        }
        EXPECT_EQ(seen, c.expected);
        m_pad->removeGestureRecognizer(pan.get());
        m_pad->removeGestureRecognizer(swipe.get());
    }
}

TEST_F(GestureTest, PansReportTranslationAndVelocity)
{
    Ref<UIPanGestureRecognizer> pan = attach<UIPanGestureRecognizer>("pan");
    Ref<UITouch> touch = m_finger.touchDown(m_middle);
    m_finger.moveTouch(touch.get(), CGPointMake(165, 250));
    EXPECT_EQ(pan->state(), UIGestureRecognizerStatePossible) << "within the hysteresis";
    m_finger.moveTouchAlong(touch.get(), CGPointMake(165, 370), 0.2);
    EXPECT_EQ(pan->state(), UIGestureRecognizerStateChanged);
    CGPoint translation = pan->translationInView(m_pad.get());
    EXPECT_FLOAT_EQ(translation.x, 5);
    EXPECT_FLOAT_EQ(translation.y, 120);
    CGPoint velocity = pan->velocityInView(m_pad.get());
    EXPECT_NEAR(velocity.x, 0, 1e-3);
    EXPECT_NEAR(velocity.y, 600, 1) << "120 points in 0.2 s";
    pan->setTranslation(CGPointZero, m_pad.get());
    m_finger.moveTouch(touch.get(), CGPointMake(165, 380));
    EXPECT_FLOAT_EQ(pan->translationInView(nullptr).y, 10);

    // Scaled views see the movement in their own units.
    m_pad->setTransform(CGAffineTransformMakeScale(2, 2));
    EXPECT_FLOAT_EQ(pan->translationInView(m_pad.get()).y, 5);
    m_pad->setTransform(CGAffineTransformIdentity);

    // A second finger does not move the translation.
    Ref<UITouch> second = m_finger.touchDown(CGPointMake(265, 380));
    EXPECT_FLOAT_EQ(pan->translationInView(nullptr).x, 0);
    m_finger.liftTouch(second.get());
    m_host.advance(0.2);
    m_finger.liftTouch(touch.get());
    EXPECT_EQ(pan->velocityInView(nullptr).y, 0) << "rested before lifting";
}

TEST_F(GestureTest, LongPressesBeginAfterTheirDuration)
{
    Ref<UILongPressGestureRecognizer> press = attach<UILongPressGestureRecognizer>("press");
    Ref<UITouch> touch = m_finger.touchDown(m_middle);
    m_host.advance(0.45);
    EXPECT_EQ(press->state(), UIGestureRecognizerStatePossible);
    m_host.advance(0.1);
    EXPECT_EQ(press->state(), UIGestureRecognizerStateBegan);
    m_finger.moveTouch(touch.get(), CGPointMake(200, 250));
    m_finger.liftTouch(touch.get());
    EXPECT_EQ(events(), (Log { "view began", "press began", "view cancelled", "press changed", "press ended" }));

    struct Case {
        const char* name;
        std::function<void(Testing::TouchSynthesizer&, CGPoint)> gesture;
    };
    const Case failures[] = {
        { "lifted early", [](Testing::TouchSynthesizer& f, CGPoint p) { f.tap(p, 0.3); } },
        { "moved first", [](Testing::TouchSynthesizer& f, CGPoint p) { f.drag(p, CGPointMake(p.x, p.y + 20), 0.1); } },
    };
    for (const Case& c : failures) {
        SCOPED_TRACE(c.name);
        eventLog().clear();
        c.gesture(m_finger, m_middle);
        m_host.advance(0.6);
        EXPECT_EQ(events(), (Log { "view began", "view ended" }));
    }
}

TEST_F(GestureTest, PinchesRotationsAndEdgePans)
{
    Ref<UIPinchGestureRecognizer> pinch = attach<UIPinchGestureRecognizer>("pinch");
    CGFloat endScale = 0, endVelocity = 0;
    m_log->onAction = [&](UIGestureRecognizer* recognizer) {
        if (recognizer == pinch.get() && recognizer->state() == UIGestureRecognizerStateEnded) {
            endScale = pinch->scale();
            endVelocity = pinch->velocity();
        }
    };
    m_finger.pinch(m_middle, 100, 200, 0.5);
    m_log->onAction = nullptr;
    EXPECT_FLOAT_EQ(endScale, 2);
    EXPECT_NEAR(endVelocity, 2.0, 0.01) << "from 1 to 2 over half a second, evenly";
    EXPECT_EQ(events().back(), "pinch ended");
    EXPECT_FLOAT_EQ(pinch->scale(), 1) << "reset once the fingers lifted";
    m_pad->removeGestureRecognizer(pinch.get());

    Ref<UIRotationGestureRecognizer> rotation = attach<UIRotationGestureRecognizer>("rotation");
    Ref<UITouch> a = m_finger.touchDown(CGPointMake(110, 250));
    Ref<UITouch> b = m_finger.touchDown(CGPointMake(210, 250));
    for (int step = 1; step <= 10; ++step) {
        double angle = M_PI / 4 * step / 10; // a quarter turn clockwise on screen in all
        m_host.advance(1.0 / 60);
        m_finger.moveTouches({ { a.get(), CGPointMake(CGFloat(160 - 50 * std::cos(angle)), CGFloat(250 - 50 * std::sin(angle))) },
            { b.get(), CGPointMake(CGFloat(160 + 50 * std::cos(angle)), CGFloat(250 + 50 * std::sin(angle))) } });
    }
    EXPECT_NEAR(rotation->rotation(), M_PI / 4, 1e-4);
    EXPECT_EQ(rotation->state(), UIGestureRecognizerStateChanged);
    m_finger.liftTouch(a.get());
    m_finger.liftTouch(b.get());
    m_pad->removeGestureRecognizer(rotation.get());

    Ref<UIScreenEdgePanGestureRecognizer> edge = attach<UIScreenEdgePanGestureRecognizer>("edge", m_host.window());
    edge->setEdges(UIRectEdgeLeft);
    struct Case {
        const char* name;
        CGPoint from, to;
        bool recognized;
    };
    const Case cases[] = {
        { "from the left edge, rightwards", { 5, 300 }, { 105, 300 }, true },
        { "from the middle", { 100, 300 }, { 200, 300 }, false },
        { "from the edge, along it", { 5, 300 }, { 5, 400 }, false },
        { "from the right edge, which is not asked for", { 315, 300 }, { 215, 300 }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        eventLog().clear();
        m_finger.fling(c.from, c.to, 0.2);
        Log seen = events();
        EXPECT_EQ(std::find(seen.begin(), seen.end(), "edge began") != seen.end(), c.recognized);
    }
}

TEST_F(GestureTest, DelegatesViewsAndTheMethodTableDecide)
{
    Ref<UIPanGestureRecognizer> pan = attach<UIPanGestureRecognizer>("pan");
    Ref<ArbitrationDelegate> delegate = make<ArbitrationDelegate>();
    pan->setDelegate(Id<UIGestureRecognizerDelegate>(delegate.get()));
    delegate->shouldBegin = false;
    m_finger.drag(m_middle, CGPointMake(160, 350), 0.2);
    EXPECT_EQ(events(), (Log { "view began", "view ended" })) << "the delegate said no";

    delegate->shouldBegin = true;
    delegate->shouldReceive = false;
    eventLog().clear();
    Ref<UITouch> touch = m_finger.touchDown(m_middle);
    EXPECT_FALSE(touch->gestureRecognizers()) << "the recognizer never got the touch";
    m_finger.liftTouch(touch.get());
    delegate->shouldReceive = true;

    // A recognizer on the superview: the inner pan, seen first, wins; the
    // outer one may not be prevented once its method says so.
    Ref<ReplaceablePan> outer = make<ReplaceablePan>(m_log.get(), SELECTOR(handle:));
    m_log->name(outer.get(), "outer");
    m_host.controller()->view()->addGestureRecognizer(outer.get());
    eventLog().clear();
    m_finger.drag(m_middle, CGPointMake(160, 350), 0.2);
    Log seen = events();
    EXPECT_EQ(seen.front(), "view began");
    EXPECT_EQ(seen[1], "pan began");
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "outer began"), 0);

    class_replaceMethod(ReplaceablePan::classObject(), SELECTOR(canBePreventedByGestureRecognizer:),
        [](NSObject*, SEL, NSObject*, NSObject*) -> Ref<NSObject> { return NSNumber::numberWithBool(false); });
    eventLog().clear();
    m_finger.drag(m_middle, CGPointMake(160, 350), 0.2);
    seen = events();
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "outer began"), 1) << "the replaced implementation answers";
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "pan began"), 1);
}

TEST_F(GestureTest, DelayedTouchesAndDisablingInFlight)
{
    Ref<UILongPressGestureRecognizer> press = attach<UILongPressGestureRecognizer>("press");
    press->setDelaysTouchesBegan(true);
    Ref<UITouch> touch = m_finger.touchDown(m_middle);
    EXPECT_EQ(events(), Log {}) << "held back while the press may begin";
    m_host.advance(0.6);
    m_finger.liftTouch(touch.get());
    EXPECT_EQ(events(), (Log { "press began", "press ended" })) << "recognized: the view never saw the touch";

    eventLog().clear();
    m_finger.tap(m_middle, 0.1);
    EXPECT_EQ(events(), (Log { "view began", "view ended" })) << "failed: the held touches arrive, in order";

    press->setDelaysTouchesBegan(false);
    eventLog().clear();
    touch = m_finger.touchDown(m_middle);
    m_host.advance(0.6);
    press->setEnabled(false);
    m_finger.liftTouch(touch.get());
    EXPECT_EQ(events(), (Log { "view began", "press began", "view cancelled", "press cancelled" }));
    EXPECT_EQ(press->state(), UIGestureRecognizerStatePossible);
}

TEST_F(GestureTest, SubclassesTrackIgnoreAndReset)
{
    Ref<TwoFingerRecognizer> recognizer = attach<TwoFingerRecognizer>("two");
    Ref<UITouch> a = m_finger.touchDown(m_middle);
    Ref<UITouch> b = m_finger.touchDown(CGPointMake(200, 250));
    EXPECT_EQ(recognizer->state(), UIGestureRecognizerStateEnded);
    EXPECT_EQ(recognizer->numberOfTouches(), 2u);
    CGPoint centroid = recognizer->locationInView(nullptr);
    EXPECT_FLOAT_EQ(centroid.x, 180);
    Ref<UITouch> c = m_finger.touchDown(CGPointMake(100, 200));
    EXPECT_FALSE(c->gestureRecognizers()) << "a recognizer in a final state takes no new touches";
    for (UITouch* touch : { a.get(), b.get(), c.get() })
        m_finger.liftTouch(touch);
    EXPECT_EQ(std::count(eventLog().begin(), eventLog().end(), "reset"), 1);
    EXPECT_EQ(recognizer->state(), UIGestureRecognizerStatePossible);

    // Three fingers at once: the third is ignored.
    Ref<TwoFingerRecognizer> fresh = make<TwoFingerRecognizer>();
    m_pad->removeGestureRecognizer(recognizer.get());
    m_pad->addGestureRecognizer(fresh.get());
    a = m_finger.touchDown(m_middle);
    EXPECT_THROW(fresh->locationOfTouch(1, nullptr), ObjCException);
    m_finger.liftTouch(a.get());
}

TEST_F(GestureTest, ShakesGoToTheFirstResponderOrTheKeyWindow)
{
    Ref<ShakeListener> listener = make<ShakeListener>();
    m_pad->addSubview(listener.get());
    m_finger.shake();
    EXPECT_EQ(eventLog(), Log {}) << "the key window passes it on to the application";
    EXPECT_TRUE(listener->becomeFirstResponder());
    EXPECT_TRUE(listener->isFirstResponder());
    EXPECT_FALSE(m_pad->becomeFirstResponder()) << "a plain view may not";
    m_finger.shake();
    EXPECT_EQ(eventLog(), (Log { "shake began 1", "shake ended 1" }));
    EXPECT_TRUE(listener->resignFirstResponder());
    EXPECT_FALSE(listener->isFirstResponder());
}
