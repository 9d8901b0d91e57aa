// QueueTests.cpp: queues, their targets, specific data, sync and the main
// queue.
#include <dispatch/dispatch.h>

#include <CoreFoundation/CFRunLoop.h>
#include <ObjC/Lock.h>
#include <Testing/ManualClock.h>
#include <Testing/RunLoopPump.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using Testing::pumpMainRunLoopUntil;

namespace {

// Tracks how many blocks run at once.
struct OverlapMeter {
    std::atomic<int> running { 0 };
    std::atomic<int> maximum { 0 };

    void enter()
    {
        int now = ++running;
        int seen = maximum.load();
        while (now > seen && !maximum.compare_exchange_weak(seen, now)) { }
    }
    void leave() { --running; }
};

void spin(std::chrono::microseconds duration)
{
    auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end) { }
}

TEST(DispatchQueue, SerialQueueRunsBlocksInOrderOneAtATime)
{
    dispatch_queue_t queue = dispatch_queue_create("serial", DISPATCH_QUEUE_SERIAL);
    OverlapMeter meter;
    std::vector<int> order;
    std::atomic<int> done { 0 };
    constexpr int kCount = 300;
    for (int i = 0; i < kCount; ++i) {
        auto block = [&, i] {
            meter.enter();
            order.push_back(i);
            if (i % 50 == 0)
                spin(std::chrono::microseconds(200));
            meter.leave();
            ++done;
        };
        // Sync calls in between take their turn in the same order.
        if (i % 37 == 0)
            dispatch_sync(queue, block);
        else
            dispatch_async(queue, block);
    }
    ASSERT_TRUE(pumpMainRunLoopUntil([&] { return done == kCount; }));
    EXPECT_EQ(meter.maximum.load(), 1);
    for (int i = 0; i < kCount; ++i)
        ASSERT_EQ(order[i], i);
}

TEST(DispatchQueue, QueuesSharingASerialTargetNeverOverlap)
{
    dispatch_queue_t shared = dispatch_queue_create("shared", DISPATCH_QUEUE_SERIAL);
    std::vector<dispatch_queue_t> children;
    for (int i = 0; i < 4; ++i) {
        children.push_back(dispatch_queue_create("child", i % 2 ? DISPATCH_QUEUE_CONCURRENT : DISPATCH_QUEUE_SERIAL));
        dispatch_set_target_queue(children.back(), shared);
    }
    OverlapMeter meter;
    std::atomic<int> done { 0 };
    for (int i = 0; i < 200; ++i) {
        dispatch_async(children[i % children.size()], [&] {
            meter.enter();
            spin(std::chrono::microseconds(20));
            meter.leave();
            ++done;
        });
    }
    ASSERT_TRUE(pumpMainRunLoopUntil([&] { return done == 200; }));
    EXPECT_EQ(meter.maximum.load(), 1);
}

