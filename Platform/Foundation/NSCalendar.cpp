// NSCalendar.cpp
#include <Foundation/NSCalendar.h>

#include "FormattingInternal.h"

#include <Foundation/NSDateComponents.h>
#include <Foundation/NSLocale.h>
#include <Foundation/NSTimeZone.h>

#include <cassert>
#include <cmath>

#include <unicode/calendar.h>
#include <unicode/timezone.h>

NSString* const NSCalendarIdentifierGregorian = NSString::constantString("gregorian");
NSString* const NSCalendarIdentifierBuddhist = NSString::constantString("buddhist");
NSString* const NSCalendarIdentifierChinese = NSString::constantString("chinese");
NSString* const NSCalendarIdentifierCoptic = NSString::constantString("coptic");
NSString* const NSCalendarIdentifierEthiopicAmeteMihret = NSString::constantString("ethiopic");
NSString* const NSCalendarIdentifierEthiopicAmeteAlem = NSString::constantString("ethiopic-amete-alem");
NSString* const NSCalendarIdentifierHebrew = NSString::constantString("hebrew");
NSString* const NSCalendarIdentifierISO8601 = NSString::constantString("iso8601");
NSString* const NSCalendarIdentifierIndian = NSString::constantString("indian");
NSString* const NSCalendarIdentifierIslamic = NSString::constantString("islamic");
NSString* const NSCalendarIdentifierIslamicCivil = NSString::constantString("islamic-civil");
NSString* const NSCalendarIdentifierJapanese = NSString::constantString("japanese");
NSString* const NSCalendarIdentifierPersian = NSString::constantString("persian");
NSString* const NSCalendarIdentifierRepublicOfChina = NSString::constantString("roc");
NSString* const NSCalendarIdentifierIslamicTabular = NSString::constantString("islamic-tbla");
NSString* const NSCalendarIdentifierIslamicUmmAlQura = NSString::constantString("islamic-umalqura");

OBJC_REGISTER_CLASS(NSCalendar)

// What the calendar was made with, and the ICU calendar built from it.
struct NSCalendar::State {
    Ref<NSString> identifier; // nil when auto-updating: the current locale's
    Ref<NSLocale> locale; // nil: the system locale (or, auto-updating, the current one)
    Ref<NSTimeZone> timeZone; // nil while auto-updating: the default one
    NSUInteger firstWeekday { 0 }; // 0: the locale's
    NSUInteger minimumDaysInFirstWeek { 0 }; // 0: the locale's
    bool isAutoupdating { false };

    std::unique_ptr<icu::Calendar> calendar;
    std::string builtFor; // the settings `calendar` was built for
};

namespace {

using Field = UCalendarDateFields;

bool isKnownIdentifier(NSString* identifier)
{
    static NSString* const* const identifiers[] = {
        &NSCalendarIdentifierGregorian, &NSCalendarIdentifierBuddhist, &NSCalendarIdentifierChinese,
        &NSCalendarIdentifierCoptic, &NSCalendarIdentifierEthiopicAmeteMihret, &NSCalendarIdentifierEthiopicAmeteAlem,
        &NSCalendarIdentifierHebrew, &NSCalendarIdentifierISO8601, &NSCalendarIdentifierIndian,
        &NSCalendarIdentifierIslamic, &NSCalendarIdentifierIslamicCivil, &NSCalendarIdentifierJapanese,
        &NSCalendarIdentifierPersian, &NSCalendarIdentifierRepublicOfChina, &NSCalendarIdentifierIslamicTabular,
        &NSCalendarIdentifierIslamicUmmAlQura
    };
    for (NSString* const* known : identifiers) {
        if (identifier->isEqualToString(*known))
            return true;
    }
    return false;
}

// The calendar a locale uses: its "calendar" keyword, else ICU's default
// for the locale.
Ref<NSString> calendarIdentifierForLocale(const NSLocale* locale)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(icu::TimeZone::getGMT()->clone(), formatting::icuLocale(locale), status));
    if (U_FAILURE(status) || !calendar)
        return NSCalendarIdentifierGregorian;
    Ref<NSString> identifier = NSString::stringWithUTF8String(calendar->getType());
    return identifier && isKnownIdentifier(identifier) ? identifier : Ref<NSString>(NSCalendarIdentifierGregorian);
}

