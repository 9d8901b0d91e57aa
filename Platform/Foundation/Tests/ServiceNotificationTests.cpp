// Notification delivery and operation queues.
#include "ServiceTestSupport.h"

#include <ObjC/Reflection.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSException.h>
#include <Foundation/NSNotificationCenter.h>
#include <Foundation/NSOperationQueue.h>
#include <ObjC/Lock.h>
#include <ObjC/Runtime.h>
#include <Testing/RunLoopPump.h>
#include <dispatch/dispatch.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace ServiceTests;

namespace {

// Records what it receives into a shared log.
class HVRecordingObserver : public NSObject {
    OBJC_CLASS(HVRecordingObserver, NSObject)
public:
    HVRecordingObserver() = default;
    HVRecordingObserver(std::string label, std::vector<std::string>* log)
        : m_label(std::move(label))
        , m_log(log)
    {
    }

    void didReceive(NSNotification* notification)
    {
        m_log->push_back(m_label + ":" + str(notification->name()));
        if (m_action)
            m_action(notification);
    }

    std::function<void(NSNotification*)> m_action;

private:
    std::string m_label;
    std::vector<std::string>* m_log { nullptr };
};

}

OBJC_REGISTER_CLASS(HVRecordingObserver, .methods = { objc_method<&HVRecordingObserver::didReceive, "didReceive:">() })

namespace {

class ServiceNotificationCenter : public testing::Test {
protected:
    Ref<NSNotificationCenter> m_center = make<NSNotificationCenter>();
    std::vector<std::string> m_log;

    Ref<HVRecordingObserver> observer(const char* label) { return make<HVRecordingObserver>(label, &m_log); }
    void observe(NSObject* observer, NSString* name, NSObject* object) { m_center->addObserver(observer, SELECTOR(didReceive:), name, object); }
};

}

