// UITouch.h: one finger on the screen, from the moment it lands until it
// lifts or is cancelled. The same touch object travels in every event of
// its sequence.
//
// The view is the one hit testing found when the touch began; it and the
// window are kept (strong) for the touch's life. Locations are kept in the
// window's coordinates and converted on request. Main thread only.
//
// Events come from the platform's event source; here that is a synthesizer
// (the interface tests' touch synthesizer), which makes touches and moves
// them with the "event source" setters below.
#pragma once

#include <CoreGraphics/CGGeometry.h>
#include <Foundation/NSDate.h>
#include <ObjC/NSObject.h>

#include <vector>

class NSArray;
class UIGestureRecognizer;
class UIView;
class UIWindow;

enum UITouchPhase : NSInteger {
    UITouchPhaseBegan,
    UITouchPhaseMoved,
    UITouchPhaseStationary,
    UITouchPhaseEnded,
    UITouchPhaseCancelled,
};

class UITouch : public NSObject {
    OBJC_CLASS(UITouch, NSObject)
public:
    UITouch();
    ~UITouch() override;

    UITouchPhase phase() const { return m_phase; }
    // Seconds of the media clock when the touch last changed.
    NSTimeInterval timestamp() const { return m_timestamp; }
    // The taps in quick succession at this place this touch ends (1 for the
    // first tap).
    NSUInteger tapCount() const { return m_tapCount; }
    UIView* view() const { return m_view.get(); }
    UIWindow* window() const { return m_window.get(); }
    // The recognizers that receive this touch; nil when none.
    Ref<NSArray> gestureRecognizers() const;

    // locationInView: and previousLocationInView:; a null view means the
    // window's coordinates.
    CGPoint locationInView(const UIView* view) const;
    CGPoint previousLocationInView(const UIView* view) const;

    // MARK: Event source

    // The touch lands in `window` at `point` (window coordinates).
    void beginInWindow(UIWindow* window, CGPoint point, NSTimeInterval timestamp, NSUInteger tapCount);
    // A new location (the old one becomes the previous), moved or
    // stationary by whether it changed.
    void moveTo(CGPoint point, NSTimeInterval timestamp);
    void setPhase(UITouchPhase phase, NSTimeInterval timestamp);
    CGPoint locationInWindow() const { return m_location; }

    // MARK: Gesture recognition (UIKit's own)

    // The view's share of the touch: whether touchesBegan reached it and
    // whether a recognizer took the touch from it.
    void setView(UIView* view);
    bool wasDeliveredToView() const { return m_deliveredToView; }
    void setDeliveredToView(bool delivered) { m_deliveredToView = delivered; }
    bool isCancelledForView() const { return m_cancelledForView; }
    void setCancelledForView(bool cancelled) { m_cancelledForView = cancelled; }
    // Phases held back from the view while a recognizer may still take the
    // touch (delaysTouchesBegan, delaysTouchesEnded), oldest first.
    std::vector<UITouchPhase>& heldPhases() { return m_heldPhases; }
    const std::vector<Weak<UIGestureRecognizer>>& recognizers() const { return m_recognizers; }
    void addRecognizer(UIGestureRecognizer* recognizer);
    void removeRecognizer(UIGestureRecognizer* recognizer);

private:
    UITouchPhase m_phase { UITouchPhaseBegan };
    NSTimeInterval m_timestamp { 0 };
    NSUInteger m_tapCount { 1 };
    Ref<UIView> m_view;
    Ref<UIWindow> m_window;
    CGPoint m_location {};
    CGPoint m_previousLocation {};
    bool m_deliveredToView { false };
    bool m_cancelledForView { false };
    std::vector<UITouchPhase> m_heldPhases;
    std::vector<Weak<UIGestureRecognizer>> m_recognizers;
};
