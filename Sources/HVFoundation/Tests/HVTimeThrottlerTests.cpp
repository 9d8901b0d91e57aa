// HVTimeThrottlerTests.cpp: throttling windows on a scripted clock, and the
// default clock and scheduling on the main run loop.
#include <HVFoundation/HVTimeThrottler.h>

#include <HVBaseTestSupport/SoftAssertCapture.h>

#include <Foundation/NSException.h>

#include <Testing/ManualClock.h>
#include <Testing/RunLoopPump.h>

namespace {

// A clock and a scheduler the test moves by hand: scheduled runs happen when
// the clock passes their time.
class ScriptedTime {
public:
    double now { 0 };

    std::function<double()> timeBlock()
    {
        return [this] { return now; };
    }
    HVTimeThrottler::CallAfterBlock callAfterBlock()
    {
        return [this](double delay, std::function<void()> block) -> HVTimeThrottler::Cancel {
            delays.push_back(delay);
            auto entry = std::make_shared<Scheduled>(Scheduled { now + delay, std::move(block), false });
            m_scheduled.push_back(entry);
            return [entry] { entry->cancelled = true; };
        };
    }
    // Moves the clock to `time`, running what becomes due on the way.
    void advanceTo(double time)
    {
        for (;;) {
            auto due = std::find_if(m_scheduled.begin(), m_scheduled.end(), [&](const auto& entry) { return entry->fireTime <= time; });
            if (due == m_scheduled.end())
                break;
            auto entry = *due;
            m_scheduled.erase(due);
            if (entry->cancelled)
                continue;
            now = entry->fireTime;
            entry->block();
        }
        now = time;
    }

