// UIGestureRecognizer.h: turning touches into gestures.
//
// A recognizer is attached to a view and receives the touches that begin in
// that view or its subviews, before the views do. It moves through the
// platform's states: a discrete one from possible to recognized (ended) or
// failed; a continuous one from possible to began, changed..., ended or
// cancelled, or to failed. Its targets get their action (with the
// recognizer as argument, through the method table) at each of began,
// changed, recognized, ended and cancelled. Once in ended, cancelled or
// failed, it is reset to possible when its touches have all gone.
//
// Who wins when several recognizers see the same touches (docs/UI.md,
// "Gesture recognizers"): a recognizer about to begin asks its delegate and
// its view (gestureRecognizerShouldBegin:), is prevented by a recognizer
// that already began unless the two may recognize simultaneously, waits
// while a recognizer it must let fail first is still possible, and on
// beginning makes the others fail that it can prevent. With
// cancelsTouchesInView the view's touches are cancelled once the gesture is
// recognized; delaysTouchesBegan holds the view's touchesBegan back while
// the recognizer may still take the touches, delaysTouchesEnded its
// touchesEnded.
//
// The subclass interface (UIGestureRecognizerSubclass.h on the platform) is
// the block marked "Subclasses" below. canPreventGestureRecognizer: and
// canBePreventedByGestureRecognizer: (and the two failure-requirement
// methods) are asked through the method table, so a replaced implementation
// takes effect. Main thread only.
#pragma once

#include <CoreGraphics/CGGeometry.h>
#include <ObjC/Id.h>

#include <vector>

class NSArray;
class NSSet;
class UIEvent;
class UIGestureRecognizer;
class UITouch;
class UIView;

enum UIGestureRecognizerState : NSInteger {
    UIGestureRecognizerStatePossible,
    UIGestureRecognizerStateBegan,
    UIGestureRecognizerStateChanged,
    UIGestureRecognizerStateEnded,
    UIGestureRecognizerStateCancelled,
    UIGestureRecognizerStateFailed,
    UIGestureRecognizerStateRecognized = UIGestureRecognizerStateEnded,
};

// All optional.
class UIGestureRecognizerDelegate {
    OBJC_PROTOCOL(UIGestureRecognizerDelegate)
public:
    virtual ~UIGestureRecognizerDelegate() = default;
    virtual bool gestureRecognizerShouldBegin(UIGestureRecognizer*) { return true; }
    virtual bool gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(UIGestureRecognizer*, UIGestureRecognizer* other) { return false; }
    virtual bool gestureRecognizerShouldRequireFailureOfGestureRecognizer(UIGestureRecognizer*, UIGestureRecognizer* other) { return false; }
    virtual bool gestureRecognizerShouldBeRequiredToFailByGestureRecognizer(UIGestureRecognizer*, UIGestureRecognizer* other) { return false; }
    virtual bool gestureRecognizerShouldReceiveTouch(UIGestureRecognizer*, UITouch*) { return true; }
};
OBJC_METHOD_SELECTORS(UIGestureRecognizerDelegate,
    (gestureRecognizerShouldBegin, "gestureRecognizerShouldBegin:"),
    (gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer, "gestureRecognizer:shouldRecognizeSimultaneouslyWithGestureRecognizer:"),
    (gestureRecognizerShouldRequireFailureOfGestureRecognizer, "gestureRecognizer:shouldRequireFailureOfGestureRecognizer:"),
    (gestureRecognizerShouldBeRequiredToFailByGestureRecognizer, "gestureRecognizer:shouldBeRequiredToFailByGestureRecognizer:"),
    (gestureRecognizerShouldReceiveTouch, "gestureRecognizer:shouldReceiveTouch:"))

class UIGestureRecognizer : public NSObject {
    OBJC_CLASS(UIGestureRecognizer, NSObject)
public:
    UIGestureRecognizer();
    // initWithTarget:action:
    UIGestureRecognizer(NSObject* target, SEL action);
    ~UIGestureRecognizer() override;

    // Targets are held weakly; the action takes the recognizer (or nothing).
    void addTarget(NSObject* target, SEL action);
    // A nil target removes the action from every target, a null action
    // every action of the target.
    void removeTarget(NSObject* target, SEL action);

