// HVCompletionTests.cpp: completions bound to queues, threads and the loop
// thread, used rightly and wrongly.
#include <HVTorvaneBridge/HVCompletion.h>

#include <HVTorvaneBridge/HVEventBasePerformer.h>
#include <HVTorvaneBridge/HVTorvaneHandOff.h>

#include <HVBaseTestSupport/SoftAssertCapture.h>
#include "BridgeTestSupport.h"

#include <HVBase/HVQueuePerformer.h>
#include <HVBase/NSThread+HVFoundation.h>

#include <Foundation/NSData.h>
#include <Foundation/NSError.h>
#include <Foundation/NSThread.h>
#include <Testing/RunLoopPump.h>
#include <dispatch/queue.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using BridgeTest::DestructionProbe;
using BridgeTest::EventLoopThread;
using BridgeTest::Flag;

namespace {

// Runs every block on a queue other than the one it answers for.
class MisroutingPerformer : public NSObject, public HVPerforming {
    OBJC_CLASS(MisroutingPerformer, NSObject, HVPerforming)
public:
    void performBlock(std::function<void()> block) override { dispatch_async(m_other, std::move(block)); }
    void performBlockAndWait(std::function<void()> block) override { dispatch_sync(m_other, std::move(block)); }
    bool isCurrentPerformer() const override { return m_own->isCurrentPerformer(); }

private:
    Ref<HVQueuePerformer> m_own = make<HVQueuePerformer>(dispatch_queue_create("own", DISPATCH_QUEUE_SERIAL));
    dispatch_queue_t m_other = dispatch_queue_create("other", DISPATCH_QUEUE_SERIAL);
};

// Runs every block twice on its queue.
class RepeatingPerformer : public HVQueuePerformer {
    OBJC_CLASS(RepeatingPerformer, HVQueuePerformer)
public:
    using HVQueuePerformer::HVQueuePerformer;
    void performBlock(std::function<void()> block) override
    {
        HVQueuePerformer::performBlock(block);
        HVQueuePerformer::performBlock(block);
    }
};

}

OBJC_REGISTER_CLASS(MisroutingPerformer)
OBJC_REGISTER_CLASS(RepeatingPerformer)

