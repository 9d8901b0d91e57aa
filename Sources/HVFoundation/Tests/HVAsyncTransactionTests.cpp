// HVAsyncTransactionTests.cpp: delivery order and cancellation of
// transactions, container transactions on layers and views, and the main
// group's commit at the end of a run-loop pass.
#include <HVFoundation/CALayer+HVAsyncTransactionContainer.h>
#include <HVFoundation/HVAsyncTransaction.h>
#include <HVFoundation/HVAsyncTransactionGroup.h>
#include <HVFoundation/UIView+HVAsyncTransactionContainer.h>

#include <HVBaseTestSupport/SoftAssertCapture.h>

#include <Foundation/NSHashTable.h>
#include <Foundation/NSString.h>
#include <ObjC/Lock.h>
#include <ObjC/Runtime.h>
#include <QuartzCore/CALayer.h>
#include <Testing/RunLoopPump.h>
#include <UIKit/UIView.h>
#include <dispatch/queue.h>
#include <dispatch/semaphore.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using Testing::pumpMainRunLoopUntil;

// Thread-safe list of what happened, in order.
class EventLog {
public:
    void add(std::string event)
    {
        Locker locker { m_lock };
        m_events.push_back(std::move(event));
    }
    std::vector<std::string> events() const
    {
        Locker locker { m_lock };
        return m_events;
    }
    size_t size() const
    {
        Locker locker { m_lock };
        return m_events.size();
    }

private:
    mutable Lock m_lock;
    std::vector<std::string> m_events GUARDED_BY(m_lock);
};

std::string describe(NSObject* value)
{
    return value ? value->description()->utf8() : "nil";
}

dispatch_queue_s* globalQueue()
{
    static dispatch_queue_s* const queue = dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0).leakRef();
    return queue;
}

class HVAsyncTransactionTest : public SoftAssertCapture { };

TEST_F(HVAsyncTransactionTest, DeliversEveryCompletionInOrderOfAddingOnceAllOperationsFinished)
{
    EventLog events;
    std::atomic<bool> completionsOnMain { true };
    auto transaction = make<HVAsyncTransaction>(nullptr, [&](HVAsyncTransaction* finished, bool canceled) {
        completionsOnMain = completionsOnMain && NSThread::isMainThread();
        events.add(std::string("transaction ") + (canceled ? "canceled" : "done") + (finished ? "" : " without itself"));
    });
    auto record = [&](const char* name) {
        return [&, name](NSObject* value, bool canceled) {
            completionsOnMain = completionsOnMain && NSThread::isMainThread();
            events.add(std::string(name) + "=" + describe(value) + (canceled ? " canceled" : ""));
        };
    };
    // The slow operation is added first, so delivery must wait for it.
    transaction->addOperationWithBlock(
        [] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            return Ref<NSObject>(NSSTR("slow"));
        },
        globalQueue(), record("a"));
    transaction->addCompletionBlock([&](HVAsyncTransaction* finished, bool canceled) {
        events.add(std::string("block ") + (finished == transaction.get() ? "with transaction" : "without") + (canceled ? " canceled" : ""));
    });
    Lock finishLock;
    std::function<void(NSObject*)> finishLater;
    transaction->addAsyncOperationWithBlock(
        [&](std::function<void(NSObject*)> finished) {
            Locker locker { finishLock };
            finishLater = std::move(finished);
        },
        globalQueue(), record("b"));
    transaction->addOperationWithBlock([] { return Ref<NSObject>(nullptr); }, globalQueue(), record("c"));
    transaction->commit();
    EXPECT_EQ(transaction->state(), HVAsyncTransactionStateCommitted);

    // Nothing is delivered while the asynchronous operation has not reported.
    ASSERT_TRUE(pumpMainRunLoopUntil([&] {
        Locker locker { finishLock };
        return bool(finishLater);
    }));
    Testing::pumpMainRunLoop(0.1);
    EXPECT_EQ(events.size(), 0u);
    std::thread([&] {
        Locker locker { finishLock };
        finishLater(NSSTR("late"));
    }).join();

    ASSERT_TRUE(pumpMainRunLoopUntil([&] { return events.size() == 5; }));
    EXPECT_EQ(events.events(), (std::vector<std::string> { "a=slow", "block with transaction", "b=late", "c=nil", "transaction done" }));
    EXPECT_TRUE(completionsOnMain);
    Testing::pumpMainRunLoop(0.05);
    EXPECT_EQ(events.size(), 5u) << "delivered once";
    EXPECT_TRUE(takeAssertionReasons().empty());
}