TEST(DispatchQueue, SyncRunsOnTheCallingThreadAfterEarlierBlocks)
{
    struct Case {
        const char* name;
        dispatch_queue_attr_t attr;
        bool busy; // a slow block runs when sync is called
        bool targetsSerial;
    };
    const Case cases[] = {
        { "idle serial", DISPATCH_QUEUE_SERIAL, false, false },
        { "busy serial", DISPATCH_QUEUE_SERIAL, true, false },
        { "serial on a serial target", DISPATCH_QUEUE_SERIAL, true, true },
        { "idle concurrent", DISPATCH_QUEUE_CONCURRENT, false, false },
        { "concurrent on a serial target", DISPATCH_QUEUE_CONCURRENT, true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dispatch_queue_t queue = dispatch_queue_create(c.name, c.attr);
        if (c.targetsSerial)
            dispatch_set_target_queue(queue, dispatch_queue_create("target", DISPATCH_QUEUE_SERIAL));
        std::atomic<bool> earlierDone { false };
        if (c.busy) {
            dispatch_async(queue, [&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                earlierDone = true;
            });
        }
        std::thread::id ranOn;
        std::string label;
        bool sawEarlier = false;
        dispatch_sync(queue, [&] {
            ranOn = std::this_thread::get_id();
            label = dispatch_queue_get_label(DISPATCH_CURRENT_QUEUE_LABEL);
            sawEarlier = earlierDone;
        });
        EXPECT_EQ(ranOn, std::this_thread::get_id());
        EXPECT_EQ(label, c.name);
        if (c.busy && c.attr == DISPATCH_QUEUE_SERIAL) {
            EXPECT_TRUE(sawEarlier);
        }
        if (c.busy) {
            ASSERT_TRUE(pumpMainRunLoopUntil([&] { return earlierDone.load(); }));
        }
    }
}

TEST(DispatchQueue, SyncToQueuesEndingOnTheMainQueueRunsOnTheMainThread)
{
    dispatch_queue_t onMain = dispatch_queue_create("on-main", DISPATCH_QUEUE_SERIAL);
    dispatch_set_target_queue(onMain, dispatch_get_main_queue());
    std::atomic<int> onMainThread { 0 };
    std::atomic<bool> finished { false };
    std::thread worker([&] {
        dispatch_sync(dispatch_get_main_queue(), [&] { onMainThread += pthread_main_np(); });
        dispatch_sync(onMain, [&] { onMainThread += pthread_main_np(); });
        finished = true;
    });
    EXPECT_TRUE(pumpMainRunLoopUntil([&] { return finished.load(); }));
    worker.join();
    EXPECT_EQ(onMainThread.load(), 2);
}

TEST(DispatchQueue, SpecificDataIsFoundThroughTheTargetChain)
{
    static char outerKey, middleKey, innerKey, unknownKey;
    int outerValue = 1, middleValue = 2, innerValue = 3, innerOverride = 4;
    dispatch_queue_t outer = dispatch_queue_create("outer", DISPATCH_QUEUE_SERIAL);
    dispatch_queue_t middle = dispatch_queue_create("middle", DISPATCH_QUEUE_CONCURRENT);
    dispatch_queue_t inner = dispatch_queue_create("inner", DISPATCH_QUEUE_SERIAL);
    dispatch_set_target_queue(middle, outer);
    dispatch_set_target_queue(inner, middle);
    dispatch_queue_set_specific(outer, &outerKey, &outerValue, nullptr);
    dispatch_queue_set_specific(outer, &innerKey, &innerOverride, nullptr);
    dispatch_queue_set_specific(middle, &middleKey, &middleValue, nullptr);
    dispatch_queue_set_specific(inner, &innerKey, &innerValue, nullptr);

    struct Case {
        const char* name;
        dispatch_queue_t queue;
        const void* key;
        void* expected;
    };
    const Case cases[] = {
        { "own value", inner, &innerKey, &innerValue },
        { "nearest queue wins", middle, &innerKey, &innerOverride },
        { "from the target", inner, &middleKey, &middleValue },
        { "from the target's target", inner, &outerKey, &outerValue },
        { "not below", outer, &middleKey, nullptr },
        { "unknown key", inner, &unknownKey, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        void* found = reinterpret_cast<void*>(1);
        dispatch_sync(c.queue, [&] { found = dispatch_get_specific(c.key); });
        EXPECT_EQ(found, c.expected);
        // Also from an asynchronous block on a worker.
        std::atomic<void*> foundAsync { reinterpret_cast<void*>(1) };
        dispatch_async(c.queue, [&] { foundAsync = dispatch_get_specific(c.key); });
        ASSERT_TRUE(pumpMainRunLoopUntil([&] { return foundAsync.load() != reinterpret_cast<void*>(1); }));
        EXPECT_EQ(foundAsync.load(), c.expected);
    }
    // The queue's own slot only.
    EXPECT_EQ(dispatch_queue_get_specific(inner, &outerKey), nullptr);
    EXPECT_EQ(dispatch_queue_get_specific(outer, &outerKey), &outerValue);
    // Outside any queue: nothing on a plain thread.
    void* onThread = &outerValue;
    std::thread([&] { onThread = dispatch_get_specific(&outerKey); }).join();
    EXPECT_EQ(onThread, nullptr);
}

TEST(DispatchQueue, MainThreadOutsideBlocksCountsAsTheMainQueue)
{
    static char key;
    int value = 7;
    dispatch_queue_set_specific(dispatch_get_main_queue(), &key, &value, nullptr);
    EXPECT_EQ(dispatch_get_specific(&key), &value);
    EXPECT_EQ(dispatch_get_current_queue().get(), dispatch_get_main_queue().get());
    dispatch_queue_s* onWorker = nullptr;
    std::thread([&] { onWorker = dispatch_get_current_queue(); }).join();
    EXPECT_EQ(onWorker, dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0).get());
    dispatch_queue_set_specific(dispatch_get_main_queue(), &key, nullptr, nullptr);
    EXPECT_EQ(dispatch_get_specific(&key), nullptr);
}

TEST(DispatchQueue, ReplacedAndDestroyedSpecificsReachTheirDestructor)
{
    static char key;
    static std::atomic<int> destroyed;
    destroyed = 0;
    auto destructor = [](void* context) { destroyed += *static_cast<int*>(context); };
    int first = 1, second = 10;
    {
        dispatch_queue_t queue = dispatch_queue_create("specific", DISPATCH_QUEUE_SERIAL);
        dispatch_queue_set_specific(queue, &key, &first, destructor);
        dispatch_queue_set_specific(queue, &key, &second, destructor);
        ASSERT_TRUE(pumpMainRunLoopUntil([&] { return destroyed == 1; }));
    }
    EXPECT_TRUE(pumpMainRunLoopUntil([&] { return destroyed == 11; }));
}

TEST(DispatchQueue, BarrierRunsAloneBetweenTheBlocksAroundIt)
{
    dispatch_queue_t queue = dispatch_queue_create("concurrent", DISPATCH_QUEUE_CONCURRENT);
    std::atomic<int> before { 0 }, after { 0 }, running { 0 };
    std::atomic<int> beforeSeenByBarrier { -1 }, afterSeenByBarrier { -1 }, runningInBarrier { -1 };
    std::atomic<bool> barrierDone { false }, afterStartedEarly { false };
    for (int i = 0; i < 8; ++i) {
        dispatch_async(queue, [&] {
            ++running;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ++before;
            --running;
        });
    }
    dispatch_barrier_async(queue, [&] {
        runningInBarrier = running.load();
        beforeSeenByBarrier = before.load();
        afterSeenByBarrier = after.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        barrierDone = true;
    });
    for (int i = 0; i < 8; ++i) {
        dispatch_async(queue, [&] {
            if (!barrierDone)
                afterStartedEarly = true;
            ++after;
        });
    }
    ASSERT_TRUE(pumpMainRunLoopUntil([&] { return after == 8; }));
    EXPECT_EQ(beforeSeenByBarrier.load(), 8);
    EXPECT_EQ(afterSeenByBarrier.load(), 0);
    EXPECT_EQ(runningInBarrier.load(), 0);
    EXPECT_FALSE(afterStartedEarly.load());

    // A barrier sync waits for running blocks and holds back later ones.
    std::atomic<bool> slowDone { false };
    dispatch_async(queue, [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        slowDone = true;
    });
    bool slowDoneInBarrier = false;
    dispatch_barrier_sync(queue, [&] { slowDoneInBarrier = slowDone; });
    EXPECT_TRUE(slowDoneInBarrier);
}

TEST(DispatchQueue, ConcurrentQueueRunsBlocksSideBySide)
{
    // Each block waits for the other to start: only concurrency lets both end.
    dispatch_queue_t queue = dispatch_queue_create("concurrent", DISPATCH_QUEUE_CONCURRENT);
    std::atomic<int> started { 0 };
    std::atomic<int> finished { 0 };
    for (int i = 0; i < 2; ++i) {
        dispatch_async(queue, [&] {
            ++started;
            auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (started < 2 && std::chrono::steady_clock::now() < end)
                std::this_thread::yield();
            if (started == 2)
                ++finished;
        });
    }
    ASSERT_TRUE(pumpMainRunLoopUntil([&] { return started == 2 && finished == 2; }, 10));
}

TEST(DispatchQueue, SuspendedQueueStartsNothingUntilResumed)
{
    for (dispatch_queue_attr_t attr : { DISPATCH_QUEUE_SERIAL, DISPATCH_QUEUE_CONCURRENT }) {
        SCOPED_TRACE(attr ? "concurrent" : "serial");
        dispatch_queue_t queue = dispatch_queue_create("suspended", attr);
        Lock lock;
        std::vector<int> ran;
        dispatch_suspend(queue);
        dispatch_suspend(queue);
        for (int i = 0; i < 3; ++i) {
            dispatch_async(queue, [&, i] {
                Locker locker { lock };
                ran.push_back(i);
            });
        }
        dispatch_resume(queue);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        {
            Locker locker { lock };
            EXPECT_TRUE(ran.empty()) << "still suspended once";
        }
        dispatch_resume(queue);
        ASSERT_TRUE(pumpMainRunLoopUntil([&] {
            Locker locker { lock };
            return ran.size() == 3;
        }));
        if (!attr) {
            EXPECT_EQ(ran, (std::vector<int> { 0, 1, 2 }));
        }
    }
}

TEST(DispatchQueue, BlockSuspendingItsQueueHoldsBackTheBlocksQueuedBehindIt)
{
    struct Case {
        const char* name;
        dispatch_queue_t queue;
    };
    const Case cases[] = {
        { "serial", dispatch_queue_create("self-suspending", DISPATCH_QUEUE_SERIAL) },
        { "main", dispatch_get_main_queue() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Many rounds: the blocks behind are often already taken by the
        // drain when the first one suspends the queue.
        for (int round = 0; round < 200; ++round) {
            std::atomic<bool> resumed { false };
            std::atomic<bool> ranEarly { false };
            std::atomic<int> ran { 0 };
            dispatch_queue_s* queue = c.queue;
            dispatch_async(queue, [&, queue] {
                dispatch_suspend(queue);
                ++ran;
                dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [&, queue] {
                    resumed = true;
                    dispatch_resume(queue);
                });
            });
            dispatch_semaphore_t finished = dispatch_semaphore_create(0);
            for (int i = 0; i < 3; ++i) {
                dispatch_async(queue, [&, finished] {
                    if (!resumed)
                        ranEarly = true;
                    if (++ran == 4)
                        dispatch_semaphore_signal(finished);
                });
            }
            if (queue == dispatch_get_main_queue().get())
                ASSERT_TRUE(pumpMainRunLoopUntil([&] { return ran == 4; }));
            else
                ASSERT_EQ(dispatch_semaphore_wait(finished, dispatch_time(DISPATCH_TIME_NOW, 10 * int64_t(NSEC_PER_SEC))), 0);
            ASSERT_FALSE(ranEarly.load()) << "round " << round;
        }
    }
}

// Producers post (some synchronously) while another thread suspends,
// resumes and syncs: each producer's blocks run in order, one at a time,
// whatever the queue targets.
TEST(DispatchQueue, SerialQueueKeepsOrderUnderConcurrentPostsSuspensionsAndSyncs)
{
    struct Case {
        const char* name;
        dispatch_queue_attr_t targetAttr; // nil: the global queue
    };
    const Case cases[] = {
        { "on the global queue", nullptr },
        { "on a serial target", DISPATCH_QUEUE_SERIAL },
        { "on a concurrent target", DISPATCH_QUEUE_CONCURRENT },
    };
    constexpr int kProducers = 3;
    constexpr int kBlocksEach = 3000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dispatch_queue_t queue = dispatch_queue_create("stressed", DISPATCH_QUEUE_SERIAL);
        if (c.targetAttr)
            dispatch_set_target_queue(queue, dispatch_queue_create("target", c.targetAttr));
        OverlapMeter meter;
        // Written by the queue's blocks only.
        std::vector<int> lastSeen(kProducers, -1);
        std::atomic<int> outOfOrder { 0 };
        std::atomic<int> done { 0 };
        std::atomic<int> producersLeft { kProducers };
        std::vector<std::thread> threads;
        for (int producer = 0; producer < kProducers; ++producer) {
            threads.emplace_back([&, producer] {
                for (int i = 0; i < kBlocksEach; ++i) {
                    auto block = [&, producer, i] {
                        meter.enter();
                        if (lastSeen[producer] != i - 1)
                            ++outOfOrder;
                        lastSeen[producer] = i;
                        meter.leave();
                        ++done;
                    };
                    if (i % 97 == 0)
                        dispatch_sync(queue, block);
                    else
                        dispatch_async(queue, block);
                }
                --producersLeft;
            });
        }
        threads.emplace_back([&] {
            while (producersLeft > 0) {
                dispatch_suspend(queue);
                dispatch_resume(queue);
                dispatch_sync(queue, [&] {
                    meter.enter();
                    meter.leave();
                });
            }
        });
        EXPECT_TRUE(pumpMainRunLoopUntil([&] { return done == kProducers * kBlocksEach; }, 60));
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(done.load(), kProducers * kBlocksEach);
        EXPECT_EQ(outOfOrder.load(), 0);
        EXPECT_EQ(meter.maximum.load(), 1);
    }
}

