// HVPerformerTests.cpp: queue and thread performers.
#include <HVBase/HVQueuePerformer.h>
#include <HVBase/NSThread+HVFoundation.h>

#include <HVBase/HVAssert.h>

#include <CoreFoundation/CFRunLoop.h>
#include <Foundation/NSThread.h>
#include <ObjC/Lock.h>
#include <Testing/RunLoopPump.h>
#include <dispatch/dispatch.h>

#include <HVBaseTestSupport/SoftAssertCapture.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

namespace {

class HVAnalyticsTestPerformer : public HVQueuePerformer {
    OBJC_CLASS(HVAnalyticsTestPerformer, HVQueuePerformer)
public:
    using HVQueuePerformer::HVQueuePerformer;
};

}

OBJC_REGISTER_CLASS(HVAnalyticsTestPerformer)

namespace {

bool isCurrentOn(dispatch_queue_s* queue, const HVPerforming& performer)
{
    bool result = false;
    dispatch_sync(queue, [&] { result = performer.isCurrentPerformer(); });
    return result;
}

TEST(HVQueuePerformer, PerformersOnOneQueueShareItsIdentifier)
{
    dispatch_queue_t queue = dispatch_queue_create("performer", DISPATCH_QUEUE_SERIAL);
    dispatch_queue_t other = dispatch_queue_create("other", DISPATCH_QUEUE_SERIAL);
    // Made at the same time on several threads.
    std::vector<Ref<HVQueuePerformer>> performers(6);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < performers.size(); ++i)
        threads.emplace_back([&, i] { performers[i] = HVQueuePerformer::queuePerformerWithQueue(queue); });
    for (auto& thread : threads)
        thread.join();

    for (const auto& performer : performers) {
        EXPECT_TRUE(isCurrentOn(queue, *performer));
        EXPECT_FALSE(isCurrentOn(other, *performer));
        EXPECT_FALSE(performer->isCurrentPerformer());
        EXPECT_TRUE(performer->isEqual(performers[0]));
        EXPECT_EQ(performer->hash(), performers[0]->hash());
    }
    bool onWorkerThread = true;
    std::thread([&] { onWorkerThread = performers[0]->isCurrentPerformer(); }).join();
    EXPECT_FALSE(onWorkerThread);

    auto otherPerformer = make<HVQueuePerformer>(other);
    EXPECT_FALSE(otherPerformer->isEqual(performers[0]));
    EXPECT_TRUE(isCurrentOn(other, *otherPerformer));

    // Blocks of a queue that targets the performer's queue run on its behalf.
    dispatch_queue_t targeting = dispatch_queue_create("targeting", DISPATCH_QUEUE_SERIAL);
    dispatch_set_target_queue(targeting, queue);
    EXPECT_TRUE(isCurrentOn(targeting, *performers[0]));
}

TEST(HVQueuePerformer, RunsBlocksOnItsQueue)
{
    dispatch_queue_t queue = dispatch_queue_create("performer", DISPATCH_QUEUE_SERIAL);
    auto performer = make<HVQueuePerformer>(queue);
    Lock lock;
    std::vector<int> order;
    for (int i = 0; i < 3; ++i) {
        performer->performBlock([&, i, performer = performer.get()] {
            Locker locker { lock };
            order.push_back(performer->isCurrentPerformer() ? i : -1);
        });
    }
    bool ranInside = false;
    performer->performBlockAndWait([&] {
        ranInside = performer->isCurrentPerformer();
        // From its own serial queue the block runs at once.
        performer->performBlockAndWait([&] { order.push_back(99); });
    });
    EXPECT_TRUE(ranInside);
    EXPECT_EQ(order, (std::vector<int> { 0, 1, 2, 99 }));
}

TEST(HVQueuePerformer, SharedPerformersAreMadeOnce)
{
    HVQueuePerformer* main = HVQueuePerformer::mainQueuePerformer();
    EXPECT_EQ(HVQueuePerformer::mainQueuePerformer(), main);
    EXPECT_EQ(main->getClass(), HVQueuePerformer::classObject());
    std::atomic<int> currentOnMainQueue { -1 };
    dispatch_async(dispatch_get_main_queue(), [&] { currentOnMainQueue = main->isCurrentPerformer(); });
    EXPECT_TRUE(Testing::pumpMainRunLoopUntil([&] { return currentOnMainQueue == 1; }));

    HVQueuePerformer* global = HVQueuePerformer::globalDefaultPerformer();
    EXPECT_EQ(HVQueuePerformer::globalDefaultPerformer(), global);
    EXPECT_EQ(global->queue(), dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0).get());
    EXPECT_FALSE(global->isEqual(main));

    // The main performer delivers on the main thread.
    std::atomic<bool> onMainThread { false };
    std::thread caller([&] { main->performBlockAndWait([&] { onMainThread = NSThread::isMainThread(); }); });
    EXPECT_TRUE(Testing::pumpMainRunLoopUntil([&] { return onMainThread.load(); }));
    caller.join();
}