TEST_F(HVAsyncTransactionTest, CommitWithoutOperationsCompletesAtOnce)
{
    bool called = false;
    bool wasCanceled = true;
    auto transaction = make<HVAsyncTransaction>(nullptr, [&](HVAsyncTransaction*, bool canceled) {
        called = true;
        wasCanceled = canceled;
    });
    transaction->commit();
    EXPECT_TRUE(called);
    EXPECT_FALSE(wasCanceled);
}

TEST_F(HVAsyncTransactionTest, CancelAfterCommitSkipsOperationsNotYetStarted)
{
    Ref<dispatch_queue_s> serial = dispatch_queue_create("test.async.serial", DISPATCH_QUEUE_SERIAL);
    Ref<dispatch_semaphore_s> started = dispatch_semaphore_create(0);
    Ref<dispatch_semaphore_s> gate = dispatch_semaphore_create(0);
    std::atomic<bool> secondRan { false };
    EventLog events;
    auto transaction = make<HVAsyncTransaction>(nullptr, [&](HVAsyncTransaction*, bool canceled) { events.add(canceled ? "transaction canceled" : "transaction done"); });
    transaction->addOperationWithBlock(
        [&] {
            dispatch_semaphore_signal(started.get());
            dispatch_semaphore_wait(gate.get(), dispatch_time(DISPATCH_TIME_NOW, 5 * NSEC_PER_SEC));
            return Ref<NSObject>(NSSTR("first"));
        },
        serial.get(), [&](NSObject* value, bool canceled) { events.add("first=" + describe(value) + (canceled ? " canceled" : "")); });
    transaction->addOperationWithBlock(
        [&] {
            secondRan = true;
            return Ref<NSObject>(NSSTR("second"));
        },
        serial.get(), [&](NSObject* value, bool canceled) { events.add("second=" + describe(value) + (canceled ? " canceled" : "")); });
    ASSERT_EQ(dispatch_semaphore_wait(started.get(), dispatch_time(DISPATCH_TIME_NOW, 5 * NSEC_PER_SEC)), 0);
    transaction->commit();
    transaction->cancel();
    transaction->cancel(); // canceled may follow canceled
    EXPECT_EQ(transaction->state(), HVAsyncTransactionStateCanceled);
    dispatch_semaphore_signal(gate.get());

    ASSERT_TRUE(pumpMainRunLoopUntil([&] { return events.size() == 3; }));
    EXPECT_FALSE(secondRan);
    // The running operation finished and kept its value; all hear canceled.
    EXPECT_EQ(events.events(), (std::vector<std::string> { "first=first canceled", "second=nil canceled", "transaction canceled" }));
    EXPECT_TRUE(takeAssertionReasons().empty());
}

TEST_F(HVAsyncTransactionTest, DeliversOnTheGivenCallbackQueue)
{
    Ref<dispatch_queue_s> callbackQueue = dispatch_queue_create("test.async.callback", DISPATCH_QUEUE_SERIAL);
    std::atomic<int> onCallbackQueue { 0 };
    std::atomic<bool> done { false };
    auto transaction = make<HVAsyncTransaction>(callbackQueue.get(), [&](HVAsyncTransaction*, bool) {
        onCallbackQueue += dispatch_get_current_queue().get() == callbackQueue.get();
        done = true;
    });
    EXPECT_EQ(transaction->callbackQueue(), callbackQueue.get());
    transaction->addOperationWithBlock([] { return Ref<NSObject>(nullptr); }, globalQueue(),
        [&](NSObject*, bool) { onCallbackQueue += dispatch_get_current_queue().get() == callbackQueue.get(); });
    transaction->commit();
    ASSERT_TRUE(pumpMainRunLoopUntil([&] { return done.load(); }));
    EXPECT_EQ(onCallbackQueue.load(), 2);
    auto onMain = make<HVAsyncTransaction>();
    EXPECT_EQ(onMain->callbackQueue(), dispatch_get_main_queue().get()) << "nil means the main queue";
    onMain->commit();
}

