// WorkerPool.cpp: the global queues' worker threads.
#include "WorkerPool.h"

#include "DispatchInternal.h"

#include <array>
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

// An idle thread waits on its own slot, so a new item wakes exactly one
// thread that has not been claimed by an earlier item.
struct IdleSlot {
    std::condition_variable wake;
    bool isClaimed { false };
};

class Pool {
public:
    void enqueue(Queue* queue, WorkItem* item)
    {
        std::lock_guard lock(m_lock);
        m_pending[levelOf(queue->priority())].push_back({ queue, item });
        if (!m_idle.empty()) {
            IdleSlot* slot = m_idle.back();
            m_idle.pop_back();
            slot->isClaimed = true;
            slot->wake.notify_one();
            return;
        }
        if (m_threadCount >= kMaximumThreads)
            return;
        ++m_threadCount;
        std::thread([this] { work(); }).detach();
    }

private:
    bool takeNext(Pending& next)
    {
        for (auto& level : m_pending) {
            if (level.empty())
                continue;
            next = level.front();
            level.pop_front();
            return true;
        }
        return false;
    }

    void work()
    {
        pthread_setname_np(pthread_self(), "dispatch-worker");
        std::unique_lock lock(m_lock);
        for (;;) {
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
            IdleSlot slot;
            m_idle.push_back(&slot);
            slot.wake.wait_for(lock, kIdleLifetime, [&] { return slot.isClaimed; });
            if (slot.isClaimed)
                continue;
            std::erase(m_idle, &slot);
            if (m_pending[0].empty() && m_pending[1].empty() && m_pending[2].empty() && m_pending[3].empty()) {
                --m_threadCount;
                return;
            }
        }
    }

    std::mutex m_lock;
    std::array<std::deque<Pending>, kPriorityLevels> m_pending;
    std::vector<IdleSlot*> m_idle;
    int m_threadCount { 0 };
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
