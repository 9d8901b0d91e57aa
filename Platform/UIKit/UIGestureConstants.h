// UIGestureConstants.h: the distances and times of the concrete gesture
// recognizers, written down in docs/UI.md ("Gesture recognizers"). Private
// to UIKit.
#pragma once

#include <CoreGraphics/CGBase.h>
#include <CoreFoundation/CFBase.h>

// How far a tap's touches may move before the tap fails.
inline constexpr CGFloat kUITapAllowableMovement = 10;
// The longest pause between the taps of a multiple tap, and the longest a
// finger may stay down for a tap.
inline constexpr CFTimeInterval kUITapMaximumInterval = 0.35;
inline constexpr CFTimeInterval kUITapMaximumDuration = 0.75;
// How far the centroid moves before a pan begins.
inline constexpr CGFloat kUIPanHysteresis = 10;
// The time window of the velocity of pans.
inline constexpr CFTimeInterval kUIVelocityWindow = 0.1;
// A swipe: at least this far in its direction, within this time of the
// touch landing, no more sideways than this share of the distance along,
// and not more than the hysteresis against the direction.
inline constexpr CGFloat kUISwipeMinimumDistance = 50;
inline constexpr CFTimeInterval kUISwipeMaximumDuration = 0.5;
inline constexpr CGFloat kUISwipeMaximumSidewaysShare = 0.5;
// A pinch begins when the distance between the touches has changed this
// much; a rotation when the line between them has turned this far.
inline constexpr CGFloat kUIPinchHysteresis = 10;
inline constexpr CGFloat kUIRotationHysteresis = 0.1;
// A screen-edge pan starts within this distance of the edge.
inline constexpr CGFloat kUIScreenEdgeZone = 20;

#include <UIKit/UIGestureRecognizer.h>
#include <UIKit/UITouch.h>

#include <Foundation/NSSet.h>

// Two-finger gestures (pinch, rotation) follow the first two fingers and
// ignore the others as they land.
inline void keepTwoFingers(UIGestureRecognizer* recognizer, NSSet* touches, UIEvent* event)
{
    while (recognizer->numberOfTouches() > 2) {
        UITouch* extra = nullptr;
        for (NSObject* object : *touches) {
            if (!recognizer->isIgnoring(cast<UITouch>(object)))
                extra = cast<UITouch>(object);
        }
        if (!extra)
            break;
        recognizer->ignoreTouch(extra, event);
    }
}

// A lifted finger ends a gesture
// that began; the last one lifted fails one that did not.
inline void endTwoFingerGesture(UIGestureRecognizer* recognizer)
{
    if (recognizer->numberOfTouches() >= 2)
        return;
    if (recognizer->state() != UIGestureRecognizerStatePossible)
        return recognizer->setState(UIGestureRecognizerStateEnded);
    if (!recognizer->numberOfTouches())
        recognizer->setState(UIGestureRecognizerStateFailed);
}

inline void cancelGesture(UIGestureRecognizer* recognizer)
{
    recognizer->setState(recognizer->state() == UIGestureRecognizerStatePossible ? UIGestureRecognizerStateFailed : UIGestureRecognizerStateCancelled);
}
