// HVTimerTests.cpp: repeating fires, pauses that keep the phase, and the
// dispatch timer source wrapper, all on the manual clock.
#include <HVFoundation/HVTimer.h>
#include <HVFoundation/HVTimerDispatchSource.h>

#include <HVBaseTestSupport/SoftAssertCapture.h>

#include <CoreFoundation/CFMediaClock.h>

#include <Testing/ManualClock.h>
#include <Testing/RunLoopPump.h>

namespace {

class ManualClockTest : public SoftAssertCapture {
protected:
    // Moves the clock in small steps so that repeating timers fire at each of
    // their times, and records the offsets from `m_start` at which the
    // fires came.
    void advance(double seconds)
    {
        const double step = 0.25;
        for (double moved = 0; moved < seconds - 1e-9; moved += step) {
            m_clock.advance(std::min(step, seconds - moved));
            EXPECT_TRUE(Testing::pumpMainRunLoopUntilDueWorkRan());
        }
    }
    std::function<void()> recorder()
    {
        return [this] { fires.push_back(CFMediaClockGetCurrent() - m_start); };
    }

    Testing::ManualClock m_clock;
    double m_start { CFMediaClockGetCurrent() };
    std::vector<double> fires;
};

class HVTimerTest : public ManualClockTest { };

// The fires in whole seconds (the stepping makes them up to a step late).
std::vector<int> seconds(const std::vector<double>& fires)
{
    std::vector<int> result;
    for (double fire : fires)
        result.push_back(static_cast<int>(fire + 0.01));
    return result;
}

TEST_F(HVTimerTest, StartsSuspendedAndRepeatsOnceResumed)
{
    auto timer = make<HVTimer>(recorder(), 10);
    EXPECT_TRUE(timer->isSuspended());
    advance(25);
    EXPECT_TRUE(fires.empty());
    timer->setSuspended(false);
    advance(31);
    EXPECT_EQ(seconds(fires), (std::vector<int> { 35, 45, 55 }));
    timer->setSuspended(true);
}

TEST_F(HVTimerTest, ResumeKeepsThePhaseOfTheInterruptedInterval)
{
    struct Case {
        double minimumAfterPause;
        std::vector<int> expected; // seconds from the start
    };
    // Fire at 10, pause at 13, resume at 50: the remaining 7 seconds, or the
    // minimum after pause when that is longer, then every 10.
    const Case cases[] = {
        { 0, { 10, 57, 67 } },
        { 9, { 10, 59, 69 } },
        { 5, { 10, 57, 67 } },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.minimumAfterPause);
        m_start = CFMediaClockGetCurrent();
        fires.clear();
        auto timer = make<HVTimer>(recorder(), 10, testCase.minimumAfterPause);
        timer->setSuspended(false);
        advance(13);
        timer->setSuspended(true);
        advance(37);
        timer->setSuspended(false);
        advance(20);
        timer->setSuspended(true);
        EXPECT_EQ(seconds(fires), testCase.expected);
    }
}

TEST_F(HVTimerTest, RepeatedSuspensionWithoutChangeDoesNothing)
{
    auto timer = make<HVTimer>(recorder(), 10);
    timer->setSuspended(false);
    advance(4);
    timer->setSuspended(false); // still the first interval
    advance(7);
    EXPECT_EQ(seconds(fires), std::vector<int> { 10 });
    timer->setSuspended(true);
    timer->setSuspended(true);
    advance(30);
    EXPECT_EQ(fires.size(), 1u);
}

TEST_F(HVTimerTest, DestructionStopsARunningTimer)
{
    {
        auto timer = make<HVTimer>(recorder(), 1);
        timer->setSuspended(false);
    }
    advance(3);
    EXPECT_TRUE(fires.empty());
}

TEST_F(HVTimerTest, RunsTheBlockOnItsQueue)
{
    dispatch_queue_t queue = dispatch_queue_create("hv.timer.test", nullptr);
    std::atomic<int> fired = 0;
    std::atomic<bool> onMainThread = false;
    auto timer = make<HVTimer>([&] { ++fired; onMainThread = NSThread::isMainThread(); }, 1, 0, queue);
    timer->setSuspended(false);
    m_clock.advance(1.5);
    EXPECT_TRUE(Testing::pumpMainRunLoopUntil([&] { return fired.load() == 1; }));
    EXPECT_FALSE(onMainThread);
    timer->setSuspended(true);
}

class HVTimerDispatchSourceTest : public ManualClockTest { };

TEST_F(HVTimerDispatchSourceTest, FiresEveryIntervalUntilCancelledOrDestroyed)
{
    auto source = HVTimerDispatchSource::timerWithInterval(2 * NSEC_PER_SEC, 0, recorder());
    ASSERT_TRUE(source);
    advance(5);
    EXPECT_EQ(seconds(fires), (std::vector<int> { 2, 4 }));
    source->cancel();
    EXPECT_FALSE(source->timer());
    advance(5);
    EXPECT_EQ(fires.size(), 2u);

    fires.clear();
    source = HVTimerDispatchSource::wallTimerWithInterval(1 * NSEC_PER_SEC, 0, recorder());
    advance(1.5);
    EXPECT_EQ(fires.size(), 1u);
    source = nullptr;
    advance(3);
    EXPECT_EQ(fires.size(), 1u);
}

TEST_F(HVTimerDispatchSourceTest, StartTimeIsHonouredAndSettingATimerReplacesTheOldOne)
{
    auto source = HVTimerDispatchSource::timerOnQueue(dispatch_get_main_queue().get(), dispatch_time(DISPATCH_TIME_NOW, 3 * NSEC_PER_SEC), 10 * NSEC_PER_SEC, 0, recorder());
    advance(4);
    EXPECT_EQ(seconds(fires), std::vector<int> { 3 });

    dispatch_source_t replacement = dispatch_source_create(DISPATCH_SOURCE_TYPE_TIMER, 0, 0, dispatch_get_main_queue().get());
    bool replacementFired = false;
    dispatch_source_set_timer(replacement.get(), dispatch_time(DISPATCH_TIME_NOW, NSEC_PER_SEC), 100 * NSEC_PER_SEC, 0);
    dispatch_source_set_event_handler(replacement.get(), [&] { replacementFired = true; });
    source->setTimer(replacement);
    advance(10);
    EXPECT_TRUE(replacementFired);
    EXPECT_EQ(fires.size(), 1u);
}

TEST_F(HVTimerDispatchSourceTest, NegativeIntervalIsReported)
{
    auto source = HVTimerDispatchSource::timerWithInterval(static_cast<uint64_t>(-1), 0, [] { });
    EXPECT_EQ(takeAssertionReasons(), std::vector<std::string> { "Must have a valid interval" });
    source->cancel();
}

}