TEST_F(HVAsyncTransactionTest, MisuseIsReported)
{
    auto noop = [] { return Ref<NSObject>(nullptr); };
    {
        auto transaction = make<HVAsyncTransaction>();
        transaction->cancel();
        EXPECT_EQ(takeAssertionReasons(), std::vector<std::string> { "You can only cancel a committed or already-canceled transaction" });
    }
    {
        auto transaction = make<HVAsyncTransaction>();
        transaction->commit();
        transaction->commit();
        EXPECT_EQ(takeAssertionReasons(), std::vector<std::string> { "You cannot double-commit a transaction" });
        bool delivered = false;
        transaction->addOperationWithBlock(noop, globalQueue(), [&](NSObject*, bool) { delivered = true; });
        EXPECT_EQ(takeAssertionReasons(), std::vector<std::string> { "You can only add operations to open transactions" });
        // Nothing delivers an operation added after commit; it reports that
        // its completion was never called when it goes.
        transaction = nullptr;
        std::vector<std::string> late;
        ASSERT_TRUE(pumpMainRunLoopUntil([&] {
            for (auto& message : takeAssertionReasons())
                late.push_back(message);
            return !late.empty();
        }));
        EXPECT_FALSE(delivered);
        EXPECT_EQ(late, std::vector<std::string> { "Should have been called and released before -dealloc" });
    }
    {
        {
            auto uncommitted = make<HVAsyncTransaction>();
        }
        EXPECT_EQ(takeAssertionReasons(), std::vector<std::string> { "Uncommitted HVAsyncTransactions are not allowed" });
    }
    {
        auto transaction = make<HVAsyncTransaction>();
        std::thread([&] { transaction->addOperationWithBlock(noop, globalQueue(), [](NSObject*, bool) {}); }).join();
        EXPECT_EQ(takeAssertionReasons(), std::vector<std::string> { "This method must be called on the main thread" });
        transaction->commit();
        ASSERT_TRUE(pumpMainRunLoopUntil([&] { return transaction->retainCount() == 1; }));
    }
    EXPECT_TRUE(takeAssertionReasons().empty());
}

// MARK: - Containers

class RecordingView : public UIView, public HVAsyncTransactionContainer {
    OBJC_CLASS(RecordingView, UIView, HVAsyncTransactionContainer)
public:
    RecordingView() = default;
    void hv_asyncTransactionContainerStateDidChange() override { log.push_back(std::string("state ") + (hv::hv_asyncTransactionContainerState(this) ? "pending" : "none")); }
    std::vector<std::string> log;
};

class RecordingLayer : public CALayer, public HVAsyncTransactionContainer {
    OBJC_CLASS(RecordingLayer, CALayer, HVAsyncTransactionContainer)
public:
    RecordingLayer() = default;
    void hv_asyncTransactionContainerWillBeginTransaction(HVAsyncTransaction* transaction) override { log.push_back("begin"); }
    void hv_asyncTransactionContainerDidCompleteTransaction(HVAsyncTransaction* transaction) override { log.push_back("complete"); }
    std::vector<std::string> log;
};

}

OBJC_REGISTER_CLASS(RecordingView)
OBJC_REGISTER_CLASS(RecordingLayer)

