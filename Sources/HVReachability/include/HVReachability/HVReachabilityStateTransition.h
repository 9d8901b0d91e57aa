// HVReachabilityStateTransition.h: one change of the network's
// reachability state, as the announcer tells it: the state before, the
// state now and the platform flags it was derived from. Immutable; any
// thread.
#pragma once

#include <Foundation/NSString.h>

#include <cstdint>

// The announcer's state: a bit set.
enum HVReachabilityState : uint32_t {
    HVReachabilityStateNone = 0,
    HVReachabilityStateCellular = 1,
    HVReachabilityStateWiFi = 2,
    HVReachabilityStateAll = 3,
};

// "wifi" when the Wi-Fi bit is set, else "cell" when the cellular bit is,
// else "none".
NSString* HVReachabilityStateString(uint32_t state);

class HVReachabilityStateTransition : public NSObject, public NSSecureCoding, public NSCopying {
    OBJC_CLASS(HVReachabilityStateTransition, NSObject, NSCopying, NSSecureCoding)
public:
    // init: all zero.
    HVReachabilityStateTransition() = default;
    HVReachabilityStateTransition(uint32_t previousState, uint32_t currentState, uint32_t networkReachabilityFlags);
    // initWithCoder: — "PREVIOUS_STATE", "CURRENT_STATE",
    // "NETWORK_REACHABILITY_FLAGS".
    explicit HVReachabilityStateTransition(NSCoder* coder);
    void encodeWithCoder(NSCoder* coder) const override;

    uint32_t previousState() const { return m_previousState; }
    uint32_t currentState() const { return m_currentState; }
    uint32_t networkReachabilityFlags() const { return m_networkReachabilityFlags; }

    bool isAny() const { return m_currentState & (HVReachabilityStateCellular | HVReachabilityStateWiFi); }
    bool isNone() const { return !isAny(); }
    bool isSmall() const { return m_currentState & HVReachabilityStateCellular; }
    bool isCellular() const { return isSmall(); }
    bool isLarge() const { return m_currentState & HVReachabilityStateWiFi; }
    bool isWiFi() const { return isLarge(); }
    NSString* currentStateAsString() const { return HVReachabilityStateString(m_currentState); }

    // Equal to a transition of this class (or a subclass) with the same
    // three numbers; the hash is HVIntegerArrayHash of them.
    bool isEqual(const NSObject* other) const override;
    NSUInteger hash() const override;
    // The object itself.
    Ref<NSObject> copyWithZone() const override;
    // "<%@, current, small, %d, large, %d, networkReachabilityFlags, 0x%x>"
    Ref<NSString> description() const override;

private:
    uint32_t m_previousState { 0 };
    uint32_t m_currentState { 0 };
    uint32_t m_networkReachabilityFlags { 0 };
};
