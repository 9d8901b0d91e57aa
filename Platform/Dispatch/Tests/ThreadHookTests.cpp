// ThreadHookTests.cpp: the thread hook and the threads that
// report to it.
#include <dispatch/dispatch.h>
#include <dispatch/thread.h>
#include <pthread/hooks.h>

#include <ObjC/Lock.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

namespace {

// Marks the body's run among the hook's events.
constexpr unsigned kBodyRan = 0;

struct Event {
    unsigned event;
    pthread_t thread;
    // The thread the hook ran on.
    pthread_t caller;
    void* address;
    size_t size;
};

struct Log {
    Lock lock;
    Condition changed;
    std::vector<Event> events GUARDED_BY(lock);

    void add(Event event)
    {
        Locker locker { lock };
        events.push_back(event);
        changed.notifyAll();
    }
    void clear()
    {
        Locker locker { lock };
        events.clear();
    }
    std::vector<Event> of(pthread_t thread)
    {
        Locker locker { lock };
        std::vector<Event> found;
        std::copy_if(events.begin(), events.end(), std::back_inserter(found), [&](const Event& e) { return pthread_equal(e.thread, thread); });
        return found;
    }
    bool waitFor(unsigned event, pthread_t thread)
    {
        Locker locker { lock };
        return changed.waitFor(lock, std::chrono::seconds(10), [&]() REQUIRES(lock) {
            return std::any_of(events.begin(), events.end(), [&](const Event& e) { return e.event == event && pthread_equal(e.thread, thread); });
        });
    }
};

// Never destroyed: a worker may announce its end after its test.
Log& s_log = *new Log;
std::atomic<pthread_introspection_hook_t> s_previous;

void record(unsigned event, pthread_t thread, void* address, size_t size)
{
    s_log.add({ event, thread, pthread_self(), address, size });
    if (pthread_introspection_hook_t previous = s_previous.load())
        previous(event, thread, address, size);
}

class ThreadHookTest : public testing::Test {
protected:
    void SetUp() override
    {
        s_log.clear();
        s_previous = pthread_introspection_hook_install(record);
    }
    void TearDown() override { pthread_introspection_hook_install(s_previous.load()); }

    Log& m_log { s_log };
};

TEST_F(ThreadHookTest, ThreadsAnnounceEachEventInOrderOnTheRightThread)
{
    for (bool joinable : { true, false }) {
        SCOPED_TRACE(joinable ? "joinable" : "detached");
        // A new thread may reuse an ended one's id.
        m_log.clear();
        const pthread_t creator = pthread_self();
        char* local = nullptr;
        auto body = [&] {
            char here = 0;
            local = &here;
            s_log.add({ kBodyRan, pthread_self(), pthread_self(), nullptr, 0 });
        };
        pthread_t thread;
        if (joinable) {
            thread = dispatch_thread_start_joinable(body);
            dispatch_thread_join(thread);
        } else {
            dispatch_thread_start(body);
            Locker locker { m_log.lock };
            auto created = std::find_if(m_log.events.rbegin(), m_log.events.rend(), [&](const Event& e) {
                return e.event == PTHREAD_INTROSPECTION_THREAD_CREATE && pthread_equal(e.caller, creator);
            });
            ASSERT_NE(created, m_log.events.rend());
            thread = created->thread;
            locker.unlock();
            ASSERT_TRUE(m_log.waitFor(PTHREAD_INTROSPECTION_THREAD_DESTROY, thread));
        }

        std::vector<Event> events = m_log.of(thread);
        const unsigned order[] = { PTHREAD_INTROSPECTION_THREAD_CREATE, PTHREAD_INTROSPECTION_THREAD_START, kBodyRan,
            PTHREAD_INTROSPECTION_THREAD_TERMINATE, PTHREAD_INTROSPECTION_THREAD_DESTROY };
        ASSERT_EQ(events.size(), std::size(order));
        for (size_t i = 0; i < events.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(events[i].event, order[i]);
            if (events[i].event == kBodyRan)
                continue;
            bool onCreator = events[i].event == PTHREAD_INTROSPECTION_THREAD_CREATE
                || (joinable && events[i].event == PTHREAD_INTROSPECTION_THREAD_DESTROY);
            EXPECT_TRUE(pthread_equal(events[i].caller, onCreator ? creator : thread));
            // Every event carries the stack the body ran on.
            auto* low = static_cast<char*>(events[i].address);
            ASSERT_NE(low, nullptr);
            EXPECT_GE(events[i].size, 64u * 1024);
            EXPECT_TRUE(std::less_equal<char*>()(low, local) && std::less<char*>()(local, low + events[i].size));
        }
    }
}

void ignore(unsigned, pthread_t, void*, size_t) { }

TEST_F(ThreadHookTest, InstallingReturnsTheHookItReplacesSoHooksChain)
{
    static pthread_introspection_hook_t chained;
    static std::atomic<int> starts;
    starts = 0;
    pthread_introspection_hook_t outer = [](unsigned event, pthread_t thread, void* address, size_t size) {
        if (event == PTHREAD_INTROSPECTION_THREAD_START)
            ++starts;
        chained(event, thread, address, size);
    };
    chained = pthread_introspection_hook_install(outer);
    EXPECT_EQ(chained, &record);

    pthread_t thread = dispatch_thread_start_joinable([] { });
    dispatch_thread_join(thread);
    EXPECT_EQ(starts.load(), 1);
    EXPECT_EQ(m_log.of(thread).size(), 4u);

    EXPECT_EQ(pthread_introspection_hook_install(ignore), outer);
    EXPECT_EQ(pthread_introspection_hook_install(record), &ignore);
}

// Blocks on a global queue hold their threads until the pool has to start
// one; that thread was announced before it ran its first block.
TEST_F(ThreadHookTest, GlobalQueueWorkersAnnounceTheirStart)
{
    struct Shared {
        Lock lock;
        Condition changed;
        bool release GUARDED_BY(lock) { false };
        int running GUARDED_BY(lock) { 0 };
        bool ranOnAnnouncedThread GUARDED_BY(lock) { false };
    };
    auto shared = std::make_shared<Shared>();
    dispatch_queue_t queue = dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0);
    // Below the pool's bound, so every block gets a thread.
    const int kLimit = 48;
    int submitted = 0;
    bool allRan = true;
    Locker locker { shared->lock };
    while (allRan && !shared->ranOnAnnouncedThread && submitted < kLimit) {
        ++submitted;
        dispatch_async(queue, [shared] {
            bool announced = !s_log.of(pthread_self()).empty();
            Locker locker { shared->lock };
            ++shared->running;
            shared->ranOnAnnouncedThread = shared->ranOnAnnouncedThread || announced;
            shared->changed.notifyAll();
            shared->changed.wait(shared->lock, [&]() REQUIRES(shared->lock) { return shared->release; });
        });
        allRan = shared->changed.waitFor(shared->lock, std::chrono::seconds(10), [&]() REQUIRES(shared->lock) { return shared->running == submitted; });
    }
    shared->release = true;
    shared->changed.notifyAll();
    bool ranOnAnnouncedThread = shared->ranOnAnnouncedThread;
    locker.unlock();
    EXPECT_TRUE(allRan);
    EXPECT_TRUE(ranOnAnnouncedThread);
}

}
