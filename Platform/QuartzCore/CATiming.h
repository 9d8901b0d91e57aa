// CATiming.h: the timing rules of layers and animations (CAMediaTiming.h),
// as plain functions. Private to QuartzCore.
#pragma once

#include <QuartzCore/CAMediaTiming.h>

#include <optional>

// Where a pass of an animation is at a parent time.
struct CATimingPoint {
    // Seconds into the current pass, in [0, simpleDuration], played
    // backwards already folded in.
    CFTimeInterval passTime { 0 };
    // The number of completed passes (for cumulative animations).
    double iteration { 0 };
};

// The point of an animation at a parent time; nothing when the animation
// does not apply then (before its start without a backwards fill, after its
// end without a forwards fill).
std::optional<CATimingPoint> CATimingEvaluate(const CAMediaTimingValues& timing, CFTimeInterval parentTime);

// A layer's local time from its parent's, and back (infinite for speed 0).
CFTimeInterval CATimingLayerTimeFromParent(const CAMediaTimingValues& timing, CFTimeInterval parentTime);
CFTimeInterval CATimingParentTimeFromLayer(const CAMediaTimingValues& timing, CFTimeInterval layerTime);
