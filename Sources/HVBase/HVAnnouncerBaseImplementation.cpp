// HVAnnouncerBaseImplementation.cpp: the subscription list of announcers.
#include <HVBase/HVAnnouncerBaseImplementation.h>

#include <Foundation/NSArray.h>
#include <ObjC/Runtime.h>

#include <vector>

OBJC_REGISTER_CLASS(HVAnnouncerBaseImplementation)

HVAnnouncerBaseImplementation::HVAnnouncerBaseImplementation()
    : HVAnnouncerBaseImplementation(false, nullptr, nullptr)
{
}

HVAnnouncerBaseImplementation::HVAnnouncerBaseImplementation(bool atomic, SubscriptionBlock firstSubscriptionBlock, SubscriptionBlock lastSubscriptionBlock)
    : m_subscriptions(NSMutableArray::array())
    , m_isAtomic(atomic)
    , m_onFirstSubscriptionAdded(std::move(firstSubscriptionBlock))
    , m_onLastSubscriptionRemoved(std::move(lastSubscriptionBlock))
    , m_executeWork(atomic ? executeWorkLocked : executeWorkUnlocked)
{
}

HVAnnouncerBaseImplementation::~HVAnnouncerBaseImplementation() = default;

void HVAnnouncerBaseImplementation::executeWorkLocked(HVAnnouncerBaseImplementation* implementation, const std::function<void()>& work)
{
    OBJC_SYNCHRONIZED(implementation->m_subscriptions.get())
    {
        work();
    }
}

void HVAnnouncerBaseImplementation::executeWorkUnlocked(HVAnnouncerBaseImplementation*, const std::function<void()>& work)
{
    work();
}

void HVAnnouncerBaseImplementation::addSubscription(NSObject* subscription)
{
    if (!subscription)
        return;
    m_executeWork(this, [&] {
        NSUInteger countBefore = m_subscriptions->count();
        m_subscriptions->addObject(subscription);
        if (m_onFirstSubscriptionAdded && !countBefore && m_subscriptions->count() == 1)
            m_onFirstSubscriptionAdded(subscription);
    });
}

void HVAnnouncerBaseImplementation::removeSubscription(NSObject* subscription)
{
    if (!subscription)
        return;
    // The list may hold the last reference to the subscription.
    Ref<NSObject> protectedSubscription = subscription;
    m_executeWork(this, [&] {
        NSUInteger countBefore = m_subscriptions->count();
        m_subscriptions->removeObject(subscription);
        if (m_onLastSubscriptionRemoved && countBefore && !m_subscriptions->count())
            m_onLastSubscriptionRemoved(subscription);
    });
}

void HVAnnouncerBaseImplementation::enumerateSubscriptionsUsingBlock(const std::function<bool(NSObject* subscription)>& block)
{
    m_executeWork(this, [&] {
        // A listener called without a queue may subscribe or unsubscribe
        // from its callback: visit a snapshot.
        Ref<NSArray> snapshot = m_subscriptions->copy();
        std::vector<Ref<NSObject>> dropped;
        for (NSObject* subscription : *snapshot) {
            if (!block(subscription))
                dropped.emplace_back(subscription);
        }
        for (NSObject* subscription : dropped)
            removeSubscription(subscription);
    });
}

bool HVAnnouncerDispatchToListener(NSObject* listener, dispatch_queue_s* queue, std::function<void(NSObject* listener)> block)
{
    if (!listener)
        return false;
    if (!queue) {
        block(listener);
        return true;
    }
    dispatch_async(queue, [listener = Ref<NSObject>(listener), block = std::move(block)] { block(listener); });
    return true;
}
