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
    Queue* queue; // a global queue: lives for the process
    WorkItem item;
};

// An idle thread waits on its own slot, so a wake-up reaches exactly one
// thread that nobody else has claimed. Guarded by the pool's lock.
struct IdleSlot {
    Condition wake;
    bool isClaimed { false };
};

class Pool {
public:
    Pool()
        : m_softLimit(std::max(2u, std::thread::hardware_concurrency()))
    {
        dispatch_thread_start([this] { monitor(); });
    }

    void enqueue(Queue* queue, WorkItem&& item) EXCLUDES(m_lock)
    {
        Locker locker { m_lock };
        m_pending[levelOf(queue->priority())].push({ queue, std::move(item) });
        ++m_pendingCount;
        m_spinningPending.store(m_pendingCount, std::memory_order_relaxed);
        // A spinning thread takes the next item soon; more threads join as
        // the backlog outgrows the ones on their way.
        if (m_pendingCount > m_waking && (m_spinners == 0 || m_pendingCount > 2 * m_waking))
            addWorker(int(m_softLimit));
        // A monitor timing a stall needs no wake-up (and the poster no system
        // call): the items it times out are the ones waiting since it began.
        if (m_pendingCount == 1 && m_isMonitorIdle)
            m_monitorWake.notifyOne();
    }

    // With the lock held: wakes an idle thread or starts one below `limit`.
    bool addWorker(int limit) REQUIRES(m_lock)
    {
        if (!m_idle.empty()) {
            IdleSlot* slot = m_idle.back();
            m_idle.pop_back();
            slot->isClaimed = true;
            ++m_waking;
            slot->wake.notifyOne();
            return true;
        }
        if (m_threadCount >= limit)
            return false;
        ++m_threadCount;
        ++m_waking;
        dispatch_thread_start([this] { work(); });
        return true;
    }

    bool hasWaitingItems() const { return m_spinningPending.load(std::memory_order_relaxed) > 0; }

private:
    bool takeNext(Pending& next) REQUIRES(m_lock)
    {
        for (auto& level : m_pending) {
            if (level.isEmpty())
                continue;
            next = level.pop();
            --m_pendingCount;
            m_spinningPending.store(m_pendingCount, std::memory_order_relaxed);
            ++m_taken;
            return true;
        }
        return false;
    }

    void work() EXCLUDES(m_lock)
    {
        pthread_setname_np(pthread_self(), "dispatch-worker");
        Locker locker { m_lock };
        bool isWaking = true;
        for (;;) {
            if (isWaking) {
                --m_waking;
                isWaking = false;
            }
            Pending next { nullptr, {} };
            if (takeNext(next)) {
                locker.unlock();
                {
                    Frame frame(next.queue);
                    runItem(next.item);
                }
                locker.lock();
                continue;
            }
            // A short spin before parking: a producer posting many small
            // blocks then finds a thread on its way instead of waking one
            // per block.
            if (m_spinners == 0 && spinForWork()) {
                isWaking = true;
                continue;
            }
            IdleSlot slot;
            m_idle.push_back(&slot);
            slot.wake.waitFor(m_lock, kIdleLifetime, [&]() REQUIRES(m_lock) { return slot.isClaimed; });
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
    bool spinForWork() REQUIRES(m_lock)
    {
        ++m_waking;
        ++m_spinners;
        m_spinningPending.store(m_pendingCount, std::memory_order_relaxed);
        m_lock.unlock();
        auto end = std::chrono::steady_clock::now() + kSpinTime;
        bool sawWork = false;
        while (!sawWork && std::chrono::steady_clock::now() < end) {
            for (int i = 0; i < 64 && !sawWork; ++i) {
                __builtin_ia32_pause();
                sawWork = m_spinningPending.load(std::memory_order_relaxed) > 0;
            }
        }
        m_lock.lock();
        --m_spinners;
        if (m_pendingCount > 0)
            return true; // still counted as waking: the loop takes it
        --m_waking;
        return false;
    }

    // While items wait and none is taken, the running blocks are blocked:
    // add a thread (beyond the processor count, up to the bound). Items are
    // only taken off, so items waiting at the end of a moment in which none
    // was taken have waited all of it.
    void monitor() EXCLUDES(m_lock)
    {
        pthread_setname_np(pthread_self(), "dispatch-monitor");
        Locker locker { m_lock };
        for (;;) {
            m_isMonitorIdle = true;
            m_monitorWake.wait(m_lock, [&]() REQUIRES(m_lock) { return m_pendingCount > 0; });
            m_isMonitorIdle = false;
            uint64_t lastTaken = m_taken;
            // Nobody wakes it now: a moment's sleep.
            m_monitorWake.waitFor(m_lock, kStallInterval, [] { return false; });
            if (m_pendingCount > 0 && m_taken == lastTaken && m_waking == 0)
                addWorker(kMaximumThreads);
        }
    }

    const unsigned m_softLimit;
    Lock m_lock;
    Condition m_monitorWake;
    // The monitor waits for items (rather than timing a stall).
    bool m_isMonitorIdle GUARDED_BY(m_lock) { false };
    std::array<Fifo<Pending>, kPriorityLevels> m_pending GUARDED_BY(m_lock);
    size_t m_pendingCount GUARDED_BY(m_lock) { 0 };
    // m_pendingCount for spinning threads and draining queues, which read
    // it without the lock.
    std::atomic<size_t> m_spinningPending { 0 };
    uint64_t m_taken GUARDED_BY(m_lock) { 0 };
    std::vector<IdleSlot*> m_idle GUARDED_BY(m_lock);
    int m_threadCount GUARDED_BY(m_lock) { 0 };
    // Threads woken or started that have not yet looked for an item.
    size_t m_waking GUARDED_BY(m_lock) { 0 };
    // One thread at a time spins; the others park at once.
    int m_spinners GUARDED_BY(m_lock) { 0 };
};

Pool& pool()
{
    // Never destroyed: detached workers may still wait on it at exit.
    static Pool* pool = new Pool;
    return *pool;
}

}

void WorkerPool::enqueue(Queue* globalQueue, WorkItem&& item)
{
    pool().enqueue(globalQueue, std::move(item));
}

bool WorkerPool::hasWaitingItems()
{
    return pool().hasWaitingItems();
}

}
