// SourceTests.cpp: data and timer sources.
#include <dispatch/dispatch.h>

#include <ObjC/Lock.h>
#include <Testing/ManualClock.h>
#include <Testing/RunLoopPump.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using Testing::pumpMainRunLoopUntil;

namespace {

// Records the data of each delivery.
struct Deliveries {
    Lock lock;
    std::vector<unsigned long> data GUARDED_BY(lock);

    void record(unsigned long value)
    {
        Locker locker { lock };
        data.push_back(value);
    }
    std::vector<unsigned long> snapshot()
    {
        Locker locker { lock };
        return data;
    }
    size_t count() { return snapshot().size(); }
};

// Cancels the source also when a test stops early, so its handler cannot
// outlive the test's state.
struct CancelOnExit {
    dispatch_source_s* source;
    ~CancelOnExit() { dispatch_source_cancel(source); }
};

TEST(DispatchSource, DataSourcesCoalesceWhatArrivesWhileSuspended)
{
    struct Case {
        dispatch_source_type_t type;
        std::vector<unsigned long> merged;
        unsigned long expected;
    };
    const Case cases[] = {
        { DISPATCH_SOURCE_TYPE_DATA_ADD, { 1, 2, 3, 0 }, 6 },
        { DISPATCH_SOURCE_TYPE_DATA_OR, { 1, 2, 4, 1, 0 }, 7 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type == DISPATCH_SOURCE_TYPE_DATA_ADD ? "add" : "or");
        dispatch_queue_t queue = dispatch_queue_create("source", DISPATCH_QUEUE_SERIAL);
        dispatch_source_t source = dispatch_source_create(c.type, 0, 0, queue);
        CancelOnExit guard { source };
        Deliveries deliveries;
        dispatch_source_s* raw = source;
        dispatch_source_set_event_handler(source, [&, raw] { deliveries.record(dispatch_source_get_data(raw)); });
        // Created suspended: merging delivers nothing yet.
        for (unsigned long value : c.merged)
            dispatch_source_merge_data(source, value);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(deliveries.count(), 0u);
        dispatch_resume(source);
        ASSERT_TRUE(pumpMainRunLoopUntil([&] { return deliveries.count() == 1; }));
        EXPECT_EQ(deliveries.snapshot()[0], c.expected);

        // Later merges are delivered afresh, and not after cancellation.
        dispatch_source_merge_data(source, 8);
        ASSERT_TRUE(pumpMainRunLoopUntil([&] { return deliveries.count() == 2; }));
        EXPECT_EQ(deliveries.snapshot()[1], 8u);
        std::atomic<bool> cancelled { false };
        dispatch_source_set_cancel_handler(source, [&] { cancelled = true; });
        dispatch_source_cancel(source);
        EXPECT_NE(dispatch_source_testcancel(source), 0);
        dispatch_source_merge_data(source, 1);
        ASSERT_TRUE(pumpMainRunLoopUntil([&] { return cancelled.load(); }));
        dispatch_sync(queue, [] { });
        EXPECT_EQ(deliveries.count(), 2u);
    }
    EXPECT_FALSE(dispatch_source_create(DISPATCH_SOURCE_TYPE_DATA_ADD, 1, 0, nullptr));
}

TEST(DispatchSource, HandlersOfOneSourceNeverOverlapOnAConcurrentQueue)
{
    dispatch_queue_t queue = dispatch_queue_create("concurrent", DISPATCH_QUEUE_CONCURRENT);
    dispatch_source_t source = dispatch_source_create(DISPATCH_SOURCE_TYPE_DATA_ADD, 0, 0, queue);
    CancelOnExit guard { source };
    std::atomic<int> running { 0 }, overlaps { 0 };
    std::atomic<unsigned long> total { 0 };
    dispatch_source_s* raw = source;
    dispatch_source_set_event_handler(source, [&, raw] {
        if (++running > 1)
            ++overlaps;
        total += dispatch_source_get_data(raw);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        --running;
    });
    dispatch_resume(source);
    std::vector<std::thread> mergers;
    for (int t = 0; t < 4; ++t)
        mergers.emplace_back([&] {
            for (int i = 0; i < 200; ++i)
                dispatch_source_merge_data(raw, 1);
        });
    for (auto& merger : mergers)
        merger.join();
    // Wait for the last handler to leave too: it uses this frame's counters.
    ASSERT_TRUE(pumpMainRunLoopUntil([&] { return total == 800 && running == 0; }));
    EXPECT_EQ(overlaps.load(), 0);
    dispatch_source_cancel(source);
}

TEST(DispatchSource, TimersFireOnTheirClockUntilCancelled)
{
    struct Case {
        const char* name;
        dispatch_time_t (*start)(int64_t);
    };
    const Case cases[] = {
        { "monotonic", [](int64_t delta) { return dispatch_time(DISPATCH_TIME_NOW, delta); } },
        { "wall", [](int64_t delta) { return dispatch_walltime(nullptr, delta); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dispatch_source_t timer = dispatch_source_create(DISPATCH_SOURCE_TYPE_TIMER, 0, 0, dispatch_get_main_queue());
        CancelOnExit guard { timer };
        std::atomic<int> firings { 0 };
        std::atomic<bool> cancelled { false };
        auto start = std::chrono::steady_clock::now();
        std::chrono::steady_clock::duration firstAfter {};
        dispatch_source_set_event_handler(timer, [&] {
            if (firings++ == 0)
                firstAfter = std::chrono::steady_clock::now() - start;
        });
        dispatch_source_set_cancel_handler(timer, [&] { cancelled = true; });
        dispatch_source_set_timer(timer, c.start(30 * int64_t(NSEC_PER_MSEC)), 10 * NSEC_PER_MSEC, 0);
        dispatch_resume(timer);
        ASSERT_TRUE(pumpMainRunLoopUntil([&] { return firings >= 3; }));
        EXPECT_GE(firstAfter, std::chrono::milliseconds(29));
        dispatch_source_cancel(timer);
        ASSERT_TRUE(pumpMainRunLoopUntil([&] { return cancelled.load(); }));
        int atCancel = firings;
        Testing::pumpMainRunLoop(0.05);
        EXPECT_EQ(firings.load(), atCancel);
    }
}

TEST(DispatchSource, OneShotTimerFiresOnce)
{
    dispatch_source_t timer = dispatch_source_create(DISPATCH_SOURCE_TYPE_TIMER, 0, 0, dispatch_get_main_queue());
    CancelOnExit guard { timer };
    std::atomic<int> firings { 0 };
    dispatch_source_set_event_handler(timer, [&] { ++firings; });
    dispatch_source_set_timer(timer, dispatch_time(DISPATCH_TIME_NOW, 5 * int64_t(NSEC_PER_MSEC)), DISPATCH_TIME_FOREVER, 0);
    dispatch_resume(timer);
    ASSERT_TRUE(pumpMainRunLoopUntil([&] { return firings == 1; }));
    Testing::pumpMainRunLoop(0.05);
    EXPECT_EQ(firings.load(), 1);
    dispatch_source_cancel(timer);
}

TEST(DispatchSource, ManualClockDrivesTimersAndCountsMissedFirings)
{
    Testing::ManualClock clock;
    dispatch_source_t timer = dispatch_source_create(DISPATCH_SOURCE_TYPE_TIMER, 0, 0, dispatch_get_main_queue());
    CancelOnExit guard { timer };
    Deliveries deliveries;
    dispatch_source_s* raw = timer;
    dispatch_source_set_event_handler(timer, [&, raw] { deliveries.record(dispatch_source_get_data(raw)); });
    dispatch_source_set_timer(timer, dispatch_time(DISPATCH_TIME_NOW, int64_t(NSEC_PER_SEC)), NSEC_PER_SEC, 0);
    dispatch_resume(timer);

    ASSERT_TRUE(Testing::pumpMainRunLoopUntilDueWorkRan());
    EXPECT_EQ(deliveries.count(), 0u);
    clock.advance(0.5);
    ASSERT_TRUE(Testing::pumpMainRunLoopUntilDueWorkRan());
    EXPECT_EQ(deliveries.count(), 0u);
    clock.advance(0.5);
    ASSERT_TRUE(pumpMainRunLoopUntil([&] { return deliveries.count() == 1; }));
    clock.advance(3.2);
    ASSERT_TRUE(pumpMainRunLoopUntil([&] { return deliveries.count() == 2; }));
    EXPECT_EQ(deliveries.snapshot(), (std::vector<unsigned long> { 1, 3 }));
    // The schedule stays on its phase: the next firing is at 5 s.
    clock.advance(0.7);
    ASSERT_TRUE(Testing::pumpMainRunLoopUntilDueWorkRan());
    EXPECT_EQ(deliveries.count(), 2u);
    clock.advance(0.1);
    ASSERT_TRUE(pumpMainRunLoopUntil([&] { return deliveries.count() == 3; }));
    EXPECT_EQ(deliveries.snapshot().back(), 1u);
    dispatch_source_cancel(timer);
}

TEST(DispatchSource, SuspendedTimerDeliversItsFiringsOnResume)
{
    Testing::ManualClock clock;
    dispatch_source_t timer = dispatch_source_create(DISPATCH_SOURCE_TYPE_TIMER, 0, 0, dispatch_get_main_queue());
    CancelOnExit guard { timer };
    Deliveries deliveries;
    dispatch_source_s* raw = timer;
    dispatch_source_set_event_handler(timer, [&, raw] { deliveries.record(dispatch_source_get_data(raw)); });
    dispatch_source_set_timer(timer, dispatch_time(DISPATCH_TIME_NOW, int64_t(NSEC_PER_SEC)), NSEC_PER_SEC, 0);
    dispatch_resume(timer);
    dispatch_suspend(timer);
    for (int i = 0; i < 3; ++i)
        clock.advance(1.0);
    ASSERT_TRUE(Testing::pumpMainRunLoopUntilDueWorkRan());
    EXPECT_EQ(deliveries.count(), 0u);
    dispatch_resume(timer);
    ASSERT_TRUE(pumpMainRunLoopUntil([&] { return deliveries.count() == 1; }));
    EXPECT_EQ(deliveries.snapshot()[0], 3u);
    dispatch_source_cancel(timer);
}

}