// The ICU field a unit reads, adds and differences with; UCAL_FIELD_COUNT
// for units without one.
Field fieldForUnit(NSCalendarUnit unit)
{
    switch (unit) {
    case NSCalendarUnitEra:
        return UCAL_ERA;
    case NSCalendarUnitYear:
        return UCAL_YEAR;
    case NSCalendarUnitMonth:
        return UCAL_MONTH;
    case NSCalendarUnitDay:
        return UCAL_DATE;
    case NSCalendarUnitHour:
        return UCAL_HOUR_OF_DAY;
    case NSCalendarUnitMinute:
        return UCAL_MINUTE;
    case NSCalendarUnitSecond:
        return UCAL_SECOND;
    case NSWeekCalendarUnit:
    case NSCalendarUnitWeekOfYear:
        return UCAL_WEEK_OF_YEAR;
    case NSCalendarUnitWeekday:
        return UCAL_DAY_OF_WEEK;
    case NSCalendarUnitWeekdayOrdinal:
        return UCAL_DAY_OF_WEEK_IN_MONTH;
    case NSCalendarUnitWeekOfMonth:
        return UCAL_WEEK_OF_MONTH;
    case NSCalendarUnitYearForWeekOfYear:
        return UCAL_YEAR_WOY;
    case NSCalendarUnitQuarter:
    case NSCalendarUnitNanosecond:
    case NSCalendarUnitCalendar:
    case NSCalendarUnitTimeZone:
        return UCAL_FIELD_COUNT;
    }
    return UCAL_FIELD_COUNT;
}

// Units from the largest to the smallest: the order of additions and
// differences.
constexpr NSCalendarUnit kUnitsLargestFirst[] = {
    NSCalendarUnitEra,
    NSCalendarUnitYear,
    NSCalendarUnitYearForWeekOfYear,
    NSCalendarUnitQuarter,
    NSCalendarUnitMonth,
    NSWeekCalendarUnit,
    NSCalendarUnitWeekOfYear,
    NSCalendarUnitWeekOfMonth,
    NSCalendarUnitWeekdayOrdinal,
    NSCalendarUnitDay,
    NSCalendarUnitWeekday,
    NSCalendarUnitHour,
    NSCalendarUnitMinute,
    NSCalendarUnitSecond,
    NSCalendarUnitNanosecond,
};

// How coarse a unit is; units of one rank do not nest in each other.
int rankOfUnit(NSCalendarUnit unit)
{
    switch (unit) {
    case NSCalendarUnitNanosecond:
        return 0;
    case NSCalendarUnitSecond:
        return 1;
    case NSCalendarUnitMinute:
        return 2;
    case NSCalendarUnitHour:
        return 3;
    case NSCalendarUnitDay:
    case NSCalendarUnitWeekday:
        return 4;
    case NSWeekCalendarUnit:
    case NSCalendarUnitWeekOfMonth:
    case NSCalendarUnitWeekOfYear:
    case NSCalendarUnitWeekdayOrdinal:
        return 5;
    case NSCalendarUnitMonth:
        return 6;
    case NSCalendarUnitQuarter:
        return 7;
    case NSCalendarUnitYear:
    case NSCalendarUnitYearForWeekOfYear:
        return 8;
    case NSCalendarUnitEra:
        return 9;
    case NSCalendarUnitCalendar:
    case NSCalendarUnitTimeZone:
        return -1;
    }
    return -1;
}

bool isWeekUnit(NSCalendarUnit unit)
{
    return unit == NSWeekCalendarUnit || unit == NSCalendarUnitWeekOfMonth || unit == NSCalendarUnitWeekOfYear;
}

int32_t get(const icu::Calendar& calendar, Field field)
{
    UErrorCode status = U_ZERO_ERROR;
    return calendar.get(field, status);
}

UDate timeOf(const icu::Calendar& calendar)
{
    UErrorCode status = U_ZERO_ERROR;
    return calendar.getTime(status);
}

void setTime(icu::Calendar& calendar, UDate time)
{
    UErrorCode status = U_ZERO_ERROR;
    calendar.setTime(time, status);
}

void add(icu::Calendar& calendar, Field field, int32_t amount)
{
    UErrorCode status = U_ZERO_ERROR;
    calendar.add(field, amount, status);
}

