// HVDateStringFormatter.cpp: relative and absolute date texts rendered
// through localized templates with one shared date formatter.
#include <HVFoundation/HVDateStringFormatter.h>

#include <HVBase/HVAssert.h>
#include <HVBase/HVLocalizedDateFormats.h>
#include <HVBase/HVSystemClock.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSBundle.h>
#include <Foundation/NSCalendar.h>
#include <Foundation/NSDateComponents.h>
#include <Foundation/NSDateFormatter.h>
#include <Foundation/NSLocale.h>
#include <Foundation/NSNotification.h>
#include <Foundation/NSNotificationCenter.h>
#include <Foundation/NSThread.h>
#include <Foundation/NSTimeZone.h>

#include <cmath>
#include <string>

OBJC_REGISTER_CLASS(HVDateStringFormatter)

NSString* const HVDateStringFormatterChangedNotification = NSString::constantString("HVDateStringFormatterChangedNotification");

namespace {

constexpr double kDay = 86400;

Ref<NSArray> dateTemplates()
{
    return NSArray::arrayWithObjects({ NSSTR("jjmm"), NSSTR("EEEE"), NSSTR("MMMMd"), NSSTR("MMMd"), NSSTR("MMMdyyyy"), NSSTR("MMMMdyyyy"),
        NSSTR("MMM yyyy"), NSSTR("yyyy"), NSSTR("HH:mm:ss"), NSSTR("mm:ss"), NSSTR("m:ss"), NSSTR("MM/dd/yy HH:mm"), NSSTR("d"), NSSTR("MMM"),
        NSSTR("MMMM") });
}

// The localized text for a text and its description; the text itself when
// no translation exists.
Ref<NSString> localized(const char* text, const char* description)
{
    Ref<NSString> value = NSString::stringWithUTF8String(text);
    Ref<NSString> key = NSString::stringWithUTF8String(std::string(text) + "|" + description);
    Ref<NSString> result = NSBundle::mainBundle()->localizedStringForKey(key.get(), value.get(), nullptr);
    return result ? result : value;
}

Ref<NSString> withCount(const char* text, const char* description, NSInteger count)
{
    return NSString::stringWithFormat(localized(text, description).get(), static_cast<int>(count));
}

Ref<NSString> withParts(const char* text, const char* description, NSString* first, NSString* second)
{
    return NSString::stringWithFormat(localized(text, description).get(), first, second);
}

Ref<NSString> withPart(const char* text, const char* description, NSString* part)
{
    return NSString::stringWithFormat(localized(text, description).get(), part);
}

constexpr NSCalendarUnit kDeltaUnits = NSCalendarUnitYear | NSWeekCalendarUnit | NSCalendarUnitDay | NSCalendarUnitHour | NSCalendarUnitMinute | NSCalendarUnitSecond;

}

HVDateStringFormatter* HVDateStringFormatter::sharedFormatter()
{
    static HVDateStringFormatter* const shared = make<HVDateStringFormatter>(Id<HVClock>(HVSystemClock::clock())).leakRef();
    return shared;
}

HVDateStringFormatter::HVDateStringFormatter(Id<HVClock> clock)
    : m_clock(std::move(clock))
    , m_calendar(NSCalendar::autoupdatingCurrentCalendar())
    , m_dateFormatter(make<NSDateFormatter>())
    , m_localizedDateFormats(make<HVLocalizedDateFormats>(dateTemplates().get()))
{
    observeFormats();
}

HVDateStringFormatter::~HVDateStringFormatter()
{
    NSNotificationCenter::defaultCenter()->removeObserver(m_formatsObservation.get());
}

void HVDateStringFormatter::observeFormats()
{
    NSNotificationCenter* center = NSNotificationCenter::defaultCenter();
    if (m_formatsObservation)
        center->removeObserver(m_formatsObservation.get());
    Weak<HVDateStringFormatter> weakThis(this);
    m_formatsObservation = center->addObserverForName(HVLocalizedDateFormatsChangedNotification, m_localizedDateFormats.get(), nullptr,
        [weakThis](NSNotification* notification) {
            if (Ref<HVDateStringFormatter> formatter = weakThis.lock())
                formatter->localizedDateFormatsChanged(notification);
        });
}

