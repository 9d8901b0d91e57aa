// HVReachabilityStateTransition.cpp
#include <HVReachability/HVReachabilityStateTransition.h>

#include <HVBase/HVMath.h>

#include <Foundation/NSCoder.h>

OBJC_REGISTER_CLASS(HVReachabilityStateTransition)
OBJC_REGISTER_CODING(HVReachabilityStateTransition)

NSString* HVReachabilityStateString(uint32_t state)
{
    if (state & HVReachabilityStateWiFi)
        return NSSTR("wifi");
    if (state & HVReachabilityStateCellular)
        return NSSTR("cell");
    return NSSTR("none");
}

HVReachabilityStateTransition::HVReachabilityStateTransition(uint32_t previousState, uint32_t currentState, uint32_t networkReachabilityFlags)
    : m_previousState(previousState)
    , m_currentState(currentState)
    , m_networkReachabilityFlags(networkReachabilityFlags)
{
}

HVReachabilityStateTransition::HVReachabilityStateTransition(NSCoder* coder)
    : m_previousState(static_cast<uint32_t>(coder->decodeIntegerForKey(NSSTR("PREVIOUS_STATE"))))
    , m_currentState(static_cast<uint32_t>(coder->decodeIntegerForKey(NSSTR("CURRENT_STATE"))))
    , m_networkReachabilityFlags(static_cast<uint32_t>(coder->decodeIntegerForKey(NSSTR("NETWORK_REACHABILITY_FLAGS"))))
{
}

void HVReachabilityStateTransition::encodeWithCoder(NSCoder* coder) const
{
    coder->encodeInteger(static_cast<NSInteger>(m_previousState), NSSTR("PREVIOUS_STATE"));
    coder->encodeInteger(static_cast<NSInteger>(m_currentState), NSSTR("CURRENT_STATE"));
    coder->encodeInteger(static_cast<NSInteger>(m_networkReachabilityFlags), NSSTR("NETWORK_REACHABILITY_FLAGS"));
}

bool HVReachabilityStateTransition::isEqual(const NSObject* other) const
{
    auto* transition = dyn_cast<HVReachabilityStateTransition>(other);
    return transition && transition->m_previousState == m_previousState && transition->m_currentState == m_currentState
        && transition->m_networkReachabilityFlags == m_networkReachabilityFlags;
}

NSUInteger HVReachabilityStateTransition::hash() const
{
    const uint32_t words[] = { m_previousState, m_currentState, m_networkReachabilityFlags };
    return HVIntegerArrayHash(words, 3);
}

Ref<NSObject> HVReachabilityStateTransition::copyWithZone() const
{
    return Ref<NSObject>(const_cast<HVReachabilityStateTransition*>(this));
}

Ref<NSString> HVReachabilityStateTransition::description() const
{
    return NSString::stringWithFormat("<%@, current, small, %d, large, %d, networkReachabilityFlags, 0x%x>", NSObject::description(),
        int(isSmall()), int(isLarge()), m_networkReachabilityFlags);
}