// Midnight (or the first valid time after it) of the calendar day.
UDate startOfDay(icu::Calendar& calendar, UDate time)
{
    struct SkippedWallTime {
        icu::Calendar& calendar;
        UCalendarWallTimeOption saved;
        ~SkippedWallTime() { calendar.setSkippedWallTimeOption(saved); }
    } restore { calendar, calendar.getSkippedWallTimeOption() };
    calendar.setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    setTime(calendar, time);
    int32_t era = get(calendar, UCAL_ERA);
    int32_t year = get(calendar, UCAL_YEAR);
    int32_t month = get(calendar, UCAL_MONTH);
    int32_t isLeapMonth = get(calendar, UCAL_IS_LEAP_MONTH);
    int32_t day = get(calendar, UCAL_DATE);
    calendar.clear();
    calendar.set(UCAL_ERA, era);
    calendar.set(UCAL_YEAR, year);
    calendar.set(UCAL_MONTH, month);
    calendar.set(UCAL_IS_LEAP_MONTH, isLeapMonth);
    calendar.set(UCAL_DATE, day);
    return timeOf(calendar);
}

// The start of the unit that holds the time; NaN for units without one.
UDate startOfUnit(icu::Calendar& calendar, NSCalendarUnit unit, UDate time)
{
    switch (unit) {
    case NSCalendarUnitSecond:
        return std::floor(time / 1000.0) * 1000.0;
    case NSCalendarUnitMinute:
    case NSCalendarUnitHour:
        setTime(calendar, time);
        if (unit == NSCalendarUnitHour)
            calendar.set(UCAL_MINUTE, 0);
        calendar.set(UCAL_SECOND, 0);
        calendar.set(UCAL_MILLISECOND, 0);
        return timeOf(calendar);
    case NSCalendarUnitDay:
    case NSCalendarUnitWeekday:
    case NSCalendarUnitWeekdayOrdinal:
        return startOfDay(calendar, time);
    case NSWeekCalendarUnit:
    case NSCalendarUnitWeekOfMonth:
    case NSCalendarUnitWeekOfYear: {
        UDate day = startOfDay(calendar, time);
        setTime(calendar, day);
        int32_t back = (get(calendar, UCAL_DAY_OF_WEEK) - calendar.getFirstDayOfWeek() + 7) % 7;
        add(calendar, UCAL_DATE, -back);
        return startOfDay(calendar, timeOf(calendar));
    }
    case NSCalendarUnitMonth:
    case NSCalendarUnitQuarter:
    case NSCalendarUnitYear:
    case NSCalendarUnitEra: {
        setTime(calendar, time);
        int32_t era = get(calendar, UCAL_ERA);
        int32_t year = unit == NSCalendarUnitEra ? 1 : get(calendar, UCAL_YEAR);
        int32_t month = get(calendar, UCAL_MONTH);
        int32_t isLeapMonth = get(calendar, UCAL_IS_LEAP_MONTH);
        calendar.clear();
        calendar.set(UCAL_ERA, era);
        calendar.set(UCAL_YEAR, year);
        if (unit == NSCalendarUnitMonth) {
            calendar.set(UCAL_MONTH, month);
            calendar.set(UCAL_IS_LEAP_MONTH, isLeapMonth);
        } else
            calendar.set(UCAL_MONTH, unit == NSCalendarUnitQuarter ? month / 3 * 3 : 0);
        calendar.set(UCAL_DATE, 1);
        return timeOf(calendar);
    }
    case NSCalendarUnitYearForWeekOfYear: {
        setTime(calendar, time);
        int32_t yearForWeek = get(calendar, UCAL_YEAR_WOY);
        calendar.clear();
        calendar.set(UCAL_YEAR_WOY, yearForWeek);
        calendar.set(UCAL_WEEK_OF_YEAR, 1);
        calendar.set(UCAL_DAY_OF_WEEK, calendar.getFirstDayOfWeek());
        return startOfDay(calendar, timeOf(calendar));
    }
    case NSCalendarUnitNanosecond:
    case NSCalendarUnitCalendar:
    case NSCalendarUnitTimeZone:
        return NAN;
    }
    return NAN;
}

// The start of the unit after the one that starts at `start`; NaN for units
// without an end.
UDate startOfNextUnit(icu::Calendar& calendar, NSCalendarUnit unit, UDate start)
{
    if (unit == NSCalendarUnitEra || std::isnan(start))
        return NAN;
    if (unit == NSCalendarUnitSecond)
        return start + 1000.0;
    setTime(calendar, start);
    if (unit == NSCalendarUnitQuarter)
        add(calendar, UCAL_MONTH, 3);
    else if (unit == NSCalendarUnitWeekday || unit == NSCalendarUnitWeekdayOrdinal)
        add(calendar, UCAL_DATE, 1);
    else
        add(calendar, fieldForUnit(unit), 1);
    return startOfUnit(calendar, unit, timeOf(calendar));
}

