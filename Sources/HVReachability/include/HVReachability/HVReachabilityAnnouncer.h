// HVReachabilityAnnouncer.h: the process-wide announcer of the internet's
// reachability state.
//
// It follows one reachability reference (0.0.0.0 by default) on its serial
// queue "com.halvora.HVReachabilityAnnouncer", turns each callback's flags
// into a state (none, cellular, Wi-Fi), and announces every new transition
// to its listeners there, in subscription order. A new subscriber first
// hears the last transition. The announced state, the listener announcer
// and its subscriptions live on the queue; other threads read the racy
// mirror (currentState_RACEY_STATE_USE_WITH_CAUTION) or wait for the queue
// (announcedState, never from the queue itself).
#pragma once

#include <HVReachability/HVReachabilityStateTransition.h>

#include <ObjC/Id.h>
#include <ObjC/Lock.h>
#include <SystemConfiguration/SCNetworkReachability.h>

class HVAnnouncerBaseImplementation;

class HVReachabilityListener {
    OBJC_PROTOCOL(HVReachabilityListener, NSObjectProtocol)
public:
    virtual ~HVReachabilityListener() = default;
    virtual void reachabilityStateChanged(HVReachabilityStateTransition* transition) = 0;
};

class HVReachabilityListenerAnnouncerSubcription : public NSObject {
    OBJC_CLASS(HVReachabilityListenerAnnouncerSubcription, NSObject)
public:
    HVReachabilityListenerAnnouncerSubcription(const Id<HVReachabilityListener>& listener, dispatch_queue_s* listenerQueue);
    ~HVReachabilityListenerAnnouncerSubcription() override;

    Id<HVReachabilityListener> listener() const { return m_listener.lock(); }
    dispatch_queue_s* listenerQueue() const { return m_listenerQueue.get(); }

private:
    WeakId<HVReachabilityListener> m_listener;
    const Ref<dispatch_queue_s> m_listenerQueue;
};

// The subscriptions; confined to the announcer's queue.
class HVReachabilityListenerAnnouncer : public NSObject, public HVReachabilityListener {
    OBJC_CLASS(HVReachabilityListenerAnnouncer, NSObject, HVReachabilityListener)
public:
    HVReachabilityListenerAnnouncer();
    ~HVReachabilityListenerAnnouncer() override;

    void addSubscription(HVReachabilityListenerAnnouncerSubcription* subscription);
    void removeSubscription(HVReachabilityListenerAnnouncerSubcription* subscription);
    // Subscriptions whose listener is gone are dropped after the walk.
    void enumerateSubscriptionsUsingBlock(const std::function<void(HVReachabilityListenerAnnouncerSubcription*)>& block);
    // Calls every listener: on its queue when its subscription has one,
    // else directly.
    void reachabilityStateChanged(HVReachabilityStateTransition* transition) override;

private:
    const Ref<HVAnnouncerBaseImplementation> m_baseImplementation;
};

class HVReachabilityAnnouncer : public NSObject {
    OBJC_CLASS(HVReachabilityAnnouncer, NSObject)
public:
    // init: a reference for 0.0.0.0.
    HVReachabilityAnnouncer();
    // initWithSCNetworkReachability: (may be null: the announcer then stays
    // in the empty state).
    explicit HVReachabilityAnnouncer(SCNetworkReachability* reachability);
    ~HVReachabilityAnnouncer() override;

    static HVReachabilityAnnouncer* sharedInstance();

    // The subscription (the listener held weakly), or nil for a nil
    // listener. The listener first hears the announced state, on the queue.
    Ref<HVReachabilityListenerAnnouncerSubcription> addSubscription(const Id<HVReachabilityListener>& listener);
    void removeSubscription(HVReachabilityListenerAnnouncerSubcription* subscription);

    // Waits for the queue.
    Ref<HVReachabilityStateTransition> announcedState();
    Ref<HVReachabilityStateTransition> currentState_RACEY_STATE_USE_WITH_CAUTION() const EXCLUDES(m_mirrorLock);
    void setCurrentState_RACEY_STATE_USE_WITH_CAUTION(HVReachabilityStateTransition* state) EXCLUDES(m_mirrorLock);

    // Handled exactly as a platform callback with these flags.
    static void simulateFlags(uint32_t flags, HVReachabilityAnnouncer* announcer);
    // The subscriptions whose listener is alive (waits for the queue).
    NSUInteger numOfSubscriptions();
    void flushInternalDispatchQueue();

    // "HVReachabilityAnnouncer %p, state, %@, announcer, %@"
    Ref<NSString> description() const override;

    // The announcer state the flags stand for (_parseFlags:).
    static uint32_t stateForFlags(uint32_t flags);

private:
    void startMonitoring(SCNetworkReachability* reachability);
    void checkFlags(uint32_t flags);
    void announceNewState(HVReachabilityStateTransition* transition);

    const Ref<dispatch_queue_s> m_queue;
    // Queue only.
    Ref<SCNetworkReachability> m_scNetworkReachability;
    Ref<HVReachabilityStateTransition> m_announcedState;
    Ref<HVReachabilityListenerAnnouncer> m_announcer;
    mutable Lock m_mirrorLock;
    Ref<HVReachabilityStateTransition> m_currentState GUARDED_BY(m_mirrorLock);
};
