// CAKeyframeAnimation.h: an animation through a list of values, or along a
// path (for point key paths such as "position").
//
// Key times (shares of the duration, from 0 to 1, one per value) place the
// values; without them the values are spread evenly. The timing functions
// (one per segment between two values) pace each segment. The calculation
// mode says how to go from one value to the next: linear (the default),
// discrete (each value holds until the next key time; one key time more
// than values), paced (constant speed, key times and timing functions
// ignored), cubic (a smooth Catmull-Rom curve through the values) and
// cubicPaced. A path takes the place of the values: its elements' end
// points are the keyframes (each element an equal share of the time, or by
// length when paced), and curves are followed. With a rotation mode the
// layer also turns along the path's direction.
#pragma once

#include <QuartzCore/CAPropertyAnimation.h>

#include <CoreGraphics/CGPath.h>

class NSArray;

extern NSString* const kCAAnimationLinear;
extern NSString* const kCAAnimationDiscrete;
extern NSString* const kCAAnimationPaced;
extern NSString* const kCAAnimationCubic;
extern NSString* const kCAAnimationCubicPaced;
extern NSString* const kCAAnimationRotateAuto;
extern NSString* const kCAAnimationRotateAutoReverse;

class CAKeyframeAnimation : public CAPropertyAnimation {
    OBJC_CLASS(CAKeyframeAnimation, CAPropertyAnimation)
public:
    CAKeyframeAnimation();
    ~CAKeyframeAnimation() override;
    static Ref<CAKeyframeAnimation> animation() { return make<CAKeyframeAnimation>(); }
    static Ref<CAKeyframeAnimation> animationWithKeyPath(NSString* keyPath);

    NSArray* values() const { return m_values.get(); }
    void setValues(NSArray* values);
    CGPathRef path() const { return m_path.get(); }
    void setPath(CGPathRef path);
    // NSNumbers from 0 to 1.
    NSArray* keyTimes() const { return m_keyTimes.get(); }
    void setKeyTimes(NSArray* keyTimes);
    // CAMediaTimingFunctions, one per segment.
    NSArray* timingFunctions() const { return m_timingFunctions.get(); }
    void setTimingFunctions(NSArray* functions);
    // kCAAnimationLinear by default.
    NSString* calculationMode() const { return m_calculationMode.get(); }
    void setCalculationMode(NSString* mode);
    // Nil (no turning), kCAAnimationRotateAuto or kCAAnimationRotateAutoReverse.
    NSString* rotationMode() const { return m_rotationMode.get(); }
    void setRotationMode(NSString* mode);

protected:
    void copyValuesTo(CAAnimation* copy) const override;
    void applyFraction(CALayer* presentation, const CALayer* model, double fraction, CFTimeInterval passTime, double iteration) const override;

private:
    Ref<NSArray> m_values;
    Ref<CGPath> m_path;
    Ref<NSArray> m_keyTimes;
    Ref<NSArray> m_timingFunctions;
    Ref<NSString> m_calculationMode;
    Ref<NSString> m_rotationMode;
};
