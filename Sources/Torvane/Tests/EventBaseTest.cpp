// EventBase: loop callbacks, cross-thread functions, the loop's ends.
#include <mossbank/io/async/EventBase.h>
#include <mossbank/io/async/RequestContext.h>

#include "LoopTestSupport.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

using mossbank::EventBase;
using mossbank::RequestContext;
using namespace torvane_test;

namespace {

// Records its name into a shared log when run.
class RecordingCallback : public EventBase::LoopCallback {
public:
    RecordingCallback(std::vector<std::string>* log, std::string name)
        : log_(log)
        , name_(std::move(name))
    {
    }
    void runLoopCallback() noexcept override
    {
        log_->push_back(name_);
        if (then)
            then();
    }
    std::function<void()> then;

private:
    std::vector<std::string>* log_;
    std::string name_;
};

// Reads one byte when its pipe becomes readable, then runs `onReady`.
class PipeReader : public mossbank::EventHandler {
public:
    PipeReader(EventBase* base, const Pipe& pipe)
        : EventHandler(base, pipe.readFd)
    {
    }
    void handlerReady(uint16_t) noexcept override
    {
        char c;
        (void)read(getFD(), &c, 1);
        if (onReady)
            onReady();
    }
    std::function<void()> onReady;
};

} // namespace

TEST(EventBaseTest, LoopCallbackQueuedTwiceRunsOnceAtSecondPosition)
{
    EventBase base;
    std::vector<std::string> log;
    RecordingCallback a(&log, "a"), b(&log, "b"), c(&log, "c");
    base.runInLoop(&a);
    base.runInLoop(&b);
    base.runInLoop(&c, true); // no pass in progress: same as false
    base.runInLoop(&a);
    EXPECT_TRUE(base.loop());
    EXPECT_EQ(log, (std::vector<std::string> {"b", "c", "a"}));
}

TEST(EventBaseTest, ThisIterationDecidesBetweenCurrentAndNextPass)
{
    EventBase base;
    Watchdog watchdog(&base);
    KeepAlive keepAlive(&base);
    std::vector<std::string> log;
    RecordingCallback first(&log, "first"), now(&log, "now"), later(&log, "later"), marker(&log, "marker");
    RecordingCallback last(&log, "last");
    first.then = [&] {
        base.runInLoop(&later);
        base.runInLoop(&now, true);
    };
    // `now` joins the pass in progress behind `marker`; `later` runs in the next pass; that pass must not block in libevent
    // although the keep-alive handler never fires.
    later.then = [&] { keepAlive.release(); };
    base.runInLoop(&first);
    base.runInLoop(&marker);
    EXPECT_TRUE(base.loop());
    EXPECT_EQ(log, (std::vector<std::string> {"first", "marker", "now", "later"}));
}

TEST(EventBaseTest, WorkIsStampedOncePerIterationAcrossCounterWrap)
{
    // Iteration numbers start 40 below the 64-bit wrap; run well past it.
    EventBase base;
    Watchdog watchdog(&base);
    int iterations = 0;
    int stampedTwice = 0;
    std::vector<std::string> log;
    RecordingCallback callback(&log, "step");
    callback.then = [&] {
        // The loop-callback pass already marked this iteration's start.
        if (base.nothingHandledYet() || base.bumpHandlingTime())
            ++stampedTwice;
        if (++iterations < 100)
            base.runInLoop(&callback);
    };
    base.runInLoop(&callback);
    EXPECT_TRUE(base.loop());
    EXPECT_EQ(iterations, 100);
    EXPECT_EQ(stampedTwice, 0);
    EXPECT_GE(base.getAvgLoopTime(), 0.0);
}

TEST(EventBaseTest, DestroyedOrCancelledCallbackNeverRuns)
{
    EventBase base;
    std::vector<std::string> log;
    RecordingCallback kept(&log, "kept"), cancelled(&log, "cancelled");
    {
        RecordingCallback destroyed(&log, "destroyed");
        base.runInLoop(&destroyed);
        base.runInLoop(&kept);
        base.runInLoop(&cancelled);
        EXPECT_TRUE(destroyed.isLoopCallbackScheduled());
    }
    cancelled.cancelLoopCallback();
    EXPECT_FALSE(cancelled.isLoopCallbackScheduled());
    cancelled.cancelLoopCallback();
    EXPECT_TRUE(base.loop());
    EXPECT_EQ(log, (std::vector<std::string> {"kept"}));
}

