// TouchSynthesizer.h: fingers for interface tests. Each call makes real
// touches and touch events (UITouch, UIEvent) and sends them through the
// application (sendEvent:) to the host's window, which hit tests them and
// hands them to the gesture recognizers and views; between events the host's
// clock moves a frame at a time. Points are in the window's coordinates.
//
//   finger.tap(button);                                  // down and up
//   finger.fling(CGPointMake(160, 400), CGPointMake(160, 200), 0.1);
//   Ref<UITouch> t = finger.touchDown(p); finger.moveTouch(t, q); finger.liftTouch(t);
//
// Main thread only.
#pragma once

#include <CoreGraphics/CGGeometry.h>
#include <CoreFoundation/CFBase.h>
#include <ObjC/Ref.h>
#include <ObjC/Types.h>

#include <utility>
#include <vector>

class UITouch;
class UIView;

namespace Testing {

class InterfaceHost;

class TouchSynthesizer {
public:
    explicit TouchSynthesizer(InterfaceHost& host);
    // Cancels the fingers still down. Destroy it before its host.
    ~TouchSynthesizer();
    TouchSynthesizer(const TouchSynthesizer&) = delete;
    TouchSynthesizer& operator=(const TouchSynthesizer&) = delete;

    // A finger lands, holds still for `hold` seconds and lifts; taps in
    // quick succession at one place count up (tapCount).
    void tap(CGPoint point, CFTimeInterval hold = 0.05);
    // The middle of the view.
    void tap(const UIView* view, CFTimeInterval hold = 0.05);
    // `count` taps 0.1 s apart.
    void multipleTap(CGPoint point, int count);
    void longPress(CGPoint point, CFTimeInterval duration = 0.8);
    // Moves at constant speed from `from` to `to` over `duration`, one
    // event per frame, rests there (longer than the velocity window) and
    // lifts: the gesture ends without speed.
    void drag(CGPoint from, CGPoint to, CFTimeInterval duration);
    // The same, lifting while still moving: the gesture ends at the speed of
    // the movement.
    void fling(CGPoint from, CGPoint to, CFTimeInterval duration);
    // Two fingers on either side of `center` (horizontally) move from
    // `startDistance` to `endDistance` apart over `duration`, then lift.
    void pinch(CGPoint center, CGFloat startDistance, CGFloat endDistance, CFTimeInterval duration);
    // Shaking: a motion that begins and ends.
    void shake();

    // Step by step: each call sends one event holding every finger down.
    Ref<UITouch> touchDown(CGPoint point);
    void moveTouch(UITouch* touch, CGPoint point);
    // Moves several fingers in one event.
    void moveTouches(const std::vector<std::pair<UITouch*, CGPoint>>& moves);
    void liftTouch(UITouch* touch);
    void cancelTouch(UITouch* touch);
    // Moves one finger along a straight line over `duration`, an event a frame.
    void moveTouchAlong(UITouch* touch, CGPoint to, CFTimeInterval duration);

private:
    void send();
    NSUInteger tapCountFor(CGPoint point);

    InterfaceHost& m_host;
    std::vector<Ref<UITouch>> m_down;
    CGPoint m_lastTapPoint {};
    CFTimeInterval m_lastTapTime { -1 };
    NSUInteger m_lastTapCount { 0 };
};

}
