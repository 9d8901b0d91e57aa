// HVReachabilityAnnouncer.cpp: the announcer, its listener announcer and
// subscriptions.
#include <HVReachability/HVReachabilityAnnouncer.h>

#include <HVBase/HVAnnouncerBaseImplementation.h>
#include <HVBase/HVAssert.h>

#include <arpa/inet.h>
#include <netinet/in.h>

OBJC_REGISTER_CLASS(HVReachabilityListenerAnnouncerSubcription)
OBJC_REGISTER_CLASS(HVReachabilityListenerAnnouncer)
OBJC_REGISTER_CLASS(HVReachabilityAnnouncer)

// MARK: - Subscriptions

HVReachabilityListenerAnnouncerSubcription::HVReachabilityListenerAnnouncerSubcription(const Id<HVReachabilityListener>& listener, dispatch_queue_s* listenerQueue)
    : m_listener(listener)
    , m_listenerQueue(listenerQueue)
{
}

HVReachabilityListenerAnnouncerSubcription::~HVReachabilityListenerAnnouncerSubcription() = default;

HVReachabilityListenerAnnouncer::HVReachabilityListenerAnnouncer()
    : m_baseImplementation(make<HVAnnouncerBaseImplementation>(false, nullptr, nullptr))
{
}

HVReachabilityListenerAnnouncer::~HVReachabilityListenerAnnouncer() = default;

void HVReachabilityListenerAnnouncer::addSubscription(HVReachabilityListenerAnnouncerSubcription* subscription)
{
    m_baseImplementation->addSubscription(subscription);
}

void HVReachabilityListenerAnnouncer::removeSubscription(HVReachabilityListenerAnnouncerSubcription* subscription)
{
    m_baseImplementation->removeSubscription(subscription);
}

void HVReachabilityListenerAnnouncer::enumerateSubscriptionsUsingBlock(const std::function<void(HVReachabilityListenerAnnouncerSubcription*)>& block)
{
    m_baseImplementation->enumerateSubscriptionsUsingBlock([&](NSObject* object) {
        auto* subscription = cast<HVReachabilityListenerAnnouncerSubcription>(object);
        block(subscription);
        return bool(subscription->listener());
    });
}

void HVReachabilityListenerAnnouncer::reachabilityStateChanged(HVReachabilityStateTransition* transition)
{
    Ref<HVReachabilityStateTransition> protectedTransition(transition);
    m_baseImplementation->enumerateSubscriptionsUsingBlock([&](NSObject* object) {
        auto* subscription = cast<HVReachabilityListenerAnnouncerSubcription>(object);
        Id<HVReachabilityListener> listener = subscription->listener();
        return HVAnnouncerDispatchToListener(listener.object(), subscription->listenerQueue(), [protectedTransition](NSObject* object) {
            if (auto* listener = dyn_cast<HVReachabilityListener>(object))
                listener->reachabilityStateChanged(protectedTransition);
        });
    });
}

// MARK: - The announcer

namespace {

// The callback's info: the announcer, held weakly, so that the platform's
// reference does not keep it alive.
class HVReachabilityAnnouncerCallbackInfo : public NSObject {
    OBJC_CLASS(HVReachabilityAnnouncerCallbackInfo, NSObject)
public:
    explicit HVReachabilityAnnouncerCallbackInfo(HVReachabilityAnnouncer* announcer) : announcer(announcer) { }
    Weak<HVReachabilityAnnouncer> announcer;
};

void announcerCallback(SCNetworkReachabilityRef, SCNetworkReachabilityFlags flags, void* info)
{
    auto* box = dyn_cast<HVReachabilityAnnouncerCallbackInfo>(static_cast<NSObject*>(info));
    HVAssert(box, "info was wrong class in ReachabilityCallback");
    if (!box)
        return;
    if (Ref<HVReachabilityAnnouncer> announcer = box->announcer.lock())
        HVReachabilityAnnouncer::simulateFlags(flags, announcer.get());
}

}

