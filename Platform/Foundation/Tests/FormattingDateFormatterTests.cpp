// FormattingDateFormatterTests.cpp: patterns, styles and templates in fixed
// locales and zones; parsing, round trips, day periods and the user's hour
// cycle.
#include <Foundation/NSDateFormatter.h>

#include "FormattingTestSupport.h"

#include <Foundation/NSCalendar.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSUserDefaults.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace FormattingTest;

namespace {

Ref<NSDateFormatter> formatter(const char* localeIdentifier, const char* zoneName, const char* format = nullptr)
{
    Ref<NSDateFormatter> formatter = make<NSDateFormatter>();
    formatter->setLocale(locale(localeIdentifier));
    formatter->setTimeZone(zone(zoneName));
    if (format)
        formatter->setDateFormat(ns(format));
    return formatter;
}

TEST(DateFormatter, FormatsWithPatterns)
{
    struct {
        const char* locale;
        const char* zone;
        const char* format;
        Ref<NSDate> date;
        const char* expected;
    } cases[] = {
        { "en_US", "UTC", "yyyy-MM-dd HH:mm:ss.SSS", utc(2014, 3, 9, 10, 0, 0.123), "2014-03-09 10:00:00.123" },
        { "en_US", "America/Los_Angeles", "yyyyMMdd'T'HH:mm:ssZZZ", utc(2014, 3, 9, 9, 59, 59), "20140309T01:59:59-0800" },
        { "en_US", "America/Los_Angeles", "yyyyMMdd'T'HH:mm:ssZZZ", utc(2014, 3, 9, 10), "20140309T03:00:00-0700" },
        { "en_US", "Asia/Kolkata", "yyyy-MM-dd'T'HH:mm:ssZZZ", utc(2014, 12, 31, 20), "2015-01-01T01:30:00+0530" },
        { "en_US", "America/Los_Angeles", "EEEE, MMMM d, yyyy h:mm a zzz", utc(2014, 3, 9, 10), "Sunday, March 9, 2014 3:00 AM PDT" },
        { "de_DE", "UTC", "EEEE, d. MMMM yyyy HH:mm", utc(2014, 3, 9, 10), "Sonntag, 9. März 2014 10:00" },
        { "fr_FR", "UTC", "EEEE d MMMM yyyy", utc(2014, 3, 9, 10), "dimanche 9 mars 2014" },
        { "ja_JP", "Asia/Kolkata", "yyyy年M月d日(EEE) H:mm", utc(2014, 3, 9, 10), "2014年3月9日(日) 15:30" },
        { "en_US", "UTC", "'quoted ''text''' yy", utc(2014, 3, 9), "quoted 'text' 14" },
        { "en_US", "UTC", "", utc(2014, 3, 9), "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.format);
        EXPECT_EQ(str(formatter(c.locale, c.zone, c.format)->stringFromDate(c.date)), c.expected);
    }
    EXPECT_FALSE(formatter("en_US", "UTC", "yyyy")->stringFromDate(nullptr));
    // A new formatter has neither styles nor a format.
    EXPECT_EQ(str(make<NSDateFormatter>()->stringFromDate(utc(2014, 3, 9))), "");
    EXPECT_EQ(str(make<NSDateFormatter>()->dateFormat()), "");
}

TEST(DateFormatter, StylesFollowTheLocale)
{
    struct {
        const char* locale;
        NSDateFormatterStyle dateStyle;
        NSDateFormatterStyle timeStyle;
        const char* expected;
    } cases[] = {
        { "en_US", NSDateFormatterShortStyle, NSDateFormatterShortStyle, "3/9/14, 3:00 AM" },
        { "en_US", NSDateFormatterMediumStyle, NSDateFormatterNoStyle, "Mar 9, 2014" },
        { "en_US", NSDateFormatterLongStyle, NSDateFormatterNoStyle, "March 9, 2014" },
        { "en_US", NSDateFormatterFullStyle, NSDateFormatterNoStyle, "Sunday, March 9, 2014" },
        { "en_US", NSDateFormatterNoStyle, NSDateFormatterMediumStyle, "3:00:00 AM" },
        { "de_DE", NSDateFormatterMediumStyle, NSDateFormatterShortStyle, "09.03.2014, 03:00" },
        { "de_DE", NSDateFormatterFullStyle, NSDateFormatterNoStyle, "Sonntag, 9. März 2014" },
        { "fr_FR", NSDateFormatterShortStyle, NSDateFormatterShortStyle, "09/03/2014 03:00" },
        { "fr_FR", NSDateFormatterLongStyle, NSDateFormatterNoStyle, "9 mars 2014" },
        { "ja_JP", NSDateFormatterLongStyle, NSDateFormatterShortStyle, "2014年3月9日 3:00" },
        { "ja_JP", NSDateFormatterShortStyle, NSDateFormatterNoStyle, "2014/03/09" },
        { "en_US", NSDateFormatterNoStyle, NSDateFormatterNoStyle, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + std::to_string(c.dateStyle) + "/" + std::to_string(c.timeStyle));
        Ref<NSDateFormatter> styled = formatter(c.locale, "America/Los_Angeles");
        styled->setDateStyle(c.dateStyle);
        styled->setTimeStyle(c.timeStyle);
        EXPECT_EQ(str(styled->stringFromDate(utc(2014, 3, 9, 10))), c.expected);
    }
}

TEST(DateFormatter, StylesAreResolvedAgainForANewLocaleButPatternsStay)
{
    Ref<NSDateFormatter> styled = formatter("en_US", "UTC");
    styled->setDateStyle(NSDateFormatterMediumStyle);
    EXPECT_EQ(str(styled->dateFormat()), "MMM d, y");
    styled->setLocale(locale("de_DE"));
    EXPECT_EQ(str(styled->dateFormat()), "dd.MM.y");
    EXPECT_EQ(str(styled->stringFromDate(utc(2014, 3, 9))), "09.03.2014");

    styled->setDateFormat(NSSTR("d MMMM"));
    EXPECT_EQ(styled->dateStyle(), NSDateFormatterMediumStyle);
    styled->setLocale(locale("fr_FR"));
    EXPECT_EQ(str(styled->dateFormat()), "d MMMM");
    EXPECT_EQ(str(styled->stringFromDate(utc(2014, 3, 9))), "9 mars");
    // Setting a style again replaces the pattern.
    styled->setTimeStyle(NSDateFormatterShortStyle);
    EXPECT_EQ(str(styled->stringFromDate(utc(2014, 3, 9, 10))), "9 mars 2014, 10:00");
}

TEST(DateFormatter, OneFormatterTakesAPatternPerConversion)
{
    Ref<NSDateFormatter> shared = formatter("en_US", "America/Los_Angeles");
    const char* formats[] = { "yyyy", "MMMM d", "HH:mm:ss", "yyyyMMdd'T'HH:mm:ssZZZ", "yyyy" };
    const char* expected[] = { "2014", "March 9", "03:00:00", "20140309T03:00:00-0700", "2014" };
    for (size_t i = 0; i < std::size(formats); ++i) {
        SCOPED_TRACE(formats[i]);
        shared->setDateFormat(ns(formats[i]));
        EXPECT_EQ(str(shared->stringFromDate(utc(2014, 3, 9, 10))), expected[i]);
        EXPECT_EQ(str(shared->dateFormat()), formats[i]);
    }
    shared->setTimeZone(zone("GMT"));
    EXPECT_EQ(str(shared->stringFromDate(utc(2014, 3, 9, 10))), "2014");
    shared->setDateFormat(NSSTR("HH:mm"));
    EXPECT_EQ(str(shared->stringFromDate(utc(2014, 3, 9, 10))), "10:00");
    EXPECT_EQ(utcText(shared->dateFromString(NSSTR("11:30"))), "2000-01-01 11:30:00");
}

TEST(DateFormatter, TemplatesGiveTheLocalesPatterns)
{
    struct {
        const char* dateTemplate;
        const char* enUS;
        const char* deDE;
        const char* frFR;
        const char* jaJP;
    } cases[] = {
        { "jjmm", "h:mm a", "HH:mm", "HH:mm", "H:mm" },
        { "EEEE", "cccc", "cccc", "EEEE", "cccc" },
        { "MMMMd", "MMMM d", "d. MMMM", "d MMMM", "M月d日" },
        { "MMMd", "MMM d", "d. MMM", "d MMM", "M月d日" },
        { "MMMdyyyy", "MMM d, yyyy", "d. MMM yyyy", "d MMM yyyy", "yyyy年M月d日" },
        { "MMMMdyyyy", "MMMM d, yyyy", "d. MMMM yyyy", "d MMMM yyyy", "yyyy年M月d日" },
        { "MMM yyyy", "MMM yyyy", "MMM yyyy", "MMM yyyy", "yyyy年M月" },
        { "yyyy", "yyyy", "yyyy", "yyyy", "yyyy年" },
        { "HH:mm:ss", "HH:mm:ss", "HH:mm:ss", "HH:mm:ss", "H:mm:ss" },
        { "mm:ss", "mm:ss", "mm:ss", "mm:ss", "mm:ss" },
        { "m:ss", "mm:ss", "mm:ss", "mm:ss", "mm:ss" },
        { "MM/dd/yy HH:mm", "MM/dd/yy, HH:mm", "dd.MM.yy, HH:mm", "dd/MM/yy HH:mm", "yy/MM/dd H:mm" },
        { "d", "d", "d", "d", "d日" },
        { "MMM", "LLL", "LLL", "LLL", "M月" },
        { "MMMM", "LLLL", "LLLL", "LLLL", "M月" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dateTemplate);
        EXPECT_EQ(str(NSDateFormatter::dateFormatFromTemplate(ns(c.dateTemplate), 0, locale("en_US"))), c.enUS);
        EXPECT_EQ(str(NSDateFormatter::dateFormatFromTemplate(ns(c.dateTemplate), 0, locale("de_DE"))), c.deDE);
        EXPECT_EQ(str(NSDateFormatter::dateFormatFromTemplate(ns(c.dateTemplate), 0, locale("fr_FR"))), c.frFR);
        EXPECT_EQ(str(NSDateFormatter::dateFormatFromTemplate(ns(c.dateTemplate), 0, locale("ja_JP"))), c.jaJP);
    }
    EXPECT_FALSE(NSDateFormatter::dateFormatFromTemplate(nullptr, 0, locale("en_US")));
    // No locale is the root locale.
    EXPECT_EQ(str(NSDateFormatter::dateFormatFromTemplate(NSSTR("MMMMd"), 0, nullptr)), "MMMM d");
}

TEST(DateFormatter, TheUsersHourCycleAppliesToTheUsersLocale)
{
    ScopedZoneAndLocale restore;
    NSLocale::setCurrentLocaleIdentifierOverride(NSSTR("en_US"));
    Ref<NSUserDefaults> defaults = NSUserDefaults::standardUserDefaults();
    auto templateFor = [](NSLocale* locale) { return str(NSDateFormatter::dateFormatFromTemplate(NSSTR("jjmm"), 0, locale)); };
    auto shortTime = [](NSLocale* locale) {
        Ref<NSDateFormatter> styled = make<NSDateFormatter>();
        styled->setLocale(locale);
        styled->setTimeStyle(NSDateFormatterShortStyle);
        return str(styled->dateFormat());
    };

    EXPECT_EQ(templateFor(NSLocale::currentLocale()), "h:mm a");
    defaults->setObject(NSNumber::numberWithBool(true), NSSTR("AppleICUForce24HourTime"));
    EXPECT_EQ(templateFor(NSLocale::currentLocale()), "HH:mm");
    EXPECT_EQ(templateFor(NSLocale::autoupdatingCurrentLocale()), "HH:mm");
    EXPECT_EQ(shortTime(NSLocale::currentLocale()), "HH:mm");
    // A locale made by name is not the user's.
    EXPECT_EQ(templateFor(locale("en_US")), "h:mm a");
    EXPECT_EQ(shortTime(locale("en_US")), "h:mm a");

    defaults->removeObjectForKey(NSSTR("AppleICUForce24HourTime"));
    NSLocale::setCurrentLocaleIdentifierOverride(NSSTR("de_DE"));
    defaults->setObject(NSNumber::numberWithBool(true), NSSTR("AppleICUForce12HourTime"));
    EXPECT_EQ(templateFor(NSLocale::currentLocale()), "h:mm a");
    EXPECT_EQ(shortTime(NSLocale::currentLocale()), "h:mm a");
    // Only a number that is true counts.
    defaults->setObject(NSSTR("YES"), NSSTR("AppleICUForce12HourTime"));
    EXPECT_EQ(templateFor(NSLocale::currentLocale()), "HH:mm");
    defaults->removeObjectForKey(NSSTR("AppleICUForce12HourTime"));
}

TEST(DateFormatter, ParsesWholeStrings)
{
    struct {
        const char* label;
        const char* format;
        const char* zone;
        const char* string;
        const char* expected;
        bool isLenient = false;
    } cases[] = {
        { "a day is local midnight", "yyyy-MM-dd", "America/Los_Angeles", "2014-03-09", "2014-03-09 08:00:00" },
        { "a local time", "yyyy-MM-dd'T'HH:mm:ss", "America/Los_Angeles", "2014-03-09T03:00:00", "2014-03-09 10:00:00" },
        { "a zone in the string wins", "yyyy-MM-dd'T'HH:mm:ssZZZ", "America/Los_Angeles", "2014-03-09T10:00:00+0530", "2014-03-09 04:30:00" },
        { "a month is its first day", "yyyy-MM", "Asia/Kolkata", "2014-05", "2014-04-30 18:30:00" },
        { "a year is its first day", "yyyy", "UTC", "2014", "2014-01-01 00:00:00" },
        { "a time alone is on 1 January 2000", "HH:mm", "UTC", "10:30", "2000-01-01 10:30:00" },
        { "two-digit years from 1950", "MM/dd/yy", "UTC", "01/02/49", "2049-01-02 00:00:00" },
        { "two-digit years to 2049", "MM/dd/yy", "UTC", "01/02/50", "1950-01-02 00:00:00" },
        { "names of months", "d MMMM yyyy", "UTC", "9 March 2014", "2014-03-09 00:00:00" },
        { "a day period", "h:mm a", "UTC", "3:15 PM", "2000-01-01 15:15:00" },
        { "trailing text", "yyyy-MM-dd", "UTC", "2014-03-09x", "(nil)" },
        { "missing text", "yyyy-MM-dd", "UTC", "2014-03", "(nil)" },
        { "a day February lacks", "yyyy-MM-dd", "UTC", "2014-02-30", "(nil)" },
        { "a lenient day February lacks", "yyyy-MM-dd", "UTC", "2014-02-30", "2014-03-02 00:00:00", true },
        { "letters for digits", "yyyy-MM-dd", "UTC", "2014-O3-09", "(nil)" },
        { "empty", "yyyy", "UTC", "", "(nil)" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Ref<NSDateFormatter> parser = formatter("en_US", c.zone, c.format);
        parser->setLenient(c.isLenient);
        EXPECT_EQ(parser->isLenient(), c.isLenient);
        EXPECT_EQ(utcText(parser->dateFromString(ns(c.string))), c.expected);
    }
    EXPECT_FALSE(formatter("en_US", "UTC", "yyyy")->dateFromString(nullptr));

    Ref<NSObject> value;
    Ref<NSString> error;
    Ref<NSDateFormatter> parser = formatter("en_US", "UTC", "yyyy");
    EXPECT_TRUE(parser->getObjectValue(&value, NSSTR("2014"), &error));
    EXPECT_EQ(utcText(dyn_cast<NSDate>(value.get())), "2014-01-01 00:00:00");
    EXPECT_FALSE(parser->getObjectValue(&value, NSSTR("soon"), &error));
    EXPECT_FALSE(value);
    EXPECT_TRUE(error);
    EXPECT_EQ(str(parser->stringForObjectValue(utc(2014, 3, 9))), "2014");
    EXPECT_FALSE(parser->stringForObjectValue(NSSTR("2014")));
}

TEST(DateFormatter, RoundTripsInEveryLocaleAndZone)
{
    const char* locales[] = { "en_US", "de_DE", "fr_FR", "ja_JP" };
    const char* zones[] = { "UTC", "America/Los_Angeles", "Asia/Kolkata" };
    Ref<NSDate> dates[] = { utc(2014, 3, 9, 9, 59, 59), utc(2014, 3, 9, 10, 0, 1), utc(2014, 11, 2, 8, 30), utc(2014, 12, 31, 20), utc(1999, 12, 31, 23, 59, 59) };
    for (const char* localeIdentifier : locales) {
        for (const char* zoneName : zones) {
            Ref<NSDateFormatter> styled = formatter(localeIdentifier, zoneName);
            styled->setDateStyle(NSDateFormatterFullStyle);
            styled->setTimeStyle(NSDateFormatterFullStyle);
            Ref<NSDateFormatter> pattern = formatter(localeIdentifier, zoneName, "yyyy-MM-dd HH:mm:ss.SSS ZZZZZ");
            for (const Ref<NSDate>& date : dates) {
                SCOPED_TRACE(std::string(localeIdentifier) + " " + zoneName + " " + utcText(date));
                Ref<NSString> full = styled->stringFromDate(date);
                EXPECT_EQ(utcText(styled->dateFromString(full)), utcText(date)) << str(full);
                Ref<NSString> exact = pattern->stringFromDate(date);
                EXPECT_TRUE(pattern->dateFromString(exact)->isEqualToDate(date)) << str(exact);
            }
        }
    }
}

TEST(DateFormatter, DayPeriodSymbolsAndCalendars)
{
    Ref<NSDateFormatter> clock = formatter("en_US", "UTC", "h:mm a");
    EXPECT_EQ(str(clock->AMSymbol()), "AM");
    EXPECT_EQ(str(clock->PMSymbol()), "PM");
    clock->setAMSymbol(NSSTR("a.m."));
    clock->setPMSymbol(NSSTR("p.m."));
    EXPECT_EQ(str(clock->stringFromDate(utc(2014, 3, 9, 3))), "3:00 a.m.");
    EXPECT_EQ(str(clock->stringFromDate(utc(2014, 3, 9, 15))), "3:00 p.m.");
    EXPECT_EQ(utcText(clock->dateFromString(NSSTR("3:00 p.m."))), "2000-01-01 15:00:00");
    clock->setPMSymbol(nullptr);
    EXPECT_EQ(str(clock->PMSymbol()), "PM");
    EXPECT_EQ(str(clock->stringFromDate(utc(2014, 3, 9, 15))), "3:00 PM");
    EXPECT_EQ(str(formatter("de_DE", "UTC")->AMSymbol()), "AM");
    EXPECT_EQ(str(formatter("ja_JP", "UTC")->AMSymbol()), "午前");

    // The calendar decides the year and era.
    Ref<NSDateFormatter> japanese = formatter("ja_JP", "UTC", "Gy年M月d日");
    EXPECT_EQ(str(japanese->calendar()->calendarIdentifier()), "gregorian");
    japanese->setCalendar(NSCalendar::calendarWithIdentifier(NSCalendarIdentifierJapanese));
    EXPECT_EQ(str(japanese->calendar()->calendarIdentifier()), "japanese");
    EXPECT_EQ(str(japanese->stringFromDate(utc(2014, 3, 9))), "平成26年3月9日");
    Ref<NSDateFormatter> buddhist = formatter("en_US", "UTC", "yyyy");
    buddhist->setCalendar(NSCalendar::calendarWithIdentifier(NSCalendarIdentifierBuddhist));
    EXPECT_EQ(str(buddhist->stringFromDate(utc(2014, 3, 9))), "2557");
    buddhist->setCalendar(nullptr);
    EXPECT_EQ(str(buddhist->stringFromDate(utc(2014, 3, 9))), "2014");
}

TEST(DateFormatter, SharedFormatterKeepsEachConversionWhole)
{
    Ref<NSDateFormatter> shared = formatter("en_US", "UTC", "yyyy-MM-dd HH:mm:ss");
    std::vector<std::thread> threads;
    std::atomic<int> mismatches { 0 };
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                Ref<NSDate> date = utc(2014, 1 + t, 1 + i % 28, i % 24);
                Ref<NSString> string = shared->stringFromDate(date);
                if (!shared->dateFromString(string)->isEqualToDate(date))
                    ++mismatches;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

}
