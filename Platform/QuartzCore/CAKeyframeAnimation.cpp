#include <QuartzCore/CAKeyframeAnimation.h>

#include "CAPathFlattening.h"
#include "CAValue.h"

#include <QuartzCore/CAMediaTimingFunction.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSString.h>

#include <algorithm>
#include <cmath>

NSString* const kCAAnimationLinear = NSString::constantString("linear");
NSString* const kCAAnimationDiscrete = NSString::constantString("discrete");
NSString* const kCAAnimationPaced = NSString::constantString("paced");
NSString* const kCAAnimationCubic = NSString::constantString("cubic");
NSString* const kCAAnimationCubicPaced = NSString::constantString("cubicPaced");
NSString* const kCAAnimationRotateAuto = NSString::constantString("auto");
NSString* const kCAAnimationRotateAutoReverse = NSString::constantString("autoReverse");

OBJC_REGISTER_CLASS(CAKeyframeAnimation)

CAKeyframeAnimation::CAKeyframeAnimation() = default;

CAKeyframeAnimation::~CAKeyframeAnimation() = default;

Ref<CAKeyframeAnimation> CAKeyframeAnimation::animationWithKeyPath(NSString* keyPath)
{
    Ref<CAKeyframeAnimation> animation = make<CAKeyframeAnimation>();
    animation->setKeyPath(keyPath);
    return animation;
}

void CAKeyframeAnimation::setValues(NSArray* values)
{
    m_values = values ? NSArray::arrayWithArray(values) : nullptr;
}

void CAKeyframeAnimation::setPath(CGPathRef path)
{
    m_path = path ? CGPathCreateCopy(path) : nullptr;
}

void CAKeyframeAnimation::setKeyTimes(NSArray* keyTimes)
{
    m_keyTimes = keyTimes ? NSArray::arrayWithArray(keyTimes) : nullptr;
}

void CAKeyframeAnimation::setTimingFunctions(NSArray* functions)
{
    m_timingFunctions = functions ? NSArray::arrayWithArray(functions) : nullptr;
}

void CAKeyframeAnimation::setCalculationMode(NSString* mode)
{
    m_calculationMode = mode;
}

void CAKeyframeAnimation::setRotationMode(NSString* mode)
{
    m_rotationMode = mode;
}

void CAKeyframeAnimation::copyValuesTo(CAAnimation* copy) const
{
    CAPropertyAnimation::copyValuesTo(copy);
    auto* animation = cast<CAKeyframeAnimation>(copy);
    animation->m_values = m_values;
    animation->m_path = m_path;
    animation->m_keyTimes = m_keyTimes;
    animation->m_timingFunctions = m_timingFunctions;
    animation->m_calculationMode = m_calculationMode;
    animation->m_rotationMode = m_rotationMode;
}

namespace {

// A path as keyframes: the end point of each element, and the polyline
// between two keyframes (curves flattened) with its length.
struct PathKeyframes {
    std::vector<CAValue> points;
    std::vector<std::vector<CGPoint>> segments; // segments[i] joins points[i] and points[i + 1]
    std::vector<double> lengths;
};

PathKeyframes keyframesOfPath(CGPathRef path)
{
    PathKeyframes result;
    CGPoint start;
    std::vector<CAPathPiece> pieces = CAFlattenPath(path, &start);
    if (CGPathIsEmpty(path))
        return result;
    result.points.push_back(CAValue::makePoint(start));
    for (CAPathPiece& piece : pieces) {
        result.points.push_back(CAValue::makePoint(piece.points.back()));
        result.lengths.push_back(CAPolylineLength(piece.points));
        result.segments.push_back(std::move(piece.points));
    }
    return result;
}

// The point `share` of the way along a polyline, and its direction.
CGPoint pointAlong(const std::vector<CGPoint>& polyline, double share, double* angle)
{
    double total = CAPolylineLength(polyline);
    double wanted = share * total;
    for (size_t i = 1; i < polyline.size(); ++i) {
        CGPoint a = polyline[i - 1], b = polyline[i];
        double piece = std::hypot(b.x - a.x, b.y - a.y);
        if (piece > 0)
            *angle = std::atan2(b.y - a.y, b.x - a.x);
        if (wanted <= piece || i + 1 == polyline.size()) {
            double t = piece > 0 ? std::clamp(wanted / piece, 0.0, 1.0) : 0;
            return CGPointMake(CGFloat(a.x + (b.x - a.x) * t), CGFloat(a.y + (b.y - a.y) * t));
        }
        wanted -= piece;
    }
    return polyline.empty() ? CGPointZero : polyline.back();
}

// Catmull-Rom through p1 and p2, with their neighbours p0 and p3.
CAValue catmullRom(const CAValue& p0, const CAValue& p1, const CAValue& p2, const CAValue& p3, double t)
{
    // h(t) = p1 + t m1' ... written with the library's arithmetic:
    // 0.5 * (2 p1 + (p2 - p0) t + (2 p0 - 5 p1 + 4 p2 - p3) t^2 + (3 p1 - p0 - 3 p2 + p3) t^3)
    if (p1.kind != CAValue::Kind::Number && p1.kind != CAValue::Kind::Point && p1.kind != CAValue::Kind::Size && p1.kind != CAValue::Kind::Rect)
        return CAValue::interpolate(p1, p2, t);
    using V = CAValue;
    V a = V::multiply(p1, 2);
    V b = V::multiply(V::subtract(p2, p0), t);
    V c = V::multiply(V::add(V::subtract(V::multiply(p0, 2), V::multiply(p1, 5)), V::subtract(V::multiply(p2, 4), p3)), t * t);
    V d = V::multiply(V::add(V::subtract(V::multiply(p1, 3), p0), V::subtract(p3, V::multiply(p2, 3))), t * t * t);
    return V::multiply(V::add(V::add(a, b), V::add(c, d)), 0.5);
}

bool isMode(NSString* mode, NSString* name)
{
    return mode && mode->isEqualToString(name);
}

}