// More busy serial queues than threads: drains let the others go first once
// their budget is spent, and each queue's blocks still run in order.
TEST(DispatchQueue, SerialQueuesSharingTheWorkersEachKeepTheirOrder)
{
    constexpr int kQueues = 24;
    constexpr int kBlocksEach = 2000;
    std::vector<dispatch_queue_t> queues;
    std::vector<int> lastSeen(kQueues, -1);
    std::atomic<int> outOfOrder { 0 };
    std::atomic<int> done { 0 };
    for (int q = 0; q < kQueues; ++q)
        queues.push_back(dispatch_queue_create("sharing", DISPATCH_QUEUE_SERIAL));
    for (int i = 0; i < kBlocksEach; ++i) {
        for (int q = 0; q < kQueues; ++q) {
            dispatch_async(queues[q], [&, q, i] {
                if (lastSeen[q] != i - 1)
                    ++outOfOrder;
                lastSeen[q] = i;
                ++done;
            });
        }
    }
    EXPECT_TRUE(pumpMainRunLoopUntil([&] { return done == kQueues * kBlocksEach; }, 60));
    EXPECT_EQ(outOfOrder.load(), 0);
}

TEST(DispatchQueueDeathTest, ProgrammingErrorsAbort)
{
    EXPECT_DEATH(
        {
            dispatch_queue_t queue = dispatch_queue_create("q", DISPATCH_QUEUE_SERIAL);
            dispatch_resume(queue);
        },
        "over-resume");
    EXPECT_DEATH(
        {
            dispatch_queue_t queue = dispatch_queue_create("q", DISPATCH_QUEUE_SERIAL);
            dispatch_sync(queue, [&] { dispatch_sync(queue, [] { }); });
        },
        "already owned");
    EXPECT_DEATH(
        {
            dispatch_queue_t target = dispatch_queue_create("target", DISPATCH_QUEUE_SERIAL);
            dispatch_queue_t queue = dispatch_queue_create("q", DISPATCH_QUEUE_CONCURRENT);
            dispatch_set_target_queue(queue, target);
            dispatch_sync(target, [&] { dispatch_sync(queue, [] { }); });
        },
        "already owned");
    EXPECT_DEATH(dispatch_sync(dispatch_get_main_queue(), [] { }), "already owned");
}

