// HVReachability.cpp: a target's flags, its status and their
// announcements.
#include <HVReachability/HVReachability.h>

#include <HVBase/HVAssert.h>
#include <HVBase/HVTrace.h>

#include <Foundation/NSNotificationCenter.h>

#include <arpa/inet.h>
#include <netinet/in.h>

NSString* const kNetworkReachabilityChangedNotification = NSString::constantString("kNetworkReachabilityChangedNotification");

OBJC_REGISTER_CLASS(HVReachability,
    .properties = { OBJC_READONLY_PROPERTY_ENTRY(HVReachability, flags), OBJC_READONLY_PROPERTY_ENTRY(HVReachability, status) })

namespace {

// A trace section for the scope, while tracing is on.
class TraceSection {
public:
    explicit TraceSection(const char* name) : m_tracer(HVTraceBegin("%s", name)) { }
    ~TraceSection() { HVTraceEnd(std::move(m_tracer)); }

private:
    Ref<HVTracer> m_tracer;
};

void platformCallback(SCNetworkReachabilityRef, SCNetworkReachabilityFlags flags, void* info)
{
    auto* object = static_cast<NSObject*>(info);
    auto* reachability = dyn_cast<HVReachability>(object);
    HVAssert(reachability, "info was wrong class in ReachabilityCallback");
    if (reachability)
        reachability->reachabilityCallback(flags);
}

SCNetworkReachabilityContext contextFor(HVReachability* reachability)
{
    SCNetworkReachabilityContext context;
    context.info = static_cast<NSObject*>(reachability);
    return context;
}

}

NSString* HVReachabilityStatusString(uint32_t status)
{
    switch (status) {
    case HVReachabilityStatusNone:
        return NSSTR("none");
    case HVReachabilityStatusWiFi:
        return NSSTR("wifi");
    case HVReachabilityStatusCellular:
        return NSSTR("cell");
    default:
        return NSSTR("unknown");
    }
}

HVReachability::HVReachability(SCNetworkReachability* reachabilityRef, bool localWiFi)
    : m_reachabilityRef(reachabilityRef)
    , m_localWiFi(localWiFi)
{
    assert(reachabilityRef && "a reachability needs its reference");
}

HVReachability::~HVReachability()
{
    stopObserving();
}

Ref<HVReachability> HVReachability::reachabilityWithReachabilityRef(SCNetworkReachability* reachabilityRef)
{
    return reachabilityRef ? make<HVReachability>(reachabilityRef) : nullptr;
}

Ref<HVReachability> HVReachability::reachabilityWithHostName(NSString* hostName)
{
    TraceSection section("+[HVReachability reachabilityWithHostName:]");
    if (!hostName)
        return nullptr;
    Ref<SCNetworkReachability> reference;
    {
        TraceSection call("SCNetworkReachabilityCreateWithName");
        reference = SCNetworkReachabilityCreateWithName(kCFAllocatorDefault, hostName->UTF8String());
    }
    return reachabilityWithReachabilityRef(reference);
}

Ref<HVReachability> HVReachability::reachabilityWithAddress(const sockaddr_in* address)
{
    TraceSection section("+[HVReachability reachabilityWithAddress:]");
    Ref<SCNetworkReachability> reference;
    {
        TraceSection call("SCNetworkReachabilityCreateWithAddress");
        reference = SCNetworkReachabilityCreateWithAddress(kCFAllocatorDefault, reinterpret_cast<const sockaddr*>(address));
    }
    return reachabilityWithReachabilityRef(reference);
}

Ref<HVReachability> HVReachability::reachabilityForInternetConnection()
{
    TraceSection section("+[HVReachability reachabilityForInternetConnection]");
    sockaddr_in address {};
    address.sin_family = AF_INET;
    return reachabilityWithAddress(&address);
}

Ref<HVReachability> HVReachability::reachabilityForLocalWiFi()
{
    TraceSection section("+[HVReachability reachabilityForLocalWiFi]");
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(0xA9FE0000u); // 169.254.0.0
    Ref<SCNetworkReachability> reference = SCNetworkReachabilityCreateWithAddress(kCFAllocatorDefault, reinterpret_cast<const sockaddr*>(&address));
    return reference ? make<HVReachability>(reference, true) : nullptr;
}