void CAKeyframeAnimation::applyFraction(CALayer* presentation, const CALayer*, double fraction, CFTimeInterval, double iteration) const
{
    NSString* keyPath = this->keyPath();
    if (!keyPath)
        return;
    PathKeyframes pathFrames;
    std::vector<CAValue> values;
    if (m_path) {
        pathFrames = keyframesOfPath(m_path.get());
        values = pathFrames.points;
    } else if (m_values) {
        for (NSObject* object : *m_values)
            values.push_back(CAValue::fromObject(object));
    }
    if (values.empty())
        return;
    NSString* mode = m_calculationMode.get();
    bool discrete = isMode(mode, kCAAnimationDiscrete);
    bool paced = isMode(mode, kCAAnimationPaced) || isMode(mode, kCAAnimationCubicPaced);
    bool cubic = isMode(mode, kCAAnimationCubic) || isMode(mode, kCAAnimationCubicPaced);
    size_t count = values.size();

    // The key times: given, paced by distance, or even.
    std::vector<double> times;
    size_t wantedTimes = discrete ? count + 1 : count;
    if (paced && count > 1) {
        std::vector<double> distances { 0 };
        for (size_t i = 1; i < count; ++i)
            distances.push_back(distances.back() + (m_path ? pathFrames.lengths[i - 1] : CAValue::distance(values[i - 1], values[i])));
        for (double distance : distances)
            times.push_back(distances.back() > 0 ? distance / distances.back() : 0);
    } else if (m_keyTimes && m_keyTimes->count() == wantedTimes) {
        for (NSObject* object : *m_keyTimes) {
            auto* number = dyn_cast<NSNumber>(object);
            times.push_back(number ? number->doubleValue() : 0);
        }
    } else {
        for (size_t i = 0; i < wantedTimes; ++i)
            times.push_back(wantedTimes > 1 ? double(i) / double(wantedTimes - 1) : 0);
    }

    CAValue current = CALayerGetAnimatableValue(presentation, keyPath);
    CAValue value;
    double angle = 0;
    bool hasAngle = false;
    if (count == 1) {
        value = values[0];
    } else if (discrete) {
        size_t index = 0;
        while (index + 1 < count && fraction >= times[index + 1])
            ++index;
        value = values[index];
    } else {
        size_t segment = 0;
        while (segment + 2 < count && fraction >= times[segment + 1])
            ++segment;
        double span = times[segment + 1] - times[segment];
        double t = span > 0 ? std::clamp((fraction - times[segment]) / span, 0.0, 1.0) : 1.0;
        if (!paced && m_timingFunctions && segment < m_timingFunctions->count()) {
            if (auto* function = dyn_cast<CAMediaTimingFunction>(m_timingFunctions->objectAtIndex(static_cast<NSUInteger>(segment))))
                t = function->solve(t);
        }
        if (m_path && segment < pathFrames.segments.size()) {
            value = CAValue::makePoint(pointAlong(pathFrames.segments[segment], t, &angle));
            hasAngle = true;
        } else if (cubic) {
            const CAValue& p0 = values[segment > 0 ? segment - 1 : segment];
            const CAValue& p3 = values[segment + 2 < count ? segment + 2 : segment + 1];
            value = catmullRom(p0, values[segment], values[segment + 1], p3, t);
        } else {
            value = CAValue::interpolate(values[segment], values[segment + 1], t);
        }
    }
    CAValue perPass = CAValue::subtract(values.back(), values.front());
    CALayerSetAnimatableValue(presentation, keyPath, CAResolveAnimatedValue(isAdditive(), isCumulative(), current, value, perPass, iteration));
    if (hasAngle && m_rotationMode) {
        if (isMode(m_rotationMode.get(), kCAAnimationRotateAutoReverse))
            angle += M_PI;
        CALayerSetAnimatableValue(presentation, NSSTR("transform.rotation.z"), CAValue::makeNumber(angle));
    }
}
