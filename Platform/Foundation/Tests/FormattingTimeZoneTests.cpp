// FormattingTimeZoneTests.cpp: time zones by name and offset, across
// daylight-saving changes; the system, default and local time zones.
#include <Foundation/NSTimeZone.h>

#include "FormattingTestSupport.h"

#include <Foundation/NSNotificationCenter.h>

#include <gtest/gtest.h>

using namespace FormattingTest;

namespace {

TEST(TimeZone, OffsetsAndAbbreviationsAcrossDaylightSavingChanges)
{
    struct {
        const char* name;
        Ref<NSDate> date;
        NSInteger offset;
        bool isDaylight;
        const char* abbreviation;
    } cases[] = {
        { "America/Los_Angeles", utc(2014, 3, 9, 9, 59, 59), -28800, false, "PST" },
        { "America/Los_Angeles", utc(2014, 3, 9, 10, 0, 0), -25200, true, "PDT" },
        { "America/Los_Angeles", utc(2014, 11, 2, 8, 59, 59), -25200, true, "PDT" },
        { "America/Los_Angeles", utc(2014, 11, 2, 9, 0, 0), -28800, false, "PST" },
        // The standard offsets at the instant 0 that event timestamps use.
        { "US/Pacific", utc(1970, 1, 1), -28800, false, "PST" },
        { "Asia/Kolkata", utc(2014, 7, 1), 19800, false, "GMT+5:30" },
        { "Asia/Kolkata", utc(1970, 1, 1), 19800, false, "GMT+5:30" },
        { "UTC", utc(2014, 7, 1), 0, false, "UTC" },
        { "GMT", utc(2014, 7, 1), 0, false, "GMT" },
        { "Europe/Berlin", utc(2014, 7, 1), 7200, true, "GMT+2" },
        { "GMT+0530", utc(2014, 7, 1), 19800, false, "GMT+0530" },
        { "GMT-08:00", utc(2014, 7, 1), -28800, false, "GMT-08:00" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + utcText(c.date));
        Ref<NSTimeZone> timeZone = zone(c.name);
        ASSERT_TRUE(timeZone);
        EXPECT_EQ(str(timeZone->name()), c.name);
        EXPECT_EQ(timeZone->secondsFromGMTForDate(c.date), c.offset);
        EXPECT_EQ(timeZone->isDaylightSavingTimeForDate(c.date), c.isDaylight);
        EXPECT_EQ(str(timeZone->abbreviationForDate(c.date)), c.abbreviation);
    }
}

TEST(TimeZone, UnknownNamesAndOffsetsOutOfRangeGiveNil)
{
    for (const char* name : { "Mars/Olympus_Mons", "", "GMT+25", "America/Los Angeles", "PST8PDT/x" }) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(zone(name));
    }
    EXPECT_FALSE(NSTimeZone::timeZoneWithName(nullptr));

    struct {
        NSInteger seconds;
        const char* name;
    } offsets[] = {
        { 0, "GMT" },
        { 19800, "GMT+0530" },
        { -28800, "GMT-0800" },
        { 18 * 3600, "GMT+1800" },
        { -18 * 3600, "GMT-1800" },
        { 18 * 3600 + 1, "<nil>" },
        { -19 * 3600, "<nil>" },
    };
    for (const auto& c : offsets) {
        SCOPED_TRACE(c.seconds);
        Ref<NSTimeZone> timeZone = NSTimeZone::timeZoneForSecondsFromGMT(c.seconds);
        EXPECT_EQ(str(timeZone ? timeZone->name() : nullptr), c.name);
        if (!timeZone)
            continue;
        EXPECT_EQ(timeZone->secondsFromGMTForDate(utc(2014, 7, 1)), c.seconds);
        EXPECT_EQ(str(timeZone->abbreviationForDate(utc(2014, 7, 1))), c.name);
        EXPECT_FALSE(timeZone->isDaylightSavingTimeForDate(utc(2014, 7, 1)));
    }
}