TEST(EventBaseTest, FunctionFromLoopThreadRunsAfterThisIterationsIO)
{
    EventBase base;
    Watchdog watchdog(&base);
    Pipe pipeA, pipeB;
    PipeReader readerA(&base, pipeA), readerB(&base, pipeB);
    std::vector<std::string> log;
    bool queued = false;
    auto onReady = [&](const char* name) {
        log.push_back(name);
        if (!queued) {
            queued = true;
            EXPECT_TRUE(base.runInEventBaseThread([&] { log.push_back("function"); }));
            // Never synchronously.
            EXPECT_EQ(log.back(), name);
        }
    };
    readerA.onReady = [&] { onReady("A"); };
    readerB.onReady = [&] { onReady("B"); };
    readerA.registerHandler(mossbank::EventHandler::READ);
    readerB.registerHandler(mossbank::EventHandler::READ);
    pipeA.writeByte();
    pipeB.writeByte();
    EXPECT_TRUE(base.loop());
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[2], "function");
}

TEST(EventBaseTest, FunctionsQueuedBeforeLoopRunOnceItStarts)
{
    EventBase base;
    std::vector<int> order;
    // Even on the thread that will run the loop, these go through the queue.
    for (int i = 0; i < 25; ++i)
        EXPECT_TRUE(base.runInEventBaseThread([&order, i] { order.push_back(i); }));
    EXPECT_TRUE(order.empty());
    // No normal event is registered: the loop delivers the queue and ends.
    EXPECT_TRUE(base.loop());
    ASSERT_EQ(order.size(), 25u);
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(order[i], i);
}

TEST(EventBaseTest, NullFunctionPointerIsRefused)
{
    EventBase base;
    LogCapture logs;
    EXPECT_FALSE(base.runInEventBaseThread(nullptr, &base));
    EXPECT_TRUE(logs.contains(": Scheduling nullptr callbacks is not allowed"));
    EXPECT_TRUE(base.loop());
}

TEST(EventBaseTest, FunctionObjectIsCopied)
{
    EventBase base;
    int calls = 0;
    {
        auto counter = std::make_shared<int>(0);
        std::function<void()> fn = [&calls, counter] { calls += 1 + *counter; };
        EXPECT_TRUE(base.runInEventBaseThread(fn));
    }
    EXPECT_TRUE(base.loop());
    EXPECT_EQ(calls, 1);
}

TEST(EventBaseTest, FunctionsFromManyThreadsRunOnLoopThreadInOrderPerThread)
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 300;
    EventBase base;
    Watchdog watchdog(&base);
    KeepAlive keepAlive(&base);
    std::vector<int> lastSeen(kThreads, -1);
    int total = 0;
    int outOfOrder = 0;
    int wrongThread = 0;
    std::atomic<bool> started {false};
    pthread_t loopThread = pthread_self();

    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; ++t) {
        producers.emplace_back([&, t] {
            while (!started)
                std::this_thread::yield();
            for (int i = 0; i < kPerThread; ++i) {
                // Asked before the function goes in: the loop runs until the
                // last one has run, and then may end at any moment.
                EXPECT_FALSE(base.isInEventBaseThread());
                EXPECT_FALSE(base.inRunningEventBaseThread());
                bool ok = base.runInEventBaseThread([&, t, i] {
                    if (!pthread_equal(pthread_self(), loopThread) || !base.isInEventBaseThread()
                        || !base.inRunningEventBaseThread())
                        ++wrongThread;
                    if (i != lastSeen[t] + 1)
                        ++outOfOrder;
                    lastSeen[t] = i;
                    if (++total == kThreads * kPerThread)
                        keepAlive.release();
                });
                EXPECT_TRUE(ok);
            }
        });
    }
    // Producers start once the loop runs, so most functions wake it up.
    base.runFunctionInLoop([&] { started = true; });
    // Without a running loop any thread may act for the base, yet none runs it.
    EXPECT_TRUE(base.isInEventBaseThread());
    EXPECT_FALSE(base.inRunningEventBaseThread());
    EXPECT_TRUE(base.loop());
    for (auto& p : producers)
        p.join();
    EXPECT_EQ(total, kThreads * kPerThread);
    EXPECT_EQ(outOfOrder, 0);
    EXPECT_EQ(wrongThread, 0);
    EXPECT_TRUE(base.isInEventBaseThread());
    EXPECT_FALSE(base.inRunningEventBaseThread());
}