// Whole units of `unit` from the calendar's time to `target`; the calendar
// is left at the time plus those units.
int32_t difference(icu::Calendar& calendar, NSCalendarUnit unit, UDate target)
{
    UErrorCode status = U_ZERO_ERROR;
    if (unit == NSCalendarUnitQuarter) {
        std::unique_ptr<icu::Calendar> probe(calendar.clone());
        int32_t quarters = probe->fieldDifference(target, UCAL_MONTH, status) / 3;
        add(calendar, UCAL_MONTH, quarters * 3);
        return quarters;
    }
    int32_t amount = calendar.fieldDifference(target, fieldForUnit(unit), status);
    return U_SUCCESS(status) ? amount : 0;
}

int32_t maximumDayOfMonthWithin(icu::Calendar& calendar, UDate start, UDate end)
{
    int32_t maximum = 0;
    for (UDate month = start; month < end;) {
        setTime(calendar, month);
        UErrorCode status = U_ZERO_ERROR;
        maximum = std::max(maximum, calendar.getActualMaximum(UCAL_DATE, status));
        add(calendar, UCAL_MONTH, 1);
        month = timeOf(calendar);
    }
    return maximum;
}

NSRange rangeOfField(icu::Calendar& calendar, Field field, UDate time, int32_t offset = 0)
{
    setTime(calendar, time);
    UErrorCode status = U_ZERO_ERROR;
    int32_t minimum = calendar.getActualMinimum(field, status);
    int32_t maximum = calendar.getActualMaximum(field, status);
    if (U_FAILURE(status))
        return NSMakeRange(NSNotFound, NSNotFound);
    return NSMakeRange(static_cast<NSUInteger>(minimum + offset), static_cast<NSUInteger>(maximum - minimum + 1));
}

}

template<class Body>
auto NSCalendar::withCalendar(Body&& body) const
{
    Locker locker { m_lock };
    refreshLocked();
    return body(*m_state->calendar);
}

NSCalendar::NSCalendar(State&& state)
    : m_state(std::make_unique<State>(std::move(state)))
{
}

NSCalendar::~NSCalendar() = default;

Ref<NSCalendar> NSCalendar::calendarWithIdentifier(NSString* identifier)
{
    if (!identifier || !isKnownIdentifier(identifier))
        return nullptr;
    State state;
    state.identifier = identifier->copy();
    state.timeZone = NSTimeZone::defaultTimeZone();
    return make<NSCalendar>(std::move(state));
}

Ref<NSCalendar> NSCalendar::currentCalendar()
{
    State state;
    state.locale = NSLocale::currentLocale();
    state.identifier = calendarIdentifierForLocale(state.locale);
    state.timeZone = NSTimeZone::defaultTimeZone();
    return make<NSCalendar>(std::move(state));
}

Ref<NSCalendar> NSCalendar::autoupdatingCurrentCalendar()
{
    static NSCalendar* const calendar = [] {
        State state;
        state.isAutoupdating = true;
        return make<NSCalendar>(std::move(state)).leakRef();
    }();
    return calendar;
}

// Builds the ICU calendar again when what it depends on has changed.
void NSCalendar::refreshLocked() const
{
    State& state = *m_state;
    Ref<NSLocale> locale = state.isAutoupdating && !state.locale ? NSLocale::currentLocale() : state.locale;
    Ref<NSString> identifier = state.identifier ? state.identifier : calendarIdentifierForLocale(locale);
    Ref<NSTimeZone> timeZone = state.timeZone ? state.timeZone : NSTimeZone::defaultTimeZone();
    std::string key = identifier->utf8() + '|' + (locale ? locale->icuLocaleIdentifier() : std::string()) + '|'
        + timeZone->icuTimeZoneIdentifier() + '|' + std::to_string(state.firstWeekday) + '|' + std::to_string(state.minimumDaysInFirstWeek);
    if (state.calendar && key == state.builtFor)
        return;
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale icuLocale = formatting::icuLocale(locale, identifier->utf8());
    icu::TimeZone* zone = icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZone->icuTimeZoneIdentifier()));
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(zone, icuLocale, status));
    assert(U_SUCCESS(status) && calendar && "ICU makes every calendar it lists");
    calendar->setLenient(true);
    if (state.firstWeekday)
        calendar->setFirstDayOfWeek(static_cast<UCalendarDaysOfWeek>(state.firstWeekday));
    if (state.minimumDaysInFirstWeek)
        calendar->setMinimalDaysInFirstWeek(static_cast<uint8_t>(state.minimumDaysInFirstWeek));
    state.calendar = std::move(calendar);
    state.builtFor = std::move(key);
}