void HVDateStringFormatter::localizedDateFormatsChanged(NSNotification*)
{
    HVAssertMainThread();
    {
        Locker locker { m_lock };
        if (!m_overridesLocale)
            m_dateFormatter->setLocale(NSLocale::currentLocale().get());
    }
    NSNotificationCenter::defaultCenter()->postNotificationName(HVDateStringFormatterChangedNotification, this);
}

void HVDateStringFormatter::overrideLocale(NSLocale* locale)
{
    Locker locker { m_lock };
    m_dateFormatter->setLocale(locale);
    m_overridesLocale = locale != nullptr;
    m_localizedDateFormats = make<HVLocalizedDateFormats>(dateTemplates().get());
    observeFormats();
}

Ref<NSString> HVDateStringFormatter::stringWithTemplate(NSString* dateTemplate, NSDate* date)
{
    m_dateFormatter->setDateFormat(m_localizedDateFormats->formatForTemplate(dateTemplate).get());
    return m_dateFormatter->stringFromDate(date);
}

bool HVDateStringFormatter::isSameDay(NSDate* date, NSDate* otherDate)
{
    return m_calendar->isDate(date, otherDate);
}

bool HVDateStringFormatter::isYesterday(NSDate* date, NSDate* now)
{
    Ref<NSDateComponents> delta = m_calendar->components(kDeltaUnits, date, now, 0);
    if (delta->day() < 1 && delta->hour() >= 0 && delta->hour() <= 3)
        return false;
    return isSameDay(now, date->dateByAddingTimeInterval(kDay).get());
}

bool HVDateStringFormatter::isTomorrow(NSDate* date, NSDate* now)
{
    return isSameDay(now, date->dateByAddingTimeInterval(-kDay).get());
}

Ref<NSString> HVDateStringFormatter::stringFromDate(NSDate* date, HVDateStringFormatterBehavior behavior)
{
    Locker locker { m_lock };
    Ref<NSDate> now = m_clock->now();
    switch (behavior) {
    case HVDateStringFormatterBehaviorAutomatic:
        if (date && date->compare(now.get()) == NSOrderedDescending)
            return futureDate(date, now.get());
        return pastDate(date, now.get());
    case HVDateStringFormatterBehaviorPastDate:
        return pastDate(date, now.get());
    case HVDateStringFormatterBehaviorPastDateWithoutTime:
        return pastDateWithoutTime(date, now.get());
    case HVDateStringFormatterBehaviorPastDateAbbreviated:
        return pastDateAbbreviated(date, now.get());
    case HVDateStringFormatterBehaviorPastDateExtraAbbreviated:
        return pastDateExtraAbbreviated(date, now.get());
    case HVDateStringFormatterBehaviorFutureDate:
        return futureDate(date, now.get());
    case HVDateStringFormatterBehaviorPastDateOnlyRelativeForToday:
        return pastDateForToday(date, now.get(), false);
    case HVDateStringFormatterBehaviorPastDateOnlyTimeForToday:
        return pastDateForToday(date, now.get(), true);
    case HVDateStringFormatterBehaviorDateAndTime:
        return withParts("%@ at %@", "Date and time string, for example: Tomorrow at 10:00 AM", dateText(date, now.get(), false).get(),
            stringWithTemplate(NSSTR("jjmm"), date).get());
    case HVDateStringFormatterBehaviorDate:
        return dateText(date, now.get(), false);
    case HVDateStringFormatterBehaviorTime:
        return stringWithTemplate(NSSTR("jjmm"), date);
    case HVDateStringFormatterBehaviorDateWithoutYear:
        return dateWithoutYear(date, now.get());
    case HVDateStringFormatterBehaviorTodayTomorrowOrMonthDay:
        return todayTomorrowOrMonthDay(date, now.get());
    case HVDateStringFormatterBehaviorMonthAndYear:
        return stringWithTemplate(NSSTR("MMM yyyy"), date);
    case HVDateStringFormatterBehaviorYear:
        return stringWithTemplate(NSSTR("yyyy"), date);
    case HVDateStringFormatterBehaviorDayDateAndTime:
        return withParts("%@ at %@", "Day, date and time string, for example: Tomorrow at 10:00 AM", dateText(date, now.get(), true).get(),
            stringWithTemplate(NSSTR("jjmm"), date).get());
    case HVDateStringFormatterBehaviorNumericDateAndTime:
        return stringWithTemplate(NSSTR("MM/dd/yy HH:mm"), date);
    case HVDateStringFormatterBehaviorDayOfMonth:
        return stringWithTemplate(NSSTR("d"), date);
    case HVDateStringFormatterBehaviorMonthAbbreviation:
        return stringWithTemplate(NSSTR("MMM"), date);
    case HVDateStringFormatterBehaviorMonth:
        return stringWithTemplate(NSSTR("MMMM"), date);
    }
    HVAssertNotReached();
    return nullptr;
}

