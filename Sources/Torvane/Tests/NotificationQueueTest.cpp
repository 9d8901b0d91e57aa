// NotificationQueue: delivery per wake-up, stopping and destroying the
// consumer from a message, contexts, use after fork.
#include <mossbank/io/async/NotificationQueue.h>

#include <mossbank/io/async/EventBase.h>

#include "LoopTestSupport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <thread>
#include <vector>

using mossbank::EventBase;
using mossbank::RequestContext;
using namespace torvane_test;

namespace {

using IntQueue = mossbank::NotificationQueue<int>;

class TestConsumer : public IntQueue::Consumer {
public:
    void handlerReady(uint16_t events) noexcept override
    {
        perWakeup.push_back(0);
        IntQueue::Consumer::handlerReady(events);
    }
    void messageAvailable(int&& message) noexcept override
    {
        ++perWakeup.back();
        received.push_back(message);
        if (onMessage)
            onMessage(message);
    }
    std::vector<int> perWakeup;
    std::vector<int> received;
    std::function<void(int)> onMessage;
};

} // namespace

TEST(NotificationQueueTest, DeliversInOrderAtMostTenPerWakeup)
{
    EventBase base;
    Watchdog watchdog(&base);
    IntQueue queue;
    for (int i = 0; i < 25; ++i)
        queue.putMessage(int(i));
    EXPECT_EQ(queue.size(), 25u);

    TestConsumer consumer;
    consumer.onMessage = [&](int message) {
        if (message == 24)
            consumer.stopConsuming();
    };
    consumer.startConsuming(&base, &queue);
    EXPECT_TRUE(base.loop());
    EXPECT_EQ(consumer.perWakeup, (std::vector<int> {10, 10, 5}));
    ASSERT_EQ(consumer.received.size(), 25u);
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(consumer.received[i], i);
    EXPECT_EQ(queue.size(), 0u);
}

TEST(NotificationQueueTest, StoppedConsumerLeavesLaterMessagesQueued)
{
    EventBase base;
    Watchdog watchdog(&base);
    IntQueue queue;
    TestConsumer consumer;
    consumer.onMessage = [&](int message) {
        if (message == 2)
            consumer.stopConsuming();
    };
    consumer.startConsuming(&base, &queue);
    for (int i = 1; i <= 5; ++i)
        queue.putMessage(int(i));
    EXPECT_TRUE(base.loop());
    EXPECT_EQ(consumer.received, (std::vector<int> {1, 2}));
    EXPECT_EQ(queue.size(), 3u);
    EXPECT_FALSE(consumer.isConsuming());

    // Consuming again delivers the rest.
    consumer.onMessage = [&](int message) {
        if (message == 5)
            consumer.stopConsuming();
    };
    consumer.startConsuming(&base, &queue);
    EXPECT_TRUE(base.loop());
    EXPECT_EQ(consumer.received, (std::vector<int> {1, 2, 3, 4, 5}));
}

TEST(NotificationQueueTest, MessageMayDestroyConsumer)
{
    EventBase base;
    Watchdog watchdog(&base);
    IntQueue queue;
    auto* consumer = new TestConsumer();
    int seen = 0;
    consumer->onMessage = [&](int) {
        ++seen;
        delete consumer;
    };
    consumer->startConsuming(&base, &queue);
    queue.putMessage(1);
    queue.putMessage(2);
    EXPECT_TRUE(base.loop());
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(queue.size(), 1u);
}

TEST(NotificationQueueTest, MessageCarriesContextOfPuttingThread)
{
    EventBase base;
    Watchdog watchdog(&base);
    IntQueue queue;
    auto remote = std::make_shared<RequestContext>();
    auto local = std::make_shared<RequestContext>();
    auto saved = RequestContext::setContext(local);

    std::vector<RequestContext*> seen;
    TestConsumer consumer;
    consumer.onMessage = [&](int message) {
        seen.push_back(RequestContext::saveContext().get());
        if (message == 2)
            consumer.stopConsuming();
    };
    consumer.startConsuming(&base, &queue);
    std::thread([&] {
        RequestContext::setContext(remote);
        queue.putMessage(1);
        RequestContext::setContext(nullptr);
        queue.putMessage(2);
    }).join();
    EXPECT_TRUE(base.loop());
    EXPECT_EQ(seen, (std::vector<RequestContext*> {remote.get(), nullptr}));
    EXPECT_EQ(RequestContext::saveContext(), local);
    RequestContext::setContext(saved);
}

TEST(NotificationQueueTest, ManyProducersLoseNothing)
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 500;
    EventBase base;
    Watchdog watchdog(&base);
    IntQueue queue;
    TestConsumer consumer;
    std::vector<int> next(kThreads, 0);
    int total = 0;
    bool ordered = true;
    consumer.onMessage = [&](int message) {
        int thread = message / kPerThread;
        ordered = ordered && message % kPerThread == next[thread]++;
        if (++total == kThreads * kPerThread)
            consumer.stopConsuming();
    };
    consumer.startConsuming(&base, &queue);
    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; ++t) {
        producers.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i)
                queue.putMessage(t * kPerThread + i);
        });
    }
    EXPECT_TRUE(base.loop());
    for (auto& p : producers)
        p.join();
    EXPECT_EQ(total, kThreads * kPerThread);
    EXPECT_TRUE(ordered);
}

TEST(NotificationQueueDeathTest, UseInForkedChildIsFatal)
{
    EXPECT_DEATH(
        {
            IntQueue queue;
            pid_t child = fork();
            if (child == 0) {
                queue.putMessage(1);
                _exit(0);
            }
            int status = 0;
            waitpid(child, &status, 0);
            if (WIFSIGNALED(status))
                abort();
        },
        "Check failed: pid_ == getpid\\(\\)");
}