Ref<NSString> NSCalendar::calendarIdentifier() const
{
    Locker locker { m_lock };
    return calendarIdentifierLocked();
}

Ref<NSString> NSCalendar::calendarIdentifierLocked() const
{
    if (m_state->identifier)
        return m_state->identifier;
    return calendarIdentifierForLocale(m_state->locale ? m_state->locale : NSLocale::currentLocale());
}

Ref<NSLocale> NSCalendar::locale() const
{
    Locker locker { m_lock };
    return localeLocked();
}

Ref<NSLocale> NSCalendar::localeLocked() const
{
    if (m_state->locale)
        return m_state->locale;
    return m_state->isAutoupdating ? NSLocale::currentLocale() : NSLocale::systemLocale();
}

void NSCalendar::setLocale(NSLocale* locale)
{
    Locker locker { m_lock };
    m_state->locale = locale;
}

Ref<NSTimeZone> NSCalendar::timeZone() const
{
    Locker locker { m_lock };
    return m_state->timeZone ? m_state->timeZone : NSTimeZone::defaultTimeZone();
}

void NSCalendar::setTimeZone(NSTimeZone* timeZone)
{
    Locker locker { m_lock };
    m_state->timeZone = timeZone || m_state->isAutoupdating ? Ref<NSTimeZone>(timeZone) : NSTimeZone::defaultTimeZone();
}

NSUInteger NSCalendar::firstWeekday() const
{
    return withCalendar([](icu::Calendar& calendar) { return static_cast<NSUInteger>(calendar.getFirstDayOfWeek()); });
}

void NSCalendar::setFirstWeekday(NSUInteger weekday)
{
    Locker locker { m_lock };
    m_state->firstWeekday = weekday >= 1 && weekday <= 7 ? weekday : 0;
}

NSUInteger NSCalendar::minimumDaysInFirstWeek() const
{
    return withCalendar([](icu::Calendar& calendar) { return static_cast<NSUInteger>(calendar.getMinimalDaysInFirstWeek()); });
}

void NSCalendar::setMinimumDaysInFirstWeek(NSUInteger days)
{
    Locker locker { m_lock };
    m_state->minimumDaysInFirstWeek = days >= 1 && days <= 7 ? days : 0;
}

Ref<NSDateComponents> NSCalendar::components(NSCalendarUnit units, const NSDate* date) const
{
    if (!date)
        return nullptr;
    Ref<NSDateComponents> components = make<NSDateComponents>();
    withCalendar([&](icu::Calendar& calendar) {
        setTime(calendar, formatting::udateFromDate(date));
        for (NSCalendarUnit unit : kUnitsLargestFirst) {
            if (!(units & unit))
                continue;
            NSInteger value = 0;
            if (unit == NSCalendarUnitQuarter)
                value = get(calendar, UCAL_MONTH) / 3 + 1;
            else if (unit == NSCalendarUnitNanosecond) {
                double seconds = date->timeIntervalSinceReferenceDate();
                value = static_cast<NSInteger>((seconds - std::floor(seconds)) * 1e9);
            } else
                value = get(calendar, fieldForUnit(unit)) + (unit == NSCalendarUnitMonth ? 1 : 0);
            components->setValueForComponent(value, unit);
        }
        if (units & NSCalendarUnitMonth)
            components->setLeapMonth(get(calendar, UCAL_IS_LEAP_MONTH));
    });
    if (units & NSCalendarUnitCalendar)
        components->setCalendar(const_cast<NSCalendar*>(this));
    if (units & NSCalendarUnitTimeZone)
        components->setTimeZone(timeZone());
    return components;
}

