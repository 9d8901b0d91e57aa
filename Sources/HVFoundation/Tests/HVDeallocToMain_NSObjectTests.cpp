// HVDeallocToMain_NSObjectTests.cpp: the last release from a background
// thread destroys the object on the main thread, after the work already
// queued there; the step-of-two count and weak retains.
#include <HVFoundation/HVDeallocToMain_NSObject.h>

#include <Foundation/NSThread.h>
#include <ObjC/Weak.h>
#include <Testing/RunLoopPump.h>
#include <dispatch/dispatch.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

struct DestructionLog {
    std::atomic<bool> destroyed { false };
    std::atomic<bool> onMainThread { false };
    std::atomic<int> order { 0 };
};

class MainDestroyed : public HVDeallocToMain_NSObject {
    OBJC_CLASS(MainDestroyed, HVDeallocToMain_NSObject)
public:
    explicit MainDestroyed(DestructionLog* log)
        : m_log(log)
    {
    }

protected:
    ~MainDestroyed() override
    {
        m_log->onMainThread = NSThread::isMainThread();
        m_log->order = ++s_sequence;
        m_log->destroyed = true;
    }

public:
    static std::atomic<int> s_sequence;

private:
    DestructionLog* m_log;
};

std::atomic<int> MainDestroyed::s_sequence { 0 };

}

OBJC_REGISTER_CLASS(MainDestroyed)

namespace {

TEST(HVDeallocToMain_NSObject, LastReleaseOnBackgroundThreadDestroysOnMainAfterQueuedWork)
{
    DestructionLog log;
    Ref<MainDestroyed> object = make<MainDestroyed>(&log);
    object->retain();
    EXPECT_EQ(object->retainCount(), 2u);

    std::atomic<int> queuedOrder { 0 };
    dispatch_async(dispatch_get_main_queue(), [&] { queuedOrder = ++MainDestroyed::s_sequence; });

    std::thread background([raw = object.leakRef()] {
        raw->release();
        raw->release();
    });
    background.join();
    EXPECT_FALSE(log.destroyed.load()) << "destroyed before the main thread ran";

    ASSERT_TRUE(Testing::pumpMainRunLoopUntil([&] { return log.destroyed.load(); }));
    EXPECT_TRUE(log.onMainThread.load());
    EXPECT_GT(log.order.load(), queuedOrder.load());
}

TEST(HVDeallocToMain_NSObject, LastReleaseOnMainThreadDestroysAtOnce)
{
    DestructionLog log;
    {
        Ref<MainDestroyed> object = make<MainDestroyed>(&log);
        Ref<MainDestroyed> second = object;
        EXPECT_EQ(object->retainCount(), 2u);
    }
    EXPECT_TRUE(log.destroyed.load());
    EXPECT_TRUE(log.onMainThread.load());
}

TEST(HVDeallocToMain_NSObject, WeakRetainFailsOnceTheLastReferenceIsGone)
{
    DestructionLog log;
    Ref<MainDestroyed> object = make<MainDestroyed>(&log);
    Weak<MainDestroyed> weak(object.get());
    EXPECT_TRUE(weak.lock());
    EXPECT_EQ(object->retainCount(), 1u);
    EXPECT_FALSE(object->isDeallocating());

    MainDestroyed* raw = object.leakRef();
    std::thread([raw] { raw->release(); }).join();
    // Gone but not yet destroyed: no weak revival, count unchanged.
    EXPECT_TRUE(raw->isDeallocating());
    NSUInteger count = raw->retainCount();
    EXPECT_FALSE(raw->tryRetain());
    EXPECT_EQ(raw->retainCount(), count);
    EXPECT_FALSE(weak.lock());

    ASSERT_TRUE(Testing::pumpMainRunLoopUntil([&] { return log.destroyed.load(); }));
    EXPECT_FALSE(weak.lock());
}

TEST(HVDeallocToMain_NSObject, ConcurrentRetainsAndReleasesBalance)
{
    DestructionLog log;
    Ref<MainDestroyed> object = make<MainDestroyed>(&log);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([raw = object.get()] {
            for (int i = 0; i < 2000; ++i) {
                raw->retain();
                raw->release();
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(object->retainCount(), 1u);
    EXPECT_FALSE(log.destroyed.load());
}

}
