// HVDateStringFormatter.h: dates as the texts shown next to content:
// relative texts ("Just now", "2 hours ago"), abbreviated forms, and
// absolute dates and times from the locale's formats for fixed templates.
// Also writes and reads a few ISO 8601 forms and formats durations.
//
// Any thread; every conversion holds one recursive lock because they share
// one date formatter. When the localized formats change,
// HVDateStringFormatterChangedNotification is posted on the main thread
// with the formatter as sender.
#pragma once

#include <HVBase/Mutex.h>

#include <Foundation/NSDate.h>
#include <ObjC/Id.h>

#include <cstdint>

class HVClock;
class HVLocalizedDateFormats;
class NSCalendar;
class NSDateFormatter;
class NSLocale;
class NSNotification;
class NSTimeZone;

extern NSString* const HVDateStringFormatterChangedNotification;

enum HVDateStringFormatterBehavior : int32_t {
    HVDateStringFormatterBehaviorAutomatic = 0,
    HVDateStringFormatterBehaviorPastDate = 1,
    HVDateStringFormatterBehaviorPastDateWithoutTime = 2,
    HVDateStringFormatterBehaviorPastDateAbbreviated = 3,
    HVDateStringFormatterBehaviorPastDateExtraAbbreviated = 4,
    HVDateStringFormatterBehaviorFutureDate = 5,
    HVDateStringFormatterBehaviorPastDateOnlyRelativeForToday = 6,
    HVDateStringFormatterBehaviorPastDateOnlyTimeForToday = 7,
    HVDateStringFormatterBehaviorDateAndTime = 8,
    HVDateStringFormatterBehaviorDate = 9,
    HVDateStringFormatterBehaviorTime = 10,
    HVDateStringFormatterBehaviorDateWithoutYear = 11,
    HVDateStringFormatterBehaviorTodayTomorrowOrMonthDay = 12,
    HVDateStringFormatterBehaviorMonthAndYear = 13,
    HVDateStringFormatterBehaviorYear = 14,
    HVDateStringFormatterBehaviorDayDateAndTime = 15,
    HVDateStringFormatterBehaviorNumericDateAndTime = 16,
    HVDateStringFormatterBehaviorDayOfMonth = 17,
    HVDateStringFormatterBehaviorMonthAbbreviation = 18,
    HVDateStringFormatterBehaviorMonth = 19,
};

class HVDateStringFormatter : public NSObject {
    OBJC_CLASS(HVDateStringFormatter, NSObject)
public:
    // Made once, with a system clock.
    static HVDateStringFormatter* sharedFormatter();

    // initWithClock: the clock gives "now".
    explicit HVDateStringFormatter(Id<HVClock> clock);
    ~HVDateStringFormatter() override;

    // Renders with the given locale from now on.
    void overrideLocale(NSLocale* locale) EXCLUDES(m_lock);

    // nil for an unknown behavior.
    Ref<NSString> stringFromDate(NSDate* date, HVDateStringFormatterBehavior behavior) EXCLUDES(m_lock);
    // "yyyyMMdd" or "yyyyMMdd'T'HH:mm:ssZZZ"; a nil zone is GMT.
    Ref<NSString> ISO8601StringFromDate(NSDate* date, NSTimeZone* timeZone, bool dayOnly) EXCLUDES(m_lock);
    // "yyyy", "yyyy-MM", "yyyy-MM-dd", "yyyy-MM-dd'T'HH:mm:ss" (local time)
    // or "yyyy-MM-dd'T'HH:mm:ssZZZ"; nil when it does not parse.
    Ref<NSDate> dateFromLimitedVariantsOfAnISO8601String(NSString* string) EXCLUDES(m_lock);
    // "m:ss", "mm:ss" or "HH:mm:ss" by the length; wraps at a day.
    Ref<NSString> durationStringFromTimeInterval(double seconds) EXCLUDES(m_lock);

    void localizedDateFormatsChanged(NSNotification* notification) EXCLUDES(m_lock);

private:
    Ref<NSString> stringWithTemplate(NSString* dateTemplate, NSDate* date) REQUIRES(m_lock);
    Ref<NSString> pastDate(NSDate* date, NSDate* now) REQUIRES(m_lock);
    Ref<NSString> pastDateWithoutTime(NSDate* date, NSDate* now) REQUIRES(m_lock);
    Ref<NSString> pastDateAbbreviated(NSDate* date, NSDate* now) REQUIRES(m_lock);
    Ref<NSString> pastDateExtraAbbreviated(NSDate* date, NSDate* now) REQUIRES(m_lock);
    Ref<NSString> futureDate(NSDate* date, NSDate* now) REQUIRES(m_lock);
    Ref<NSString> pastDateForToday(NSDate* date, NSDate* now, bool timeOnly) REQUIRES(m_lock);
    Ref<NSString> dateText(NSDate* date, NSDate* now, bool withWeekday) REQUIRES(m_lock);
    Ref<NSString> dateWithoutYear(NSDate* date, NSDate* now) REQUIRES(m_lock);
    Ref<NSString> todayTomorrowOrMonthDay(NSDate* date, NSDate* now) REQUIRES(m_lock);
    bool isSameDay(NSDate* date, NSDate* otherDate);
    bool isYesterday(NSDate* date, NSDate* now);
    bool isTomorrow(NSDate* date, NSDate* now);
    void observeFormats() REQUIRES(m_lock);

    const Id<HVClock> m_clock;
    const Ref<NSCalendar> m_calendar;
    const Ref<NSDateFormatter> m_dateFormatter PT_GUARDED_BY(m_lock);
    Ref<HVLocalizedDateFormats> m_localizedDateFormats GUARDED_BY(m_lock);
    Ref<NSObject> m_formatsObservation GUARDED_BY(m_lock);
    // Whether the date formatter keeps a locale of its own rather than
    // following the user's.
    bool m_overridesLocale GUARDED_BY(m_lock) { false };
    RecursiveMutex m_lock;
};
