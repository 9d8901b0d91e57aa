// NSCalendar.h: calendars (Gregorian and the others ICU knows) that turn
// absolute times into components and back, and do calendar arithmetic.
//
// A calendar has an identifier, a locale (first weekday and minimum days in
// the first week come from it unless set), and a time zone. The current
// calendar is made from the current locale (its "calendar" keyword or its
// default calendar) and the default time zone of that moment; the
// auto-updating one follows both as they change. A calendar may be used from
// any thread (its state is under a lock).
#pragma once

#include <Foundation/NSDate.h>
#include <Foundation/NSString.h>
#include <ObjC/Lock.h>

#include <memory>

class NSDateComponents;
class NSLocale;
class NSTimeZone;

extern NSString* const NSCalendarIdentifierGregorian;
extern NSString* const NSCalendarIdentifierBuddhist;
extern NSString* const NSCalendarIdentifierChinese;
extern NSString* const NSCalendarIdentifierCoptic;
extern NSString* const NSCalendarIdentifierEthiopicAmeteMihret;
extern NSString* const NSCalendarIdentifierEthiopicAmeteAlem;
extern NSString* const NSCalendarIdentifierHebrew;
extern NSString* const NSCalendarIdentifierISO8601;
extern NSString* const NSCalendarIdentifierIndian;
extern NSString* const NSCalendarIdentifierIslamic;
extern NSString* const NSCalendarIdentifierIslamicCivil;
extern NSString* const NSCalendarIdentifierJapanese;
extern NSString* const NSCalendarIdentifierPersian;
extern NSString* const NSCalendarIdentifierRepublicOfChina;
extern NSString* const NSCalendarIdentifierIslamicTabular;
extern NSString* const NSCalendarIdentifierIslamicUmmAlQura;

enum NSCalendarUnit : NSUInteger {
    NSCalendarUnitEra = 1u << 1,
    NSCalendarUnitYear = 1u << 2,
    NSCalendarUnitMonth = 1u << 3,
    NSCalendarUnitDay = 1u << 4,
    NSCalendarUnitHour = 1u << 5,
    NSCalendarUnitMinute = 1u << 6,
    NSCalendarUnitSecond = 1u << 7,
    // The older week unit: the week of the year in components, whole weeks
    // in differences and additions.
    NSWeekCalendarUnit = 1u << 8,
    NSCalendarUnitWeekday = 1u << 9,
    NSCalendarUnitWeekdayOrdinal = 1u << 10,
    NSCalendarUnitQuarter = 1u << 11,
    NSCalendarUnitWeekOfMonth = 1u << 12,
    NSCalendarUnitWeekOfYear = 1u << 13,
    NSCalendarUnitYearForWeekOfYear = 1u << 14,
    NSCalendarUnitNanosecond = 1u << 15,
    NSCalendarUnitCalendar = 1u << 20,
    NSCalendarUnitTimeZone = 1u << 21,
};
constexpr NSCalendarUnit operator|(NSCalendarUnit a, NSCalendarUnit b)
{
    return static_cast<NSCalendarUnit>(static_cast<NSUInteger>(a) | static_cast<NSUInteger>(b));
}

enum NSCalendarOptions : NSUInteger {
    // Additions roll each component within its larger unit instead of
    // carrying into it.
    NSCalendarWrapComponents = 1u << 0,
};

class NSCalendar : public NSObject {
    OBJC_CLASS(NSCalendar, NSObject)
public:
    ~NSCalendar() override;

    // initWithCalendarIdentifier: nil for an identifier ICU does not know.
    // The locale is the system locale, the time zone the default one.
    static Ref<NSCalendar> calendarWithIdentifier(NSString* identifier);
    static Ref<NSCalendar> currentCalendar();
    static Ref<NSCalendar> autoupdatingCurrentCalendar();

    Ref<NSString> calendarIdentifier() const;
    Ref<NSLocale> locale() const;
    // nil: the system locale.
    void setLocale(NSLocale* locale);
    Ref<NSTimeZone> timeZone() const;
    // nil: the default time zone of this moment.
    void setTimeZone(NSTimeZone* timeZone);
    // 1 is Sunday.
    NSUInteger firstWeekday() const;
    void setFirstWeekday(NSUInteger weekday);
    NSUInteger minimumDaysInFirstWeek() const;
    void setMinimumDaysInFirstWeek(NSUInteger days);

    // The requested components of the date in this calendar and time zone;
    // the others stay NSDateComponentUndefined.
    Ref<NSDateComponents> components(NSCalendarUnit units, const NSDate* date) const;
    // The date of the components (missing ones count from 1 January of the
    // year 1, 00:00:00); out-of-range values carry into the larger units.
    // The components' time zone, when set, replaces the calendar's. nil when
    // the components name no date this calendar can compute.
    Ref<NSDate> dateFromComponents(const NSDateComponents* components) const;
    // Adds the components from the largest unit to the smallest.
    Ref<NSDate> dateByAddingComponents(const NSDateComponents* components, const NSDate* date, NSUInteger options) const;
    // The difference, taken from the largest requested unit to the smallest;
    // negative when `toDate` is earlier.
    Ref<NSDateComponents> components(NSCalendarUnit units, const NSDate* fromDate, const NSDate* toDate, NSUInteger options) const;

    // The values the smaller unit takes within the larger unit that holds
    // the date (days in a month: {1, 31} in January); {NSNotFound,
    // NSNotFound} when the smaller unit is not smaller.
    NSRange rangeOfUnit(NSCalendarUnit smaller, NSCalendarUnit larger, const NSDate* date) const;
    // The start and length of the unit that holds the date; false for units
    // without a bounded extent (era, nanosecond).
    bool rangeOfUnit(NSCalendarUnit unit, Ref<NSDate>* startDate, NSTimeInterval* interval, const NSDate* date) const;
    // The position (from 1) of the smaller unit that holds the date within
    // the larger unit; NSNotFound when the smaller unit is not smaller.
    NSUInteger ordinalityOfUnit(NSCalendarUnit smaller, NSCalendarUnit larger, const NSDate* date) const;

    Ref<NSDate> startOfDayForDate(const NSDate* date) const;
    // isDate:inSameDayAsDate:
    bool isDate(const NSDate* date, const NSDate* otherDate) const;
    bool isDateInToday(const NSDate* date) const;
    bool isDateInYesterday(const NSDate* date) const;
    bool isDateInTomorrow(const NSDate* date) const;
    // By the locale's weekend days.
    bool isDateInWeekend(const NSDate* date) const;

    bool isEqual(const NSObject* other) const override;
    NSUInteger hash() const override;
    Ref<NSObject> copyWithZone() const override;
    Ref<NSCalendar> copy() const { return static_ref_cast<NSCalendar>(copyWithZone()); }

    // The settings a calendar starts with (see NSCalendar.cpp).
    struct State;
    explicit NSCalendar(State&& state);

private:
    // Runs `body` with the ICU calendar of this moment, under the lock.
    template<class Body>
    auto withCalendar(Body&& body) const EXCLUDES(m_lock);
    void refreshLocked() const REQUIRES(m_lock);
    Ref<NSString> calendarIdentifierLocked() const REQUIRES(m_lock);
    Ref<NSLocale> localeLocked() const REQUIRES(m_lock);
    bool isDateInDayOffset(const NSDate* date, int offset) const;

    mutable Lock m_lock;
    const std::unique_ptr<State> m_state PT_GUARDED_BY(m_lock);
};
