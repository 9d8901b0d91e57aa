// HVAnnouncerBaseImplementation.h: the subscription list of announcers
// whose listeners subscribe with a callback queue.
//
// An announcer HV<X>ListenerAnnouncer holds one implementation and keeps
// HV<X>ListenerAnnouncerSubcription objects in it (a weak listener and the
// dispatch queue it wants its calls on, or none for calls on the announcing
// thread). Each protocol method enumerates the subscriptions and delivers
// through HVAnnouncerDispatchToListener; the enumeration prunes the
// subscriptions whose listener has gone:
//
//   void HVReachabilityAnnouncer::reachabilityDidChange(HVReachability* reachability)
//   {
//       Ref<HVReachability> protectedReachability = reachability;
//       m_baseImplementation->enumerateSubscriptionsUsingBlock([&](NSObject* object) {
//           auto* subscription = static_cast<HVReachabilityListenerAnnouncerSubcription*>(object);
//           return HVAnnouncerDispatchToListener(subscription->listener(), subscription->listenerQueue(),
//               [protectedReachability](NSObject* listener) { ... ->reachabilityDidChange(protectedReachability); });
//       });
//   }
//
// Created non-atomic, the object has no lock: its owner confines it to one
// queue. Created atomic, every add, remove and enumeration, the first and
// last blocks, and every listener call made without a queue run under the
// recursive per-object lock of the subscription list (so a listener may
// unsubscribe from its callback on the same thread). Calls with a queue run
// later on that queue, outside the lock.
#pragma once

#include <ObjC/NSObject.h>
#include <dispatch/queue.h>

#include <functional>

class NSMutableArray;

class HVAnnouncerBaseImplementation : public NSObject {
    OBJC_CLASS(HVAnnouncerBaseImplementation, NSObject)
public:
    using SubscriptionBlock = std::function<void(NSObject* subscription)>;

    // init: non-atomic, without blocks.
    HVAnnouncerBaseImplementation();
    // initAtomic:firstSubscriptionBlock:lastSubscriptionBlock:. The first
    // block runs when the list goes from empty to one subscription, the last
    // when it goes back to empty, each with that subscription.
    HVAnnouncerBaseImplementation(bool atomic, SubscriptionBlock firstSubscriptionBlock, SubscriptionBlock lastSubscriptionBlock);
    ~HVAnnouncerBaseImplementation() override;

    // Appends (no duplicate check); nil is ignored.
    void addSubscription(NSObject* subscription);
    // Removes every occurrence (subscriptions compare by identity); nil is
    // ignored.
    void removeSubscription(NSObject* subscription);
    // Visits the subscriptions in order; those for which the block returns
    // false ("not kept") are removed after the visit, in visiting order.
    void enumerateSubscriptionsUsingBlock(const std::function<bool(NSObject* subscription)>& block);

private:
    using ExecuteWork = void (*)(HVAnnouncerBaseImplementation*, const std::function<void()>&);
    static void executeWorkLocked(HVAnnouncerBaseImplementation*, const std::function<void()>& work);
    static void executeWorkUnlocked(HVAnnouncerBaseImplementation*, const std::function<void()>& work);

    const Ref<NSMutableArray> m_subscriptions;
    const bool m_isAtomic;
    const SubscriptionBlock m_onFirstSubscriptionAdded;
    const SubscriptionBlock m_onLastSubscriptionRemoved;
    const ExecuteWork m_executeWork;
};

// Delivers one call to one subscriber: NO without calling the block when the
// listener is nil; otherwise YES, after calling the block with the listener
// at once (no queue) or after dispatching it asynchronously to the queue,
// which keeps the listener alive until the block has run.
bool HVAnnouncerDispatchToListener(NSObject* listener, dispatch_queue_s* queue, std::function<void(NSObject* listener)> block);
