// CABasicAnimation.h: an animation between two values of a key path.
//
// Which values, by what is set (the current value is the layer's value under
// this animation, the model's or the earlier animations'):
//   from and to: from -> to          from and by: from -> from + by
//   by and to:   to - by -> to        from only:   from -> current
//   to only:     current -> to        by only:     current -> current + by
//   none:        the value before the change that added it -> current
#pragma once

#include <QuartzCore/CAPropertyAnimation.h>

class CABasicAnimation : public CAPropertyAnimation {
    OBJC_CLASS(CABasicAnimation, CAPropertyAnimation)
public:
    CABasicAnimation() = default;
    static Ref<CABasicAnimation> animation() { return make<CABasicAnimation>(); }
    static Ref<CABasicAnimation> animationWithKeyPath(NSString* keyPath);

    // NSNumber, NSValue (points, sizes, rectangles, transforms) or a bridged
    // colour, image or path (CFBridgingObject).
    NSObject* fromValue() const { return m_fromValue.get(); }
    void setFromValue(NSObject* value) { m_fromValue = value; }
    NSObject* toValue() const { return m_toValue.get(); }
    void setToValue(NSObject* value) { m_toValue = value; }
    NSObject* byValue() const { return m_byValue.get(); }
    void setByValue(NSObject* value) { m_byValue = value; }

protected:
    void copyValuesTo(CAAnimation* copy) const override;
    void applyFraction(CALayer* presentation, const CALayer* model, double fraction, CFTimeInterval passTime, double iteration) const override;

private:
    Ref<NSObject> m_fromValue;
    Ref<NSObject> m_toValue;
    Ref<NSObject> m_byValue;
};