TEST(EventBaseTest, WorkRunsWithContextOfItsQueuingThread)
{
    EventBase base;
    Watchdog watchdog(&base);
    auto loopContext = std::make_shared<RequestContext>();
    auto callbackContext = std::make_shared<RequestContext>();
    auto remoteContext = std::make_shared<RequestContext>();
    auto saved = RequestContext::setContext(callbackContext);

    std::shared_ptr<RequestContext> seenByCallback, seenByFunction;
    std::vector<std::string> log;
    RecordingCallback callback(&log, "callback");
    callback.then = [&] { seenByCallback = RequestContext::saveContext(); };
    base.runInLoop(&callback);
    RequestContext::setContext(loopContext);

    std::thread([&] {
        RequestContext::setContext(remoteContext);
        base.runInEventBaseThread([&] { seenByFunction = RequestContext::saveContext(); });
        RequestContext::setContext(nullptr);
    }).join();
    EXPECT_TRUE(base.loop());
    EXPECT_EQ(seenByCallback, callbackContext);
    EXPECT_EQ(seenByFunction, remoteContext);
    RequestContext::setContext(saved);
}

TEST(EventBaseTest, DestructorRunsQueuedCallbacksAndDropsUndeliveredFunctions)
{
    std::vector<std::string> log;
    RecordingCallback queued(&log, "queued"), queuedByIt(&log, "queuedByIt"), survivor(&log, "survivor");
    int functionCalls = 0;
    auto captured = std::make_shared<int>(0);
    {
        EventBase base;
        queued.then = [&] {
            base.runInLoop(&queuedByIt);
            base.runFunctionInLoop([captured] { ++*captured; });
        };
        base.runInLoop(&queued);
        std::thread([&] {
            auto increment = [](void* arg) { ++*static_cast<int*>(arg); };
            EXPECT_TRUE(base.runInEventBaseThread(increment, &functionCalls));
            EXPECT_TRUE(base.runInEventBaseThread([captured] { ++*captured; }));
        }).join();
    }
    EXPECT_EQ(log, (std::vector<std::string> {"queued"}));
    EXPECT_FALSE(queuedByIt.isLoopCallbackScheduled());
    EXPECT_EQ(functionCalls, 0);
    // The dropped function objects were freed, not run.
    EXPECT_EQ(*captured, 0);
    EXPECT_EQ(captured.use_count(), 1);
}

namespace {

// libevent's epoll descriptors open in this process.
std::set<int> eventpollDescriptors()
{
    std::set<int> fds;
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr)
        return fds;
    while (dirent* entry = readdir(dir)) {
        char target[256];
        std::string path = std::string("/proc/self/fd/") + entry->d_name;
        ssize_t n = readlink(path.c_str(), target, sizeof(target) - 1);
        if (n <= 0)
            continue;
        target[n] = '\0';
        if (std::string(target) == "anon_inode:[eventpoll]")
            fds.insert(atoi(entry->d_name));
    }
    closedir(dir);
    return fds;
}

} // namespace

TEST(EventBaseTest, LoopForeverRunsRemoteWorkAndThrowsWhenLibeventFails)
{
    auto before = eventpollDescriptors();
    EventBase base;
    auto after = eventpollDescriptors();
    int epollFd = -1;
    for (int fd : after)
        if (!before.count(fd))
            epollFd = fd;
    if (epollFd < 0)
        GTEST_SKIP() << "libevent does not use epoll here";

    // With nothing else registered, loopForever keeps running: the queue's
    // event counts as a normal event while it runs.
    std::atomic<int> ran {0};
    std::thread producer([&] {
        for (int i = 0; i < 20; ++i) {
            base.runInEventBaseThread([&] { ++ran; });
            usleep(1000);
        }
        // Break the backend under the loop: its next pass fails.
        base.runInEventBaseThread([epollFd] { close(epollFd); });
    });
    LogCapture logs;
    try {
        base.loopForever();
        ADD_FAILURE() << "loopForever returned";
    } catch (const std::system_error& error) {
        EXPECT_NE(std::string(error.what()).find("error in EventBase::loopForever()"), std::string::npos);
        EXPECT_EQ(error.code().category(), std::system_category());
    }
    producer.join();
    EXPECT_EQ(ran, 20);
    EXPECT_TRUE(logs.contains("EventBase: -- error in event loop, res = -1"));
}

TEST(EventBaseDeathTest, ThrowingFunctionEndsProcess)
{
    EXPECT_DEATH(
        {
            EventBase base;
            std::thread([&] { base.runInEventBaseThread([] { throw std::runtime_error("boom"); }); }).join();
            base.loop();
        },
        "runInEventBaseThread\\(\\) std::function threw a .*exception: boom");
}