TEST(DispatchQueue, AfterRunsNoEarlierThanItsTime)
{
    struct Case {
        const char* name;
        dispatch_time_t (*when)(int64_t);
    };
    const Case cases[] = {
        { "monotonic", [](int64_t delta) { return dispatch_time(DISPATCH_TIME_NOW, delta); } },
        { "wall", [](int64_t delta) { return dispatch_walltime(nullptr, delta); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto start = std::chrono::steady_clock::now();
        std::atomic<bool> ran { false };
        std::chrono::steady_clock::duration elapsed {};
        dispatch_after(c.when(40 * int64_t(NSEC_PER_MSEC)), dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [&] {
            elapsed = std::chrono::steady_clock::now() - start;
            ran = true;
        });
        ASSERT_TRUE(pumpMainRunLoopUntil([&] { return ran.load(); }));
        EXPECT_GE(elapsed, std::chrono::milliseconds(39));
    }
    // FOREVER never runs; a past time runs at once.
    std::atomic<int> ran { 0 };
    dispatch_after(DISPATCH_TIME_FOREVER, dispatch_get_main_queue(), [&] { ran += 100; });
    dispatch_after(DISPATCH_TIME_NOW, dispatch_get_main_queue(), [&] { ran += 1; });
    EXPECT_TRUE(pumpMainRunLoopUntil([&] { return ran == 1; }));
    Testing::pumpMainRunLoop(0.05);
    EXPECT_EQ(ran.load(), 1);
}

TEST(DispatchQueue, AfterFollowsTheManualClock)
{
    Testing::ManualClock clock;
    std::atomic<int> ran { 0 };
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 2 * int64_t(NSEC_PER_SEC)), dispatch_get_main_queue(), [&] { ++ran; });
    dispatch_after(dispatch_walltime(nullptr, 2 * int64_t(NSEC_PER_SEC)), dispatch_get_main_queue(), [&] { ++ran; });
    ASSERT_TRUE(Testing::pumpMainRunLoopUntilDueWorkRan());
    EXPECT_EQ(ran.load(), 0);
    clock.advance(1.5);
    ASSERT_TRUE(Testing::pumpMainRunLoopUntilDueWorkRan());
    EXPECT_EQ(ran.load(), 0);
    clock.advance(0.5);
    EXPECT_TRUE(pumpMainRunLoopUntil([&] { return ran == 2; }));
}