// In a fresh process: the first caller decides the class of the shared
// global performer.
TEST(HVQueuePerformerDeathTest, FirstCallerDecidesTheGlobalPerformersClass)
{
    EXPECT_EXIT({
        HVQueuePerformer* global = HVQueuePerformer::globalDefaultPerformer<HVAnalyticsTestPerformer>();
        bool isAnalyticsPerformer = global->getClass() == HVAnalyticsTestPerformer::classObject();
        std::_Exit(isAnalyticsPerformer && HVQueuePerformer::globalDefaultPerformer() == global ? 0 : 1);
    },
        testing::ExitedWithCode(0), "");
}

TEST(HVQueuePerformer, NilQueueIsReportedAndNeverCurrent)
{
    Ref<HVQueuePerformer> performer;
    {
        ScopedSoftAssertCapture capture;
        performer = make<HVQueuePerformer>(nullptr);
        EXPECT_EQ(capture.takeAssertions(), (std::vector<std::string> { "*** Assertion failure: must have a queue object to initialize with" }));
    }
    EXPECT_FALSE(performer->isCurrentPerformer());
    dispatch_queue_t queue = dispatch_queue_create("any", DISPATCH_QUEUE_SERIAL);
    EXPECT_FALSE(isCurrentOn(queue, *performer));
}

// MARK: - Thread performers

// A thread running the performer body until the test stops it.
class PerformerThread {
public:
    PerformerThread()
    {
        m_thread = make<NSThread>([this] {
            hv::runRunLoopThreadWithPreamble([this] {
                char name[16] = {};
                pthread_getname_np(pthread_self(), name, sizeof name);
                m_posixName = name;
                m_runLoop = CFRunLoopGetCurrent();
                m_ready = true;
            });
            m_finished = true;
        });
        m_thread->setName(NSSTR("HVPerformerThreadOfTests"));
        m_thread->start();
        while (!m_ready)
            std::this_thread::yield();
    }
    ~PerformerThread()
    {
        CFRunLoopStop(m_runLoop);
        while (!m_finished)
            std::this_thread::yield();
    }

    Ref<NSThread> m_thread;
    std::string m_posixName;
    std::atomic<CFRunLoopRef> m_runLoop { nullptr };
    std::atomic<bool> m_ready { false };
    std::atomic<bool> m_finished { false };
};

TEST(NSThreadPerformer, RunsBlocksInOrderOnTheThread)
{
    PerformerThread worker;
    EXPECT_EQ(worker.m_posixName, "HVPerformerThre");
    auto performer = make<HVThreadPerformer>(worker.m_thread.get());
    EXPECT_FALSE(performer->isCurrentPerformer());

    Lock lock;
    std::vector<std::string> log;
    for (int i = 0; i < 3; ++i) {
        hv::performBlock(worker.m_thread, [&, i] {
            Locker locker { lock };
            log.push_back(std::to_string(i) + (hv::isCurrentPerformer(worker.m_thread) ? "@worker" : "@elsewhere"));
        });
    }
    performer->performBlockAndWait([&] {
        // On its own thread the block runs inline, before returning.
        bool ranInline = false;
        hv::performBlockAndWait(worker.m_thread, [&] { ranInline = true; });
        Locker locker { lock };
        log.push_back(ranInline ? "inline" : "deferred");
    });
    EXPECT_EQ(log, (std::vector<std::string> { "0@worker", "1@worker", "2@worker", "inline" }));
}

TEST(NSThreadPerformer, MainThreadPerformsThroughTheMainQueue)
{
    std::atomic<int> runs { 0 };
    hv::performBlock(NSThread::mainThread(), [&] { runs += NSThread::isMainThread() ? 1 : 100; });
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(Testing::pumpMainRunLoopUntil([&] { return runs == 1; }));
    hv::performBlockAndWait(NSThread::mainThread(), [&] { ++runs; });
    EXPECT_EQ(runs, 2);
    EXPECT_TRUE(hv::isCurrentPerformer(NSThread::mainThread()));
    EXPECT_TRUE(make<HVThreadPerformer>(NSThread::mainThread())->isEqual(make<HVThreadPerformer>(NSThread::currentThread())));
}

}