OBJC_REGISTER_CLASS(HVReachabilityAnnouncerCallbackInfo)

namespace {

const void* retainInfo(const void* info)
{
    static_cast<const NSObject*>(info)->retain();
    return info;
}

void releaseInfo(const void* info)
{
    static_cast<const NSObject*>(info)->release();
}

Ref<SCNetworkReachability> internetReachability()
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    return SCNetworkReachabilityCreateWithAddress(kCFAllocatorDefault, reinterpret_cast<const sockaddr*>(&address));
}

}

HVReachabilityAnnouncer::HVReachabilityAnnouncer()
    : HVReachabilityAnnouncer(internetReachability().get())
{
}

HVReachabilityAnnouncer::HVReachabilityAnnouncer(SCNetworkReachability* reachability)
    : m_queue(dispatch_queue_create("com.halvora.HVReachabilityAnnouncer", DISPATCH_QUEUE_SERIAL))
    , m_announcedState(make<HVReachabilityStateTransition>())
{
    HVAssert(m_queue, "failed to create dispatch queue");
    setCurrentState_RACEY_STATE_USE_WITH_CAUTION(m_announcedState);
    Ref<SCNetworkReachability> reference(reachability);
    // The announcer lives as long as its queue has work for it.
    Ref<HVReachabilityAnnouncer> protectedThis(this);
    dispatch_async(m_queue, [protectedThis, reference] { protectedThis->startMonitoring(reference); });
}

HVReachabilityAnnouncer::~HVReachabilityAnnouncer()
{
    if (m_scNetworkReachability) {
        SCNetworkReachabilitySetDispatchQueue(m_scNetworkReachability, nullptr);
        SCNetworkReachabilitySetCallback(m_scNetworkReachability, nullptr, nullptr);
    }
}

HVReachabilityAnnouncer* HVReachabilityAnnouncer::sharedInstance()
{
    static HVReachabilityAnnouncer* const shared = make<HVReachabilityAnnouncer>().leakRef();
    return shared;
}

uint32_t HVReachabilityAnnouncer::stateForFlags(uint32_t flags)
{
    if (!(flags & kSCNetworkReachabilityFlagsReachable))
        return HVReachabilityStateNone;
    if (flags & kSCNetworkReachabilityFlagsIsWWAN)
        return HVReachabilityStateCellular;
    if (!(flags & kSCNetworkReachabilityFlagsConnectionRequired))
        return HVReachabilityStateWiFi;
    bool automatic = flags & (kSCNetworkReachabilityFlagsConnectionOnTraffic | kSCNetworkReachabilityFlagsConnectionOnDemand);
    if (automatic && !(flags & kSCNetworkReachabilityFlagsInterventionRequired))
        return HVReachabilityStateWiFi;
    return HVReachabilityStateNone;
}

void HVReachabilityAnnouncer::startMonitoring(SCNetworkReachability* reachability)
{
    HVAssert(!m_scNetworkReachability, "_scNetworkReachability must be nil when calling _startMonitoringReachabilityStateWithReachabilityRef");
    m_announcer = make<HVReachabilityListenerAnnouncer>();
    HVAssert(m_announcer, "failed to allocate HVReachabilityListenerAnnouncer");
    m_scNetworkReachability = reachability;
    if (!reachability)
        return;
    auto info = make<HVReachabilityAnnouncerCallbackInfo>(this);
    SCNetworkReachabilityContext context { 0, static_cast<NSObject*>(info.get()), retainInfo, releaseInfo, nullptr };
    bool callbackSet = SCNetworkReachabilitySetCallback(reachability, announcerCallback, &context);
    HVAssert(callbackSet, "failed to set reachability callback");
    bool queueSet = SCNetworkReachabilitySetDispatchQueue(reachability, m_queue);
    HVAssert(queueSet, "failed to set reachability dispatch queue");
    SCNetworkReachabilityFlags flags = 0;
    if (!SCNetworkReachabilityGetFlags(reachability, &flags))
        flags = 0;
    checkFlags(flags);
}

