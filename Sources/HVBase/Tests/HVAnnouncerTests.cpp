// HVAnnouncerTests.cpp: plain and subscription-based announcers.
#include <HVBase/HVAnnouncerBase.h>
#include <HVBase/HVAnnouncerBaseImplementation.h>

#include <Foundation/NSString.h>
#include <ObjC/Id.h>
#include <ObjC/Lock.h>
#include <ObjC/Runtime.h>
#include <dispatch/dispatch.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// A listener protocol: one required method, two optional ones.
class HVTestListener {
    OBJC_PROTOCOL(HVTestListener)
public:
    virtual ~HVTestListener() = default;
    virtual void itemDidChange(NSString* item) = 0;
    virtual void itemDidFinish(NSString*) { }
    virtual void itemDidFail(NSString*) { }
};

using HVTestListenerAnnouncer = HVListenerAnnouncer<HVTestListener>;

size_t entryCount(const HVAnnouncerBase* announcer)
{
    auto listeners = HVAnnouncerCopyListeners(announcer);
    return listeners ? listeners->size() : 0;
}

// What listeners record, from any thread.
class CallLog {
public:
    void add(std::string entry) EXCLUDES(m_lock)
    {
        Locker locker { m_lock };
        m_entries.push_back(std::move(entry));
    }
    // The entries so far, cleared.
    std::vector<std::string> take() EXCLUDES(m_lock)
    {
        Locker locker { m_lock };
        return std::exchange(m_entries, {});
    }

private:
    Lock m_lock;
    std::vector<std::string> m_entries GUARDED_BY(m_lock);
};

// Records every call as "<name>:<method>:<item>"; overrides itemDidFinish:
// but not itemDidFail:.
class TestListener : public NSObject, public HVTestListener {
    OBJC_CLASS(TestListener, NSObject, HVTestListener)
public:
    TestListener(std::string name, CallLog* log)
        : m_name(std::move(name))
        , m_log(log)
    {
    }
    void itemDidChange(NSString* item) override
    {
        record("change", item);
        if (m_onChange)
            m_onChange();
    }
    void itemDidFinish(NSString* item) override { record("finish", item); }

    std::function<void()> m_onChange;
    std::atomic<int> m_changes { 0 };

private:
    void record(const char* method, NSString* item)
    {
        ++m_changes;
        if (m_log)
            m_log->add(m_name + ":" + method + ":" + item->utf8());
    }

    std::string m_name;
    CallLog* m_log;
};

// Subscription of the queue-delivering announcer.
class HVTestListenerAnnouncerSubcription : public NSObject {
    OBJC_CLASS(HVTestListenerAnnouncerSubcription, NSObject)
public:
    HVTestListenerAnnouncerSubcription(Id<HVTestListener> listener, dispatch_queue_s* listenerQueue)
        : m_listener(listener)
        , m_listenerQueue(listenerQueue)
    {
    }
    Id<HVTestListener> listener() const { return m_listener.lock(); }
    dispatch_queue_s* listenerQueue() const { return m_listenerQueue.get(); }

private:
    WeakId<HVTestListener> m_listener;
    dispatch_queue_t m_listenerQueue;
};

// The subscription-based form of the announcer.
class HVQueuedTestListenerAnnouncer : public NSObject, public HVTestListener {
    OBJC_CLASS(HVQueuedTestListenerAnnouncer, NSObject, HVTestListener)
public:
    explicit HVQueuedTestListenerAnnouncer(bool atomic)
        : m_baseImplementation(make<HVAnnouncerBaseImplementation>(atomic, nullptr, nullptr))
    {
    }
    void addSubscription(NSObject* subscription) { m_baseImplementation->addSubscription(subscription); }
    void removeSubscription(NSObject* subscription) { m_baseImplementation->removeSubscription(subscription); }
    void enumerateSubscriptionsUsingBlock(const std::function<bool(HVTestListenerAnnouncerSubcription*)>& block)
    {
        m_baseImplementation->enumerateSubscriptionsUsingBlock([&](NSObject* object) {
            auto* subscription = cast<HVTestListenerAnnouncerSubcription>(object);
            block(subscription);
            return static_cast<bool>(subscription->listener());
        });
    }

    void itemDidChange(NSString* item) override
    {
        Ref<NSString> protectedItem = item;
        m_baseImplementation->enumerateSubscriptionsUsingBlock([&](NSObject* object) {
            auto* subscription = cast<HVTestListenerAnnouncerSubcription>(object);
            Id<HVTestListener> listener = subscription->listener();
            return HVAnnouncerDispatchToListener(listener.object(), subscription->listenerQueue(), [protectedItem](NSObject* target) {
                Id<HVTestListener>(target)->itemDidChange(protectedItem);
            });
        });
    }

private:
    Ref<HVAnnouncerBaseImplementation> m_baseImplementation;
};

}