    UIGestureRecognizerState state() const { return m_state; }
    Id<UIGestureRecognizerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const Id<UIGestureRecognizerDelegate>& delegate) { m_delegate = WeakId<UIGestureRecognizerDelegate>(delegate); }
    bool isEnabled() const { return m_enabled; }
    // Disabling a recognizer in flight cancels it (began or changed) or
    // makes it fail.
    void setEnabled(bool enabled);
    // Nil when not attached (or the view has gone).
    Ref<UIView> view() const;

    bool cancelsTouchesInView() const { return m_cancelsTouchesInView; }
    void setCancelsTouchesInView(bool flag) { m_cancelsTouchesInView = flag; }
    bool delaysTouchesBegan() const { return m_delaysTouchesBegan; }
    void setDelaysTouchesBegan(bool flag) { m_delaysTouchesBegan = flag; }
    bool delaysTouchesEnded() const { return m_delaysTouchesEnded; }
    void setDelaysTouchesEnded(bool flag) { m_delaysTouchesEnded = flag; }

    // This recognizer begins only once `other` has failed (and fails when
    // `other` is recognized).
    void requireGestureRecognizerToFail(UIGestureRecognizer* other);

    // The centroid of the touches (where they were last, once they have
    // ended), in `view`'s coordinates (the window's for null).
    virtual CGPoint locationInView(const UIView* view) const;
    NSUInteger numberOfTouches() const;
    CGPoint locationOfTouch(NSUInteger index, const UIView* view) const;

    Ref<NSString> description() const override;

    // MARK: Subclasses

    // Moves the state; the rules above decide whether a change to began or
    // recognized happens now, waits, or becomes a failure.
    virtual void setState(UIGestureRecognizerState state);
    // Back to possible; subclasses clear their own state and call this.
    virtual void reset();
    // The touch is no longer delivered to this recognizer.
    void ignoreTouch(UITouch* touch, UIEvent* event);
    virtual void touchesBegan(NSSet* touches, UIEvent* event) { }
    virtual void touchesMoved(NSSet* touches, UIEvent* event) { }
    virtual void touchesEnded(NSSet* touches, UIEvent* event) { }
    virtual void touchesCancelled(NSSet* touches, UIEvent* event) { }
    // YES by default.
    virtual bool canPreventGestureRecognizer(UIGestureRecognizer* preventedGestureRecognizer) const { return true; }
    virtual bool canBePreventedByGestureRecognizer(UIGestureRecognizer* preventingGestureRecognizer) const { return true; }
    // NO by default.
    virtual bool shouldRequireFailureOfGestureRecognizer(UIGestureRecognizer* otherGestureRecognizer) const { return false; }
    virtual bool shouldBeRequiredToFailByGestureRecognizer(UIGestureRecognizer* otherGestureRecognizer) const { return false; }

    // MARK: UIKit's own

    void setView(UIView* view);
    // The touches this recognizer receives, in the order they began.
    const std::vector<Ref<UITouch>>& trackedTouches() const { return m_touches; }
    void addTrackedTouch(UITouch* touch);
    void removeTrackedTouch(UITouch* touch);
    bool isIgnoring(const UITouch* touch) const;
    // The state a begin waits to take once its failure requirements have
    // failed; Possible when none waits.
    UIGestureRecognizerState pendingState() const { return m_pendingState; }
    void setPendingState(UIGestureRecognizerState state) { m_pendingState = state; }
    // A waiting begin whose gesture also ended meanwhile.
    bool pendingEnd() const { return m_pendingEnd; }
    void setPendingEnd(bool flag) { m_pendingEnd = flag; }
    // The state itself, without the rules (the environment's).
    void storeState(UIGestureRecognizerState state) { m_state = state; }
    const std::vector<Weak<UIGestureRecognizer>>& failureRequirements() const { return m_failureRequirements; }
    // Sends the action of every target.
    void sendActions();
    void rememberLocation();

private:
    UIGestureRecognizerState m_state { UIGestureRecognizerStatePossible };
    UIGestureRecognizerState m_pendingState { UIGestureRecognizerStatePossible };
    bool m_pendingEnd { false };
    bool m_enabled { true };
    Weak<UIView> m_view;
    WeakId<UIGestureRecognizerDelegate> m_delegate;
    struct TargetAction {
        Weak<NSObject> target;
        SEL action;
    };
    std::vector<TargetAction> m_targets;
    bool m_cancelsTouchesInView { true };
    bool m_delaysTouchesBegan { false };
    bool m_delaysTouchesEnded { true };
    std::vector<Weak<UIGestureRecognizer>> m_failureRequirements;
    std::vector<Ref<UITouch>> m_touches;
    std::vector<Weak<UITouch>> m_ignoredTouches;
    CGPoint m_lastLocation {}; // window coordinates
};