TEST(DispatchQueue, ApplyRunsEveryIndexOnce)
{
    for (dispatch_queue_t queue : { dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), dispatch_queue_create("serial", DISPATCH_QUEUE_SERIAL) }) {
        std::vector<std::atomic<int>> hits(1000);
        dispatch_apply(hits.size(), queue, [&](size_t i) { ++hits[i]; });
        for (auto& hit : hits)
            ASSERT_EQ(hit.load(), 1);
    }
    // Nested in blocks that hold every worker busy, it still finishes: the
    // caller takes part.
    std::atomic<int> total { 0 };
    dispatch_apply(8, dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [&](size_t) {
        dispatch_apply(8, dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [&](size_t) { ++total; });
    });
    EXPECT_EQ(total.load(), 64);
}

TEST(DispatchMainQueue, IsDrainedByTheMainRunLoopInCommonModesOnly)
{
    std::vector<int> order;
    std::atomic<bool> posted { false };
    std::thread worker([&] {
        for (int i = 0; i < 5; ++i)
            dispatch_async(dispatch_get_main_queue(), [&, i] {
                EXPECT_TRUE(pthread_main_np());
                order.push_back(i);
            });
        posted = true;
    });
    worker.join();
    EXPECT_TRUE(order.empty()) << "runs only when the run loop runs";

    CFRunLoopRunInMode("CustomMode", 0.02, false);
    EXPECT_TRUE(order.empty()) << "a non-common mode does not serve the main queue";
    CFRunLoopRunInMode(UITrackingRunLoopMode, 0.02, true);
    EXPECT_EQ(order, (std::vector<int> { 0, 1, 2, 3, 4 }));
}