TEST_F(ServiceNotificationCenter, MatchesNameAndSenderAndDeliversInRegistrationOrder)
{
    Ref<NSObject> senderA = make<NSObject>();
    Ref<NSObject> senderB = make<NSObject>();
    Ref<HVRecordingObserver> anyName = observer("anyName");
    Ref<HVRecordingObserver> pingAny = observer("pingAny");
    Ref<HVRecordingObserver> pingFromA = observer("pingFromA");
    Ref<HVRecordingObserver> anyFromB = observer("anyFromB");
    observe(anyName, nullptr, nullptr);
    observe(pingAny, NSSTR("Ping"), nullptr);
    observe(pingFromA, NSSTR("Ping"), senderA);
    observe(anyFromB, nullptr, senderB);

    struct Case {
        const char* name;
        NSObject* sender;
        std::vector<std::string> expected;
    } cases[] = {
        { "Ping", senderA, { "anyName:Ping", "pingAny:Ping", "pingFromA:Ping" } },
        { "Ping", senderB, { "anyName:Ping", "pingAny:Ping", "anyFromB:Ping" } },
        { "Ping", nullptr, { "anyName:Ping", "pingAny:Ping" } },
        { "Pong", senderA, { "anyName:Pong" } },
        { "Pong", senderB, { "anyName:Pong", "anyFromB:Pong" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_log.clear();
        m_center->postNotificationName(ns(c.name), c.sender);
        EXPECT_EQ(m_log, c.expected);
    }
}

TEST_F(ServiceNotificationCenter, NotificationCarriesSenderAndUserInfo)
{
    Ref<NSObject> sender = make<NSObject>();
    Ref<NSDictionary> userInfo = NSDictionary::dictionaryWithObject(NSSTR("v"), NSSTR("k"));
    Ref<NSNotification> received;
    Ref<NSObject> token = m_center->addObserverForName(NSSTR("Ping"), nullptr, nullptr, [&](NSNotification* notification) { received = notification; });
    m_center->postNotificationName(NSSTR("Ping"), sender, userInfo);
    ASSERT_TRUE(received);
    EXPECT_EQ(received->object(), sender.get());
    EXPECT_EQ(received->userInfo(), userInfo.get());
    m_center->removeObserver(token);
}

TEST_F(ServiceNotificationCenter, ObserversAreNotRetainedAndDeadOnesAreSkipped)
{
    Ref<HVRecordingObserver> survivor = observer("survivor");
    {
        Ref<HVRecordingObserver> shortLived = observer("shortLived");
        observe(shortLived, NSSTR("Ping"), nullptr);
        observe(survivor, NSSTR("Ping"), nullptr);
        EXPECT_EQ(shortLived->retainCount(), 1u);
    }
    m_center->postNotificationName(NSSTR("Ping"), nullptr);
    m_center->postNotificationName(NSSTR("Ping"), nullptr);
    EXPECT_EQ(m_log, (std::vector<std::string> { "survivor:Ping", "survivor:Ping" }));
}

TEST_F(ServiceNotificationCenter, ChangesDuringAPostAreSafe)
{
    Ref<HVRecordingObserver> first = observer("first");
    Ref<HVRecordingObserver> second = observer("second");
    Ref<HVRecordingObserver> added = observer("added");
    observe(first, NSSTR("Ping"), nullptr);
    observe(second, NSSTR("Ping"), nullptr);
    first->m_action = [&](NSNotification*) {
        // Removing a later observer stops its delivery at once; one added now
        // hears the next post only.
        m_center->removeObserver(second);
        observe(added, NSSTR("Ping"), nullptr);
        first->m_action = nullptr;
    };
    m_center->postNotificationName(NSSTR("Ping"), nullptr);
    EXPECT_EQ(m_log, (std::vector<std::string> { "first:Ping" }));
    m_log.clear();
    m_center->postNotificationName(NSSTR("Ping"), nullptr);
    EXPECT_EQ(m_log, (std::vector<std::string> { "first:Ping", "added:Ping" }));

    // An observer that removes itself and drops the last reference to itself.
    Ref<HVRecordingObserver> selfRemoving = observer("selfRemoving");
    observe(selfRemoving, NSSTR("Pong"), nullptr);
    selfRemoving->m_action = [&](NSNotification*) {
        m_center->removeObserver(selfRemoving);
        selfRemoving = nullptr;
    };
    m_log.clear();
    m_center->postNotificationName(NSSTR("Pong"), nullptr);
    m_center->postNotificationName(NSSTR("Pong"), nullptr);
    EXPECT_EQ(m_log, (std::vector<std::string> { "selfRemoving:Pong" }));
}

TEST_F(ServiceNotificationCenter, RemovalByNameAndSender)
{
    Ref<NSObject> senderA = make<NSObject>();
    Ref<NSObject> senderB = make<NSObject>();
    Ref<HVRecordingObserver> target = observer("target");
    observe(target, NSSTR("Ping"), senderA);
    observe(target, NSSTR("Ping"), senderB);
    observe(target, NSSTR("Pong"), nullptr);

    m_center->removeObserver(target, NSSTR("Ping"), senderA);
    m_center->postNotificationName(NSSTR("Ping"), senderA);
    m_center->postNotificationName(NSSTR("Ping"), senderB);
    m_center->postNotificationName(NSSTR("Pong"), senderA);
    EXPECT_EQ(m_log, (std::vector<std::string> { "target:Ping", "target:Pong" }));

    m_log.clear();
    m_center->removeObserver(target, NSSTR("Ping"), nullptr);
    m_center->postNotificationName(NSSTR("Ping"), senderB);
    m_center->postNotificationName(NSSTR("Pong"), senderB);
    EXPECT_EQ(m_log, (std::vector<std::string> { "target:Pong" }));

    m_log.clear();
    m_center->removeObserver(target);
    m_center->postNotificationName(NSSTR("Pong"), senderB);
    EXPECT_TRUE(m_log.empty());
}

TEST_F(ServiceNotificationCenter, BlockTokensAreKeptUntilRemoved)
{
    int calls = 0;
    Weak<NSObject> weakToken;
    {
        Ref<NSObject> token = m_center->addObserverForName(NSSTR("Ping"), nullptr, nullptr, [&](NSNotification*) { ++calls; });
        weakToken = token;
    }
    ASSERT_FALSE(weakToken.expired());
    m_center->postNotificationName(NSSTR("Ping"), nullptr);
    EXPECT_EQ(calls, 1);
    m_center->removeObserver(weakToken.lock());
    EXPECT_TRUE(weakToken.expired());
    m_center->postNotificationName(NSSTR("Ping"), nullptr);
    EXPECT_EQ(calls, 1);
}

TEST_F(ServiceNotificationCenter, BlockObserverRunsOnItsQueueWhileThePosterWaits)
{
    Ref<NSOperationQueue> queue = make<NSOperationQueue>();
    std::atomic<bool> ran { false };
    NSOperationQueue* queueSeen = nullptr;
    std::thread::id threadSeen;
    Ref<NSObject> token = m_center->addObserverForName(NSSTR("Ping"), nullptr, queue, [&](NSNotification*) {
        usleep(20000);
        queueSeen = NSOperationQueue::currentQueue();
        threadSeen = std::this_thread::get_id();
        ran = true;
    });
    m_center->postNotificationName(NSSTR("Ping"), nullptr);
    EXPECT_TRUE(ran);
    EXPECT_EQ(queueSeen, queue.get());
    EXPECT_NE(threadSeen, std::this_thread::get_id());
    m_center->removeObserver(token);
}

TEST_F(ServiceNotificationCenter, MainQueueObserverOfABackgroundPost)
{
    std::atomic<int> calls { 0 };
    bool onMainThread = false;
    Ref<NSObject> token = m_center->addObserverForName(NSSTR("Ping"), nullptr, NSOperationQueue::mainQueue(), [&](NSNotification*) {
        onMainThread = pthread_main_np();
        ++calls;
    });
    // Posted on the main queue itself, the block runs at once.
    m_center->postNotificationName(NSSTR("Ping"), nullptr);
    EXPECT_EQ(calls, 1);

    std::atomic<bool> posted { false };
    std::thread poster([&] {
        m_center->postNotificationName(NSSTR("Ping"), nullptr);
        posted = true;
    });
    EXPECT_TRUE(Testing::pumpMainRunLoopUntil([&] { return posted.load(); }));
    poster.join();
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(onMainThread);
    m_center->removeObserver(token);
}

TEST_F(ServiceNotificationCenter, NilArgumentsRaise)
{
    auto raises = [](const std::function<void()>& body) {
        try {
            body();
        } catch (const ObjCException& e) {
            return e.exception()->name()->isEqualToString(NSInvalidArgumentException);
        }
        return false;
    };
    EXPECT_TRUE(raises([&] { m_center->postNotificationName(nullptr, nullptr); }));
    EXPECT_TRUE(raises([&] { m_center->postNotification(nullptr); }));
    EXPECT_TRUE(raises([&] { m_center->addObserver(nullptr, SELECTOR(didReceive:), nullptr, nullptr); }));
    m_center->removeObserver(nullptr);
}

// MARK: - NSOperationQueue

TEST(ServiceOperationQueue, SerialQueueRunsInOrderOneAtATime)
{
    Ref<NSOperationQueue> queue = make<NSOperationQueue>();
    queue->setMaxConcurrentOperationCount(1);
    Lock lock;
    std::vector<int> order;
    std::atomic<int> running { 0 };
    std::atomic<int> maximum { 0 };
    for (int i = 0; i < 20; ++i) {
        queue->addOperationWithBlock([&, i] {
            int now = ++running;
            maximum = std::max(maximum.load(), now);
            usleep(500);
            {
                Locker locker { lock };
                order.push_back(i);
            }
            --running;
        });
    }
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(maximum, 1);
    std::vector<int> expected(20);
    for (int i = 0; i < 20; ++i)
        expected[i] = i;
    EXPECT_EQ(order, expected);
    EXPECT_EQ(queue->operationCount(), 0u);
}

TEST(ServiceOperationQueue, ConcurrencyReachesButStaysWithinTheLimit)
{
    Ref<NSOperationQueue> queue = make<NSOperationQueue>();
    queue->setMaxConcurrentOperationCount(3);
    Lock lock;
    Condition changed;
    int running = 0;
    int maximum = 0;
    std::atomic<int> done { 0 };
    for (int i = 0; i < 24; ++i) {
        queue->addOperationWithBlock([&] {
            {
                // The first operations wait until three run at once, which
                // a queue that runs fewer never reaches (bounded in time).
                Locker locker { lock };
                maximum = std::max(maximum, ++running);
                changed.notifyAll();
                changed.waitFor(lock, std::chrono::seconds(10), [&] { return maximum >= 3; });
            }
            usleep(2000);
            {
                Locker locker { lock };
                --running;
            }
            ++done;
        });
    }
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(done, 24);
    Locker locker { lock };
    EXPECT_EQ(maximum, 3);
}

TEST(ServiceOperationQueue, CancelledOperationsFinishWithoutRunning)
{
    Ref<NSOperationQueue> queue = make<NSOperationQueue>();
    queue->setMaxConcurrentOperationCount(1);
    dispatch_semaphore_t started = dispatch_semaphore_create(0);
    dispatch_semaphore_t release = dispatch_semaphore_create(0);
    std::atomic<int> ran { 0 };
    std::atomic<bool> sawCancel { false };
    Ref<NSBlockOperation> blocker = make<NSBlockOperation>();
    NSBlockOperation* blockerPointer = blocker.get();
    blocker->addExecutionBlock([&, blockerPointer] {
        dispatch_semaphore_signal(started);
        dispatch_semaphore_wait(release, DISPATCH_TIME_FOREVER);
        sawCancel = blockerPointer->isCancelled();
        ++ran;
    });
    queue->addOperation(blocker);
    std::vector<Ref<NSOperation>> waiting;
    std::atomic<int> completions { 0 };
    for (int i = 0; i < 5; ++i) {
        Ref<NSBlockOperation> operation = NSBlockOperation::blockOperationWithBlock([&] { ++ran; });
        operation->setCompletionBlock([&] { ++completions; });
        waiting.push_back(operation);
        queue->addOperation(operation);
    }
    dispatch_semaphore_wait(started, DISPATCH_TIME_FOREVER);
    EXPECT_EQ(queue->operationCount(), 6u);
    EXPECT_TRUE(blocker->isExecuting());
    queue->cancelAllOperations();
    dispatch_semaphore_signal(release);
    queue->waitUntilAllOperationsAreFinished();

    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(sawCancel);
    EXPECT_EQ(completions, 5);
    for (NSOperation* operation : waiting) {
        EXPECT_TRUE(operation->isCancelled());
        EXPECT_TRUE(operation->isFinished());
        EXPECT_FALSE(operation->isExecuting());
    }
    EXPECT_EQ(queue->operationCount(), 0u);
}

TEST(ServiceOperationQueue, AnOperationJoinsOneQueueOnce)
{
    Ref<NSOperationQueue> queue = make<NSOperationQueue>();
    Ref<NSBlockOperation> operation = NSBlockOperation::blockOperationWithBlock([] {});
    queue->addOperation(operation);
    auto raises = [](const std::function<void()>& body) {
        try {
            body();
        } catch (const ObjCException& e) {
            return e.exception()->name()->isEqualToString(NSInvalidArgumentException);
        }
        return false;
    };
    EXPECT_TRUE(raises([&] { make<NSOperationQueue>()->addOperation(operation); }));
    operation->waitUntilFinished();
    EXPECT_TRUE(raises([&] { queue->addOperation(operation); }));
    EXPECT_TRUE(raises([&] { operation->start(); }));
    EXPECT_TRUE(raises([&] { operation->addExecutionBlock([] {}); }));
}

TEST(ServiceOperationQueue, BlocksOfAnOperationRunInOrderBeforeItsCompletion)
{
    std::vector<std::string> log;
    Ref<NSBlockOperation> operation = NSBlockOperation::blockOperationWithBlock([&] { log.push_back("a"); });
    operation->addExecutionBlock([&] { log.push_back("b"); });
    NSBlockOperation* pointer = operation.get();
    operation->setCompletionBlock([&, pointer] { log.push_back(pointer->isFinished() ? "done" : "early"); });
    Ref<NSOperationQueue> queue = make<NSOperationQueue>();
    queue->addOperations(NSArray::arrayWithObject(operation), true);
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(log, (std::vector<std::string> { "a", "b", "done" }));
    EXPECT_EQ(operation->executionBlocks().size(), 2u);
}

TEST(ServiceOperationQueue, MainQueueRunsOnTheMainThread)
{
    NSOperationQueue* main = NSOperationQueue::mainQueue();
    EXPECT_EQ(NSOperationQueue::currentQueue(), main);
    EXPECT_EQ(main->maxConcurrentOperationCount(), 1);
    main->setMaxConcurrentOperationCount(4);
    EXPECT_EQ(main->maxConcurrentOperationCount(), 1);

    std::vector<int> order;
    NSOperationQueue* seen = nullptr;
    bool onMain = false;
    for (int i = 0; i < 3; ++i) {
        main->addOperationWithBlock([&, i] {
            order.push_back(i);
            seen = NSOperationQueue::currentQueue();
            onMain = pthread_main_np();
        });
    }
    EXPECT_TRUE(order.empty());
    EXPECT_TRUE(Testing::pumpMainRunLoopUntil([&] { return main->operationCount() == 0; }));
    EXPECT_EQ(order, (std::vector<int> { 0, 1, 2 }));
    EXPECT_EQ(seen, main);
    EXPECT_TRUE(onMain);

    NSOperationQueue* backgroundSeen = main;
    std::thread([&] { backgroundSeen = NSOperationQueue::currentQueue(); }).join();
    EXPECT_EQ(backgroundSeen, nullptr);
}
