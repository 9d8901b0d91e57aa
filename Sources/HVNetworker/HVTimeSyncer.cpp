// HVTimeSyncer.cpp
#include <HVNetworker/HVTimeSyncer.h>

#include <Foundation/NSDate.h>
#include <Foundation/NSDateFormatter.h>
#include <Foundation/NSLocale.h>

OBJC_REGISTER_CLASS(HVTimeSyncer)

HVTimeSyncer::HVTimeSyncer()
    : m_queue(dispatch_queue_create("com.halvora.TimeSyncer", DISPATCH_QUEUE_SERIAL))
    , m_dateStringFormatter(make<NSDateFormatter>())
{
    dispatch_set_target_queue(m_queue, dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0));
    m_dateStringFormatter->setDateFormat(NSSTR("EEE, dd MMM yyyy HH:mm:ss zzz"));
    // Date headers are English whatever the device's language.
    m_dateStringFormatter->setLocale(NSLocale::localeWithLocaleIdentifier(NSSTR("en_US_POSIX")));
}

HVTimeSyncer::~HVTimeSyncer() = default;

HVTimeSyncer* HVTimeSyncer::sharedTimeSyncer()
{
    static HVTimeSyncer* const shared = make<HVTimeSyncer>().leakRef();
    return shared;
}

void HVTimeSyncer::didReceiveHalvoraDateString(NSString* dateString)
{
    Ref<NSDate> receipt = NSDate::date();
    Ref<NSString> text = dateString ? dateString->copy() : nullptr;
    Ref<HVTimeSyncer> protectedThis(this);
    dispatch_async(m_queue, [protectedThis, text, receipt] { protectedThis->_processDateString(text, receipt); });
}

void HVTimeSyncer::_processDateString(NSString* dateString, NSDate* receiptTime)
{
    if (!dateString)
        return;
    double receipt = receiptTime->timeIntervalSince1970();
    if (receipt <= m_lastServerTimeSyncUnixTime + 10)
        return;
    Ref<NSDate> serverDate = m_dateStringFormatter->dateFromString(dateString);
    if (!serverDate)
        return;
    m_serverTimeDelta = serverDate->timeIntervalSince1970() - receipt;
    m_lastServerTimeSyncUnixTime = receipt;
    m_hasTimeEstimate = true;
}

Ref<NSDate> HVTimeSyncer::estimatedCurrentServerTime() const
{
    if (!m_hasTimeEstimate)
        return nullptr;
    return NSDate::dateWithTimeIntervalSinceNow(m_serverTimeDelta.load());
}

void HVTimeSyncer::flush()
{
    dispatch_sync(m_queue, [] {});
}