TEST(DispatchMainQueue, RunLoopNestedInAMainQueueBlockDoesNotDrainIt)
{
    std::vector<std::string> events;
    dispatch_async(dispatch_get_main_queue(), [&] {
        events.push_back("outer begins");
        dispatch_async(dispatch_get_main_queue(), [&] { events.push_back("second"); });
        CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.02, false);
        events.push_back("outer ends");
    });
    EXPECT_TRUE(pumpMainRunLoopUntil([&] { return events.size() == 3; }));
    EXPECT_EQ(events, (std::vector<std::string> { "outer begins", "outer ends", "second" }));
}

TEST(DispatchMainQueue, SuspendedMainQueueWaitsForResume)
{
    std::atomic<bool> ran { false };
    dispatch_suspend(dispatch_get_main_queue());
    dispatch_async(dispatch_get_main_queue(), [&] { ran = true; });
    Testing::pumpMainRunLoop(0.03);
    EXPECT_FALSE(ran.load());
    dispatch_resume(dispatch_get_main_queue());
    EXPECT_TRUE(pumpMainRunLoopUntil([&] { return ran.load(); }));
}

TEST(DispatchGlobalQueue, PrioritiesAndLabels)
{
    for (long priority : { DISPATCH_QUEUE_PRIORITY_HIGH, DISPATCH_QUEUE_PRIORITY_DEFAULT, DISPATCH_QUEUE_PRIORITY_LOW, DISPATCH_QUEUE_PRIORITY_BACKGROUND }) {
        dispatch_queue_t queue = dispatch_get_global_queue(priority, 0);
        ASSERT_TRUE(queue);
        EXPECT_EQ(queue.get(), dispatch_get_global_queue(priority, 0).get());
        std::atomic<bool> ran { false };
        dispatch_async(queue, [&] { ran = !pthread_main_np(); });
        EXPECT_TRUE(pumpMainRunLoopUntil([&] { return ran.load(); }));
    }
    EXPECT_FALSE(dispatch_get_global_queue(7, 0));
    EXPECT_STREQ(dispatch_queue_get_label(dispatch_queue_create(nullptr, nullptr)), "");
}

}