Ref<NSString> HVDateStringFormatter::pastDate(NSDate* date, NSDate* now)
{
    Ref<NSDateComponents> delta = m_calendar->components(kDeltaUnits, date, now, 0);
    if (delta->year() != 0)
        return stringWithTemplate(NSSTR("MMMMdyyyy"), date);
    NSInteger yearOfNow = m_calendar->components(NSCalendarUnitYear, now)->year();
    NSInteger yearOfDate = m_calendar->components(NSCalendarUnitYear, date)->year();
    if (yearOfNow != yearOfDate && delta->week() >= 17)
        return stringWithTemplate(NSSTR("MMMMdyyyy"), date);
    if (delta->week() >= 4)
        return stringWithTemplate(NSSTR("MMMMd"), date);
    if (delta->week() >= 1)
        return withParts("%@ at %@", "Timestamp between 1 and 4 weeks ago (1st param is the month and day, 2nd param is the time)",
            stringWithTemplate(NSSTR("MMMMd"), date).get(), stringWithTemplate(NSSTR("jjmm"), date).get());
    if (isYesterday(date, now))
        return withPart("Yesterday at %@", "Timestamp occurs yesterday. {name1}: time of day, for example 3:00 PM", stringWithTemplate(NSSTR("jjmm"), date).get());
    if (delta->day() >= 1)
        return withParts("%@ at %@", "Timestamp between 3 and 7 days ago (1st param is the day of week, 2nd param is the time)",
            stringWithTemplate(NSSTR("EEEE"), date).get(), stringWithTemplate(NSSTR("jjmm"), date).get());
    if (delta->hour() >= 3)
        return withCount("%i hours ago", "Timestamp between 3 and 24 hours ago", delta->hour());
    if (delta->hour() == 2)
        return localized("2 hours ago", "Timestamp between 2 and 3 hours ago");
    if (delta->hour() == 1)
        return localized("1 hour ago", "Timestamp between 1 and 2 hours ago");
    if (delta->minute() >= 3)
        return withCount("%i minutes ago", "Timestamp between 3 and 60 minutes ago", delta->minute());
    if (delta->minute() == 2)
        return localized("2 minutes ago", "Timestamp between 2 and 3 minutes ago");
    if (delta->minute() == 1)
        return localized("1 minute ago", "Timestamp between 1 and 2 minutes ago");
    return localized("Just now", "Timestamp for < 60 seconds ago");
}

Ref<NSString> HVDateStringFormatter::pastDateWithoutTime(NSDate* date, NSDate* now)
{
    if (date->compare(now) == NSOrderedDescending)
        return stringWithTemplate(NSSTR("MMMMdyyyy"), date);
    Ref<NSDateComponents> delta = m_calendar->components(kDeltaUnits | NSCalendarUnitMonth, date, now, 0);
    if (delta->year() >= 2)
        return withCount("%i years ago", "Timestamp beyond 2 years ago", delta->year());
    if (delta->year() == 1)
        return localized("1 year ago", "Timestamp between 1 and 2 years ago");
    if (delta->month() >= 2)
        return withCount("%i months ago", "Timestamp between 2 and 12 months ago", delta->month());
    if (delta->month() == 1)
        return localized("1 month ago", "Timestamp between 1 and 2 months ago");
    if (delta->week() >= 2)
        return withCount("%i weeks ago", "Timestamp between 2 and 3 weeks ago", delta->week());
    if (delta->week() == 1)
        return localized("1 week ago", "Timestamp between 1 and 2 weeks ago");
    if (isYesterday(date, now))
        return localized("Yesterday", "Timestamp occurs yesterday.");
    if (delta->day() >= 1)
        return withPart("on %@", "Timestamp between 2 and 7 days ago (the param is the day of week)", stringWithTemplate(NSSTR("EEEE"), date).get());
    if (delta->hour() >= 2)
        return withCount("%i hours ago", "Timestamp between 2 and 24 hours ago", delta->hour());
    if (delta->hour() == 1)
        return localized("1 hour ago", "Timestamp between 1 and 2 hours ago");
    if (delta->minute() >= 2)
        return withCount("%i minutes ago", "Timestamp between 2 and 60 minutes ago", delta->minute());
    if (delta->minute() == 1)
        return localized("1 minute ago", "Timestamp between 1 and 2 minutes ago");
    return localized("Just now", "Timestamp for < 60 seconds ago");
}