Ref<NSDate> NSCalendar::dateFromComponents(const NSDateComponents* components) const
{
    if (!components)
        return nullptr;
    return withCalendar([&](icu::Calendar& calendar) -> Ref<NSDate> {
        std::unique_ptr<icu::Calendar> zoned;
        icu::Calendar* target = &calendar;
        if (NSTimeZone* zone = components->timeZone()) {
            zoned.reset(calendar.clone());
            zoned->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone->icuTimeZoneIdentifier())));
            target = zoned.get();
        }
        // Missing fields count from 1 January of the year 1. The week fields
        // are set before the month and day, so that ICU's newest-field rule
        // prefers the month and day when both are given.
        target->clear();
        target->set(UCAL_YEAR, 1);
        target->set(UCAL_MONTH, 0);
        target->set(UCAL_IS_LEAP_MONTH, 0);
        target->set(UCAL_DATE, 1);
        target->set(UCAL_HOUR_OF_DAY, 0);
        target->set(UCAL_MINUTE, 0);
        target->set(UCAL_SECOND, 0);
        target->set(UCAL_MILLISECOND, 0);
        auto set = [&](Field field, NSInteger value, int32_t offset = 0) {
            if (value != NSDateComponentUndefined)
                target->set(field, value + offset);
        };
        set(UCAL_ERA, components->era());
        set(UCAL_YEAR, components->year());
        set(UCAL_WEEK_OF_YEAR, components->weekOfYear() != NSDateComponentUndefined ? components->weekOfYear() : components->week());
        set(UCAL_WEEK_OF_MONTH, components->weekOfMonth());
        set(UCAL_YEAR_WOY, components->yearForWeekOfYear());
        set(UCAL_DAY_OF_WEEK, components->weekday());
        set(UCAL_DAY_OF_WEEK_IN_MONTH, components->weekdayOrdinal());
        set(UCAL_MONTH, components->month(), -1);
        if (components->isLeapMonthSet())
            target->set(UCAL_IS_LEAP_MONTH, components->isLeapMonth());
        set(UCAL_DATE, components->day());
        set(UCAL_HOUR_OF_DAY, components->hour());
        set(UCAL_MINUTE, components->minute());
        set(UCAL_SECOND, components->second());
        UErrorCode status = U_ZERO_ERROR;
        UDate time = target->getTime(status);
        if (U_FAILURE(status))
            return nullptr;
        Ref<NSDate> date = formatting::dateFromUDate(time);
        if (components->nanosecond() != NSDateComponentUndefined)
            date = date->dateByAddingTimeInterval(components->nanosecond() / 1e9);
        return date;
    });
}

Ref<NSDate> NSCalendar::dateByAddingComponents(const NSDateComponents* components, const NSDate* date, NSUInteger options) const
{
    if (!components || !date)
        return nullptr;
    return withCalendar([&](icu::Calendar& calendar) -> Ref<NSDate> {
        setTime(calendar, formatting::udateFromDate(date));
        UErrorCode status = U_ZERO_ERROR;
        for (NSCalendarUnit unit : kUnitsLargestFirst) {
            NSInteger amount = components->valueForComponent(unit);
            if (amount == NSDateComponentUndefined || !amount || unit == NSCalendarUnitNanosecond)
                continue;
            Field field = unit == NSCalendarUnitQuarter ? UCAL_MONTH : fieldForUnit(unit);
            if (unit == NSCalendarUnitQuarter)
                amount *= 3;
            if (options & NSCalendarWrapComponents)
                calendar.roll(field, amount, status);
            else
                calendar.add(field, amount, status);
        }
        UDate time = calendar.getTime(status);
        if (U_FAILURE(status))
            return nullptr;
        // Keep the fraction of a second ICU's fields drop.
        double fraction = formatting::udateFromDate(date) - std::floor(formatting::udateFromDate(date));
        Ref<NSDate> result = formatting::dateFromUDate(time + fraction);
        if (components->nanosecond() != NSDateComponentUndefined)
            result = result->dateByAddingTimeInterval(components->nanosecond() / 1e9);
        return result;
    });
}

Ref<NSDateComponents> NSCalendar::components(NSCalendarUnit units, const NSDate* fromDate, const NSDate* toDate, NSUInteger options) const
{
    if (!fromDate || !toDate)
        return nullptr;
    Ref<NSDateComponents> components = make<NSDateComponents>();
    withCalendar([&](icu::Calendar& calendar) {
        UDate target = formatting::udateFromDate(toDate);
        setTime(calendar, formatting::udateFromDate(fromDate));
        for (NSCalendarUnit unit : kUnitsLargestFirst) {
            if (!(units & unit))
                continue;
            if (unit == NSCalendarUnitNanosecond) {
                double remaining = target - timeOf(calendar);
                components->setNanosecond(static_cast<NSInteger>(remaining * 1e6));
                continue;
            }
            components->setValueForComponent(difference(calendar, unit, target), unit);
        }
    });
    return components;
}

