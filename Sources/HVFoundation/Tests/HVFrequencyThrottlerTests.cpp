// HVFrequencyThrottlerTests.cpp: which calls run the block.
#include <HVFoundation/HVFrequencyThrottler.h>

#include <HVBaseTestSupport/SoftAssertCapture.h>

#include <atomic>
#include <thread>

namespace {

class HVFrequencyThrottlerTest : public SoftAssertCapture { };

// The 1-based numbers of the calls among `calls` that ran the block.
std::vector<int> runningCalls(HVFrequencyThrottler& throttler, const int& runs, int calls)
{
    std::vector<int> result;
    for (int call = 1; call <= calls; ++call) {
        int before = runs;
        throttler.callWithThrottling();
        if (runs != before)
            result.push_back(call);
    }
    return result;
}

TEST_F(HVFrequencyThrottlerTest, RunsOnceEveryNCalls)
{
    struct Case {
        NSUInteger period;
        NSUInteger options;
        std::vector<int> calls;
    };
    const Case cases[] = {
        { 3, 0, { 3, 6 } },
        { 3, HVFrequencyThrottlerOptionLeading, { 1, 4, 7 } },
        { 1, 0, { 1, 2, 3, 4, 5, 6, 7 } },
        { 1, HVFrequencyThrottlerOptionLeading, { 1, 2, 3, 4, 5, 6, 7 } },
        { 10, 0, {} },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testing::Message() << "N " << testCase.period << " options " << testCase.options);
        int runs = 0;
        auto throttler = make<HVFrequencyThrottler>(testCase.period, testCase.options, [&] { ++runs; });
        EXPECT_EQ(runningCalls(*throttler, runs, 7), testCase.calls);
    }
    EXPECT_TRUE(takeAssertionReasons().empty());
}

TEST_F(HVFrequencyThrottlerTest, ResetRestartsTheCount)
{
    for (NSUInteger options : { NSUInteger(0), NSUInteger(HVFrequencyThrottlerOptionLeading) }) {
        SCOPED_TRACE(options);
        int runs = 0;
        auto throttler = make<HVFrequencyThrottler>(3, options, [&] { ++runs; });
        runningCalls(*throttler, runs, 2);
        throttler->reset();
        EXPECT_EQ(runningCalls(*throttler, runs, 4), (options ? std::vector<int> { 1, 4 } : std::vector<int> { 3 }));
    }
}

TEST_F(HVFrequencyThrottlerTest, ZeroPeriodAndNilBlockAreReportedAndNeverRun)
{
    int runs = 0;
    auto zero = make<HVFrequencyThrottler>(0, HVFrequencyThrottlerOptionLeading, [&] { ++runs; });
    EXPECT_EQ(takeAssertionReasons(), std::vector<std::string> { "frequency cannot be zero" });
    EXPECT_EQ(runningCalls(*zero, runs, 3), std::vector<int> {});

    auto noBlock = make<HVFrequencyThrottler>(2, HVFrequencyThrottlerOptionLeading, nullptr);
    EXPECT_EQ(takeAssertionReasons(), std::vector<std::string> { "block cannot be nil" });
    noBlock->callWithThrottling();
}

TEST_F(HVFrequencyThrottlerTest, CountsEveryCallFromManyThreads)
{
    std::atomic<int> runs = 0;
    auto throttler = make<HVFrequencyThrottler>(5, 0, [&] { ++runs; });
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 4; ++thread) {
        threads.emplace_back([&] {
            for (int call = 0; call < 250; ++call)
                throttler->callWithThrottling();
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(runs.load(), 200);
}

}
