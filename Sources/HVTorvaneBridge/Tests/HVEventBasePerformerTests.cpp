// HVEventBasePerformerTests.cpp: blocks and move-only work between the loop
// thread and performers, on a real event loop and real queues.
#include <HVTorvaneBridge/HVEventBasePerformer.h>

#include <HVTorvaneBridge/HVTorvaneBytes.h>
#include <HVTorvaneBridge/HVTorvaneHandOff.h>

#include "BridgeTestSupport.h"

#include <HVBase/HVQueuePerformer.h>

#include <Foundation/NSData.h>
#include <Foundation/NSThread.h>
#include <Testing/RunLoopPump.h>
#include <dispatch/thread.h>
#include <mossbank/io/IOBuf.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

using BridgeTest::DestructionProbe;
using BridgeTest::EventLoopThread;
using BridgeTest::Flag;

namespace {

TEST(HVEventBasePerformer, RunsBlocksOnTheLoopThreadInTheOrderOfEachSender)
{
    constexpr int kSenders = 3;
    constexpr int kBlocksPerSender = 200;
    EventLoopThread loop;
    auto performer = make<HVEventBasePerformer>(&loop.base());
    EXPECT_FALSE(performer->isCurrentPerformer());

    // Touched on the loop thread only.
    std::vector<int> lastSeen(kSenders, -1);
    int outOfOrder = 0;
    int offTheLoop = 0;
    std::vector<pthread_t> senders;
    for (int sender = 0; sender < kSenders; ++sender) {
        senders.push_back(dispatch_thread_start_joinable([&, sender] {
            for (int i = 0; i < kBlocksPerSender; ++i) {
                performer->performBlock([&, sender, i] {
                    offTheLoop += !performer->isCurrentPerformer();
                    outOfOrder += i != lastSeen[sender] + 1;
                    lastSeen[sender] = i;
                });
            }
        }));
    }
    for (pthread_t sender : senders)
        dispatch_thread_join(sender);

    // A wait from another thread returns after the block ran on the loop,
    // behind everything sent before; on the loop a wait runs the block at once.
    bool ranInside = false;
    std::vector<std::string> order;
    performer->performBlockAndWait([&] {
        ranInside = performer->isCurrentPerformer();
        performer->performBlockAndWait([&] { order.push_back("nested wait"); });
        performer->performBlock([&] { order.push_back("later"); });
        order.push_back("after the nested wait");
    });
    EXPECT_TRUE(ranInside);
    EXPECT_EQ(lastSeen, std::vector<int>(kSenders, kBlocksPerSender - 1));
    EXPECT_EQ(outOfOrder, 0);
    EXPECT_EQ(offTheLoop, 0);
    performer->performBlockAndWait([] { });
    EXPECT_EQ(order, (std::vector<std::string> { "nested wait", "after the nested wait", "later" }));
    EXPECT_FALSE(performer->isCurrentPerformer());

    loop.stop();
    // The base is still there, but its loop no longer runs: nobody is current.
    EXPECT_FALSE(performer->isCurrentPerformer());
    performer->invalidate();
}

TEST(HVEventBasePerformer, MoveOnlyWorkCrossesBothWaysWithoutTheLoopWaiting)
{
    EventLoopThread loop;
    Ref<NSData> body = make<NSData>("request body", 12);
    Flag delivered;
    Ref<NSData> received;
    bool deliveredOnMain = false;

    // Any thread -> the loop: the work owns a buffer chain.
    HVRunInEventBaseThread(loop.base(), [&, chain = HVIOBufFromData(body), &base = loop.base()]() mutable {
        ASSERT_TRUE(base.inRunningEventBaseThread());
        // The loop -> the main queue, which this test does not turn yet.
        HVPerformAsync(HVQueuePerformer::mainQueuePerformer(), [&, data = HVDataFromIOBuf(chain.get())] {
            deliveredOnMain = NSThread::isMainThread();
            received = data;
            delivered.set();
        });
    });

    // The loop goes on serving while the main queue holds the delivery.
    Flag servedMeanwhile;
    HVRunInEventBaseThread(loop.base(), [&] { servedMeanwhile.set(); });
    EXPECT_TRUE(servedMeanwhile.waitFor());
    EXPECT_FALSE(delivered.isSet());

    EXPECT_TRUE(Testing::pumpMainRunLoopUntil([&] { return delivered.isSet(); }));
    EXPECT_TRUE(deliveredOnMain);
    ASSERT_TRUE(received);
    EXPECT_TRUE(received->isEqualToData(body));
}

TEST(HVEventBasePerformer, WorkIsDestroyedWhereItRanRightAfterRunning)
{
    EventLoopThread loop;
    auto performer = make<HVEventBasePerformer>(&loop.base());
    Flag destroyed;
    std::atomic<bool> destroyedOnTheLoop { false };
    bool ran = false;
    HVRunInEventBaseThread(loop.base(), [&, probe = DestructionProbe([&] {
        destroyedOnTheLoop = performer->isCurrentPerformer();
        destroyed.set();
    })] { ran = true; });
    EXPECT_TRUE(destroyed.waitFor());
    EXPECT_TRUE(destroyedOnTheLoop);
    EXPECT_TRUE(ran);
    performer->invalidate();
}

TEST(HVEventBasePerformer, InvalidatedPerformerDropsBlocksOnTheCallingThread)
{
    auto base = std::make_unique<mossbank::EventBase>();
    auto performer = make<HVEventBasePerformer>(base.get());
    performer->invalidate();
    base.reset();

    bool ran = false;
    bool destroyedHere = false;
    performer->performBlock([&, probe = std::make_shared<DestructionProbe>([&] { destroyedHere = true; })] { ran = true; });
    EXPECT_TRUE(destroyedHere);
    performer->performBlockAndWait([&] { ran = true; });
    HVPerformAsync(Id<HVPerforming>(performer), [&] { ran = true; });
    EXPECT_FALSE(ran);
    EXPECT_FALSE(performer->isCurrentPerformer());
}

TEST(HVEventBasePerformer, AWaitEndsWhenTheBaseDropsItsBlock)
{
    // No loop runs the base, so the wait cannot end while the base is there.
    // Whether the block was queued before the base went or is dropped
    // because the performer was invalidated first, the wait then ends.
    auto base = std::make_unique<mossbank::EventBase>();
    auto performer = make<HVEventBasePerformer>(base.get());
    // Shared with the waiting thread, which a failure leaves stuck.
    struct Waiter {
        Flag returned;
        std::atomic<bool> ran { false };
    };
    auto waiter = std::make_shared<Waiter>();
    dispatch_thread_start([waiter, performer] {
        performer->performBlockAndWait([waiter] { waiter->ran = true; });
        waiter->returned.set();
    });
    EXPECT_FALSE(waiter->returned.waitFor(0.2));

    performer->invalidate();
    base.reset();
    EXPECT_TRUE(waiter->returned.waitFor());
    EXPECT_FALSE(waiter->ran);
}

}