uint32_t HVReachability::statusForFlags(uint32_t flags) const
{
    if (m_localWiFi) {
        bool direct = (flags & kSCNetworkReachabilityFlagsReachable) && (flags & kSCNetworkReachabilityFlagsIsDirect);
        return direct ? HVReachabilityStatusWiFi : HVReachabilityStatusNone;
    }
    if (!(flags & kSCNetworkReachabilityFlagsReachable))
        return HVReachabilityStatusNone;
    if (flags & kSCNetworkReachabilityFlagsIsWWAN)
        return HVReachabilityStatusCellular;
    if (!(flags & kSCNetworkReachabilityFlagsConnectionRequired))
        return HVReachabilityStatusWiFi;
    bool automatic = flags & (kSCNetworkReachabilityFlagsConnectionOnTraffic | kSCNetworkReachabilityFlagsConnectionOnDemand);
    if (automatic && !(flags & kSCNetworkReachabilityFlagsInterventionRequired))
        return HVReachabilityStatusWiFi;
    return HVReachabilityStatusNone;
}

void HVReachability::setFlags(uint32_t flags)
{
    if (flags == m_flags)
        return;
    uint32_t status = statusForFlags(flags);
    bool statusChanges = status != m_status;
    willChangeValueForKey(NSSTR("flags"));
    if (statusChanges)
        willChangeValueForKey(NSSTR("status"));
    m_flags = flags;
    m_status = status;
    didChangeValueForKey(NSSTR("flags"));
    if (statusChanges)
        didChangeValueForKey(NSSTR("status"));
}

void HVReachability::reachabilityCallback(uint32_t flags)
{
    Ref<HVReachability> protectedThis(this);
    setFlags(flags);
    NSNotificationCenter::defaultCenter()->postNotificationName(kNetworkReachabilityChangedNotification, this);
}

bool HVReachability::updateFlags()
{
    SCNetworkReachabilityFlags flags = 0;
    if (!SCNetworkReachabilityGetFlags(m_reachabilityRef, &flags))
        return false;
    setFlags(flags);
    return true;
}

bool HVReachability::startObservingOnQueue(dispatch_queue_s* queue)
{
    TraceSection section("-[HVReachability startObservingOnQueue:]");
    SCNetworkReachabilityContext context = contextFor(this);
    bool started;
    {
        TraceSection call("SCNetworkReachabilitySetCallback");
        started = SCNetworkReachabilitySetCallback(m_reachabilityRef, platformCallback, &context);
    }
    if (started) {
        TraceSection call("SCNetworkReachabilitySetDispatchQueue");
        started = SCNetworkReachabilitySetDispatchQueue(m_reachabilityRef, queue ? queue : dispatch_get_main_queue().get());
    }
    if (started && updateFlags())
        NSNotificationCenter::defaultCenter()->postNotificationName(kNetworkReachabilityChangedNotification, this);
    return started;
}

bool HVReachability::startObservingOnRunLoop(CFRunLoop* runLoop)
{
    TraceSection section("-[HVReachability startObservingOnRunLoop:]");
    m_runLoopRef = runLoop ? runLoop : CFRunLoopGetMain();
    SCNetworkReachabilityContext context = contextFor(this);
    bool started;
    {
        TraceSection call("SCNetworkReachabilitySetCallback");
        started = SCNetworkReachabilitySetCallback(m_reachabilityRef, platformCallback, &context);
    }
    if (started) {
        TraceSection call("SCNetworkReachabilityScheduleWithRunLoop");
        started = SCNetworkReachabilityScheduleWithRunLoop(m_reachabilityRef, m_runLoopRef.get(), kCFRunLoopCommonModes);
    }
    if (started && updateFlags())
        NSNotificationCenter::defaultCenter()->postNotificationName(kNetworkReachabilityChangedNotification, this);
    return started;
}

void HVReachability::stopObserving()
{
    TraceSection section("-[HVReachability stopObserving]");
    SCNetworkReachabilitySetDispatchQueue(m_reachabilityRef, nullptr);
    if (m_runLoopRef)
        SCNetworkReachabilityUnscheduleFromRunLoop(m_reachabilityRef, m_runLoopRef.get(), kCFRunLoopCommonModes);
}
