// HVDateStringFormatterTests.cpp: relative and absolute date texts in fixed
// locales and a fixed time zone.
#include <HVFoundation/HVDateStringFormatter.h>
#include <HVFoundation/HVTimeClock.h>

#include <HVBaseTestSupport/SoftAssertCapture.h>

#include <HVBase/HVSystemClock.h>

#include <Foundation/NSCalendar.h>
#include <Foundation/NSDateComponents.h>
#include <Foundation/NSLocale.h>
#include <Foundation/NSNotification.h>
#include <Foundation/NSNotificationCenter.h>
#include <Foundation/NSThread.h>
#include <Foundation/NSTimeZone.h>
#include <Foundation/NSUserDefaults.h>
#include <Testing/ManualClock.h>
#include <Testing/RunLoopPump.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

class SettableClock : public NSObject, public HVClock {
    OBJC_CLASS(SettableClock, NSObject, HVClock)
public:
    Ref<NSDate> now() const override { return m_now; }
    Ref<NSDate> m_now = NSDate::date();
};

}

OBJC_REGISTER_CLASS(SettableClock)

namespace {

using Testing::pumpMainRunLoop;
using Testing::pumpMainRunLoopUntil;

// A narrow no-break space, as CLDR puts before the day period.
#define NNBSP "\u202F"

class HVDateStringFormatterTest : public SoftAssertCapture {
protected:
    void SetUp() override
    {
        SoftAssertCapture::SetUp();
        m_previousZone = NSTimeZone::defaultTimeZone();
        NSTimeZone::setDefaultTimeZone(NSTimeZone::timeZoneWithName(NSSTR("America/Los_Angeles")).get());
        NSLocale::setCurrentLocaleIdentifierOverride(NSSTR("en_US"));
        NSUserDefaults::resetStandardUserDefaults();
        m_clock = make<SettableClock>();
        m_formatter = make<HVDateStringFormatter>(Id<HVClock>(m_clock));
    }
    void TearDown() override
    {
        m_formatter = nullptr;
        NSLocale::setCurrentLocaleIdentifierOverride(nullptr);
        NSTimeZone::setDefaultTimeZone(m_previousZone.get());
        // Let rebuilds started by the changes end before the next test.
        pumpMainRunLoop(0.1);
        SoftAssertCapture::TearDown();
    }
    // A wall-clock time in the test's zone.
    static Ref<NSDate> at(int year, int month, int day, int hour, int minute, int second = 0)
    {
        Ref<NSCalendar> calendar = NSCalendar::calendarWithIdentifier(NSCalendarIdentifierGregorian);
        calendar->setTimeZone(NSTimeZone::timeZoneWithName(NSSTR("America/Los_Angeles")).get());
        auto components = make<NSDateComponents>();
        components->setYear(year);
        components->setMonth(month);
        components->setDay(day);
        components->setHour(hour);
        components->setMinute(minute);
        components->setSecond(second);
        return calendar->dateFromComponents(components.get());
    }
    std::string text(NSDate* date, HVDateStringFormatterBehavior behavior)
    {
        Ref<NSString> result = m_formatter->stringFromDate(date, behavior);
        return result ? result->utf8() : "<nil>";
    }

