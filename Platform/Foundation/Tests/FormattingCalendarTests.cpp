// FormattingCalendarTests.cpp: components of dates and dates of components,
// calendar arithmetic across daylight-saving changes, ranges and
// ordinality of units, and the current calendars.
#include <Foundation/NSCalendar.h>

#include "FormattingTestSupport.h"

#include <Foundation/NSDateComponents.h>

#include <gtest/gtest.h>

using namespace FormattingTest;

namespace {

Ref<NSCalendar> gregorian(const char* localeIdentifier, const char* zoneName)
{
    Ref<NSCalendar> calendar = NSCalendar::calendarWithIdentifier(NSCalendarIdentifierGregorian);
    calendar->setLocale(locale(localeIdentifier));
    calendar->setTimeZone(zone(zoneName));
    return calendar;
}

constexpr NSCalendarUnit kAllDateUnits = NSCalendarUnitEra | NSCalendarUnitYear | NSCalendarUnitMonth | NSCalendarUnitDay
    | NSCalendarUnitHour | NSCalendarUnitMinute | NSCalendarUnitSecond | NSCalendarUnitWeekday | NSCalendarUnitWeekdayOrdinal
    | NSCalendarUnitQuarter | NSCalendarUnitWeekOfMonth | NSCalendarUnitWeekOfYear | NSCalendarUnitYearForWeekOfYear | NSWeekCalendarUnit;

// The difference units of relative date texts.
constexpr NSCalendarUnit kDeltaUnits = NSCalendarUnitYear | NSWeekCalendarUnit | NSCalendarUnitDay | NSCalendarUnitHour
    | NSCalendarUnitMinute | NSCalendarUnitSecond;

TEST(Calendar, ComponentsOfDatesInFixedZonesAndLocales)
{
    struct {
        const char* locale;
        const char* zone;
        Ref<NSDate> date;
        NSInteger year, month, day, hour, minute, weekday, weekdayOrdinal, quarter, weekOfMonth, weekOfYear, yearForWeekOfYear;
    } cases[] = {
        // Just before and after the spring change in Los Angeles.
        { "en_US", "America/Los_Angeles", utc(2014, 3, 9, 9, 30), 2014, 3, 9, 1, 30, 1, 2, 1, 3, 11, 2014 },
        { "en_US", "America/Los_Angeles", utc(2014, 3, 9, 10, 30), 2014, 3, 9, 3, 30, 1, 2, 1, 3, 11, 2014 },
        // New year in Kolkata while it is still the old year in UTC.
        { "en_US", "Asia/Kolkata", utc(2014, 12, 31, 20, 0), 2015, 1, 1, 1, 30, 5, 1, 1, 1, 1, 2015 },
        // The last days of 2014 are in the first week of 2015 (ISO weeks in
        // Germany, weeks holding 1 January in the US).
        { "de_DE", "UTC", utc(2014, 12, 29, 12, 0), 2014, 12, 29, 12, 0, 2, 5, 4, 5, 1, 2015 },
        { "en_US", "UTC", utc(2014, 12, 29, 12, 0), 2014, 12, 29, 12, 0, 2, 5, 4, 5, 1, 2015 },
        { "fr_FR", "UTC", utc(2016, 1, 1, 0, 0), 2016, 1, 1, 0, 0, 6, 1, 1, 0, 53, 2015 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.zone + " " + utcText(c.date));
        Ref<NSDateComponents> components = gregorian(c.locale, c.zone)->components(kAllDateUnits, c.date);
        EXPECT_EQ(components->era(), 1);
        EXPECT_EQ(components->year(), c.year);
        EXPECT_EQ(components->month(), c.month);
        EXPECT_EQ(components->day(), c.day);
        EXPECT_EQ(components->hour(), c.hour);
        EXPECT_EQ(components->minute(), c.minute);
        EXPECT_EQ(components->second(), 0);
        EXPECT_EQ(components->weekday(), c.weekday);
        EXPECT_EQ(components->weekdayOrdinal(), c.weekdayOrdinal);
        EXPECT_EQ(components->quarter(), c.quarter);
        EXPECT_EQ(components->weekOfMonth(), c.weekOfMonth);
        EXPECT_EQ(components->weekOfYear(), c.weekOfYear);
        EXPECT_EQ(components->week(), c.weekOfYear);
        EXPECT_EQ(components->yearForWeekOfYear(), c.yearForWeekOfYear);
        EXPECT_FALSE(components->isLeapMonth());
        EXPECT_EQ(components->nanosecond(), NSDateComponentUndefined);
        EXPECT_FALSE(components->calendar());
    }

    Ref<NSCalendar> calendar = gregorian("en_US", "UTC");
    Ref<NSDateComponents> components = calendar->components(NSCalendarUnitSecond | NSCalendarUnitNanosecond | NSCalendarUnitCalendar | NSCalendarUnitTimeZone,
        utc(2014, 3, 9, 0, 0, 7.25));
    EXPECT_EQ(components->second(), 7);
    EXPECT_EQ(components->nanosecond(), 250000000);
    EXPECT_EQ(components->calendar(), calendar.get());
    EXPECT_EQ(str(components->timeZone()->name()), "UTC");
    EXPECT_EQ(components->year(), NSDateComponentUndefined);
    EXPECT_FALSE(calendar->components(NSCalendarUnitYear, nullptr));
}

TEST(Calendar, DatesFromComponents)
{
    struct Fields {
        NSInteger year = NSDateComponentUndefined, month = NSDateComponentUndefined, day = NSDateComponentUndefined;
        NSInteger hour = NSDateComponentUndefined, minute = NSDateComponentUndefined, second = NSDateComponentUndefined;
        NSInteger weekday = NSDateComponentUndefined, weekdayOrdinal = NSDateComponentUndefined;
        NSInteger weekOfYear = NSDateComponentUndefined, yearForWeekOfYear = NSDateComponentUndefined;
        const char* componentsZone = nullptr;
    };
    struct {
        const char* label;
        const char* locale;
        const char* zone;
        Fields fields;
        const char* expected;
    } cases[] = {
        { "a time the spring change skips counts from the earlier offset", "en_US", "America/Los_Angeles", { .year = 2014, .month = 3, .day = 9, .hour = 2, .minute = 30 }, "2014-03-09 10:30:00" },
        { "a time the autumn change repeats is the later one", "en_US", "America/Los_Angeles", { .year = 2014, .month = 11, .day = 2, .hour = 1, .minute = 30 }, "2014-11-02 09:30:00" },
        { "minute 60 carries into the hour", "en_US", "America/Los_Angeles", { .year = 2014, .month = 1, .day = 31, .hour = 10, .minute = 60 }, "2014-01-31 19:00:00" },
        { "month 13 is January of the next year", "en_US", "UTC", { .year = 2014, .month = 13, .day = 1 }, "2015-01-01 00:00:00" },
        { "day 0 is the last day of the month before", "en_US", "UTC", { .year = 2014, .month = 3, .day = 0 }, "2014-02-28 00:00:00" },
        { "the month and day win over week fields", "en_US", "UTC", { .year = 2014, .month = 3, .day = 9, .weekday = 4, .weekOfYear = 20 }, "2014-03-09 00:00:00" },
        { "an ISO week date", "de_DE", "UTC", { .weekday = 2, .weekOfYear = 1, .yearForWeekOfYear = 2015 }, "2014-12-29 00:00:00" },
        { "the second Sunday of February", "en_US", "UTC", { .year = 2014, .month = 2, .weekday = 1, .weekdayOrdinal = 2 }, "2014-02-09 00:00:00" },
        { "in Kolkata", "en_US", "Asia/Kolkata", { .year = 2015, .month = 1, .day = 1, .hour = 1, .minute = 30 }, "2014-12-31 20:00:00" },
        { "the components' own zone", "en_US", "UTC", { .year = 2015, .month = 1, .day = 1, .hour = 1, .minute = 30, .componentsZone = "Asia/Kolkata" }, "2014-12-31 20:00:00" },
        { "unset fields count from 1 January", "en_US", "UTC", { .year = 2014, .hour = 5 }, "2014-01-01 05:00:00" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Ref<NSDateComponents> components = make<NSDateComponents>();
        components->setYear(c.fields.year);
        components->setMonth(c.fields.month);
        components->setDay(c.fields.day);
        components->setHour(c.fields.hour);
        components->setMinute(c.fields.minute);
        components->setSecond(c.fields.second);
        components->setWeekday(c.fields.weekday);
        components->setWeekdayOrdinal(c.fields.weekdayOrdinal);
        components->setWeekOfYear(c.fields.weekOfYear);
        components->setYearForWeekOfYear(c.fields.yearForWeekOfYear);
        if (c.fields.componentsZone)
            components->setTimeZone(zone(c.fields.componentsZone));
        EXPECT_EQ(utcText(gregorian(c.locale, c.zone)->dateFromComponents(components)), c.expected);
    }

    // All the fields of a date, week fields included, give the date back,
    // also where the week's year is not the date's.
    for (const char* localeIdentifier : { "en_US", "de_DE", "fr_FR" }) {
        for (const Ref<NSDate>& date : { utc(2014, 12, 29, 12), utc(2016, 1, 1, 10), utc(2014, 3, 9, 10, 45), utc(2012, 12, 31, 23, 59) }) {
            SCOPED_TRACE(std::string(localeIdentifier) + " " + utcText(date));
            Ref<NSCalendar> calendar = gregorian(localeIdentifier, "UTC");
            EXPECT_EQ(utcText(calendar->dateFromComponents(calendar->components(kAllDateUnits, date))), utcText(date));
        }
    }

    // Fractions of a second come from the nanoseconds; components know their
    // date through their calendar.
    Ref<NSDateComponents> components = make<NSDateComponents>();
    components->setYear(2014);
    components->setSecond(1);
    components->setNanosecond(500000000);
    EXPECT_FALSE(components->date());
    components->setCalendar(gregorian("en_US", "UTC"));
    EXPECT_DOUBLE_EQ(components->date()->timeIntervalSinceDate(utc(2014, 1, 1)), 1.5);
    EXPECT_FALSE(gregorian("en_US", "UTC")->dateFromComponents(nullptr));
}

TEST(Calendar, RoundTripsComponentsOfManyDates)
{
    for (const char* zoneName : { "UTC", "America/Los_Angeles", "Asia/Kolkata" }) {
        Ref<NSCalendar> calendar = gregorian("en_US", zoneName);
        // Every 47 minutes through 2014, which crosses both changes of Los
        // Angeles.
        for (double t = utc(2014, 1, 1)->timeIntervalSince1970(); t < utc(2015, 1, 1)->timeIntervalSince1970(); t += 47 * 60) {
            Ref<NSDate> date = NSDate::dateWithTimeIntervalSince1970(t);
            Ref<NSDateComponents> components = calendar->components(NSCalendarUnitYear | NSCalendarUnitMonth | NSCalendarUnitDay | NSCalendarUnitHour | NSCalendarUnitMinute | NSCalendarUnitSecond, date);
            Ref<NSDate> back = calendar->dateFromComponents(components);
            // Only the first run of the hour the autumn change repeats maps
            // back to the second.
            if (!back->isEqualToDate(date)) {
                EXPECT_EQ(back->timeIntervalSinceDate(date), 3600.0) << zoneName << " " << utcText(date);
            }
        }
    }
}

TEST(Calendar, AddingComponents)
{
    struct {
        const char* label;
        const char* zone;
        Ref<NSDate> date;
        NSCalendarUnit unit1;
        NSInteger amount1;
        NSCalendarUnit unit2;
        NSInteger amount2;
        NSUInteger options;
        const char* expected;
    } cases[] = {
        { "a month from 31 January", "UTC", utc(2014, 1, 31, 12), NSCalendarUnitMonth, 1, NSCalendarUnitEra, 0, 0, "2014-02-28 12:00:00" },
        { "a month, then a day", "UTC", utc(2014, 1, 31, 12), NSCalendarUnitMonth, 1, NSCalendarUnitDay, 1, 0, "2014-03-01 12:00:00" },
        { "a month back", "UTC", utc(2014, 3, 31), NSCalendarUnitMonth, -1, NSCalendarUnitEra, 0, 0, "2014-02-28 00:00:00" },
        { "a year from a leap day", "UTC", utc(2012, 2, 29), NSCalendarUnitYear, 1, NSCalendarUnitEra, 0, 0, "2013-02-28 00:00:00" },
        { "a day keeps the time of day over the change", "America/Los_Angeles", utc(2014, 3, 8, 20), NSCalendarUnitDay, 1, NSCalendarUnitEra, 0, 0, "2014-03-09 19:00:00" },
        { "24 hours are 24 hours", "America/Los_Angeles", utc(2014, 3, 8, 20), NSCalendarUnitHour, 24, NSCalendarUnitEra, 0, 0, "2014-03-09 20:00:00" },
        { "a week", "UTC", utc(2014, 3, 9), NSWeekCalendarUnit, 1, NSCalendarUnitEra, 0, 0, "2014-03-16 00:00:00" },
        { "a week of the year", "UTC", utc(2014, 12, 29), NSCalendarUnitWeekOfYear, 1, NSCalendarUnitEra, 0, 0, "2015-01-05 00:00:00" },
        { "a quarter", "UTC", utc(2014, 1, 15), NSCalendarUnitQuarter, 1, NSCalendarUnitEra, 0, 0, "2014-04-15 00:00:00" },
        { "minutes carry", "UTC", utc(2014, 3, 9, 10, 45), NSCalendarUnitMinute, 15, NSCalendarUnitEra, 0, 0, "2014-03-09 11:00:00" },
        { "wrapping stays in the month", "UTC", utc(2014, 12, 31), NSCalendarUnitDay, 1, NSCalendarUnitEra, 0, NSCalendarWrapComponents, "2014-12-01 00:00:00" },
        { "wrapping stays in the hour", "UTC", utc(2014, 12, 31, 10, 45), NSCalendarUnitMinute, 20, NSCalendarUnitEra, 0, NSCalendarWrapComponents, "2014-12-31 10:05:00" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Ref<NSDateComponents> components = make<NSDateComponents>();
        components->setValueForComponent(c.amount1, c.unit1);
        if (c.amount2)
            components->setValueForComponent(c.amount2, c.unit2);
        EXPECT_EQ(utcText(gregorian("en_US", c.zone)->dateByAddingComponents(components, c.date, c.options)), c.expected);
    }

    Ref<NSDateComponents> seconds = make<NSDateComponents>();
    seconds->setSecond(2);
    Ref<NSDate> later = gregorian("en_US", "UTC")->dateByAddingComponents(seconds, utc(2014, 1, 1, 0, 0, 0.25), 0);
    EXPECT_DOUBLE_EQ(later->timeIntervalSinceDate(utc(2014, 1, 1)), 2.25);
}

TEST(Calendar, DifferencesBetweenDates)
{
    struct {
        const char* label;
        const char* zone;
        Ref<NSDate> from;
        Ref<NSDate> to;
        NSInteger year, week, day, hour, minute, second;
    } cases[] = {
        { "weeks, days and the time", "UTC", utc(2014, 3, 1), utc(2014, 3, 20, 5, 6, 7), 0, 2, 5, 5, 6, 7 },
        { "backwards, every field negative", "UTC", utc(2014, 3, 20, 5, 6, 7), utc(2014, 3, 1), 0, -2, -5, -5, -6, -7 },
        { "a calendar day of 23 hours", "America/Los_Angeles", utc(2014, 3, 8, 20), utc(2014, 3, 9, 19), 0, 0, 1, 0, 0, 0 },
        { "24 hours over the change", "America/Los_Angeles", utc(2014, 3, 8, 20), utc(2014, 3, 9, 20), 0, 0, 1, 1, 0, 0 },
        { "a second short of a year", "UTC", utc(2013, 3, 9), utc(2014, 3, 8, 23, 59, 59), 0, 52, 0, 23, 59, 59 },
        { "a year", "UTC", utc(2013, 3, 9), utc(2014, 3, 9), 1, 0, 0, 0, 0, 0 },
        { "the same instant", "Asia/Kolkata", utc(2014, 3, 9), utc(2014, 3, 9), 0, 0, 0, 0, 0, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Ref<NSDateComponents> delta = gregorian("en_US", c.zone)->components(kDeltaUnits, c.from, c.to, 0);
        EXPECT_EQ(delta->year(), c.year);
        EXPECT_EQ(delta->week(), c.week);
        EXPECT_EQ(delta->day(), c.day);
        EXPECT_EQ(delta->hour(), c.hour);
        EXPECT_EQ(delta->minute(), c.minute);
        EXPECT_EQ(delta->second(), c.second);
        EXPECT_EQ(delta->month(), NSDateComponentUndefined);
    }

    Ref<NSCalendar> calendar = gregorian("en_US", "UTC");
    Ref<NSDateComponents> months = calendar->components(NSCalendarUnitYear | NSCalendarUnitMonth | NSWeekCalendarUnit | NSCalendarUnitDay, utc(2014, 1, 31), utc(2014, 3, 1), 0);
    EXPECT_EQ(months->month(), 1);
    EXPECT_EQ(months->week(), 0);
    EXPECT_EQ(months->day(), 1);
    Ref<NSDateComponents> fraction = calendar->components(NSCalendarUnitSecond | NSCalendarUnitNanosecond, utc(2014, 1, 1), utc(2014, 1, 1, 0, 0, 1.5), 0);
    EXPECT_EQ(fraction->second(), 1);
    EXPECT_EQ(fraction->nanosecond(), 500000000);
}

TEST(Calendar, StartAndLengthOfUnits)
{
    struct {
        const char* label;
        const char* locale;
        const char* zone;
        NSCalendarUnit unit;
        Ref<NSDate> date;
        const char* start;
        NSTimeInterval interval;
    } cases[] = {
        { "the spring day has 23 hours", "en_US", "America/Los_Angeles", NSCalendarUnitDay, utc(2014, 3, 9, 12), "2014-03-09 08:00:00", 23 * 3600 },
        { "the autumn day has 25 hours", "en_US", "America/Los_Angeles", NSCalendarUnitDay, utc(2014, 11, 2, 12), "2014-11-02 07:00:00", 25 * 3600 },
        { "a day without midnight starts at one", "en_US", "America/Sao_Paulo", NSCalendarUnitDay, utc(2014, 10, 19, 12), "2014-10-19 03:00:00", 23 * 3600 },
        { "an hour", "en_US", "America/Los_Angeles", NSCalendarUnitHour, utc(2014, 3, 9, 10, 20, 30), "2014-03-09 10:00:00", 3600 },
        { "a minute", "en_US", "Asia/Kolkata", NSCalendarUnitMinute, utc(2014, 3, 9, 10, 20, 30.5), "2014-03-09 10:20:00", 60 },
        { "a second", "en_US", "UTC", NSCalendarUnitSecond, utc(2014, 3, 9, 10, 20, 30.5), "2014-03-09 10:20:30", 1 },
        { "a US week starts on Sunday", "en_US", "America/Los_Angeles", NSCalendarUnitWeekOfYear, utc(2014, 3, 12, 20), "2014-03-09 08:00:00", 7 * 86400 - 3600 },
        { "a German week starts on Monday", "de_DE", "UTC", NSCalendarUnitWeekOfMonth, utc(2014, 3, 12, 20), "2014-03-10 00:00:00", 7 * 86400 },
        { "February", "en_US", "America/Los_Angeles", NSCalendarUnitMonth, utc(2014, 2, 10), "2014-02-01 08:00:00", 28 * 86400 },
        { "March loses an hour", "en_US", "America/Los_Angeles", NSCalendarUnitMonth, utc(2014, 3, 30), "2014-03-01 08:00:00", 31 * 86400 - 3600 },
        { "a quarter", "en_US", "UTC", NSCalendarUnitQuarter, utc(2014, 5, 30), "2014-04-01 00:00:00", 91 * 86400 },
        { "a year", "en_US", "Asia/Kolkata", NSCalendarUnitYear, utc(2014, 6, 1), "2013-12-31 18:30:00", 365 * 86400 },
        { "a year of weeks", "de_DE", "UTC", NSCalendarUnitYearForWeekOfYear, utc(2014, 12, 30), "2014-12-29 00:00:00", 53 * 7 * 86400 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Ref<NSDate> start;
        NSTimeInterval interval = 0;
        ASSERT_TRUE(gregorian(c.locale, c.zone)->rangeOfUnit(c.unit, &start, &interval, c.date));
        EXPECT_EQ(utcText(start), c.start);
        EXPECT_EQ(interval, c.interval);
    }

    Ref<NSCalendar> calendar = gregorian("en_US", "America/Los_Angeles");
    Ref<NSDate> start;
    NSTimeInterval interval = 0;
    EXPECT_FALSE(calendar->rangeOfUnit(NSCalendarUnitEra, &start, &interval, utc(2014, 1, 1)));
    EXPECT_FALSE(calendar->rangeOfUnit(NSCalendarUnitNanosecond, &start, &interval, utc(2014, 1, 1)));
    EXPECT_FALSE(calendar->rangeOfUnit(NSCalendarUnitDay, &start, &interval, nullptr));
    EXPECT_EQ(utcText(calendar->startOfDayForDate(utc(2014, 11, 2, 12))), "2014-11-02 07:00:00");
}

TEST(Calendar, RangesOfSmallerUnitsInLargerOnes)
{
    const NSRange notFound = NSMakeRange(NSNotFound, NSNotFound);
    struct {
        const char* label;
        NSCalendarUnit smaller;
        NSCalendarUnit larger;
        Ref<NSDate> date;
        NSRange range;
    } cases[] = {
        { "days of a leap February", NSCalendarUnitDay, NSCalendarUnitMonth, utc(2016, 2, 10), NSMakeRange(1, 29) },
        { "days of February", NSCalendarUnitDay, NSCalendarUnitMonth, utc(2014, 2, 10), NSMakeRange(1, 28) },
        { "days of a year are days of its months", NSCalendarUnitDay, NSCalendarUnitYear, utc(2014, 2, 10), NSMakeRange(1, 31) },
        { "hours of a day", NSCalendarUnitHour, NSCalendarUnitDay, utc(2014, 2, 10), NSMakeRange(0, 24) },
        { "minutes of an hour", NSCalendarUnitMinute, NSCalendarUnitHour, utc(2014, 2, 10), NSMakeRange(0, 60) },
        { "months of a year", NSCalendarUnitMonth, NSCalendarUnitYear, utc(2014, 2, 10), NSMakeRange(1, 12) },
        { "weekdays of a week", NSCalendarUnitWeekday, NSCalendarUnitWeekOfYear, utc(2014, 2, 10), NSMakeRange(1, 7) },
        { "weeks of March", NSCalendarUnitWeekOfMonth, NSCalendarUnitMonth, utc(2014, 3, 9), NSMakeRange(1, 6) },
        { "weeks of 2014", NSCalendarUnitWeekOfYear, NSCalendarUnitYear, utc(2014, 3, 9), NSMakeRange(1, 52) },
        { "days of a week across months", NSCalendarUnitDay, NSCalendarUnitWeekOfMonth, utc(2014, 3, 1), NSMakeRange(1, 1) },
        { "a year is not in a day", NSCalendarUnitYear, NSCalendarUnitDay, utc(2014, 3, 9), notFound },
        { "a day is not in a day", NSCalendarUnitDay, NSCalendarUnitWeekday, utc(2014, 3, 9), notFound },
    };
    Ref<NSCalendar> calendar = gregorian("en_US", "UTC");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        NSRange range = calendar->rangeOfUnit(c.smaller, c.larger, c.date);
        EXPECT_EQ(range.location, c.range.location);
        EXPECT_EQ(range.length, c.range.length);
    }

    // 5774 is a leap year of the Hebrew calendar: 13 months.
    Ref<NSCalendar> hebrew = NSCalendar::calendarWithIdentifier(NSCalendarIdentifierHebrew);
    hebrew->setTimeZone(zone("UTC"));
    NSRange months = hebrew->rangeOfUnit(NSCalendarUnitMonth, NSCalendarUnitYear, utc(2014, 3, 9));
    EXPECT_EQ(months.location, 1u);
    EXPECT_EQ(months.length, 13u);
}

TEST(Calendar, OrdinalityOfUnits)
{
    struct {
        const char* label;
        const char* locale;
        const char* zone;
        NSCalendarUnit smaller;
        NSCalendarUnit larger;
        Ref<NSDate> date;
        NSUInteger ordinal;
    } cases[] = {
        { "day of the year", "en_US", "UTC", NSCalendarUnitDay, NSCalendarUnitYear, utc(2014, 3, 9), 68 },
        { "day of the month", "en_US", "UTC", NSCalendarUnitDay, NSCalendarUnitMonth, utc(2014, 3, 9), 9 },
        { "Sunday starts a US week", "en_US", "UTC", NSCalendarUnitWeekday, NSCalendarUnitWeekOfYear, utc(2014, 3, 9), 1 },
        { "Sunday ends a German week", "de_DE", "UTC", NSCalendarUnitWeekday, NSCalendarUnitWeekOfYear, utc(2014, 3, 9), 7 },
        { "week of the month", "en_US", "UTC", NSCalendarUnitWeekOfMonth, NSCalendarUnitMonth, utc(2014, 3, 9), 3 },
        { "week of the year", "en_US", "UTC", NSCalendarUnitWeekOfYear, NSCalendarUnitYear, utc(2014, 3, 9), 11 },
        { "second Sunday of the month", "en_US", "UTC", NSCalendarUnitWeekdayOrdinal, NSCalendarUnitMonth, utc(2014, 3, 9), 2 },
        { "month of the year", "en_US", "UTC", NSCalendarUnitMonth, NSCalendarUnitYear, utc(2014, 3, 9), 3 },
        { "quarter of the year", "en_US", "UTC", NSCalendarUnitQuarter, NSCalendarUnitYear, utc(2014, 5, 9), 2 },
        { "the autumn day has a 25th hour", "en_US", "America/Los_Angeles", NSCalendarUnitHour, NSCalendarUnitDay, utc(2014, 11, 3, 7, 30), 25 },
        { "year of the era", "en_US", "UTC", NSCalendarUnitYear, NSCalendarUnitEra, utc(2014, 3, 9), 2014 },
        { "a day is not in a day", "en_US", "UTC", NSCalendarUnitDay, NSCalendarUnitDay, utc(2014, 3, 9), NSNotFound },
        { "a year is not in a month", "en_US", "UTC", NSCalendarUnitYear, NSCalendarUnitMonth, utc(2014, 3, 9), NSNotFound },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(gregorian(c.locale, c.zone)->ordinalityOfUnit(c.smaller, c.larger, c.date), c.ordinal);
    }
}

TEST(Calendar, RelativeDaysAndWeekends)
{
    Ref<NSCalendar> calendar = gregorian("en_US", "UTC");
    Ref<NSDate> now = NSDate::date();
    Ref<NSDate> dayBefore = now->dateByAddingTimeInterval(-86400);
    Ref<NSDate> dayAfter = now->dateByAddingTimeInterval(86400);
    EXPECT_TRUE(calendar->isDateInToday(now));
    EXPECT_FALSE(calendar->isDateInToday(dayBefore));
    EXPECT_TRUE(calendar->isDateInYesterday(dayBefore));
    EXPECT_FALSE(calendar->isDateInYesterday(now));
    EXPECT_TRUE(calendar->isDateInTomorrow(dayAfter));
    EXPECT_FALSE(calendar->isDateInTomorrow(dayBefore));
    EXPECT_FALSE(calendar->isDateInToday(nullptr));

    // Days end at local midnight.
    Ref<NSCalendar> pacific = gregorian("en_US", "America/Los_Angeles");
    EXPECT_FALSE(pacific->isDate(utc(2014, 3, 9, 7, 59, 59), utc(2014, 3, 9, 8)));
    EXPECT_TRUE(pacific->isDate(utc(2014, 3, 9, 8), utc(2014, 3, 10, 6, 59, 59)));
    EXPECT_TRUE(calendar->isDate(utc(2014, 3, 9, 8), utc(2014, 3, 9, 23, 59, 59)));

    struct {
        const char* locale;
        Ref<NSDate> date;
        bool isWeekend;
    } weekends[] = {
        { "en_US", utc(2014, 3, 7, 12), false }, // Friday
        { "en_US", utc(2014, 3, 8, 12), true },
        { "en_US", utc(2014, 3, 9, 12), true },
        { "en_US", utc(2014, 3, 10, 12), false },
        { "he_IL", utc(2014, 3, 7, 12), true },
        { "he_IL", utc(2014, 3, 9, 12), false },
    };
    for (const auto& c : weekends) {
        SCOPED_TRACE(std::string(c.locale) + " " + utcText(c.date));
        EXPECT_EQ(gregorian(c.locale, "UTC")->isDateInWeekend(c.date), c.isWeekend);
    }
}

TEST(Calendar, IdentifiersAndSettings)
{
    NSString* identifiers[] = { NSCalendarIdentifierGregorian, NSCalendarIdentifierBuddhist, NSCalendarIdentifierChinese,
        NSCalendarIdentifierCoptic, NSCalendarIdentifierEthiopicAmeteMihret, NSCalendarIdentifierEthiopicAmeteAlem,
        NSCalendarIdentifierHebrew, NSCalendarIdentifierISO8601, NSCalendarIdentifierIndian, NSCalendarIdentifierIslamic,
        NSCalendarIdentifierIslamicCivil, NSCalendarIdentifierJapanese, NSCalendarIdentifierPersian,
        NSCalendarIdentifierRepublicOfChina, NSCalendarIdentifierIslamicTabular, NSCalendarIdentifierIslamicUmmAlQura };
    for (NSString* identifier : identifiers) {
        SCOPED_TRACE(str(identifier));
        Ref<NSCalendar> calendar = NSCalendar::calendarWithIdentifier(identifier);
        ASSERT_TRUE(calendar);
        EXPECT_EQ(str(calendar->calendarIdentifier()), str(identifier));
    }
    EXPECT_FALSE(NSCalendar::calendarWithIdentifier(NSSTR("lunar-ish")));
    EXPECT_FALSE(NSCalendar::calendarWithIdentifier(nullptr));

    struct {
        const char* identifier;
        NSInteger year;
    } years[] = {
        { "buddhist", 2557 },
        { "japanese", 26 },
        { "roc", 103 },
        { "persian", 1392 },
    };
    for (const auto& c : years) {
        SCOPED_TRACE(c.identifier);
        Ref<NSCalendar> calendar = NSCalendar::calendarWithIdentifier(ns(c.identifier));
        calendar->setTimeZone(zone("UTC"));
        EXPECT_EQ(calendar->components(NSCalendarUnitYear, utc(2014, 3, 9))->year(), c.year);
    }

    Ref<NSCalendar> calendar = gregorian("en_US", "UTC");
    EXPECT_EQ(calendar->firstWeekday(), 1u);
    EXPECT_EQ(calendar->minimumDaysInFirstWeek(), 1u);
    calendar->setFirstWeekday(2);
    calendar->setMinimumDaysInFirstWeek(4);
    EXPECT_EQ(calendar->firstWeekday(), 2u);
    EXPECT_EQ(calendar->components(NSCalendarUnitWeekOfYear, utc(2016, 1, 1))->weekOfYear(), 53);
    Ref<NSCalendar> copy = calendar->copy();
    EXPECT_TRUE(copy->isEqual(calendar));
    calendar->setFirstWeekday(0);
    EXPECT_EQ(calendar->firstWeekday(), 1u);
    EXPECT_FALSE(copy->isEqual(calendar));
    EXPECT_EQ(copy->firstWeekday(), 2u);
    EXPECT_EQ(gregorian("de_DE", "UTC")->firstWeekday(), 2u);
    EXPECT_EQ(gregorian("de_DE", "UTC")->minimumDaysInFirstWeek(), 4u);
}

TEST(Calendar, CurrentCalendarsFollowTheLocaleAndTheDefaultTimeZone)
{
    ScopedZoneAndLocale restore;
    NSLocale::setCurrentLocaleIdentifierOverride(NSSTR("en_US"));
    NSTimeZone::setDefaultTimeZone(zone("America/Los_Angeles"));
    Ref<NSCalendar> current = NSCalendar::currentCalendar();
    Ref<NSCalendar> autoupdating = NSCalendar::autoupdatingCurrentCalendar();
    EXPECT_EQ(str(current->calendarIdentifier()), "gregorian");
    EXPECT_EQ(str(current->timeZone()->name()), "America/Los_Angeles");
    EXPECT_EQ(str(current->locale()->localeIdentifier()), "en_US");
    EXPECT_EQ(current->firstWeekday(), 1u);
    EXPECT_EQ(autoupdating->firstWeekday(), 1u);
    EXPECT_EQ(autoupdating->components(NSCalendarUnitHour, utc(2014, 3, 9, 12))->hour(), 5);

    NSLocale::setCurrentLocaleIdentifierOverride(NSSTR("de_DE"));
    NSTimeZone::setDefaultTimeZone(zone("Asia/Kolkata"));
    // The current calendar of before keeps what it was made with.
    EXPECT_EQ(current->firstWeekday(), 1u);
    EXPECT_EQ(str(current->timeZone()->name()), "America/Los_Angeles");
    EXPECT_EQ(autoupdating->firstWeekday(), 2u);
    EXPECT_EQ(str(autoupdating->timeZone()->name()), "Asia/Kolkata");
    EXPECT_EQ(autoupdating->components(NSCalendarUnitHour, utc(2014, 3, 9, 12))->hour(), 17);
    EXPECT_EQ(NSCalendar::currentCalendar()->firstWeekday(), 2u);

    NSLocale::setCurrentLocaleIdentifierOverride(NSSTR("ja_JP@calendar=japanese"));
    EXPECT_EQ(str(NSCalendar::currentCalendar()->calendarIdentifier()), "japanese");
    EXPECT_EQ(str(autoupdating->calendarIdentifier()), "japanese");
    EXPECT_EQ(autoupdating->components(NSCalendarUnitYear, utc(2014, 3, 9))->year(), 26);
}

}