Ref<NSString> HVDateStringFormatter::pastDateAbbreviated(NSDate* date, NSDate* now)
{
    Ref<NSDateComponents> delta = m_calendar->components(kDeltaUnits, date, now, 0);
    if (delta->year() != 0)
        return stringWithTemplate(NSSTR("MMMdyyyy"), date);
    if (delta->week() >= 1)
        return stringWithTemplate(NSSTR("MMMd"), date);
    if (isYesterday(date, now))
        return localized("Yesterday", "Timestamp occurs yesterday");
    if (delta->day() >= 1)
        return stringWithTemplate(NSSTR("EEEE"), date);
    if (delta->hour() >= 3)
        return withCount("%i hrs", "Timestamp between 3 and 24 hours ago (hours abbreviated)", delta->hour());
    if (delta->hour() == 2)
        return localized("2 hrs", "Timestamp between 2 and 3 hours ago (hours abbreviated)");
    if (delta->hour() == 1)
        return localized("1 hr", "Timestamp between 1 and 2 hours ago (hour abbreviated)");
    if (delta->minute() >= 3)
        return withCount("%i mins", "Timestamp between 3 and 60 minutes ago (minutes abbreviated)", delta->minute());
    if (delta->minute() == 2)
        return localized("2 mins", "Timestamp between 2 and 3 minutes ago (minutes abbreviated)");
    if (delta->minute() == 1)
        return localized("1 min", "Timestamp between 1 and 2 minutes ago (minute abbreviated)");
    return localized("Just now", "Timestamp for < 60 seconds ago");
}

Ref<NSString> HVDateStringFormatter::pastDateExtraAbbreviated(NSDate* date, NSDate* now)
{
    Ref<NSDateComponents> delta = m_calendar->components(kDeltaUnits, date, now, 0);
    if (delta->year() != 0)
        return withCount("%iy", "Timestamp longer than 1 year (years abbreviated)", delta->year());
    if (delta->week() >= 1)
        return withCount("%iw", "Timestamp between 1 week and 1 year (weeks abbreviated)", delta->week());
    if (delta->day() >= 1)
        return withCount("%id", "Timestamp between 1 day and 1 week (days abbreviated)", delta->day());
    if (delta->hour() >= 1)
        return withCount("%ih", "Timestamp between 1 and 24 hours ago (hours abbreviated)", delta->hour());
    if (delta->minute() >= 1)
        return withCount("%im", "Timestamp between 1 and 60 minutes ago (minutes abbreviated)", delta->minute());
    return localized("Now", "Timestamp for < 60 seconds ago");
}