NSRange NSCalendar::rangeOfUnit(NSCalendarUnit smaller, NSCalendarUnit larger, const NSDate* date) const
{
    const NSRange notFound = NSMakeRange(NSNotFound, NSNotFound);
    if (!date || rankOfUnit(smaller) < 0 || rankOfUnit(smaller) >= rankOfUnit(larger))
        return notFound;
    return withCalendar([&](icu::Calendar& calendar) -> NSRange {
        UDate time = formatting::udateFromDate(date);
        switch (smaller) {
        case NSCalendarUnitNanosecond:
            return NSMakeRange(0, 1000000000);
        case NSCalendarUnitSecond:
        case NSCalendarUnitMinute:
            return NSMakeRange(0, 60);
        case NSCalendarUnitHour:
            return NSMakeRange(0, 24);
        case NSCalendarUnitWeekday:
            return NSMakeRange(1, 7);
        case NSCalendarUnitDay: {
            if (larger == NSCalendarUnitMonth)
                return rangeOfField(calendar, UCAL_DATE, time);
            if (isWeekUnit(larger) || larger == NSCalendarUnitWeekdayOrdinal) {
                // The day numbers of the week that fall in the date's month.
                UDate start = startOfUnit(calendar, NSCalendarUnitWeekOfMonth, time);
                setTime(calendar, time);
                int32_t month = get(calendar, UCAL_MONTH);
                int32_t first = 0;
                int32_t count = 0;
                setTime(calendar, start);
                for (int i = 0; i < 7; ++i, add(calendar, UCAL_DATE, 1)) {
                    if (get(calendar, UCAL_MONTH) != month)
                        continue;
                    if (!count)
                        first = get(calendar, UCAL_DATE);
                    ++count;
                }
                return NSMakeRange(static_cast<NSUInteger>(first), static_cast<NSUInteger>(count));
            }
            if (larger == NSCalendarUnitEra)
                return NSMakeRange(1, static_cast<NSUInteger>(calendar.getMaximum(UCAL_DATE)));
            // A quarter or a year: its longest month.
            UDate start = startOfUnit(calendar, larger, time);
            UDate end = startOfNextUnit(calendar, larger, start);
            return NSMakeRange(1, static_cast<NSUInteger>(maximumDayOfMonthWithin(calendar, start, end)));
        }
        case NSCalendarUnitWeekdayOrdinal:
            if (larger != NSCalendarUnitMonth)
                return notFound;
            return rangeOfField(calendar, UCAL_DAY_OF_WEEK_IN_MONTH, time);
        case NSWeekCalendarUnit:
        case NSCalendarUnitWeekOfMonth:
        case NSCalendarUnitWeekOfYear:
            if (larger == NSCalendarUnitMonth)
                return rangeOfField(calendar, UCAL_WEEK_OF_MONTH, time);
            if (larger == NSCalendarUnitYear || larger == NSCalendarUnitYearForWeekOfYear)
                return rangeOfField(calendar, UCAL_WEEK_OF_YEAR, time);
            return notFound;
        case NSCalendarUnitMonth:
            if (larger == NSCalendarUnitQuarter)
                return NSMakeRange(static_cast<NSUInteger>(1 + (setTime(calendar, time), get(calendar, UCAL_MONTH) / 3 * 3)), 3);
            if (larger == NSCalendarUnitEra)
                return NSMakeRange(1, static_cast<NSUInteger>(calendar.getMaximum(UCAL_MONTH) + 1));
            return rangeOfField(calendar, UCAL_MONTH, time, 1);
        case NSCalendarUnitQuarter:
            return NSMakeRange(1, 4);
        case NSCalendarUnitYear:
        case NSCalendarUnitYearForWeekOfYear:
            return rangeOfField(calendar, UCAL_YEAR, time);
        case NSCalendarUnitEra:
        case NSCalendarUnitCalendar:
        case NSCalendarUnitTimeZone:
            return notFound;
        }
        return notFound;
    });
}

bool NSCalendar::rangeOfUnit(NSCalendarUnit unit, Ref<NSDate>* startDate, NSTimeInterval* interval, const NSDate* date) const
{
    if (!date)
        return false;
    return withCalendar([&](icu::Calendar& calendar) {
        UDate start = startOfUnit(calendar, unit, formatting::udateFromDate(date));
        UDate end = startOfNextUnit(calendar, unit, start);
        if (std::isnan(start) || std::isnan(end))
            return false;
        if (startDate)
            *startDate = formatting::dateFromUDate(start);
        if (interval)
            *interval = (end - start) / 1000.0;
        return true;
    });
}