namespace {

using HVCompletionTest = SoftAssertCapture;

Ref<HVQueuePerformer> serialQueuePerformer(const char* label)
{
    return make<HVQueuePerformer>(dispatch_queue_create(label, DISPATCH_QUEUE_SERIAL));
}

TEST_F(HVCompletionTest, RunsOnceOnItsPerformerWithTheResultFromTheLoopThread)
{
    EventLoopThread loop;
    Ref<HVQueuePerformer> performer = serialQueuePerformer("caller");
    Flag ran;
    Flag blockDestroyed;
    std::atomic<int> runs { 0 };
    bool ranOnPerformer = false;
    std::atomic<bool> blockDestroyedOnPerformer { false };
    Ref<NSData> receivedData;
    Ref<NSError> receivedError;
    std::unique_ptr<int> receivedCount;

    HVCompletion<Ref<NSData>, Ref<NSError>, std::unique_ptr<int>> completion(performer,
        [&, probe = DestructionProbe([&] {
            blockDestroyedOnPerformer = performer->isCurrentPerformer();
            blockDestroyed.set();
        })](NSData* data, NSError* error, std::unique_ptr<int> count) {
            ++runs;
            ranOnPerformer = performer->isCurrentPerformer();
            receivedData = data;
            receivedError = error;
            receivedCount = std::move(count);
            ran.set();
        });
    EXPECT_TRUE(completion);

    HVRunInEventBaseThread(loop.base(), [completion = std::move(completion)]() mutable {
        std::move(completion)(make<NSData>("body", 4), nullptr, std::make_unique<int>(7));
    });
    EXPECT_FALSE(completion);
    EXPECT_TRUE(ran.waitFor());
    EXPECT_TRUE(blockDestroyed.waitFor());
    performer->performBlockAndWait([] { });

    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(ranOnPerformer);
    EXPECT_TRUE(blockDestroyedOnPerformer);
    ASSERT_TRUE(receivedData);
    EXPECT_EQ(receivedData->view(), "body");
    EXPECT_FALSE(receivedError);
    ASSERT_TRUE(receivedCount);
    EXPECT_EQ(*receivedCount, 7);
    EXPECT_EQ(takeAssertionReasons(), std::vector<std::string> {});
}

TEST_F(HVCompletionTest, ReachesEachKindOfPerformer)
{
    EventLoopThread loop;
    auto loopPerformer = make<HVEventBasePerformer>(&loop.base());
    struct Case {
        const char* name;
        Id<HVPerforming> performer;
    };
    const Case cases[] = {
        { "main queue", HVQueuePerformer::mainQueuePerformer() },
        { "global queue", HVQueuePerformer::globalDefaultPerformer() },
        { "main thread", make<HVThreadPerformer>(NSThread::mainThread()) },
        { "loop thread", loopPerformer },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        std::atomic<bool> ran { false };
        HVCompletion<std::string> completion(testCase.performer, [&](std::string text) { ran = text == "done"; });
        // Called from another thread, as the stack would.
        HVRunInEventBaseThread(loop.base(), [completion = std::move(completion)]() mutable { std::move(completion)("done"); });
        EXPECT_TRUE(Testing::pumpMainRunLoopUntil([&] { return ran.load(); }));
    }
    // The global queue's performer is never current, yet no false report.
    EXPECT_EQ(takeAssertionReasons(), std::vector<std::string> {});
    loop.stop();
    loopPerformer->invalidate();
}

TEST_F(HVCompletionTest, CalledOnItsPerformerStillRunsLater)
{
    Ref<HVQueuePerformer> performer = serialQueuePerformer("caller");
    std::vector<std::string> order;
    performer->performBlockAndWait([&] {
        HVCompletion<> completion(performer, [&] { order.push_back("completion"); });
        std::move(completion)();
        order.push_back("after the call");
    });
    performer->performBlockAndWait([] { });
    EXPECT_EQ(order, (std::vector<std::string> { "after the call", "completion" }));
}

TEST_F(HVCompletionTest, MisusesAreReportedAndNeverRunTheBlockTwice)
{
    Ref<HVQueuePerformer> performer = serialQueuePerformer("caller");
    struct Case {
        const char* name;
        std::function<void(int& runs)> misuse;
        std::vector<std::string> reports;
        int runs;
    };
    const Case cases[] = {
        { "destroyed without a call", [&](int& runs) { HVCompletion<> completion(performer, [&] { ++runs; }); },
            { "completion destroyed without having been called" }, 0 },
        { "called twice", [&](int& runs) {
             HVCompletion<> completion(performer, [&] { ++runs; });
             std::move(completion)();
             std::move(completion)();
         },
            { "completion called more than once" }, 1 },
        { "empty called", [&](int&) { HVCompletion<> completion; std::move(completion)(); }, { "empty completion called" }, 0 },
        { "moved from: only the new owner answers for it", [&](int& runs) {
             HVCompletion<> first(performer, [&] { ++runs; });
             HVCompletion<> second(std::move(first));
             std::move(second)();
         },
            {}, 1 },
        { "assigned over before its call", [&](int& runs) {
             HVCompletion<> completion(performer, [&] { ++runs; });
             completion = HVCompletion<>(performer, [&] { runs += 10; });
             std::move(completion)();
         },
            { "completion destroyed without having been called" }, 10 },
        { "made without a performer", [&](int& runs) {
             HVCompletion<> completion(nullptr, [&] { ++runs; });
             std::move(completion)();
         },
            { "completion made without a performer: its block never runs" }, 0 },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        int runs = 0;
        testCase.misuse(runs);
        performer->performBlockAndWait([] { });
        EXPECT_EQ(takeAssertionReasons(), testCase.reports);
        EXPECT_EQ(runs, testCase.runs);
    }
}

TEST_F(HVCompletionTest, PerformersThatMisrouteOrRepeatAreReported)
{
    Flag ran;
    std::atomic<int> runs { 0 };
    HVCompletion<> misrouted(make<MisroutingPerformer>(), [&] { ++runs; ran.set(); });
    std::move(misrouted)();
    EXPECT_TRUE(ran.waitFor());
    EXPECT_EQ(takeAssertionReasons(), std::vector<std::string> { "completion ran off its performer" });

    auto repeating = make<RepeatingPerformer>(dispatch_queue_create("repeating", DISPATCH_QUEUE_SERIAL));
    HVCompletion<> repeated(repeating, [&] { ++runs; });
    std::move(repeated)();
    repeating->performBlockAndWait([] { });
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(takeAssertionReasons(), std::vector<std::string> { "completion's performer ran it more than once" });
}

TEST_F(HVCompletionTest, AGoneContextDropsTheResultWhereThePerformerLetsGo)
{
    // A thread that has ended.
    Flag threadEnded;
    Ref<NSThread> thread = make<NSThread>([&] { threadEnded.set(); });
    thread->start();
    ASSERT_TRUE(threadEnded.waitFor());
    ASSERT_TRUE(Testing::pumpMainRunLoopUntil([&] { return thread->isFinished(); }));
    // An event base whose owner let go of it.
    auto invalidatedBase = std::make_unique<mossbank::EventBase>();
    auto invalidated = make<HVEventBasePerformer>(invalidatedBase.get());
    invalidated->invalidate();
    invalidatedBase.reset();
    // An event base destroyed with the result still queued.
    auto destroyedBase = std::make_unique<mossbank::EventBase>();
    auto destroyed = make<HVEventBasePerformer>(destroyedBase.get());

    struct Case {
        const char* name;
        Id<HVPerforming> performer;
        std::function<void()> letGo;
    };
    const Case cases[] = {
        { "ended thread", make<HVThreadPerformer>(thread), [] { } },
        { "invalidated event base", invalidated, [] { } },
        { "event base destroyed", destroyed, [&] { destroyed->invalidate(); destroyedBase.reset(); } },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        bool ran = false;
        bool resultDestroyed = false;
        HVCompletion<std::shared_ptr<DestructionProbe>> completion(testCase.performer, [&](std::shared_ptr<DestructionProbe>) { ran = true; });
        std::move(completion)(std::make_shared<DestructionProbe>([&] { resultDestroyed = true; }));
        testCase.letGo();
        EXPECT_TRUE(resultDestroyed);
        EXPECT_FALSE(ran);
        EXPECT_EQ(takeAssertionReasons(), std::vector<std::string> { "completion's performer let go of it without running it" });
    }
}

}
