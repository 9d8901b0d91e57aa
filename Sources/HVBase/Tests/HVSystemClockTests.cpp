#include <HVBase/HVMath.h>
#include <HVBase/HVSystemClock.h>

#include <gtest/gtest.h>

#include <ctime>
#include <sys/sysinfo.h>

TEST(HVSystemClock, NowIsTheCurrentDate)
{
    Ref<HVSystemClock> clock = HVSystemClock::clock();
    HVClock* asClock = clock.get();
    NSTimeInterval before = NSDate::currentTimeIntervalSinceReferenceDate();
    Ref<NSDate> now = asClock->now();
    NSTimeInterval after = NSDate::currentTimeIntervalSinceReferenceDate();
    EXPECT_GE(now->timeIntervalSinceReferenceDate(), before);
    EXPECT_LE(now->timeIntervalSinceReferenceDate(), after);
    EXPECT_NE(HVSystemClock::clock().get(), clock.get());
    EXPECT_TRUE(clock->conformsToProtocol(HVClock::protocolObject()));
}

TEST(HVSystemClock, UptimeAgreesWithTheKernel)
{
    struct sysinfo info;
    ASSERT_EQ(sysinfo(&info), 0);
    int32_t uptime = HVSystemUptime::now();
    EXPECT_GT(uptime, 0);
    // Boot time is whole seconds and the two reads are a moment apart.
    EXPECT_NEAR(uptime, info.uptime, 2);
}

TEST(HVSystemClock, MonotonicClocksNeverGoBack)
{
    uint64_t nanoseconds = HVMonotonicTimeNanoseconds();
    double seconds = HVMonotonicTimeSeconds();
    for (int i = 0; i < 1000; ++i) {
        uint64_t nextNanoseconds = HVMonotonicTimeNanoseconds();
        double nextSeconds = HVMonotonicTimeSeconds();
        ASSERT_GE(nextNanoseconds, nanoseconds);
        ASSERT_GE(nextSeconds, seconds);
        nanoseconds = nextNanoseconds;
        seconds = nextSeconds;
    }
}
