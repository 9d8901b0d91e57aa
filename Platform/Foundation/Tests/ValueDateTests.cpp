// ValueDateTests.cpp: NSDate's reference date, conversions, ordering and
// description.
#include <Foundation/NSDate.h>

#include "StringsTestSupport.h"

#include <Testing/ManualClock.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

using namespace StringsTest;

namespace {

TEST(Date, Descriptions)
{
    struct {
        const char* label;
        Ref<NSDate> date;
        const char* description;
    } cases[] = {
        { "reference date", NSDate::dateWithTimeIntervalSinceReferenceDate(0), "2001-01-01 00:00:00 +0000" },
        { "1970", NSDate::dateWithTimeIntervalSince1970(0), "1970-01-01 00:00:00 +0000" },
        { "half a second before", NSDate::dateWithTimeIntervalSinceReferenceDate(-0.5), "2000-12-31 23:59:59 +0000" },
        { "fraction dropped", NSDate::dateWithTimeIntervalSinceReferenceDate(59.999), "2001-01-01 00:00:59 +0000" },
        { "billennium", NSDate::dateWithTimeIntervalSince1970(1e9), "2001-09-09 01:46:40 +0000" },
        { "leap day", NSDate::dateWithTimeIntervalSince1970(1709208000), "2024-02-29 12:00:00 +0000" },
        { "before 1970", NSDate::dateWithTimeIntervalSince1970(-86400 * 365.0), "1969-01-01 00:00:00 +0000" },
        { "distant past", Ref<NSDate>(NSDate::distantPast()), "0001-12-30 00:00:00 +0000" },
        { "distant future", Ref<NSDate>(NSDate::distantFuture()), "4001-01-01 00:00:00 +0000" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(str(c.date->description()), c.description);
    }
}

TEST(Date, IntervalsAndConversions)
{
    Ref<NSDate> epoch = NSDate::dateWithTimeIntervalSince1970(0);
    EXPECT_EQ(epoch->timeIntervalSinceReferenceDate(), -978307200.0);
    EXPECT_EQ(NSDate::dateWithTimeIntervalSince1970(978307200)->timeIntervalSinceReferenceDate(), 0.0);
    Ref<NSDate> later = epoch->dateByAddingTimeInterval(90.5);
    EXPECT_EQ(later->timeIntervalSince1970(), 90.5);
    EXPECT_EQ(later->timeIntervalSinceDate(epoch), 90.5);
    EXPECT_EQ(NSDate::dateWithTimeInterval(10, later)->timeIntervalSince1970(), 100.5);

    // date() is now, on the wall clock.
    double wallClock = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    Ref<NSDate> now = NSDate::date();
    EXPECT_NEAR(now->timeIntervalSince1970(), wallClock, 1.0);
    EXPECT_LE(now->timeIntervalSinceNow(), 0.0);
    EXPECT_GT(now->timeIntervalSinceNow(), -1.0);
    EXPECT_NEAR(NSDate::dateWithTimeIntervalSinceNow(60)->timeIntervalSinceNow(), 60.0, 1.0);
    EXPECT_NEAR(NSDate::currentTimeIntervalSinceReferenceDate(), now->timeIntervalSinceReferenceDate(), 1.0);
}

TEST(Date, Ordering)
{
    Ref<NSDate> early = NSDate::dateWithTimeIntervalSinceReferenceDate(1);
    Ref<NSDate> late = NSDate::dateWithTimeIntervalSinceReferenceDate(2);
    Ref<NSDate> alsoEarly = NSDate::dateWithTimeIntervalSinceReferenceDate(1);
    EXPECT_EQ(early->compare(late), NSOrderedAscending);
    EXPECT_EQ(late->compare(early), NSOrderedDescending);
    EXPECT_EQ(early->compare(alsoEarly), NSOrderedSame);
    EXPECT_EQ(early->earlierDate(late).get(), early.get());
    EXPECT_EQ(late->earlierDate(early).get(), early.get());
    EXPECT_EQ(early->laterDate(late).get(), late.get());
    // Equal dates answer the receiver.
    EXPECT_EQ(early->earlierDate(alsoEarly).get(), early.get());
    EXPECT_EQ(alsoEarly->laterDate(early).get(), alsoEarly.get());
    EXPECT_TRUE(early->isEqual(alsoEarly));
    EXPECT_EQ(early->hash(), alsoEarly->hash());
    EXPECT_FALSE(early->isEqual(late));
    EXPECT_EQ(NSDate::distantPast()->compare(NSDate::date()), NSOrderedAscending);
    EXPECT_EQ(NSDate::distantFuture()->compare(NSDate::date()), NSOrderedDescending);
    EXPECT_EQ(raisedName([&] { early->compare(nullptr); }), "NSInvalidArgumentException");
}

}

TEST(Date, NowFollowsTheSharedClock)
{
    Testing::ManualClock clock;
    Ref<NSDate> before = NSDate::date();
    clock.advance(90);
    EXPECT_DOUBLE_EQ(NSDate::date()->timeIntervalSinceDate(before), 90);
}