    std::vector<double> delays;

private:
    struct Scheduled {
        double fireTime;
        std::function<void()> block;
        bool cancelled;
    };
    std::vector<std::shared_ptr<Scheduled>> m_scheduled;
};

class HVTimeThrottlerTest : public SoftAssertCapture { };

TEST_F(HVTimeThrottlerTest, RunsFollowTheOptionsAndThePeriod)
{
    struct Case {
        const char* name;
        NSUInteger options;
        double startTime;
        std::vector<double> callTimes;
        std::vector<double> expectedRuns; // times at which the block ran
        std::vector<double> expectedDelays; // trailing runs scheduled
    };
    const Case cases[] = {
        { "leading runs the first call, drops the rest", HVTimeThrottlerOptionLeading, 100, { 100, 101, 104, 105.5, 106 }, { 100, 105.5 }, {} },
        { "leading and trailing fold calls into one trailing run", HVTimeThrottlerOptionLeading | HVTimeThrottlerOptionTrailing, 100, { 100, 101, 102, 103 }, { 100, 105 }, { 4 } },
        { "trailing alone, clock from system start: first call at once", HVTimeThrottlerOptionTrailing, 100, { 100, 101, 102 }, { 100, 105 }, { 4 } },
        { "trailing alone, clock from zero: first call waits a period", HVTimeThrottlerOptionTrailing, 0, { 0, 1 }, { 5 }, { 5 } },
        { "no options, clock from zero: calls within the period are dropped", 0, 0, { 0, 3, 4.5, 6 }, { 4.5 }, {} },
        { "the period must be exceeded, not reached", HVTimeThrottlerOptionLeading, 10, { 10, 15, 15.01 }, { 10, 15.01 }, {} },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        ScriptedTime time;
        time.now = testCase.startTime;
        std::vector<double> runs;
        auto throttler = make<HVTimeThrottler>(5, testCase.options, [&] { runs.push_back(time.now); }, time.timeBlock(), time.callAfterBlock());
        for (double callTime : testCase.callTimes) {
            time.advanceTo(callTime);
            throttler->callWithThrottling();
        }
        time.advanceTo(1000);
        EXPECT_EQ(runs, testCase.expectedRuns);
        EXPECT_EQ(time.delays, testCase.expectedDelays);
    }
    EXPECT_TRUE(takeAssertionReasons().empty());
}

TEST_F(HVTimeThrottlerTest, ImmediateRunCancelsThePendingTrailingRun)
{
    ScriptedTime time;
    time.now = 100;
    std::vector<double> runs;
    auto throttler = make<HVTimeThrottler>(5, HVTimeThrottlerOptionLeading | HVTimeThrottlerOptionTrailing, [&] { runs.push_back(time.now); }, time.timeBlock(), time.callAfterBlock());
    throttler->callWithThrottling(); // runs at 100
    time.advanceTo(102);
    throttler->callWithThrottling(); // trailing at 105
    // A slow clock source: the trailing timer is late, and a call at 106
    // runs at once; the pending trailing run must then not run as well.
    time.now = 106;
    throttler->callWithThrottling();
    time.advanceTo(200);
    EXPECT_EQ(runs, (std::vector<double> { 100, 106 }));
}

TEST_F(HVTimeThrottlerTest, ResetForgetsTheLastCallAndCancelsTheTrailingRun)
{
    ScriptedTime time;
    time.now = 100;
    std::vector<double> runs;
    auto throttler = make<HVTimeThrottler>(5, HVTimeThrottlerOptionLeading | HVTimeThrottlerOptionTrailing, [&] { runs.push_back(time.now); }, time.timeBlock(), time.callAfterBlock());
    throttler->callWithThrottling();
    time.advanceTo(101);
    throttler->callWithThrottling();
    throttler->reset();
    time.advanceTo(102);
    throttler->callWithThrottling();
    time.advanceTo(200);
    EXPECT_EQ(runs, (std::vector<double> { 100, 102 }));
    EXPECT_TRUE(takeAssertionReasons().empty());
}

TEST_F(HVTimeThrottlerTest, TrailingRunAfterTheThrottlerIsGoneDoesNothing)
{
    ScriptedTime time;
    time.now = 100;
    int runs = 0;
    {
        auto throttler = make<HVTimeThrottler>(5, HVTimeThrottlerOptionLeading | HVTimeThrottlerOptionTrailing, [&] { ++runs; }, time.timeBlock(), time.callAfterBlock());
        throttler->callWithThrottling();
        throttler->callWithThrottling();
    }
    time.advanceTo(200);
    EXPECT_EQ(runs, 1);
}

TEST_F(HVTimeThrottlerTest, NilBlockRaises)
{
    try {
        make<HVTimeThrottler>(5, HVTimeThrottlerOptionLeading, nullptr);
        FAIL() << "no exception";
    } catch (const ObjCException& exception) {
        EXPECT_TRUE(exception.exception()->name()->isEqualToString(NSInvalidArgumentException));
        EXPECT_EQ(exception.exception()->reason()->utf8(), "block cannot be nil");
    }
}

TEST_F(HVTimeThrottlerTest, DefaultClockAndTimerRunTheTrailingCallOnTheRunLoop)
{
    Testing::ManualClock clock;
    int runs = 0;
    auto throttler = make<HVTimeThrottler>(5, HVTimeThrottlerOptionTrailing, [&] { ++runs; });
    // The default clock counts from system start: the first call runs now.
    throttler->callWithThrottling();
    EXPECT_EQ(runs, 1);
    throttler->callWithThrottling();
    throttler->callWithThrottling();
    EXPECT_EQ(runs, 1);
    clock.advance(4.5);
    ASSERT_TRUE(Testing::pumpMainRunLoopUntilDueWorkRan());
    EXPECT_EQ(runs, 1);
    clock.advance(1);
    EXPECT_TRUE(Testing::pumpMainRunLoopUntil([&] { return runs == 2; }));

    // Reset cancels a trailing run scheduled on the run loop.
    throttler->callWithThrottling();
    throttler->reset();
    clock.advance(10);
    ASSERT_TRUE(Testing::pumpMainRunLoopUntilDueWorkRan());
    EXPECT_EQ(runs, 2);
}

}
