#include <QuartzCore/CABasicAnimation.h>

#include "CAValue.h"

#include <Foundation/NSCFType.h>
#include <Foundation/NSString.h>

OBJC_REGISTER_CLASS(CABasicAnimation)

Ref<CABasicAnimation> CABasicAnimation::animationWithKeyPath(NSString* keyPath)
{
    Ref<CABasicAnimation> animation = make<CABasicAnimation>();
    animation->setKeyPath(keyPath);
    return animation;
}

void CABasicAnimation::copyValuesTo(CAAnimation* copy) const
{
    CAPropertyAnimation::copyValuesTo(copy);
    auto* animation = cast<CABasicAnimation>(copy);
    animation->m_fromValue = m_fromValue;
    animation->m_toValue = m_toValue;
    animation->m_byValue = m_byValue;
}

void CABasicAnimation::applyFraction(CALayer* presentation, const CALayer*, double fraction, CFTimeInterval, double iteration) const
{
    NSString* path = keyPath();
    if (!path)
        return;
    CAValue current = CALayerGetAnimatableValue(presentation, path);
    CAValue from = CAValue::fromObject(m_fromValue.get());
    CAValue to = CAValue::fromObject(m_toValue.get());
    CAValue by = CAValue::fromObject(m_byValue.get());
    // The base of an additive animation is zero, not the value under it.
    CAValue base = isAdditive() ? CAValue::multiply(current, 0) : current;
    if (!from.isNone() && !to.isNone()) {
    } else if (!from.isNone() && !by.isNone()) {
        to = CAValue::add(from, by);
    } else if (!by.isNone() && !to.isNone()) {
        from = CAValue::subtract(to, by);
    } else if (!from.isNone()) {
        to = base;
    } else if (!to.isNone()) {
        from = base;
    } else if (!by.isNone()) {
        from = base;
        to = CAValue::add(base, by);
    } else {
        return;
    }
    if (path->isEqualToString(NSSTR("contents"))) {
        // Images cross-fade: the new contents over the old.
        presentation->setContents(CFBridgingCast<CGImage>(to.object.get()));
        presentation->setContentsFade(CFBridgingCast<CGImage>(from.object.get()), fraction);
        return;
    }
    CAValue value = CAValue::interpolate(from, to, fraction);
    CALayerSetAnimatableValue(presentation, path, CAResolveAnimatedValue(isAdditive(), isCumulative(), current, value, CAValue::subtract(to, from), iteration));
}