NSUInteger NSCalendar::ordinalityOfUnit(NSCalendarUnit smaller, NSCalendarUnit larger, const NSDate* date) const
{
    if (!date || rankOfUnit(smaller) <= 0 || rankOfUnit(smaller) >= rankOfUnit(larger))
        return NSNotFound;
    return withCalendar([&](icu::Calendar& calendar) -> NSUInteger {
        UDate time = formatting::udateFromDate(date);
        if (smaller == NSCalendarUnitWeekdayOrdinal) {
            setTime(calendar, time);
            return larger == NSCalendarUnitMonth ? static_cast<NSUInteger>(get(calendar, UCAL_DAY_OF_WEEK_IN_MONTH)) : NSNotFound;
        }
        UDate start = startOfUnit(calendar, larger, time);
        if (std::isnan(start))
            return NSNotFound;
        // Count the smaller units from the first one of the larger unit to
        // the one that holds the date.
        NSCalendarUnit step = smaller == NSCalendarUnitWeekday ? NSCalendarUnitDay : smaller;
        UDate first = startOfUnit(calendar, step, start);
        UDate last = startOfUnit(calendar, step, time);
        setTime(calendar, first);
        return static_cast<NSUInteger>(difference(calendar, isWeekUnit(step) ? NSCalendarUnitWeekOfYear : step, last) + 1);
    });
}

Ref<NSDate> NSCalendar::startOfDayForDate(const NSDate* date) const
{
    if (!date)
        return nullptr;
    return withCalendar([&](icu::Calendar& calendar) { return formatting::dateFromUDate(startOfDay(calendar, formatting::udateFromDate(date))); });
}

bool NSCalendar::isDate(const NSDate* date, const NSDate* otherDate) const
{
    if (!date || !otherDate)
        return false;
    return withCalendar([&](icu::Calendar& calendar) {
        return startOfDay(calendar, formatting::udateFromDate(date)) == startOfDay(calendar, formatting::udateFromDate(otherDate));
    });
}

bool NSCalendar::isDateInDayOffset(const NSDate* date, int offset) const
{
    if (!date)
        return false;
    UDate now = formatting::udateFromDate(NSDate::date());
    return withCalendar([&](icu::Calendar& calendar) {
        setTime(calendar, now);
        add(calendar, UCAL_DATE, offset);
        return startOfDay(calendar, timeOf(calendar)) == startOfDay(calendar, formatting::udateFromDate(date));
    });
}

bool NSCalendar::isDateInToday(const NSDate* date) const
{
    return isDateInDayOffset(date, 0);
}

bool NSCalendar::isDateInYesterday(const NSDate* date) const
{
    return isDateInDayOffset(date, -1);
}

bool NSCalendar::isDateInTomorrow(const NSDate* date) const
{
    return isDateInDayOffset(date, 1);
}

bool NSCalendar::isDateInWeekend(const NSDate* date) const
{
    if (!date)
        return false;
    return withCalendar([&](icu::Calendar& calendar) {
        UErrorCode status = U_ZERO_ERROR;
        return static_cast<bool>(calendar.isWeekend(formatting::udateFromDate(date), status));
    });
}

bool NSCalendar::isEqual(const NSObject* other) const
{
    auto* calendar = dyn_cast<NSCalendar>(other);
    if (!calendar)
        return false;
    if (calendar == this)
        return true;
    return calendarIdentifier()->isEqualToString(calendar->calendarIdentifier()) && locale()->isEqual(calendar->locale())
        && timeZone()->isEqual(calendar->timeZone()) && firstWeekday() == calendar->firstWeekday()
        && minimumDaysInFirstWeek() == calendar->minimumDaysInFirstWeek();
}

NSUInteger NSCalendar::hash() const
{
    return calendarIdentifier()->hash();
}

Ref<NSObject> NSCalendar::copyWithZone() const
{
    State state;
    {
        Locker locker { m_lock };
        state.identifier = calendarIdentifierLocked();
        state.locale = localeLocked();
        state.timeZone = m_state->timeZone ? m_state->timeZone : NSTimeZone::defaultTimeZone();
        state.firstWeekday = m_state->firstWeekday;
        state.minimumDaysInFirstWeek = m_state->minimumDaysInFirstWeek;
    }
    return make<NSCalendar>(std::move(state));
}
