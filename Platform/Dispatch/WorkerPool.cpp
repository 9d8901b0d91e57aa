// WorkerPool.cpp: the global queues' worker threads.
//
// Normally the pool keeps to one thread per processor and wakes a thread only
// for items that no thread is already on its way to take. Blocks may block
// (on each other, on semaphores), so a monitor adds threads, up to a bound,
// while items wait and none has been taken for a moment.
#include "WorkerPool.h"

#include "DispatchInternal.h"

#include <dispatch/thread.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <pthread.h>

namespace dispatch_detail {
namespace {

constexpr int kMaximumThreads = 64;
constexpr auto kIdleLifetime = std::chrono::seconds(5);
constexpr auto kStallInterval = std::chrono::milliseconds(10);
constexpr auto kSpinTime = std::chrono::microseconds(50);
constexpr int kPriorityLevels = 4;

int levelOf(int priority)
{
    if (priority >= DISPATCH_QUEUE_PRIORITY_HIGH)
        return 0;
    if (priority >= DISPATCH_QUEUE_PRIORITY_DEFAULT)
        return 1;
    if (priority >= DISPATCH_QUEUE_PRIORITY_LOW)
        return 2;
    return 3;
}

struct Pending {
    Queue* queue;
    WorkItem* item;
};

// An idle thread waits on its own slot, so a wake-up reaches exactly one
// thread that nobody else has claimed.
struct IdleSlot {
    std::condition_variable wake;
    bool isClaimed { false };
};

class Pool {
public:
    Pool()
        : m_softLimit(std::max(2u, std::thread::hardware_concurrency()))
    {
        dispatch_thread_start([this] { monitor(); });
    }

    void enqueue(Queue* queue, WorkItem* item)
    {
        std::lock_guard lock(m_lock);
        m_pending[levelOf(queue->priority())].push_back({ queue, item });
        ++m_pendingCount;
        m_spinningPending.store(m_pendingCount, std::memory_order_relaxed);
        // A spinning thread takes the next item soon; more threads join as
        // the backlog outgrows the ones on their way.
        if (m_pendingCount > m_waking && (m_spinners == 0 || m_pendingCount > 2 * m_waking))
            addWorker(int(m_softLimit));
        if (m_pendingCount == 1)
            m_monitorWake.notify_one();
    }

private:
    // With the lock held: wakes an idle thread or starts one below `limit`.
    bool addWorker(int limit)
    {
        if (!m_idle.empty()) {
            IdleSlot* slot = m_idle.back();
            m_idle.pop_back();
            slot->isClaimed = true;
            ++m_waking;
            slot->wake.notify_one();
            return true;
        }
        if (m_threadCount >= limit)
            return false;
        ++m_threadCount;
        ++m_waking;
        dispatch_thread_start([this] { work(); });
        return true;
    }

    bool takeNext(Pending& next)
    {
        for (auto& level : m_pending) {
            if (level.empty())
                continue;
            next = level.front();
            level.pop_front();
            --m_pendingCount;
            m_spinningPending.store(m_pendingCount, std::memory_order_relaxed);
            ++m_taken;
            return true;
        }
        return false;
    }

    void work()
    {
        pthread_setname_np(pthread_self(), "dispatch-worker");
        std::unique_lock lock(m_lock);
        bool isWaking = true;
        for (;;) {
            if (isWaking) {
                --m_waking;
                isWaking = false;
            }
            Pending next;
            if (takeNext(next)) {
                lock.unlock();
                {
                    Frame frame(next.queue);
                    runItem(next.queue, next.item);
                }
                lock.lock();
                continue;
            }
            // A short spin before parking: a producer posting many small
            // blocks then finds a thread on its way instead of waking one
            // per block.
            if (m_spinners == 0 && spinForWork(lock)) {
                isWaking = true;
                continue;
            }
            IdleSlot slot;
            m_idle.push_back(&slot);
            slot.wake.wait_for(lock, kIdleLifetime, [&] { return slot.isClaimed; });
            if (slot.isClaimed) {
                isWaking = true;
                continue;
            }
            std::erase(m_idle, &slot);
            if (m_pendingCount == 0) {
                --m_threadCount;
                return;
            }
        }
    }

    // With the lock held (released while spinning): true when work came.
    bool spinForWork(std::unique_lock<std::mutex>& lock)
    {
        ++m_waking;
        ++m_spinners;
        m_spinningPending.store(m_pendingCount, std::memory_order_relaxed);
        lock.unlock();
        auto end = std::chrono::steady_clock::now() + kSpinTime;
        bool sawWork = false;
        while (!sawWork && std::chrono::steady_clock::now() < end) {
            for (int i = 0; i < 64 && !sawWork; ++i) {
                __builtin_ia32_pause();
                sawWork = m_spinningPending.load(std::memory_order_relaxed) > 0;
            }
        }
        lock.lock();
        --m_spinners;
        if (m_pendingCount > 0)
            return true; // still counted as waking: the loop takes it
        --m_waking;
        return false;
    }

    // While items wait and none is taken, the running blocks are blocked:
    // add a thread (beyond the processor count, up to the bound).
    void monitor()
    {
        pthread_setname_np(pthread_self(), "dispatch-monitor");
        std::unique_lock lock(m_lock);
        uint64_t lastTaken = m_taken;
        for (;;) {
            m_monitorWake.wait(lock, [&] { return m_pendingCount > 0; });
            lastTaken = m_taken;
            m_monitorWake.wait_for(lock, kStallInterval);
            if (m_pendingCount > 0 && m_taken == lastTaken && m_waking == 0)
                addWorker(kMaximumThreads);
        }
    }

    const unsigned m_softLimit;
    std::mutex m_lock;
    std::condition_variable m_monitorWake;
    std::array<std::deque<Pending>, kPriorityLevels> m_pending;
    size_t m_pendingCount { 0 };
    // m_pendingCount for spinning threads, which read it without the lock.
    std::atomic<size_t> m_spinningPending { 0 };
    uint64_t m_taken { 0 };
    std::vector<IdleSlot*> m_idle;
    int m_threadCount { 0 };
    // Threads woken or started that have not yet looked for an item.
    size_t m_waking { 0 };
    // One thread at a time spins; the others park at once.
    int m_spinners { 0 };
};

Pool& pool()
{
    // Never destroyed: detached workers may still wait on it at exit.
    static Pool* pool = new Pool;
    return *pool;
}

}

void WorkerPool::enqueue(Queue* globalQueue, WorkItem* item)
{
    pool().enqueue(globalQueue, item);
}

}
