#include "CATiming.h"

#include <QuartzCore/CAMediaTiming.h>

#include <Foundation/NSString.h>

#include <algorithm>
#include <cmath>
#include <limits>

NSString* const kCAFillModeRemoved = NSString::constantString("removed");
NSString* const kCAFillModeForwards = NSString::constantString("forwards");
NSString* const kCAFillModeBackwards = NSString::constantString("backwards");
NSString* const kCAFillModeBoth = NSString::constantString("both");

static constexpr double kInfinity = std::numeric_limits<double>::infinity();

CAMediaTimingValues::Fill CAMediaTimingValues::fillFromName(NSString* mode)
{
    if (!mode)
        return Fill::Removed;
    if (mode->isEqualToString(kCAFillModeForwards))
        return Fill::Forwards;
    if (mode->isEqualToString(kCAFillModeBackwards))
        return Fill::Backwards;
    if (mode->isEqualToString(kCAFillModeBoth))
        return Fill::Both;
    return Fill::Removed;
}

NSString* CAMediaTimingValues::nameOfFill(Fill fill)
{
    switch (fill) {
    case Fill::Removed:
        return kCAFillModeRemoved;
    case Fill::Forwards:
        return kCAFillModeForwards;
    case Fill::Backwards:
        return kCAFillModeBackwards;
    case Fill::Both:
        return kCAFillModeBoth;
    }
    return kCAFillModeRemoved;
}

CFTimeInterval CAMediaTimingValues::activeDuration() const
{
    double pass = simpleDuration() * (autoreverses ? 2 : 1);
    if (repeatDuration > 0)
        return repeatDuration;
    if (std::isinf(repeatCount))
        return kInfinity;
    if (repeatCount > 0)
        return pass * repeatCount;
    return pass;
}

CFTimeInterval CAMediaTimingValues::parentEndTime() const
{
    double active = activeDuration();
    if (std::isinf(active) || speed <= 0)
        return kInfinity;
    return beginTime + active / speed;
}

std::optional<CATimingPoint> CATimingEvaluate(const CAMediaTimingValues& timing, CFTimeInterval parentTime)
{
    double simple = timing.simpleDuration();
    double pass = simple * (timing.autoreverses ? 2 : 1);
    double active = timing.activeDuration();
    double elapsed = (parentTime - timing.beginTime) * timing.speed;
    bool fillsBackwards = timing.fill == CAMediaTimingValues::Fill::Backwards || timing.fill == CAMediaTimingValues::Fill::Both;
    bool fillsForwards = timing.fill == CAMediaTimingValues::Fill::Forwards || timing.fill == CAMediaTimingValues::Fill::Both;
    double time;
    if (elapsed < 0) {
        if (!fillsBackwards)
            return std::nullopt;
        time = std::fmod(timing.timeOffset, active);
    } else if (elapsed >= active) {
        if (!fillsForwards)
            return std::nullopt;
        // The end of the last pass: a fractional repeat count stops inside
        // a pass; a whole one at the end of the last.
        time = active;
    } else {
        // timeOffset moves the start within the active period, wrapping.
        time = std::isinf(active) ? elapsed + timing.timeOffset : std::fmod(elapsed + timing.timeOffset, active);
    }
    CATimingPoint point;
    point.iteration = std::floor(time / pass);
    double within = time - point.iteration * pass;
    if (time > 0 && within == 0 && time >= active) {
        // Exactly at the end: the last pass completed.
        point.iteration -= 1;
        within = pass;
    }
    if (timing.autoreverses && within > simple)
        within = pass - within;
    point.passTime = std::clamp(within, 0.0, simple);
    return point;
}

CFTimeInterval CATimingLayerTimeFromParent(const CAMediaTimingValues& timing, CFTimeInterval parentTime)
{
    return (parentTime - timing.beginTime) * timing.speed + timing.timeOffset;
}

CFTimeInterval CATimingParentTimeFromLayer(const CAMediaTimingValues& timing, CFTimeInterval layerTime)
{
    if (timing.speed == 0)
        return kInfinity;
    return (layerTime - timing.timeOffset) / timing.speed + timing.beginTime;
}