TEST(TimeZone, EqualityFollowsTheName)
{
    EXPECT_TRUE(zone("Asia/Kolkata")->isEqual(zone("Asia/Kolkata")));
    EXPECT_EQ(zone("Asia/Kolkata")->hash(), zone("Asia/Kolkata")->hash());
    EXPECT_FALSE(zone("US/Pacific")->isEqual(zone("America/Los_Angeles")));
    EXPECT_FALSE(zone("UTC")->isEqual(NSSTR("UTC")));
    EXPECT_TRUE(NSTimeZone::timeZoneForSecondsFromGMT(19800)->isEqual(zone("GMT+0530")));
}

TEST(TimeZone, SystemTimeZoneComesFromTZAndAnnouncesChanges)
{
    ScopedZoneAndLocale restore;
    ScopedEnvironment environment;
    environment.set("TZ", "Europe/Paris");
    NSTimeZone::resetSystemTimeZone();
    EXPECT_EQ(str(NSTimeZone::systemTimeZone()->name()), "Europe/Paris");
    int changes = 0;
    Ref<NSObject> token = NSNotificationCenter::defaultCenter()->addObserverForName(NSSystemTimeZoneDidChangeNotification, nullptr, nullptr, [&](NSNotification*) { ++changes; });

    struct {
        const char* tz;
        const char* name;
    } cases[] = {
        { ":Asia/Kolkata", "Asia/Kolkata" },
        { "America/Los_Angeles", "America/Los_Angeles" },
        { "/usr/share/zoneinfo/Europe/Berlin", "Europe/Berlin" },
        { "", "UTC" },
        { "Nowhere/Special", "GMT" },
    };
    int expectedChanges = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tz);
        environment.set("TZ", c.tz);
        NSTimeZone::resetSystemTimeZone();
        EXPECT_EQ(changes, ++expectedChanges);
        EXPECT_EQ(str(NSTimeZone::systemTimeZone()->name()), c.name);
        EXPECT_EQ(str(NSTimeZone::defaultTimeZone()->name()), c.name);
    }

    // Reading it again without a change announces nothing.
    int before = changes;
    NSTimeZone::resetSystemTimeZone();
    EXPECT_EQ(changes, before);
    NSNotificationCenter::defaultCenter()->removeObserver(token);
}

TEST(TimeZone, DefaultAndLocalTimeZones)
{
    ScopedZoneAndLocale restore;
    ScopedEnvironment environment;
    environment.set("TZ", "America/Los_Angeles");
    NSTimeZone::resetSystemTimeZone();

    Ref<NSTimeZone> local = NSTimeZone::localTimeZone();
    EXPECT_EQ(str(local->name()), "America/Los_Angeles");
    NSTimeZone::setDefaultTimeZone(zone("Asia/Kolkata"));
    EXPECT_EQ(str(NSTimeZone::defaultTimeZone()->name()), "Asia/Kolkata");
    EXPECT_EQ(str(NSTimeZone::systemTimeZone()->name()), "America/Los_Angeles");
    // The local zone follows the default one; an earlier default does not.
    EXPECT_EQ(str(local->name()), "Asia/Kolkata");
    EXPECT_EQ(local->secondsFromGMTForDate(utc(2014, 1, 1)), 19800);
    EXPECT_TRUE(local->isEqual(zone("Asia/Kolkata")));
    EXPECT_EQ(str(local->description()), "Local Time Zone (Asia/Kolkata (GMT+5:30) offset 19800)");

    // Making the local zone the default takes the zone it stands for.
    NSTimeZone::setDefaultTimeZone(local);
    EXPECT_EQ(str(NSTimeZone::defaultTimeZone()->name()), "Asia/Kolkata");
    NSTimeZone::setDefaultTimeZone(nullptr);
    EXPECT_EQ(str(local->name()), "America/Los_Angeles");
}

}
