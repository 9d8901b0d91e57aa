// HVExponentialBackoffTimerTests.cpp: delay sequences and caps, and firing
// on the manual clock.
#include <HVFoundation/HVExponentialBackoffTimer.h>

#include <HVFoundation/HVTimerDispatchSource.h>

#include <HVBaseTestSupport/SoftAssertCapture.h>

#include <Foundation/NSDate.h>

#include <Testing/ManualClock.h>
#include <Testing/RunLoopPump.h>

namespace {

class HVExponentialBackoffTimerTest : public SoftAssertCapture {
protected:
    // Moves the clock and lets the main queue run what became due.
    void advance(double seconds)
    {
        m_clock.advance(seconds);
        EXPECT_TRUE(Testing::pumpMainRunLoopUntilDueWorkRan());
    }

    Testing::ManualClock m_clock;
};

TEST_F(HVExponentialBackoffTimerTest, DelaysDoubleUpToTheCapAndResetStartsOver)
{
    struct Case {
        int32_t base;
        int32_t maxExponent;
        std::vector<double> delays;
        std::vector<std::string> reports;
    };
    const Case cases[] = {
        { 2, 5, { 2, 4, 8, 16, 32, 64, 64 }, {} },
        { 1, 0, { 1, 1, 1 }, {} },
        { 3, 2, { 3, 6, 12, 12 }, {} },
        // 1 << 31 is negative as a 32-bit result, larger shifts give 0.
        { 1, 40, { 1 << 29, 1 << 30, -2147483648.0, 0, 0 }, { "backoff duration must be positive", "Must have a valid interval" } },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testing::Message() << "base " << testCase.base << " max " << testCase.maxExponent);
        auto backoff = make<HVExponentialBackoffTimer>(testCase.base, testCase.maxExponent);
        if (testCase.maxExponent > 29)
            backoff->setCurrentExponent(29);
        std::vector<double> delays;
        for (size_t index = 0; index < testCase.delays.size(); ++index)
            delays.push_back(backoff->scheduleNextTimer([] { }));
        EXPECT_EQ(delays, testCase.delays);
        EXPECT_EQ(takeAssertionReasons(), testCase.reports);
        backoff->reset();
        EXPECT_FALSE(backoff->hasPendingTimer());
        EXPECT_EQ(backoff->currentExponent(), 0);
        EXPECT_EQ(backoff->scheduleNextTimer([] { }), testCase.base);
        backoff->reset();
    }
}

TEST_F(HVExponentialBackoffTimerTest, FiresOnceAfterTheDelayAndKeepsTheExponent)
{
    auto backoff = make<HVExponentialBackoffTimer>(2, 5);
    int fired = 0;
    EXPECT_EQ(backoff->scheduleNextTimer([&] { ++fired; }), 2.0);
    ASSERT_TRUE(backoff->hasPendingTimer());
    ASSERT_TRUE(backoff->fireDate());
    EXPECT_NEAR(backoff->fireDate()->timeIntervalSinceReferenceDate() - NSDate::currentTimeIntervalSinceReferenceDate(), 2.0, 1e-6);

    advance(1.9);
    EXPECT_EQ(fired, 0);
    advance(0.2);
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(backoff->hasPendingTimer());
    EXPECT_FALSE(backoff->fireDate());

    // Not again: it fires once.
    advance(10);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(backoff->scheduleNextTimer([] { }), 4.0);
    backoff->reset();
}

TEST_F(HVExponentialBackoffTimerTest, SchedulingAgainReplacesThePendingTimer)
{
    auto backoff = make<HVExponentialBackoffTimer>(1, 5);
    std::vector<std::string> fired;
    backoff->scheduleNextTimer([&] { fired.push_back("first"); });
    backoff->scheduleNextTimer([&] { fired.push_back("second"); });
    advance(5);
    EXPECT_EQ(fired, std::vector<std::string> { "second" });
}

TEST_F(HVExponentialBackoffTimerTest, ResetCancelsThePendingTimer)
{
    auto backoff = make<HVExponentialBackoffTimer>(1, 5);
    bool fired = false;
    backoff->scheduleNextTimer([&] { fired = true; });
    backoff->reset();
    EXPECT_FALSE(backoff->fireDate());
    advance(5);
    EXPECT_FALSE(fired);
}

TEST_F(HVExponentialBackoffTimerTest, PendingTimerKeepsTheBackoffAliveAndDestructionCancels)
{
    bool fired = false;
    Weak<HVExponentialBackoffTimer> weakBackoff;
    {
        auto backoff = make<HVExponentialBackoffTimer>(1, 5);
        weakBackoff = backoff.get();
        backoff->scheduleNextTimer([&] { fired = true; });
    }
    EXPECT_TRUE(weakBackoff.lock());
    advance(1.5);
    EXPECT_TRUE(fired);
    // Once fired, nothing holds it any more.
    EXPECT_FALSE(weakBackoff.lock());
}

TEST_F(HVExponentialBackoffTimerTest, BlockMayScheduleTheNextRetry)
{
    auto backoff = make<HVExponentialBackoffTimer>(1, 5);
    std::vector<double> delays;
    std::function<void()> retry = [&] {
        if (delays.size() < 3)
            delays.push_back(backoff->scheduleNextTimer(retry));
    };
    delays.push_back(backoff->scheduleNextTimer(retry));
    advance(1.01);
    advance(2.01);
    EXPECT_EQ(delays, (std::vector<double> { 1, 2, 4 }));
    // The retry scheduled from the block is pending; firing did not cancel it.
    EXPECT_TRUE(backoff->hasPendingTimer());
    advance(4.01);
    EXPECT_FALSE(backoff->hasPendingTimer());
}

TEST_F(HVExponentialBackoffTimerTest, NilBlockIsReported)
{
    auto backoff = make<HVExponentialBackoffTimer>(1, 5);
    backoff->scheduleNextTimer(nullptr);
    EXPECT_EQ(takeAssertionReasons(), std::vector<std::string> { "The backoff timer callback should never be nil." });
    advance(2);
    EXPECT_FALSE(backoff->hasPendingTimer());
}

}