Ref<NSString> HVDateStringFormatter::futureDate(NSDate* date, NSDate* now)
{
    Ref<NSDateComponents> delta = m_calendar->components(kDeltaUnits, now, date, 0);
    if (delta->year() != 0)
        return stringWithTemplate(NSSTR("MMMMdyyyy"), date);
    if (delta->week() >= 4)
        return stringWithTemplate(NSSTR("MMMMd"), date);
    if (delta->week() >= 1)
        return withParts("%@ at %@", "Timestamp between 1 and 4 weeks from now (1st param is the month and day, 2nd param is the time)",
            stringWithTemplate(NSSTR("MMMMd"), date).get(), stringWithTemplate(NSSTR("jjmm"), date).get());
    if (isTomorrow(date, now))
        return withPart("Tomorrow at %@", "Timestamp occurs tomorrow. {name1}: time of day, for example 3:00 PM)", stringWithTemplate(NSSTR("jjmm"), date).get());
    if (delta->day() >= 1)
        return withParts("%@ at %@", "Timestamp between 2 and 7 days from now (1st param is the day of week, 2nd param is the time)",
            stringWithTemplate(NSSTR("EEEE"), date).get(), stringWithTemplate(NSSTR("jjmm"), date).get());
    if (delta->hour() >= 3)
        return withCount("%i hours from now", "Timestamp between 3 and 24 hours from now", delta->hour());
    if (delta->hour() == 2)
        return localized("2 hours from now", "Timestamp between 2 and 3 hours from now");
    if (delta->hour() == 1)
        return localized("1 hour from now", "Timestamp between 1 and 2 hours from now");
    if (delta->minute() >= 3)
        return withCount("%i minutes from now", "Timestamp between 3 and 60 minutes from now", delta->minute());
    if (delta->minute() == 2)
        return localized("2 minutes from now", "Timestamp between 2 and 3 minutes from now");
    if (delta->minute() == 1)
        return localized("1 minute from now", "Timestamp between 1 and 2 minutes from now");
    return localized("Just now", "Timestamp for < 60 seconds from now");
}

Ref<NSString> HVDateStringFormatter::pastDateForToday(NSDate* date, NSDate* now, bool timeOnly)
{
    Ref<NSDateComponents> delta = m_calendar->components(kDeltaUnits, date, now, 0);
    if (delta->year() != 0)
        return stringWithTemplate(NSSTR("MMMdyyyy"), date);
    if (delta->week() >= 4)
        return stringWithTemplate(NSSTR("MMMMd"), date);
    if (delta->week() >= 1)
        return stringWithTemplate(NSSTR("MMMd"), date);
    if (isYesterday(date, now))
        return localized("Yesterday", "Timestamp occurs yesterday");
    if (delta->day() >= 1)
        return stringWithTemplate(NSSTR("EEEE"), date);
    if (timeOnly)
        return stringWithTemplate(NSSTR("jjmm"), date);
    if (delta->hour() >= 3)
        return withCount("%i hours ago", "Timestamp between 3 and 24 hours ago", delta->hour());
    if (delta->hour() == 2)
        return localized("2 hours ago", "Timestamp between 2 and 3 hours ago");
    if (delta->hour() == 1)
        return localized("1 hour ago", "Timestamp between 1 and 2 hours ago");
    if (delta->minute() >= 3)
        return withCount("%i minutes ago", "Timestamp between 3 and 60 minutes ago", delta->minute());
    if (delta->minute() == 2)
        return localized("2 minutes ago", "Timestamp between 2 and 3 minutes ago");
    if (delta->minute() == 1)
        return localized("1 minute ago", "Timestamp between 1 and 2 minutes ago");
    return localized("Just now", "Timestamp for < 60 seconds ago");
}

Ref<NSString> HVDateStringFormatter::dateText(NSDate* date, NSDate* now, bool withWeekday)
{
    Ref<NSDateComponents> delta = m_calendar->components(kDeltaUnits, now, date, 0);
    Ref<NSString> text;
    if (delta->year() >= 1)
        text = stringWithTemplate(NSSTR("MMMMdyyyy"), date);
    else if (delta->week() >= 1)
        text = stringWithTemplate(NSSTR("MMMMd"), date);
    else if (isTomorrow(date, now))
        return localized("Tomorrow", "");
    else if (delta->day() >= 1)
        return stringWithTemplate(NSSTR("EEEE"), date);
    else if (isSameDay(now, date))
        return localized("Today", "");
    else if (isSameDay(now, date->dateByAddingTimeInterval(kDay).get()))
        return localized("Yesterday", "");
    else
        text = stringWithTemplate(NSSTR("MMMMdyyyy"), date);
    if (!withWeekday)
        return text;
    return withParts("%@, %@", "Day, Date. For example: Saturday, February 2", stringWithTemplate(NSSTR("EEEE"), date).get(), text.get());
}

