#include <QuartzCore/CAPropertyAnimation.h>

#include <Foundation/NSString.h>

OBJC_REGISTER_CLASS(CAPropertyAnimation)

Ref<CAPropertyAnimation> CAPropertyAnimation::animationWithKeyPath(NSString* keyPath)
{
    Ref<CAPropertyAnimation> animation = make<CAPropertyAnimation>();
    animation->setKeyPath(keyPath);
    return animation;
}

void CAPropertyAnimation::setKeyPath(NSString* keyPath)
{
    m_keyPath = keyPath ? NSString::stringWithString(keyPath) : nullptr;
}

void CAPropertyAnimation::copyValuesTo(CAAnimation* copy) const
{
    CAAnimation::copyValuesTo(copy);
    auto* animation = cast<CAPropertyAnimation>(copy);
    animation->m_keyPath = m_keyPath;
    animation->m_additive = m_additive;
    animation->m_cumulative = m_cumulative;
}
