#include <HVBase/NSDate+HVBase.h>

#include <Foundation/NSLocale.h>
#include <Foundation/NSTimeZone.h>

#include <unicode/calendar.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <array>
#include <cmath>
#include <memory>

// The current calendar: the user's locale's calendar in the default time
// zone. Calendars are not shared between threads, so each call makes one.
static std::unique_ptr<icu::Calendar> newCurrentCalendar()
{
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale(NSLocale::currentLocale()->icuLocaleIdentifier().c_str());
    // The process's default zone (NSTimeZone), which tests and the user may
    // set, rather than ICU's own default.
    Ref<NSString> zoneName = NSTimeZone::defaultTimeZone()->name();
    icu::TimeZone* zone = icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zoneName ? zoneName->UTF8String() : "UTC"));
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(zone, locale, status));
    if (U_FAILURE(status))
        return nullptr;
    return calendar;
}

static UDate udateFromDate(const NSDate* date)
{
    return date->timeIntervalSince1970() * 1000.0;
}

static Ref<NSDate> dateFromUDate(UDate udate)
{
    return NSDate::dateWithTimeIntervalSince1970(udate / 1000.0);
}

static Ref<NSDate> calendarDate(icu::Calendar& calendar)
{
    UErrorCode status = U_ZERO_ERROR;
    UDate udate = calendar.getTime(status);
    if (U_FAILURE(status))
        return nullptr;
    return dateFromUDate(udate);
}

namespace hv {

NSTimeInterval timeIntervalSince1970()
{
    return NSDate::currentTimeIntervalSinceReferenceDate() + NSTimeIntervalSince1970;
}

// Seconds east of GMT of the zone at 1970-01-01 00:00 UTC.
static double offsetAtEpoch(const icu::TimeZone& zone)
{
    UErrorCode status = U_ZERO_ERROR;
    int32_t raw = 0;
    int32_t dst = 0;
    zone.getOffset(0, false, raw, dst, status);
    return U_FAILURE(status) ? 0 : (raw + dst) / 1000.0;
}

Ref<NSDate> dateWithHalvoraEventTimestamp(NSTimeInterval timestamp)
{
    std::unique_ptr<icu::TimeZone> pacific(icu::TimeZone::createTimeZone("US/Pacific"));
    std::unique_ptr<icu::TimeZone> local(icu::TimeZone::createDefault());
    double shown = offsetAtEpoch(*pacific) + timestamp - offsetAtEpoch(*local);

    std::unique_ptr<icu::Calendar> calendar = newCurrentCalendar();
    if (!calendar)
        return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(shown * 1000.0, status);
    int32_t era = calendar->get(UCAL_ERA, status);
    int32_t year = calendar->get(UCAL_YEAR, status);
    int32_t month = calendar->get(UCAL_MONTH, status);
    int32_t day = calendar->get(UCAL_DATE, status);
    int32_t hour = calendar->get(UCAL_HOUR_OF_DAY, status);
    int32_t minute = calendar->get(UCAL_MINUTE, status);
    if (U_FAILURE(status))
        return nullptr;
    // The nearest multiple of five, halves up; 60 carries into the hour.
    int32_t roundedMinute = 5 * static_cast<int32_t>(std::floor(minute / 5.0 + 0.5));
    calendar->clear();
    calendar->set(UCAL_ERA, era);
    calendar->set(year, month, day, hour, roundedMinute, 0);
    return calendarDate(*calendar);
}

bool isSameDayAsDate(NSDate* date, NSDate* otherDate)
{
    if (!date || !otherDate)
        return false;
    std::unique_ptr<icu::Calendar> calendar = newCurrentCalendar();
    if (!calendar)
        return false;
    auto dayOf = [&](const NSDate* d) {
        UErrorCode status = U_ZERO_ERROR;
        calendar->setTime(udateFromDate(d), status);
        return std::array<int32_t, 4> { calendar->get(UCAL_ERA, status), calendar->get(UCAL_YEAR, status), calendar->get(UCAL_MONTH, status), calendar->get(UCAL_DATE, status) };
    };
    return dayOf(date) == dayOf(otherDate);
}

Ref<NSDate> startOfDay(NSDate* date)
{
    if (!date)
        return nullptr;
    std::unique_ptr<icu::Calendar> calendar = newCurrentCalendar();
    if (!calendar)
        return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(udateFromDate(date), status);
    int32_t era = calendar->get(UCAL_ERA, status);
    int32_t year = calendar->get(UCAL_YEAR, status);
    int32_t month = calendar->get(UCAL_MONTH, status);
    int32_t day = calendar->get(UCAL_DATE, status);
    if (U_FAILURE(status))
        return nullptr;
    calendar->clear();
    calendar->set(UCAL_ERA, era);
    calendar->set(year, month, day, 0, 0, 0);
    return calendarDate(*calendar);
}

Ref<NSDate> roundUpToNextMinuteInterval(NSDate* date, NSUInteger interval)
{
    if (!date || !interval)
        return nullptr;
    std::unique_ptr<icu::Calendar> calendar = newCurrentCalendar();
    if (!calendar)
        return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(udateFromDate(date), status);
    int32_t minute = calendar->get(UCAL_MINUTE, status);
    if (U_FAILURE(status))
        return nullptr;
    int64_t next = int64_t(minute) + interval - (minute % int64_t(interval));
    // Minutes of 60 or more carry into the hours (the calendar is lenient).
    calendar->set(UCAL_MINUTE, static_cast<int32_t>(std::min<int64_t>(next, INT32_MAX)));
    calendar->set(UCAL_SECOND, 0);
    calendar->set(UCAL_MILLISECOND, 0);
    return calendarDate(*calendar);
}

} // namespace hv
