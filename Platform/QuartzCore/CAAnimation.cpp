#include <QuartzCore/CAAnimation.h>

#include "CALayerInternal.h"
#include "CATiming.h"

#include <QuartzCore/CAMediaTimingFunction.h>

#include <Foundation/NSDictionary.h>
#include <Foundation/NSString.h>

OBJC_REGISTER_CLASS(CAAnimation)

CAAnimation::CAAnimation() = default;

CAAnimation::~CAAnimation() = default;

void CAAnimation::setTimingFunction(CAMediaTimingFunction* function)
{
    m_timingFunction = function;
}

Ref<NSObject> CAAnimation::valueForUndefinedKey(NSString* key) const
{
    if (NSObject* value = CAStoredAttribute(m_attributes, key))
        return Ref<NSObject>(value);
    return defaultValueForKey(key);
}

void CAAnimation::setValueForUndefinedKey(NSObject* value, NSString* key)
{
    CAStoreAttribute(m_attributes, value, key);
}

void CAAnimation::runActionForKey(NSString* event, NSObject* anObject, NSDictionary*)
{
    if (auto* layer = dyn_cast<CALayer>(anObject))
        layer->addAnimation(this, event);
}

void CAAnimation::copyValuesTo(CAAnimation* copy) const
{
    copy->m_timing = m_timing;
    copy->m_timingFunction = m_timingFunction;
    copy->m_strongDelegate = m_strongDelegate;
    copy->m_removedOnCompletion = m_removedOnCompletion;
    copy->m_attributes = m_attributes ? m_attributes->mutableCopy() : nullptr;
}

Ref<NSObject> CAAnimation::copyWithZone() const
{
    Ref<CAAnimation> copy;
    if (Ref<NSObject> instance = getClass()->createInstance())
        copy = Ref<CAAnimation>(dyn_cast<CAAnimation>(instance.get()));
    if (!copy)
        copy = make<CAAnimation>();
    copyValuesTo(copy.get());
    return copy;
}

Ref<NSString> CAAnimation::description() const
{
    return NSString::stringWithFormat("<%s: %p>", getClass()->name(), this);
}

void CAAnimation::applyAtTime(CALayer* presentation, const CALayer* model, CFTimeInterval parentTime) const
{
    std::optional<CATimingPoint> point = CATimingEvaluate(m_timing, parentTime);
    if (!point)
        return;
    double duration = m_timing.simpleDuration();
    double fraction = point->passTime / duration;
    if (m_timingFunction)
        fraction = m_timingFunction->solve(fraction);
    applyFraction(presentation, model, fraction, fraction * duration, point->iteration);
}
