// HVAnalytics.cpp: the analytics logger.
#include <HVAnalytics/HVAnalytics.h>

#include <CoreFoundation/CFMediaClock.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSNull.h>
#include <Foundation/NSNumber.h>

OBJC_REGISTER_CLASS(HVAnalytics)

HVAnalytics::HVAnalytics()
    : m_pendingEvents(NSMutableArray::array())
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
