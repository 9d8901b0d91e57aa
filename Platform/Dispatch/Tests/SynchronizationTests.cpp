// SynchronizationTests.cpp: groups, semaphores and once.
#include <dispatch/dispatch.h>

#include <Testing/RunLoopPump.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

using Testing::pumpMainRunLoopUntil;

namespace {

dispatch_time_t inMilliseconds(int64_t milliseconds)
{
    return dispatch_time(DISPATCH_TIME_NOW, milliseconds * int64_t(NSEC_PER_MSEC));
}

// Whether the thread sleeps in the kernel now (state S in its stat line).
bool isSleeping(pid_t thread)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
    std::string line;
    std::getline(stat, line);
    size_t end = line.rfind(')');
    return end != std::string::npos && end + 2 < line.size() && line[end + 2] == 'S';
}

TEST(DispatchGroup, NotifyAndWaitFollowTheLastMember)
{
    dispatch_group_t group = dispatch_group_create();
    dispatch_queue_t queue = dispatch_queue_create("members", DISPATCH_QUEUE_CONCURRENT);
    std::atomic<int> finished { 0 };
    std::atomic<int> finishedAtNotify { -1 };
    for (int i = 0; i < 10; ++i) {
        dispatch_group_async(group, queue, [&, i] {
            std::this_thread::sleep_for(std::chrono::milliseconds(i));
            ++finished;
        });
    }
    // A member entered by hand keeps the group busy until it leaves.
    dispatch_group_enter(group);
    dispatch_group_notify(group, dispatch_get_main_queue(), [&] {
        EXPECT_TRUE(pthread_main_np());
        finishedAtNotify = finished.load();
    });
    EXPECT_NE(dispatch_group_wait(group, inMilliseconds(50)), 0) << "times out while a member is inside";
    EXPECT_EQ(finished.load(), 10);
    dispatch_group_leave(group);
    EXPECT_EQ(dispatch_group_wait(group, DISPATCH_TIME_FOREVER), 0);
    ASSERT_TRUE(pumpMainRunLoopUntil([&] { return finishedAtNotify != -1; }));
    EXPECT_EQ(finishedAtNotify.load(), 10);

    // An empty group notifies at once and does not block.
    std::atomic<bool> notified { false };
    dispatch_group_notify(group, dispatch_get_main_queue(), [&] { notified = true; });
    EXPECT_EQ(dispatch_group_wait(group, DISPATCH_TIME_NOW), 0);
    EXPECT_TRUE(pumpMainRunLoopUntil([&] { return notified.load(); }));
}

TEST(DispatchGroupDeathTest, UnbalancedLeaveAborts)
{
    EXPECT_DEATH(dispatch_group_leave(dispatch_group_create()), "unbalanced");
}

TEST(DispatchSemaphore, WaitTakesCountsAndTimesOut)
{
    EXPECT_FALSE(dispatch_semaphore_create(-1));

    dispatch_semaphore_t semaphore = dispatch_semaphore_create(2);
    EXPECT_EQ(dispatch_semaphore_wait(semaphore, DISPATCH_TIME_NOW), 0);
    EXPECT_EQ(dispatch_semaphore_wait(semaphore, DISPATCH_TIME_NOW), 0);
    auto start = std::chrono::steady_clock::now();
    EXPECT_NE(dispatch_semaphore_wait(semaphore, inMilliseconds(30)), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(29));
    EXPECT_EQ(dispatch_semaphore_signal(semaphore), 0) << "nobody was waiting";
    EXPECT_EQ(dispatch_semaphore_wait(semaphore, DISPATCH_TIME_NOW), 0);

    // A signal wakes a waiting thread and says so.
    std::atomic<pid_t> waiting { 0 };
    std::atomic<bool> didTake { false };
    std::thread waiter([&] {
        waiting = gettid();
        didTake = dispatch_semaphore_wait(semaphore, DISPATCH_TIME_FOREVER) == 0;
    });
    // The waiter blocks in nothing but the wait, however long it takes to
    // get there on a busy machine.
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((!waiting || !isSleeping(waiting)) && std::chrono::steady_clock::now() < limit)
        std::this_thread::yield();
    EXPECT_EQ(dispatch_semaphore_signal(semaphore), 1);
    waiter.join();
    EXPECT_TRUE(didTake.load());
}

TEST(DispatchSemaphore, CountsAreNeitherLostNorDuplicated)
{
    dispatch_semaphore_t semaphore = dispatch_semaphore_create(0);
    constexpr int kProducers = 4, kEach = 500;
    std::atomic<int> consumed { 0 };
    std::vector<std::thread> threads;
    for (int p = 0; p < kProducers; ++p) {
        threads.emplace_back([&] {
            for (int i = 0; i < kEach; ++i)
                dispatch_semaphore_signal(semaphore);
        });
        threads.emplace_back([&] {
            for (int i = 0; i < kEach; ++i) {
                if (dispatch_semaphore_wait(semaphore, inMilliseconds(5000)) == 0)
                    ++consumed;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(consumed.load(), kProducers * kEach);
    EXPECT_NE(dispatch_semaphore_wait(semaphore, DISPATCH_TIME_NOW), 0);
}

TEST(DispatchOnce, RunsOnceAndEveryCallerSeesItsEffect)
{
    for (int round = 0; round < 20; ++round) {
        dispatch_once_t predicate = 0;
        std::atomic<int> runs { 0 };
        std::atomic<int> value { 0 };
        std::atomic<bool> go { false };
        std::atomic<int> sawValue { 0 };
        std::vector<std::thread> threads;
        for (int i = 0; i < 8; ++i) {
            threads.emplace_back([&] {
                while (!go)
                    std::this_thread::yield();
                dispatch_once(&predicate, [&] {
                    ++runs;
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    value = 42;
                });
                if (value == 42)
                    ++sawValue;
            });
        }
        go = true;
        for (auto& thread : threads)
            thread.join();
        ASSERT_EQ(runs.load(), 1);
        ASSERT_EQ(sawValue.load(), 8) << "a caller returned before the block ended";
    }
}

}