    Ref<NSTimeZone> m_previousZone;
    Ref<SettableClock> m_clock;
    Ref<HVDateStringFormatter> m_formatter;
};

struct RelativeCase {
    const char* name;
    Ref<NSDate> now;
    Ref<NSDate> date;
    HVDateStringFormatterBehavior behavior;
    const char* expected;
};

TEST_F(HVDateStringFormatterTest, RelativeTexts)
{
    // Friday 15 March 2024, noon.
    Ref<NSDate> noon = at(2024, 3, 15, 12, 0);
    const RelativeCase cases[] = {
        { "automatic one second ahead is future", noon, at(2024, 3, 15, 12, 0, 1), HVDateStringFormatterBehaviorAutomatic, "Just now" },
        { "automatic 90 s ahead", noon, at(2024, 3, 15, 12, 1, 30), HVDateStringFormatterBehaviorAutomatic, "1 minute from now" },
        { "automatic exactly now", noon, noon, HVDateStringFormatterBehaviorAutomatic, "Just now" },
        { "automatic 90 s ago", noon, at(2024, 3, 15, 11, 58, 30), HVDateStringFormatterBehaviorAutomatic, "1 minute ago" },
        { "past 2 minutes", noon, at(2024, 3, 15, 11, 58), HVDateStringFormatterBehaviorPastDate, "2 minutes ago" },
        { "past 45 minutes", noon, at(2024, 3, 15, 11, 15), HVDateStringFormatterBehaviorPastDate, "45 minutes ago" },
        { "past same evening", at(2024, 3, 15, 23, 30), at(2024, 3, 15, 22, 0), HVDateStringFormatterBehaviorPastDate, "1 hour ago" },
        { "past across midnight under four hours", at(2024, 3, 16, 0, 30), at(2024, 3, 15, 23, 0), HVDateStringFormatterBehaviorPastDate, "1 hour ago" },
        { "past yesterday", at(2024, 3, 16, 5, 0), at(2024, 3, 15, 23, 0), HVDateStringFormatterBehaviorPastDate, "Yesterday at 11:00" NNBSP "PM" },
        { "past 5 hours", noon, at(2024, 3, 15, 7, 0), HVDateStringFormatterBehaviorPastDate, "5 hours ago" },
        { "past 3 days", noon, at(2024, 3, 12, 9, 5), HVDateStringFormatterBehaviorPastDate, "Tuesday at 9:05" NNBSP "AM" },
        { "past 2 weeks", noon, at(2024, 3, 1, 12, 0), HVDateStringFormatterBehaviorPastDate, "March 1 at 12:00" NNBSP "PM" },
        { "past 16 weeks in last year", noon, at(2023, 11, 24, 12, 0), HVDateStringFormatterBehaviorPastDate, "November 24" },
        { "past 20 weeks in last year", noon, at(2023, 10, 27, 12, 0), HVDateStringFormatterBehaviorPastDate, "October 27, 2023" },
        { "without time 400 days", noon, at(2023, 2, 9, 12, 0), HVDateStringFormatterBehaviorPastDateWithoutTime, "1 year ago" },
        { "without time 3 months", noon, at(2023, 12, 10, 12, 0), HVDateStringFormatterBehaviorPastDateWithoutTime, "3 months ago" },
        { "without time 2 weeks", noon, at(2024, 3, 1, 12, 0), HVDateStringFormatterBehaviorPastDateWithoutTime, "2 weeks ago" },
        { "without time yesterday", noon, at(2024, 3, 14, 9, 0), HVDateStringFormatterBehaviorPastDateWithoutTime, "Yesterday" },
        { "without time 3 days", noon, at(2024, 3, 12, 9, 0), HVDateStringFormatterBehaviorPastDateWithoutTime, "on Tuesday" },
        { "without time future", noon, at(2024, 3, 16, 9, 0), HVDateStringFormatterBehaviorPastDateWithoutTime, "March 16, 2024" },
        { "abbreviated 2 weeks", noon, at(2024, 3, 1, 12, 0), HVDateStringFormatterBehaviorPastDateAbbreviated, "Mar 1" },
        { "abbreviated 3 days", noon, at(2024, 3, 12, 9, 0), HVDateStringFormatterBehaviorPastDateAbbreviated, "Tuesday" },
        { "abbreviated 5 hours", noon, at(2024, 3, 15, 7, 0), HVDateStringFormatterBehaviorPastDateAbbreviated, "5 hrs" },
        { "abbreviated 1 minute", noon, at(2024, 3, 15, 11, 59), HVDateStringFormatterBehaviorPastDateAbbreviated, "1 min" },
        { "extra 400 days", noon, at(2023, 2, 9, 12, 0), HVDateStringFormatterBehaviorPastDateExtraAbbreviated, "1y" },
        { "extra 10 days", noon, at(2024, 3, 5, 12, 0), HVDateStringFormatterBehaviorPastDateExtraAbbreviated, "1w" },
        { "extra 90 minutes", noon, at(2024, 3, 15, 10, 30), HVDateStringFormatterBehaviorPastDateExtraAbbreviated, "1h" },
        { "extra 30 seconds", noon, at(2024, 3, 15, 11, 59, 30), HVDateStringFormatterBehaviorPastDateExtraAbbreviated, "Now" },
        { "future 3 hours", noon, at(2024, 3, 15, 15, 0), HVDateStringFormatterBehaviorFutureDate, "3 hours from now" },
        { "future tomorrow", noon, at(2024, 3, 16, 9, 0), HVDateStringFormatterBehaviorFutureDate, "Tomorrow at 9:00" NNBSP "AM" },
        { "future 3 days", noon, at(2024, 3, 18, 13, 0), HVDateStringFormatterBehaviorFutureDate, "Monday at 1:00" NNBSP "PM" },
        { "only relative today", noon, at(2024, 3, 15, 7, 0), HVDateStringFormatterBehaviorPastDateOnlyRelativeForToday, "5 hours ago" },
        { "only relative 2 weeks", noon, at(2024, 3, 1, 12, 0), HVDateStringFormatterBehaviorPastDateOnlyRelativeForToday, "Mar 1" },
        { "only time today", noon, at(2024, 3, 15, 7, 0), HVDateStringFormatterBehaviorPastDateOnlyTimeForToday, "7:00" NNBSP "AM" },
        { "only time yesterday", noon, at(2024, 3, 14, 7, 0), HVDateStringFormatterBehaviorPastDateOnlyTimeForToday, "Yesterday" },
    };
    for (const RelativeCase& c : cases) {
        m_clock->m_now = c.now;
        EXPECT_EQ(text(c.date.get(), c.behavior), c.expected) << c.name;
    }
}

TEST_F(HVDateStringFormatterTest, AbsoluteTexts)
{
    m_clock->m_now = at(2024, 3, 15, 12, 0);
    const RelativeCase cases[] = {
        { "date today", nullptr, at(2024, 3, 15, 8, 0), HVDateStringFormatterBehaviorDate, "Today" },
        { "date tomorrow", nullptr, at(2024, 3, 16, 8, 0), HVDateStringFormatterBehaviorDate, "Tomorrow" },
        { "date in 3 days", nullptr, at(2024, 3, 18, 13, 0), HVDateStringFormatterBehaviorDate, "Monday" },
        { "date yesterday", nullptr, at(2024, 3, 14, 8, 0), HVDateStringFormatterBehaviorDate, "Yesterday" },
        { "date last week", nullptr, at(2024, 3, 5, 8, 0), HVDateStringFormatterBehaviorDate, "March 5, 2024" },
        { "date in 2 weeks", nullptr, at(2024, 3, 29, 13, 0), HVDateStringFormatterBehaviorDate, "March 29" },
        { "date and time tomorrow", nullptr, at(2024, 3, 16, 10, 0), HVDateStringFormatterBehaviorDateAndTime, "Tomorrow at 10:00" NNBSP "AM" },
        { "day, date and time", nullptr, at(2024, 3, 29, 13, 0), HVDateStringFormatterBehaviorDayDateAndTime, "Friday, March 29 at 1:00" NNBSP "PM" },
        { "day, date and time tomorrow", nullptr, at(2024, 3, 16, 10, 0), HVDateStringFormatterBehaviorDayDateAndTime, "Tomorrow at 10:00" NNBSP "AM" },
        { "without year today", nullptr, at(2024, 3, 15, 8, 0), HVDateStringFormatterBehaviorDateWithoutYear, "Today" },
        { "without year last week", nullptr, at(2024, 3, 5, 8, 0), HVDateStringFormatterBehaviorDateWithoutYear, "March 5" },
        { "today", nullptr, at(2024, 3, 15, 23, 0), HVDateStringFormatterBehaviorTodayTomorrowOrMonthDay, "Today" },
        { "tomorrow", nullptr, at(2024, 3, 16, 1, 0), HVDateStringFormatterBehaviorTodayTomorrowOrMonthDay, "Tomorrow" },
        { "same day next year is today", nullptr, at(2025, 3, 15, 1, 0), HVDateStringFormatterBehaviorTodayTomorrowOrMonthDay, "Today" },
        { "month and day", nullptr, at(2024, 4, 16, 1, 0), HVDateStringFormatterBehaviorTodayTomorrowOrMonthDay, "April 16" },
        { "time", nullptr, at(2024, 3, 15, 13, 5), HVDateStringFormatterBehaviorTime, "1:05" NNBSP "PM" },
        { "month and year", nullptr, at(2024, 3, 15, 13, 5), HVDateStringFormatterBehaviorMonthAndYear, "Mar 2024" },
        { "year", nullptr, at(2024, 3, 15, 13, 5), HVDateStringFormatterBehaviorYear, "2024" },
        { "numeric", nullptr, at(2024, 3, 5, 13, 5), HVDateStringFormatterBehaviorNumericDateAndTime, "03/05/24, 13:05" },
        { "day of month", nullptr, at(2024, 3, 5, 13, 5), HVDateStringFormatterBehaviorDayOfMonth, "5" },
        { "month abbreviation", nullptr, at(2024, 3, 5, 13, 5), HVDateStringFormatterBehaviorMonthAbbreviation, "Mar" },
        { "month", nullptr, at(2024, 3, 5, 13, 5), HVDateStringFormatterBehaviorMonth, "March" },
    };
    for (const RelativeCase& c : cases)
        EXPECT_EQ(text(c.date.get(), c.behavior), c.expected) << c.name;

    EXPECT_EQ(text(NSDate::date().get(), static_cast<HVDateStringFormatterBehavior>(20)), "<nil>");
    EXPECT_EQ(takeAssertionReasons().size(), 1u);
}

TEST_F(HVDateStringFormatterTest, TemplatesFollowTheLocale)
{
    struct Case {
        const char* locale;
        HVDateStringFormatterBehavior behavior;
        const char* expected;
    };
    const Case cases[] = {
        { "de_DE", HVDateStringFormatterBehaviorDateWithoutYear, "5. März" },
        { "de_DE", HVDateStringFormatterBehaviorTime, "13:05" },
        { "de_DE", HVDateStringFormatterBehaviorDate, "5. März 2024" },
        { "ja_JP", HVDateStringFormatterBehaviorDateWithoutYear, "3月5日" },
        { "ja_JP", HVDateStringFormatterBehaviorTime, "13:05" },
        { "ja_JP", HVDateStringFormatterBehaviorMonthAndYear, "2024年3月" },
    };
    for (const Case& c : cases) {
        NSLocale::setCurrentLocaleIdentifierOverride(NSString::stringWithUTF8String(c.locale));
        pumpMainRunLoop(0.05);
        auto clock = make<SettableClock>();
        clock->m_now = at(2024, 3, 15, 12, 0);
        auto formatter = make<HVDateStringFormatter>(Id<HVClock>(clock));
        Ref<NSString> result = formatter->stringFromDate(at(2024, 3, 5, 13, 5).get(), c.behavior);
        EXPECT_EQ(result ? result->utf8() : "<nil>", c.expected) << c.locale << " " << c.behavior;
    }
}

TEST_F(HVDateStringFormatterTest, LocaleChangeReResolvesAndNotifiesOnTheMainThread)
{
    std::atomic<int> notifications { 0 };
    std::atomic<int> offMain { 0 };
    Ref<NSObject> observer = NSNotificationCenter::defaultCenter()->addObserverForName(HVDateStringFormatterChangedNotification, m_formatter.get(),
        nullptr, [&](NSNotification*) {
            offMain += !NSThread::isMainThread();
            ++notifications;
        });
    Ref<NSDate> date = at(2024, 3, 5, 13, 5);
    EXPECT_EQ(text(date.get(), HVDateStringFormatterBehaviorDateWithoutYear), "March 5");

    NSLocale::setCurrentLocaleIdentifierOverride(NSSTR("de_DE"));
    EXPECT_TRUE(pumpMainRunLoopUntil([&] { return notifications == 1; }));
    EXPECT_EQ(text(date.get(), HVDateStringFormatterBehaviorDateWithoutYear), "5. März");
    EXPECT_EQ(text(date.get(), HVDateStringFormatterBehaviorTime), "13:05");
    EXPECT_EQ(offMain, 0);
    NSNotificationCenter::defaultCenter()->removeObserver(observer.get());
}

TEST_F(HVDateStringFormatterTest, SystemClockUnderAManualClock)
{
    Testing::ManualClock manual;
    auto formatter = make<HVDateStringFormatter>(Id<HVClock>(HVSystemClock::clock()));
    Ref<NSDate> posted = NSDate::date();
    EXPECT_EQ(formatter->stringFromDate(posted.get(), HVDateStringFormatterBehaviorPastDate)->utf8(), "Just now");
    manual.advance(150);
    EXPECT_EQ(formatter->stringFromDate(posted.get(), HVDateStringFormatterBehaviorPastDate)->utf8(), "2 minutes ago");
    manual.advance(3 * 3600);
    EXPECT_EQ(formatter->stringFromDate(posted.get(), HVDateStringFormatterBehaviorPastDateExtraAbbreviated)->utf8(), "3h");
}

TEST_F(HVDateStringFormatterTest, ISO8601)
{
    Ref<NSDate> date = at(2024, 3, 5, 13, 5, 9);
    EXPECT_EQ(m_formatter->ISO8601StringFromDate(date.get(), nullptr, false)->utf8(), "20240305T21:05:09+0000");
    EXPECT_EQ(m_formatter->ISO8601StringFromDate(date.get(), nullptr, true)->utf8(), "20240305");
    EXPECT_EQ(m_formatter->ISO8601StringFromDate(date.get(), NSTimeZone::timeZoneWithName(NSSTR("Asia/Tokyo")).get(), false)->utf8(),
        "20240306T06:05:09+0900");
    // The formatter's own zone is restored: local-time parsing still uses it.
    Ref<NSDate> midnight = m_formatter->dateFromLimitedVariantsOfAnISO8601String(NSSTR("2024-03-05"));
    ASSERT_TRUE(midnight);
    EXPECT_TRUE(midnight->isEqualToDate(at(2024, 3, 5, 0, 0).get()));

    struct Case {
        const char* string;
        Ref<NSDate> expected;
    };
    const Case cases[] = {
        { "2024-03-05T13:05:09", at(2024, 3, 5, 13, 5, 9) },
        { "2024-03-05T13:05:09+0100", NSDate::dateWithTimeIntervalSince1970(1709640309) },
        { "2024-03", at(2024, 3, 1, 0, 0) },
        { "2024", at(2024, 1, 1, 0, 0) },
        { "2024-13-45", nullptr },
    };
    for (const Case& c : cases) {
        Ref<NSDate> parsed = m_formatter->dateFromLimitedVariantsOfAnISO8601String(NSString::stringWithUTF8String(c.string));
        if (!c.expected)
            EXPECT_FALSE(parsed) << c.string;
        else
            EXPECT_TRUE(parsed && parsed->isEqualToDate(c.expected.get())) << c.string;
    }
    EXPECT_FALSE(m_formatter->dateFromLimitedVariantsOfAnISO8601String(nullptr));
    EXPECT_TRUE(takeAssertionReasons().empty());
}

TEST_F(HVDateStringFormatterTest, Durations)
{
    struct Case {
        double seconds;
        const char* expected;
    };
    const Case cases[] = {
        { 0, "0:00" },
        { -5, "0:00" },
        { 59, "0:59" },
        { 61.6, "1:02" },
        { 599, "9:59" },
        { 600, "10:00" },
        { 3599, "59:59" },
        { 3600, "01:00:00" },
        { 90061, "01:01:01" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(m_formatter->durationStringFromTimeInterval(c.seconds)->utf8(), c.expected) << c.seconds;
    // The formatter's zone is restored after a duration.
    EXPECT_EQ(text(at(2024, 3, 5, 13, 5).get(), HVDateStringFormatterBehaviorTime), "1:05" NNBSP "PM");
}

TEST_F(HVDateStringFormatterTest, ConcurrentConversionsKeepTheirFormats)
{
    Ref<NSDate> date = at(2024, 3, 5, 13, 5, 9);
    std::atomic<int> wrong { 0 };
    auto run = [&](bool iso) {
        for (int i = 0; i < 300; ++i) {
            std::string result = iso ? m_formatter->ISO8601StringFromDate(date.get(), nullptr, true)->utf8()
                                     : m_formatter->stringFromDate(date.get(), HVDateStringFormatterBehaviorMonth)->utf8();
            wrong += result != (iso ? "20240305" : "March");
        }
    };
    std::thread a(run, true);
    std::thread b(run, false);
    a.join();
    b.join();
    EXPECT_EQ(wrong, 0);
}

TEST_F(HVDateStringFormatterTest, TimeClockTimeStringIsTheSharedTimeOfDay)
{
    Testing::ManualClock manual;
    Ref<NSString> expected = HVDateStringFormatter::sharedFormatter()->stringFromDate(NSDate::date().get(), HVDateStringFormatterBehaviorTime);
    Ref<NSString> timeString = HVTimeClock::timeString();
    ASSERT_TRUE(timeString && expected);
    EXPECT_EQ(timeString->utf8(), expected->utf8());
    EXPECT_NE(timeString->utf8().find(':'), std::string::npos);
}

}
