// UIGestureEnvironment.h: where touches meet gesture recognizers and
// views: hands each touch event to the recognizers of the touched views,
// arbitrates their state changes, sends their actions and then gives the
// views the touches they are still owed. Private to UIKit; the rules are
// written down in docs/UI.md ("Gesture recognizers"). Main thread only.
#pragma once

#include <UIKit/UIGestureRecognizer.h>
#include <UIKit/UITouch.h>

#include <vector>

class UIEvent;
class UITouch;

class UIGestureEnvironment {
public:
    static UIGestureEnvironment& shared();

    // A touch event a window received.
    void handleTouchEvent(UIEvent* event);
    // setState: of a recognizer.
    void requestState(UIGestureRecognizer* recognizer, UIGestureRecognizerState state);
    // A recognizer disabled or taken off its view in flight: cancelled when
    // it had begun, failed otherwise, then reset.
    void abandon(UIGestureRecognizer* recognizer);
    // Whether the recognizer shares a touch sequence now.
    bool isActive(const UIGestureRecognizer* recognizer) const;

private:
    UIGestureEnvironment() = default;

    void attachRecognizers(UITouch* touch, UIEvent* event);
    void deliverToRecognizers(UIEvent* event);
    void deliverToViews(UIEvent* event);
    void deliverPhase(UITouch* touch, UITouchPhase phase, UIEvent* event);
    void releaseHeldTouches();
    void cancelTouchesForView(UIGestureRecognizer* recognizer);
    void afterChanges();
    void resetFinished();

    void fail(UIGestureRecognizer* recognizer);
    void begin(UIGestureRecognizer* recognizer, UIGestureRecognizerState state);
    bool requiresFailureOf(UIGestureRecognizer* recognizer, UIGestureRecognizer* other);
    bool isWaiting(UIGestureRecognizer* recognizer);
    void resolveWaiting();
    bool recognizeSimultaneously(UIGestureRecognizer* a, UIGestureRecognizer* b);
    bool prevents(UIGestureRecognizer* preventing, UIGestureRecognizer* prevented);
    bool shareTouches(const UIGestureRecognizer* a, const UIGestureRecognizer* b) const;
    void queueAction(UIGestureRecognizer* recognizer);
    void flushActions();
    void addActive(UIGestureRecognizer* recognizer);

    std::vector<Ref<UIGestureRecognizer>> m_active;
    std::vector<Ref<UIGestureRecognizer>> m_pendingActions;
    std::vector<Ref<UITouch>> m_pendingViewCancellations;
    std::vector<Ref<UITouch>> m_touchesOwedToViews;
    Ref<UIEvent> m_lastEvent;
    int m_eventDepth { 0 };
};