void HVReachabilityAnnouncer::checkFlags(uint32_t flags)
{
    auto transition = make<HVReachabilityStateTransition>(m_announcedState->currentState(), stateForFlags(flags), flags);
    announceNewState(transition);
}

void HVReachabilityAnnouncer::announceNewState(HVReachabilityStateTransition* transition)
{
    // The same flags again are no news, whatever state came before the
    // announced one (a transition made from the announced state would
    // otherwise differ from it by its previous state alone).
    if (transition->currentState() == m_announcedState->currentState()
        && transition->networkReachabilityFlags() == m_announcedState->networkReachabilityFlags())
        return;
    m_announcedState = transition;
    setCurrentState_RACEY_STATE_USE_WITH_CAUTION(transition);
    Ref<HVReachabilityStateTransition> copy = static_ref_cast<HVReachabilityStateTransition>(transition->copy());
    m_announcer->reachabilityStateChanged(copy);
}

void HVReachabilityAnnouncer::simulateFlags(uint32_t flags, HVReachabilityAnnouncer* announcer)
{
    if (!announcer)
        return;
    Ref<HVReachabilityAnnouncer> protectedAnnouncer(announcer);
    dispatch_async(announcer->m_queue, [protectedAnnouncer, flags] { protectedAnnouncer->checkFlags(flags); });
}

Ref<HVReachabilityListenerAnnouncerSubcription> HVReachabilityAnnouncer::addSubscription(const Id<HVReachabilityListener>& listener)
{
    if (!listener)
        return nullptr;
    auto subscription = make<HVReachabilityListenerAnnouncerSubcription>(listener, nullptr);
    Ref<HVReachabilityAnnouncer> protectedThis(this);
    dispatch_async(m_queue, [protectedThis, subscription] {
        protectedThis->m_announcer->addSubscription(subscription);
        if (Id<HVReachabilityListener> listener = subscription->listener())
            listener->reachabilityStateChanged(protectedThis->m_announcedState);
    });
    return subscription;
}

void HVReachabilityAnnouncer::removeSubscription(HVReachabilityListenerAnnouncerSubcription* subscription)
{
    if (!subscription)
        return;
    Ref<HVReachabilityAnnouncer> protectedThis(this);
    Ref<HVReachabilityListenerAnnouncerSubcription> protectedSubscription(subscription);
    dispatch_async(m_queue, [protectedThis, protectedSubscription] { protectedThis->m_announcer->removeSubscription(protectedSubscription); });
}

Ref<HVReachabilityStateTransition> HVReachabilityAnnouncer::announcedState()
{
    Ref<HVReachabilityStateTransition> state;
    dispatch_sync(m_queue, [&] { state = m_announcedState; });
    return state ? state : make<HVReachabilityStateTransition>();
}

Ref<HVReachabilityStateTransition> HVReachabilityAnnouncer::currentState_RACEY_STATE_USE_WITH_CAUTION() const
{
    Locker locker { m_mirrorLock };
    return m_currentState;
}

void HVReachabilityAnnouncer::setCurrentState_RACEY_STATE_USE_WITH_CAUTION(HVReachabilityStateTransition* state)
{
    Locker locker { m_mirrorLock };
    m_currentState = state;
}

NSUInteger HVReachabilityAnnouncer::numOfSubscriptions()
{
    NSUInteger count = 0;
    dispatch_sync(m_queue, [&] {
        m_announcer->enumerateSubscriptionsUsingBlock([&](HVReachabilityListenerAnnouncerSubcription* subscription) {
            if (subscription->listener())
                ++count;
        });
    });
    return count;
}

void HVReachabilityAnnouncer::flushInternalDispatchQueue()
{
    dispatch_sync(m_queue, [] {});
}

Ref<NSString> HVReachabilityAnnouncer::description() const
{
    return NSString::stringWithFormat("HVReachabilityAnnouncer %p, state, %@, announcer, %@", this, currentState_RACEY_STATE_USE_WITH_CAUTION(), m_announcer);
}