OBJC_REGISTER_CLASS(TestListener)
OBJC_REGISTER_CLASS(HVTestListenerAnnouncerSubcription)
OBJC_REGISTER_CLASS(HVQueuedTestListenerAnnouncer)

namespace {

class HVAnnouncerTest : public testing::Test {
protected:
    Ref<TestListener> listener(const char* name) { return make<TestListener>(name, &m_log); }
    std::vector<std::string> takeLog() { return m_log.take(); }

    Ref<HVTestListenerAnnouncer> m_announcer = make<HVTestListenerAnnouncer>();
    CallLog m_log;
};

TEST_F(HVAnnouncerTest, DeliversInRegistrationOrderAndSkipsUnimplementedOptionalMethods)
{
    m_announcer->announce(&HVTestListener::itemDidChange, NSSTR("nobody"));
    auto a = listener("a");
    auto b = listener("b");
    m_announcer->addListener(a.get());
    m_announcer->addListener(b.get());
    m_announcer->addListener(a.get());

    m_announcer->announce(&HVTestListener::itemDidChange, NSSTR("1"));
    m_announcer->announce(&HVTestListener::itemDidFinish, NSSTR("2"));
    m_announcer->announce(&HVTestListener::itemDidFail, NSSTR("3"));
    EXPECT_EQ(takeLog(), (std::vector<std::string> { "a:change:1", "b:change:1", "a:change:1", "a:finish:2", "b:finish:2", "a:finish:2" }));

    // One remove takes every entry of the listener.
    m_announcer->removeListener(a.get());
    m_announcer->announce(&HVTestListener::itemDidChange, NSSTR("4"));
    EXPECT_EQ(takeLog(), (std::vector<std::string> { "b:change:4" }));
}

TEST_F(HVAnnouncerTest, ListenersThatWentAreSkippedAndPrunedByTheNextChange)
{
    auto a = listener("a");
    auto b = listener("b");
    m_announcer->addListener(a.get());
    m_announcer->addListener(b.get());
    a = nullptr;
    m_announcer->announce(&HVTestListener::itemDidChange, NSSTR("1"));
    EXPECT_EQ(takeLog(), (std::vector<std::string> { "b:change:1" }));
    EXPECT_EQ(entryCount(m_announcer.get()), 2u);

    // Removing a listener that was never added still drops dead entries.
    auto stranger = listener("stranger");
    m_announcer->removeListener(stranger.get());
    EXPECT_EQ(entryCount(m_announcer.get()), 1u);

    b = nullptr;
    auto c = listener("c");
    m_announcer->addListener(c.get());
    EXPECT_EQ(entryCount(m_announcer.get()), 1u);
    m_announcer->announce(&HVTestListener::itemDidChange, NSSTR("2"));
    EXPECT_EQ(takeLog(), (std::vector<std::string> { "c:change:2" }));
}

TEST_F(HVAnnouncerTest, ChangesDuringAnAnnouncementTakeEffectAtTheNextOne)
{
    auto a = listener("a");
    auto b = listener("b");
    auto c = listener("c");
    auto late = listener("late");
    m_announcer->addListener(a.get());
    m_announcer->addListener(b.get());
    m_announcer->addListener(c.get());
    // a removes itself and c, and adds a newcomer, from its callback.
    a->m_onChange = [&] {
        m_announcer->removeListener(a.get());
        m_announcer->removeListener(c.get());
        m_announcer->addListener(late.get());
    };
    m_announcer->announce(&HVTestListener::itemDidChange, NSSTR("1"));
    EXPECT_EQ(takeLog(), (std::vector<std::string> { "a:change:1", "b:change:1", "c:change:1" }));
    m_announcer->announce(&HVTestListener::itemDidChange, NSSTR("2"));
    EXPECT_EQ(takeLog(), (std::vector<std::string> { "b:change:2", "late:change:2" }));
}

TEST_F(HVAnnouncerTest, ListenerReleasedByItsOwnCallbackCompletesTheCall)
{
    auto a = listener("a");
    auto b = listener("b");
    m_announcer->addListener(a.get());
    m_announcer->addListener(b.get());
    a->m_onChange = [&] { a = nullptr; };
    m_announcer->announce(&HVTestListener::itemDidChange, NSSTR("1"));
    EXPECT_EQ(takeLog(), (std::vector<std::string> { "a:change:1", "b:change:1" }));
    m_announcer->announce(&HVTestListener::itemDidChange, NSSTR("2"));
    EXPECT_EQ(takeLog(), (std::vector<std::string> { "b:change:2" }));
}

// Announcing threads race threads that add, remove and drop listeners. The
// listeners registered throughout get every announcement exactly once.
TEST_F(HVAnnouncerTest, ConcurrentAnnouncementsAndChanges)
{
    constexpr int kAnnouncers = 4;
    constexpr int kAnnouncements = 300;
    std::vector<Ref<TestListener>> stable;
    for (int i = 0; i < 3; ++i) {
        stable.push_back(make<TestListener>("stable", nullptr));
        m_announcer->addListener(stable.back().get());
    }
    std::atomic<bool> done { false };
    std::vector<std::thread> churners;
    for (int t = 0; t < 2; ++t) {
        churners.emplace_back([&] {
            while (!done) {
                auto transient = make<TestListener>("transient", nullptr);
                transient->m_onChange = [&, raw = transient.get()] { m_announcer->removeListener(raw); };
                m_announcer->addListener(transient.get());
                std::this_thread::yield();
                if (transient->m_changes % 2)
                    m_announcer->removeListener(transient.get());
                // Otherwise it simply goes away while registered.
            }
        });
    }
    std::vector<std::thread> announcers;
    for (int t = 0; t < kAnnouncers; ++t) {
        announcers.emplace_back([&] {
            for (int i = 0; i < kAnnouncements; ++i)
                m_announcer->announce(&HVTestListener::itemDidChange, NSSTR("tick"));
        });
    }
    for (auto& thread : announcers)
        thread.join();
    done = true;
    for (auto& thread : churners)
        thread.join();

    for (const auto& listener : stable)
        EXPECT_EQ(listener->m_changes, kAnnouncers * kAnnouncements);
}

// MARK: - Subscriptions

TEST(HVAnnouncerBaseImplementation, FirstAndLastBlocksFollowTheListEmptiness)
{
    std::vector<std::string> events;
    auto name = [](NSObject* subscription) { return cast<NSString>(subscription)->utf8(); };
    auto implementation = make<HVAnnouncerBaseImplementation>(false,
        [&](NSObject* subscription) { events.push_back("first:" + name(subscription)); },
        [&](NSObject* subscription) { events.push_back("last:" + name(subscription)); });
    Ref<NSString> one = NSString::stringWithUTF8String("one");
    Ref<NSString> two = NSString::stringWithUTF8String("two");
    Ref<NSString> unknown = NSString::stringWithUTF8String("unknown");

    implementation->addSubscription(nullptr);
    implementation->removeSubscription(one);
    implementation->addSubscription(one);
    implementation->addSubscription(two);
    implementation->removeSubscription(unknown);
    implementation->removeSubscription(nullptr);
    implementation->removeSubscription(one);
    implementation->removeSubscription(two);
    implementation->addSubscription(two);
    EXPECT_EQ(events, (std::vector<std::string> { "first:one", "last:two", "first:two" }));

    // Dropping every subscription during an enumeration removes them after
    // the visit; the last block runs once.
    events.clear();
    implementation->addSubscription(one);
    std::vector<std::string> visited;
    implementation->enumerateSubscriptionsUsingBlock([&](NSObject* subscription) {
        visited.push_back(name(subscription));
        return false;
    });
    EXPECT_EQ(visited, (std::vector<std::string> { "two", "one" }));
    EXPECT_EQ(events, (std::vector<std::string> { "last:one" }));
    visited.clear();
    implementation->enumerateSubscriptionsUsingBlock([&](NSObject* subscription) {
        visited.push_back(name(subscription));
        return true;
    });
    EXPECT_TRUE(visited.empty());
}

TEST(HVAnnouncerDispatchToListener, NilListenerIsNotCalledAndQueuedCallsComeLater)
{
    bool called = false;
    EXPECT_FALSE(HVAnnouncerDispatchToListener(nullptr, nullptr, [&](NSObject*) { called = true; }));
    EXPECT_FALSE(called);

    auto listener = make<TestListener>("a", nullptr);
    Weak<TestListener> weakListener = listener.get();
    dispatch_queue_t queue = dispatch_queue_create("listener", DISPATCH_QUEUE_SERIAL);
    dispatch_suspend(queue);
    std::atomic<NSObject*> receivedListener { nullptr };
    EXPECT_TRUE(HVAnnouncerDispatchToListener(listener, queue, [&](NSObject* target) { receivedListener = target; }));
    // The queued call keeps the listener alive until it has run.
    NSObject* expected = listener.get();
    listener = nullptr;
    EXPECT_FALSE(weakListener.expired());
    EXPECT_EQ(receivedListener.load(), nullptr);
    dispatch_resume(queue);
    dispatch_sync(queue, [] { });
    EXPECT_EQ(receivedListener.load(), expected);
    EXPECT_TRUE(weakListener.expired());
}

// Each listener gets its calls on its own queue (or on the announcing thread
// without one); listeners that went are pruned.
TEST(HVQueuedAnnouncer, DeliversOnEachListenersQueue)
{
    static int queueKey;
    auto announcer = make<HVQueuedTestListenerAnnouncer>(true);
    dispatch_queue_t queueA = dispatch_queue_create("a", DISPATCH_QUEUE_SERIAL);
    dispatch_queue_t queueB = dispatch_queue_create("b", DISPATCH_QUEUE_SERIAL);
    dispatch_queue_set_specific(queueA, &queueKey, const_cast<char*>("a"), nullptr);
    dispatch_queue_set_specific(queueB, &queueKey, const_cast<char*>("b"), nullptr);

    CallLog log;
    auto a = make<TestListener>("a", nullptr);
    auto b = make<TestListener>("b", nullptr);
    auto inline_ = make<TestListener>("inline", nullptr);
    auto gone = make<TestListener>("gone", nullptr);
    auto recordQueue = [&](const char* name) {
        return [&, name] {
            auto* label = static_cast<const char*>(dispatch_get_specific(&queueKey));
            log.add(std::string(name) + "@" + (label ? label : "caller"));
        };
    };
    a->m_onChange = recordQueue("a");
    b->m_onChange = recordQueue("b");
    inline_->m_onChange = recordQueue("inline");

    auto subscriptionA = make<HVTestListenerAnnouncerSubcription>(a.get(), queueA);
    announcer->addSubscription(subscriptionA);
    announcer->addSubscription(make<HVTestListenerAnnouncerSubcription>(b.get(), queueB));
    announcer->addSubscription(make<HVTestListenerAnnouncerSubcription>(inline_.get(), nullptr));
    announcer->addSubscription(make<HVTestListenerAnnouncerSubcription>(gone.get(), queueA));
    gone = nullptr;

    announcer->itemDidChange(NSSTR("1"));
    dispatch_sync(queueA, [] { });
    dispatch_sync(queueB, [] { });
    std::vector<std::string> calls = log.take();
    std::sort(calls.begin(), calls.end());
    EXPECT_EQ(calls, (std::vector<std::string> { "a@a", "b@b", "inline@caller" }));

    int subscriptions = 0;
    announcer->enumerateSubscriptionsUsingBlock([&](HVTestListenerAnnouncerSubcription*) { ++subscriptions; return true; });
    EXPECT_EQ(subscriptions, 3);

    announcer->removeSubscription(subscriptionA);
    announcer->itemDidChange(NSSTR("2"));
    dispatch_sync(queueA, [] { });
    dispatch_sync(queueB, [] { });
    calls = log.take();
    std::sort(calls.begin(), calls.end());
    EXPECT_EQ(calls, (std::vector<std::string> { "b@b", "inline@caller" }));
}

// An atomic implementation stays consistent while threads subscribe,
// unsubscribe and announce at once; the first and last blocks alternate.
TEST(HVQueuedAnnouncer, AtomicImplementationUnderConcurrentUse)
{
    std::atomic<int> balance { 0 };
    std::atomic<bool> unbalanced { false };
    auto implementation = make<HVAnnouncerBaseImplementation>(true,
        [&](NSObject*) { unbalanced = unbalanced || ++balance != 1; },
        [&](NSObject*) { unbalanced = unbalanced || --balance != 0; });
    dispatch_queue_t queue = dispatch_queue_create("listeners", DISPATCH_QUEUE_CONCURRENT);
    std::atomic<int> delivered { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            auto listener = make<TestListener>("l", nullptr);
            listener->m_onChange = [&] { ++delivered; };
            for (int i = 0; i < 200; ++i) {
                auto subscription = make<HVTestListenerAnnouncerSubcription>(listener.get(), t % 2 ? queue.get() : nullptr);
                implementation->addSubscription(subscription);
                implementation->enumerateSubscriptionsUsingBlock([&](NSObject* object) {
                    auto* each = cast<HVTestListenerAnnouncerSubcription>(object);
                    Id<HVTestListener> target = each->listener();
                    return HVAnnouncerDispatchToListener(target.object(), each->listenerQueue(), [](NSObject* l) {
                        Id<HVTestListener>(l)->itemDidChange(NSSTR("x"));
                    });
                });
                implementation->removeSubscription(subscription);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    dispatch_barrier_sync(queue, [] { });
    EXPECT_FALSE(unbalanced);
    EXPECT_EQ(balance, 0);
    EXPECT_GE(delivered, 4 * 200);
}

}
