#include <QuartzCore/CAAnimationGroup.h>

#include <Foundation/NSArray.h>

OBJC_REGISTER_CLASS(CAAnimationGroup)

CAAnimationGroup::CAAnimationGroup() = default;

CAAnimationGroup::~CAAnimationGroup() = default;

void CAAnimationGroup::setAnimations(NSArray* animations)
{
    m_animations = animations ? NSArray::arrayWithArray(animations) : nullptr;
}

void CAAnimationGroup::copyValuesTo(CAAnimation* copy) const
{
    CAAnimation::copyValuesTo(copy);
    // The members are copied too: the layer runs a group of its own.
    if (!m_animations)
        return;
    Ref<NSMutableArray> members = NSMutableArray::array();
    for (NSObject* member : *m_animations)
        members->addObject(member->copy().get());
    cast<CAAnimationGroup>(copy)->m_animations = members;
}

void CAAnimationGroup::prepareForLayer(CALayer* layer, NSString* key)
{
    if (!m_animations)
        return;
    for (NSObject* member : *m_animations) {
        if (auto* animation = dyn_cast<CAAnimation>(member))
            animation->prepareForLayer(layer, key);
    }
}

void CAAnimationGroup::applyFraction(CALayer* presentation, const CALayer* model, double, CFTimeInterval passTime, double) const
{
    if (!m_animations)
        return;
    for (NSObject* member : *m_animations) {
        if (auto* animation = dyn_cast<CAAnimation>(member))
            animation->applyAtTime(presentation, model, passTime);
    }
}