namespace {

class HVAsyncTransactionContainerTest : public SoftAssertCapture { };

TEST_F(HVAsyncTransactionContainerTest, ParentContainerIsTheNearestMarkedLayer)
{
    auto root = CALayer::layer();
    auto middle = CALayer::layer();
    auto leaf = CALayer::layer();
    root->addSublayer(middle.get());
    middle->addSublayer(leaf.get());
    EXPECT_FALSE(hv::hv_isAsyncTransactionContainer(leaf.get()));
    EXPECT_EQ(hv::hv_parentTransactionContainer(leaf.get()), nullptr);
    hv::hv_setAsyncTransactionContainer(root.get(), true);
    EXPECT_EQ(hv::hv_parentTransactionContainer(leaf.get()), root.get());
    hv::hv_setAsyncTransactionContainer(middle.get(), true);
    EXPECT_EQ(hv::hv_parentTransactionContainer(leaf.get()), middle.get());
    hv::hv_setAsyncTransactionContainer(leaf.get(), true);
    EXPECT_EQ(hv::hv_parentTransactionContainer(leaf.get()), leaf.get());
    EXPECT_EQ(hv::hv_parentTransactionContainer(nullptr), nullptr);
}

TEST_F(HVAsyncTransactionContainerTest, OneTransactionPerPassCommittedByTheMainRunLoop)
{
    auto view = make<RecordingView>();
    hv::hv_setAsyncTransactionContainer(view.get(), true);
    EXPECT_TRUE(hv::hv_isAsyncTransactionContainer(view.get()));
    EXPECT_TRUE(hv::hv_isAsyncTransactionContainer(view->layer()));
    EXPECT_EQ(hv::hv_asyncTransactionContainerState(view.get()), HVAsyncTransactionContainerStateNone);

    Ref<HVAsyncTransaction> first = hv::hv_asyncTransaction(view->layer());
    EXPECT_EQ(hv::hv_asyncTransaction(view->layer()).get(), first.get()) << "the same open transaction within a pass";
    EXPECT_EQ(hv::hv_currentAsyncLayerTransaction(view->layer()), first.get());
    EXPECT_EQ(hv::hv_asyncTransactionContainerState(view.get()), HVAsyncTransactionContainerStatePending);
    EXPECT_EQ(view->log, std::vector<std::string> { "state pending" });

    bool delivered = false;
    first->addOperationWithBlock([] { return Ref<NSObject>(NSSTR("drawn")); }, globalQueue(), [&](NSObject*, bool canceled) { delivered = !canceled; });
    EXPECT_EQ(first->state(), HVAsyncTransactionStateOpen);
    // The end of the pass commits it; the delivery follows on the main queue.
    ASSERT_TRUE(pumpMainRunLoopUntil([&] { return delivered; }));
    EXPECT_EQ(first->state(), HVAsyncTransactionStateCommitted);
    EXPECT_EQ(hv::hv_currentAsyncLayerTransaction(view->layer()), nullptr);
    EXPECT_EQ(hv::hv_asyncTransactionContainerState(view.get()), HVAsyncTransactionContainerStateNone);
    EXPECT_EQ(hv::hv_asyncLayerTransactions(view->layer())->count(), 0u);
    EXPECT_EQ(view->log, (std::vector<std::string> { "state pending", "state none" }));

    Ref<HVAsyncTransaction> second = hv::hv_asyncTransaction(view->layer());
    EXPECT_NE(second.get(), first.get());
    ASSERT_TRUE(pumpMainRunLoopUntil([&] { return second->state() == HVAsyncTransactionStateCommitted; }));
    EXPECT_TRUE(takeAssertionReasons().empty());
}

TEST_F(HVAsyncTransactionContainerTest, LayerHooksHearBeginAndCompletion)
{
    auto layer = make<RecordingLayer>();
    hv::hv_setAsyncTransactionContainer(layer.get(), true);
    Ref<HVAsyncTransaction> transaction = hv::hv_asyncTransaction(layer.get());
    EXPECT_EQ(layer->log, std::vector<std::string> { "begin" });
    // No operations: the group's commit completes it at once.
    ASSERT_TRUE(pumpMainRunLoopUntil([&] { return layer->log.size() == 2; }));
    EXPECT_EQ(layer->log, (std::vector<std::string> { "begin", "complete" }));
}

TEST_F(HVAsyncTransactionContainerTest, CancelCommitsTheOpenTransactionThenCancelsIt)
{
    auto view = make<RecordingView>();
    hv::hv_setAsyncTransactionContainer(view.get(), true);
    Ref<dispatch_semaphore_s> gate = dispatch_semaphore_create(0);
    Ref<dispatch_queue_s> serial = dispatch_queue_create("test.async.cancel", DISPATCH_QUEUE_SERIAL);
    EventLog events;
    Ref<HVAsyncTransaction> transaction = hv::hv_asyncTransaction(view->layer());
    transaction->addOperationWithBlock(
        [&] {
            dispatch_semaphore_wait(gate.get(), dispatch_time(DISPATCH_TIME_NOW, 5 * NSEC_PER_SEC));
            return Ref<NSObject>(nullptr);
        },
        serial.get(), [&](NSObject*, bool canceled) { events.add(canceled ? "canceled" : "delivered"); });
    transaction->addOperationWithBlock([&] { events.add("second ran"); return Ref<NSObject>(nullptr); }, serial.get(),
        [&](NSObject*, bool canceled) { events.add(canceled ? "second canceled" : "second delivered"); });

    hv::hv_cancelAsyncTransactions(view.get());
    EXPECT_EQ(transaction->state(), HVAsyncTransactionStateCanceled);
    EXPECT_EQ(hv::hv_currentAsyncLayerTransaction(view->layer()), nullptr);
    EXPECT_EQ(hv::hv_asyncTransactionContainerState(view.get()), HVAsyncTransactionContainerStatePending) << "until the completions run";
    dispatch_semaphore_signal(gate.get());
    ASSERT_TRUE(pumpMainRunLoopUntil([&] { return hv::hv_asyncTransactionContainerState(view.get()) == HVAsyncTransactionContainerStateNone; }));
    EXPECT_EQ(events.events(), (std::vector<std::string> { "canceled", "second canceled" }));
    transaction = nullptr;
    EXPECT_TRUE(takeAssertionReasons().empty()) << "committed before canceling, so released without an assertion";
}

TEST_F(HVAsyncTransactionContainerTest, GroupCommitsEachContainerOnce)
{
    auto group = make<HVAsyncTransactionGroup>();
    group->commit(); // nothing to do

    auto layer = CALayer::layer();
    int completions = 0;
    // A transaction of the layer's own, standing in for the current one.
    auto transaction = make<HVAsyncTransaction>(nullptr, [&](HVAsyncTransaction*, bool) { ++completions; });
    hv::hv_setCurrentAsyncLayerTransaction(layer.get(), transaction.get());
    group->addTransactionContainer(layer.get());
    group->addTransactionContainer(layer.get());
    group->commit();
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(transaction->state(), HVAsyncTransactionStateCommitted);
    EXPECT_EQ(hv::hv_currentAsyncLayerTransaction(layer.get()), nullptr);
    group->commit();
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(takeAssertionReasons().empty()) << "no double commit";

    group->addTransactionContainer(nullptr);
    EXPECT_EQ(takeAssertionReasons(), std::vector<std::string> { "(containerLayer != ((void*)0))" });
}

TEST_F(HVAsyncTransactionContainerTest, MainGroupIsRegisteredOnce)
{
    HVAsyncTransactionGroup* main = HVAsyncTransactionGroup::mainTransactionGroup();
    EXPECT_EQ(HVAsyncTransactionGroup::mainTransactionGroup(), main);
    EXPECT_TRUE(takeAssertionReasons().empty());
    // A second registration is reported (and, as on the platform, goes on:
    // an empty group commits nothing).
    HVAsyncTransactionGroup::registerTransactionGroupAsMainRunloopObserver(make<HVAsyncTransactionGroup>().get());
    EXPECT_EQ(takeAssertionReasons(), std::vector<std::string> { "A HVAsyncTransactionGroup should not be registered on the main runloop twice" });
}

}
