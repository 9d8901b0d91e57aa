// TEventBaseManager: one event base per thread; the mutex.
#include <thrift/lib/cpp/async/TEventBaseManager.h>
#include <thrift/lib/cpp/concurrency/Mutex.h>

#include <mossbank/io/async/EventBase.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using apache::thrift::async::TEventBaseManager;
using apache::thrift::concurrency::Mutex;
using mossbank::EventBase;

TEST(TEventBaseManagerTest, ProcessWideManagerIsOneObject)
{
    std::vector<TEventBaseManager*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = TEventBaseManager::get(); });
    for (auto& t : threads)
        t.join();
    for (auto* manager : seen)
        EXPECT_EQ(manager, TEventBaseManager::get());
}

TEST(TEventBaseManagerTest, EachThreadGetsItsOwnBaseDeletedAtThreadEnd)
{
    TEventBaseManager manager;
    EventBase* mine = manager.getEventBase();
    EXPECT_EQ(manager.getEventBase(), mine);

    // A loop callback still queued when its base is destroyed runs then, so
    // it shows when the thread's base goes.
    struct Marker : EventBase::LoopCallback {
        std::atomic<bool>* ran;
        void runLoopCallback() noexcept override { *ran = true; }
    };
    std::atomic<bool> ran {false};
    EventBase* theirs = nullptr;
    Marker marker;
    marker.ran = &ran;
    std::thread([&] {
        theirs = manager.getEventBase();
        EXPECT_EQ(manager.getEventBase(), theirs);
        theirs->runInLoop(&marker);
    }).join();
    EXPECT_NE(theirs, mine);
    EXPECT_TRUE(ran);
    EXPECT_EQ(manager.getEventBase(), mine);
}

TEST(MutexTest, IsLockedTriesWithoutKeepingTheLock)
{
    Mutex mutex;
    EXPECT_FALSE(mutex.isLocked());
    EXPECT_TRUE(mutex.trylock());
    mutex.unlock();

    // A copy shares the lock.
    Mutex copy(mutex);
    std::atomic<int> stage {0};
    std::thread holder([&] {
        copy.lock();
        stage = 1;
        while (stage != 2)
            std::this_thread::yield();
        copy.unlock();
    });
    while (stage != 1)
        std::this_thread::yield();
    EXPECT_TRUE(mutex.isLocked());
    EXPECT_FALSE(mutex.trylock());
    stage = 2;
    holder.join();
    EXPECT_FALSE(mutex.isLocked());
}

TEST(MutexTest, CustomInitializerIsUsed)
{
    static int initialized;
    initialized = 0;
    Mutex mutex([](void* raw) {
        ++initialized;
        Mutex::DEFAULT_INITIALIZER(raw);
    });
    EXPECT_EQ(initialized, 1);
    mutex.lock();
    EXPECT_TRUE(mutex.isLocked());
    mutex.unlock();
}