Ref<NSString> HVDateStringFormatter::dateWithoutYear(NSDate* date, NSDate* now)
{
    Ref<NSDateComponents> delta = m_calendar->components(kDeltaUnits, now, date, 0);
    if (delta->week() >= 1)
        return stringWithTemplate(NSSTR("MMMMd"), date);
    if (isTomorrow(date, now))
        return localized("Tomorrow", "");
    if (delta->day() >= 1)
        return stringWithTemplate(NSSTR("EEEE"), date);
    if (isSameDay(now, date))
        return localized("Today", "");
    return stringWithTemplate(NSSTR("MMMMd"), date);
}

Ref<NSString> HVDateStringFormatter::todayTomorrowOrMonthDay(NSDate* date, NSDate* now)
{
    constexpr NSCalendarUnit units = NSCalendarUnitYear | NSCalendarUnitMonth | NSCalendarUnitDay;
    Ref<NSDateComponents> today = m_calendar->components(units, now);
    Ref<NSDateComponents> day = m_calendar->components(units, date);
    if (day->month() == today->month() && day->day() == today->day())
        return localized("Today", "Timestamp represents today's date");
    if (day->month() == today->month() && day->day() == today->day() + 1)
        return localized("Tomorrow", "Timestamp represents tomorrow's date");
    return stringWithTemplate(NSSTR("MMMMd"), date);
}

Ref<NSString> HVDateStringFormatter::ISO8601StringFromDate(NSDate* date, NSTimeZone* timeZone, bool dayOnly)
{
    Locker locker { m_lock };
    Ref<NSTimeZone> previousZone = m_dateFormatter->timeZone();
    m_dateFormatter->setTimeZone(timeZone ? timeZone : NSTimeZone::timeZoneForSecondsFromGMT(0).get());
    m_dateFormatter->setDateFormat(dayOnly ? NSSTR("yyyyMMdd") : NSSTR("yyyyMMdd'T'HH:mm:ssZZZ"));
    Ref<NSString> result = m_dateFormatter->stringFromDate(date);
    m_dateFormatter->setTimeZone(previousZone.get());
    return result;
}

Ref<NSDate> HVDateStringFormatter::dateFromLimitedVariantsOfAnISO8601String(NSString* string)
{
    if (!string)
        return nullptr;
    Locker locker { m_lock };
    switch (string->length()) {
    case 10:
        m_dateFormatter->setDateFormat(NSSTR("yyyy-MM-dd"));
        break;
    case 19:
        m_dateFormatter->setDateFormat(NSSTR("yyyy-MM-dd'T'HH:mm:ss"));
        break;
    case 24:
        m_dateFormatter->setDateFormat(NSSTR("yyyy-MM-dd'T'HH:mm:ssZZZ"));
        break;
    case 7:
        m_dateFormatter->setDateFormat(NSSTR("yyyy-MM"));
        break;
    case 4:
        m_dateFormatter->setDateFormat(NSSTR("yyyy"));
        break;
    default:
        HVAssertNotReached();
        break;
    }
    return m_dateFormatter->dateFromString(string);
}

Ref<NSString> HVDateStringFormatter::durationStringFromTimeInterval(double seconds)
{
    Locker locker { m_lock };
    double rounded = std::round(seconds);
    uint64_t n = rounded > 0 ? static_cast<uint64_t>(rounded) : 0;
    Ref<NSString> format;
    if (n >= 3600) {
        format = m_localizedDateFormats->formatForTemplate(NSSTR("HH:mm:ss"));
    } else if (n / 60 < 10) {
        format = m_localizedDateFormats->formatForTemplate(NSSTR("m:ss"));
        if (format && format->isEqualToString(NSSTR("mm:ss")))
            format = NSSTR("m:ss");
    } else {
        format = m_localizedDateFormats->formatForTemplate(NSSTR("mm:ss"));
    }
    Ref<NSTimeZone> previousZone = m_dateFormatter->timeZone();
    m_dateFormatter->setTimeZone(NSTimeZone::timeZoneWithName(NSSTR("GMT")).get());
    m_dateFormatter->setDateFormat(format.get());
    Ref<NSString> result = m_dateFormatter->stringFromDate(NSDate::dateWithTimeIntervalSince1970(static_cast<double>(n % 86400)).get());
    m_dateFormatter->setTimeZone(previousZone.get());
    return result;
}
