// HVAnalytics.cpp: the analytics logger.
#include <HVAnalytics/HVAnalytics.h>

#include <HVBase/HVAssert.h>

#include <CoreFoundation/CFMediaClock.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSNull.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSURL.h>

OBJC_REGISTER_CLASS(HVAnalytics)

NSString* const HVAnalyticsEventDataRequestNetwork = NSString::constantString("data_request_network");
NSString* const HVAnalyticsModuleNetworker = NSString::constantString("networker");
NSString* const HVAnalyticsModuleApp = NSString::constantString("app");

HVAnalytics::HVAnalytics()
    : m_pendingEvents(NSMutableArray::array())
    , m_queue(dispatch_queue_create("com.halvora.analytics", DISPATCH_QUEUE_SERIAL))
{
}

HVAnalytics::~HVAnalytics() = default;

HVAnalytics* HVAnalytics::sharedAnalytics()
{
    static HVAnalytics* const analytics = make<HVAnalytics>().leakRef();
    return analytics;
}

double HVAnalytics::currentTimestamp() const
{
    return CFMediaClockGetCurrent();
}

void HVAnalytics::logEvent(NSString* eventName, NSString* module, NSDictionary* extra)
{
    Ref<NSDictionary> extraCopy = extra ? Ref<NSDictionary>(extra->mutableCopy()) : nullptr;
    logEvent(eventName, module, extraCopy, currentTimestamp());
}

// The event record: the module is left out when nil, null or empty, the
// extra when nil.
static Ref<NSDictionary> eventRecord(NSString* eventName, NSString* module, NSDictionary* extra, double timestamp)
{
    Ref<NSMutableDictionary> record = NSMutableDictionary::dictionary();
    if (eventName)
        record->setObject(eventName, NSSTR("name"));
    record->setObject(NSNumber::numberWithDouble(timestamp), NSSTR("time"));
    if (module && module->length())
        record->setObject(module, NSSTR("module"));
    if (extra)
        record->setObject(extra, NSSTR("extra"));
    return record;
}

void HVAnalytics::logEvent(NSString* eventName, NSString* module, NSDictionary* extra, double timestamp)
{
    Ref<NSDictionary> record = eventRecord(eventName, module, extra, timestamp);
    Locker locker { m_lock };
    m_pendingEvents->addObject(record);
}

Ref<NSArray> HVAnalytics::pendingEvents() const
{
    Locker locker { m_lock };
    return m_pendingEvents->copy();
}

void HVAnalytics::logCounterEvent(NSString* eventName)
{
    if (!eventName || !isEnabled())
        return;
    std::string name = eventName->utf8();
    Ref<HVAnalytics> protectedThis(this);
    dispatch_async(m_queue, [protectedThis, name] {
        Locker locker { protectedThis->m_lock };
        ++protectedThis->m_counters[name];
    });
}

void HVAnalytics::logSampledEvent_DEPRECATED(NSString* eventName, NSString* module, const std::function<Ref<NSDictionary>()>& extraBlock)
{
    if (!isSampled()) {
        logCounterEvent(eventName);
        return;
    }
    Ref<NSDictionary> extra = extraBlock ? extraBlock() : nullptr;
    logEvent(eventName, module, extra);
}

void HVAnalytics::logNetworkRequestWithURL(NSURL* URL, double queueAddTime, double requestBeginTime, double requestEndTime,
    double responseBeginTime, double responseEndTime, int64_t bytesUp, int64_t bytesDown, bool success)
{
    if (!URL)
        return;
    HVAssert(requestEndTime == 0 || requestEndTime >= requestBeginTime);
    HVAssert(responseEndTime >= responseBeginTime);
    HVAssert(responseEndTime >= requestBeginTime);
    HVAssert(bytesUp >= 0);
    HVAssert(bytesDown >= 0);
    NetworkRequestRecord record { URL->copy(), queueAddTime, requestBeginTime, requestEndTime, responseBeginTime, responseEndTime, bytesUp, bytesDown, success };
    Ref<HVAnalytics> protectedThis(this);
    dispatch_async(m_queue, [protectedThis, record] {
        Locker locker { protectedThis->m_lock };
        protectedThis->m_networkRequests.push_back(record);
    });
}

bool HVAnalytics::isEnabled() const
{
    Locker locker { m_lock };
    return m_enabled;
}

void HVAnalytics::setEnabled(bool enabled)
{
    Locker locker { m_lock };
    m_enabled = enabled;
}

bool HVAnalytics::isSampled() const
{
    Locker locker { m_lock };
    return m_sampled;
}

void HVAnalytics::setSampled(bool sampled)
{
    Locker locker { m_lock };
    m_sampled = sampled;
}

int64_t HVAnalytics::counterValue(NSString* eventName)
{
    dispatch_sync(m_queue, [] {});
    Locker locker { m_lock };
    auto found = m_counters.find(eventName ? eventName->utf8() : std::string());
    return found == m_counters.end() ? 0 : found->second;
}

std::vector<HVAnalytics::NetworkRequestRecord> HVAnalytics::networkRequests()
{
    dispatch_sync(m_queue, [] {});
    Locker locker { m_lock };
    return m_networkRequests;
}

void HVAnalytics::resetRecords()
{
    dispatch_sync(m_queue, [] {});
    Locker locker { m_lock };
    m_counters.clear();
    m_networkRequests.clear();
    m_pendingEvents->removeAllObjects();
}
