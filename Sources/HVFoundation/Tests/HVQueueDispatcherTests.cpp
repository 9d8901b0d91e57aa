// HVQueueDispatcherTests.cpp: ordered delivery on the target queue, weak and
// strong listeners, the selectors and protocols the dispatcher answers for.
#include <HVFoundation/HVQueueDispatcher.h>

#include <HVBase/HVQueuePerformer.h>

#include <Foundation/NSString.h>
#include <Foundation/NSThread.h>
#include <ObjC/Lock.h>
#include <ObjC/Runtime.h>
#include <Testing/RunLoopPump.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

class HVTestStoreListener {
    OBJC_PROTOCOL(HVTestStoreListener)
public:
    virtual ~HVTestStoreListener() = default;
    virtual void storeDidAdd(NSString* item) = 0;
    virtual void storeDidClear() = 0;
};

}

OBJC_METHOD_SELECTORS(HVTestStoreListener, (storeDidAdd, "storeDidAdd:"), (storeDidClear, "storeDidClear"))

namespace {

class StoreListener : public NSObject, public HVTestStoreListener {
    OBJC_CLASS(StoreListener, NSObject, HVTestStoreListener)
public:
    StoreListener() = default;
    void storeDidAdd(NSString* item) override { record("add " + item->utf8()); }
    void storeDidClear() override { record("clear"); }
    void record(std::string event)
    {
        Locker locker { m_lock };
        m_events.push_back(event);
        m_onMainThread.push_back(NSThread::isMainThread());
    }
    std::vector<std::string> events()
    {
        Locker locker { m_lock };
        return m_events;
    }
    std::vector<bool> onMainThread()
    {
        Locker locker { m_lock };
        return m_onMainThread;
    }

private:
    Lock m_lock;
    std::vector<std::string> m_events GUARDED_BY(m_lock);
    std::vector<bool> m_onMainThread GUARDED_BY(m_lock);
};

class StoreListenerDispatcher : public HVQueueDispatcher, public HVTestStoreListener {
    OBJC_CLASS(StoreListenerDispatcher, HVQueueDispatcher, HVTestStoreListener)
public:
    using HVQueueDispatcher::HVQueueDispatcher;
    void storeDidAdd(NSString* item) override
    {
        forward<HVTestStoreListener>("storeDidAdd:", [item = Ref<NSString>(item)](HVTestStoreListener& listener) { listener.storeDidAdd(item.get()); });
    }
    void storeDidClear() override
    {
        forward<HVTestStoreListener>("storeDidClear", [](HVTestStoreListener& listener) { listener.storeDidClear(); });
    }
};

}

OBJC_REGISTER_CLASS(StoreListener)
OBJC_REGISTER_CLASS(StoreListenerDispatcher)

namespace {

TEST(HVQueueDispatcher, DeliversInOrderOnTheTargetQueueWithoutWaiting)
{
    auto listener = make<StoreListener>();
    auto dispatcher = make<StoreListenerDispatcher>(listener.get(), HVTestStoreListener::protocolObject(), dispatch_get_main_queue(), 0);
    std::thread sender([&] {
        dispatcher->storeDidAdd(NSSTR("a"));
        dispatcher->storeDidAdd(NSSTR("b"));
        dispatcher->storeDidClear();
    });
    sender.join();
    EXPECT_TRUE(listener->events().empty());
    ASSERT_TRUE(Testing::pumpMainRunLoopUntil([&] { return listener->events().size() == 3; }));
    EXPECT_EQ(listener->events(), (std::vector<std::string> { "add a", "add b", "clear" }));
    EXPECT_EQ(listener->onMainThread(), (std::vector<bool> { true, true, true }));

    EXPECT_TRUE(dispatcher->respondsToSelector(SELECTOR(storeDidAdd:)));
    EXPECT_TRUE(dispatcher->respondsToSelector(SELECTOR(storeDidClear)));
    EXPECT_FALSE(dispatcher->respondsToSelector(SELECTOR(storeDidReload)));
    EXPECT_TRUE(dispatcher->conformsToProtocol(HVTestStoreListener::protocolObject()));

    std::string description = dispatcher->description()->utf8();
    EXPECT_NE(description.find(" - listener: <StoreListener: 0x"), std::string::npos) << description;
    EXPECT_NE(description.find(", performer: "), std::string::npos) << description;
}

TEST(HVQueueDispatcher, AWeakListenerThatHasGoneGetsNothing)
{
    auto listener = make<StoreListener>();
    auto dispatcher = make<StoreListenerDispatcher>(listener.get(), HVTestStoreListener::protocolObject(), dispatch_get_main_queue(), 0);
    Weak<StoreListener> weakListener(listener.get());
    listener = nullptr;
    EXPECT_FALSE(weakListener.lock());
    dispatcher->storeDidClear();
    bool drained = false;
    dispatch_async(dispatch_get_main_queue(), [&] { drained = true; });
    ASSERT_TRUE(Testing::pumpMainRunLoopUntil([&] { return drained; }));
    EXPECT_EQ(dispatcher->listener(), nullptr);
}

TEST(HVQueueDispatcher, AStrongListenerIsKeptAndAPerformerCanBeGiven)
{
    dispatch_queue_t queue = dispatch_queue_create("dispatcher.test", DISPATCH_QUEUE_SERIAL);
    Ref<HVQueuePerformer> performer = HVQueuePerformer::queuePerformerWithQueue(queue.get());
    Weak<StoreListener> weakListener;
    Ref<StoreListenerDispatcher> dispatcher;
    {
        auto listener = make<StoreListener>();
        weakListener = listener.get();
        dispatcher = make<StoreListenerDispatcher>(listener.get(), HVTestStoreListener::protocolObject(), Id<HVPerforming>(performer.get()),
            HVQueueDispatcherListenerMemorySemanticStrong);
    }
    dispatcher->storeDidAdd(NSSTR("kept"));
    performer->performBlockAndWait([] {});
    Ref<StoreListener> listener = weakListener.lock();
    ASSERT_TRUE(listener);
    EXPECT_EQ(listener->events(), std::vector<std::string> { "add kept" });
    EXPECT_EQ(listener->onMainThread(), std::vector<bool> { false });
}

}
