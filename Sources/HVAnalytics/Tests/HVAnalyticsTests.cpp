// HVAnalyticsTests.cpp: events logged through the analytics logger.
#include <HVAnalytics/HVAnalytics.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSNumber.h>
#include <Testing/ManualClock.h>
#include <Testing/Strings.h>

#include <gtest/gtest.h>

namespace {

NSDictionary* eventAt(NSArray* events, NSUInteger index)
{
    return cast<NSDictionary>(events->objectAtIndex(index));
}

TEST(HVAnalytics, RecordsEventsStampedWithTheMediaClock)
{
    Testing::ManualClock clock;
    auto analytics = make<HVAnalytics>();
    Ref<NSMutableDictionary> extra = NSMutableDictionary::dictionaryWithKeysAndObjects({ { NSSTR("page"), NSSTR("timeline") } });
    double now = analytics->currentTimestamp();
    analytics->logEvent(NSSTR("open"), NSSTR("pages"), extra);
    clock.advance(2.5);
    analytics->logEvent(NSSTR("close"), NSSTR(""), nullptr);
    // The extra was copied when logged.
    extra->setObject(NSSTR("changed"), NSSTR("page"));

    Ref<NSArray> events = analytics->pendingEvents();
    ASSERT_EQ(events->count(), 2u);
    Ref<NSDictionary> expectedFirst = NSDictionary::dictionaryWithKeysAndObjects({
        { NSSTR("name"), NSSTR("open") },
        { NSSTR("time"), NSNumber::numberWithDouble(now) },
        { NSSTR("module"), NSSTR("pages") },
        { NSSTR("extra"), NSDictionary::dictionaryWithKeysAndObjects({ { NSSTR("page"), NSSTR("timeline") } }) },
    });
    EXPECT_TRUE(eventAt(events, 0)->isEqual(expectedFirst)) << str(eventAt(events, 0));
    Ref<NSDictionary> expectedSecond = NSDictionary::dictionaryWithKeysAndObjects({
        { NSSTR("name"), NSSTR("close") },
        { NSSTR("time"), NSNumber::numberWithDouble(now + 2.5) },
    });
    EXPECT_TRUE(eventAt(events, 1)->isEqual(expectedSecond)) << str(eventAt(events, 1));
}

TEST(HVAnalytics, ServesAsTheSoftErrorReporter)
{
    auto analytics = make<HVAnalytics>();
    HVSoftErrorLogger::setSoftErrorReporter(analytics.get());
    HVSoftErrorLogger::logSoftErrorWithClassName(nullptr, "-[HVRequesterAnalyticsProcessor onEventEmitterQueueClosed:context:]", 78, 2,
        HVSoftErrorTagAnalytics, "Unknown network request type for %@", NSSTR("https://example.invalid/"));
    HVSoftErrorLogger::setSoftErrorReporter(nullptr);

    Ref<NSArray> events = analytics->pendingEvents();
    ASSERT_EQ(events->count(), 1u);
    NSDictionary* event = eventAt(events, 0);
    EXPECT_TRUE(NSSTR("soft_error")->isEqual(event->objectForKey(NSSTR("name"))));
    EXPECT_TRUE(NSSTR("soft_error_logger")->isEqual(event->objectForKey(NSSTR("module"))));
    auto* extra = dyn_cast<NSDictionary>(event->objectForKey(NSSTR("extra")));
    ASSERT_TRUE(extra);
    EXPECT_TRUE(NSSTR("warn")->isEqual(extra->objectForKey(NSSTR("level"))));
    EXPECT_TRUE(NSSTR("core.analytics")->isEqual(extra->objectForKey(NSSTR("tag"))));
    EXPECT_EQ(HVAnalytics::sharedAnalytics(), HVAnalytics::sharedAnalytics());
}

}
