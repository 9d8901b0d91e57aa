// TimerManager.cpp: the thread that fires dispatch timers and dispatch_after.
#include "DispatchInternal.h"

#include <dispatch/clock.h>
#include <dispatch/thread.h>

#include <chrono>
#include <map>
#include <set>

#include <pthread.h>

namespace dispatch_detail {

struct TimerManager::Entry {
    dispatch_time_t deadline;
    std::function<void()> fire;
};

struct TimerManager::State {
    std::mutex lock;
    std::condition_variable changed;
    uint64_t nextId { 1 };
    std::map<uint64_t, Entry> entries;
    // Ordered by the time on each clock.
    std::set<std::pair<uint64_t, uint64_t>> monotonic;
    std::set<std::pair<uint64_t, uint64_t>> wall;
    bool isStarted { false };
};

TimerManager& TimerManager::shared()
{
    // Never destroyed: its thread runs until the process ends.
    static TimerManager* manager = new TimerManager;
    return *manager;
}

TimerManager::TimerManager()
    : m_state(new State)
{
}

uint64_t TimerManager::schedule(dispatch_time_t deadline, std::function<void()> fire)
{
    std::lock_guard lock(m_state->lock);
    uint64_t id = m_state->nextId++;
    m_state->entries[id] = { deadline, std::move(fire) };
    if (isWallTime(deadline))
        m_state->wall.insert({ -int64_t(deadline), id });
    else
        m_state->monotonic.insert({ deadline, id });
    if (!m_state->isStarted) {
        m_state->isStarted = true;
        dispatch_thread_start([this] { run(); });
    }
    m_state->changed.notify_all();
    return id;
}

void TimerManager::cancel(uint64_t id)
{
    std::lock_guard lock(m_state->lock);
    auto found = m_state->entries.find(id);
    if (found == m_state->entries.end())
        return;
    dispatch_time_t deadline = found->second.deadline;
    if (isWallTime(deadline))
        m_state->wall.erase({ -int64_t(deadline), id });
    else
        m_state->monotonic.erase({ deadline, id });
    m_state->entries.erase(found);
}

void TimerManager::wake()
{
    std::lock_guard lock(m_state->lock);
    m_state->changed.notify_all();
}

void TimerManager::run()
{
    pthread_setname_np(pthread_self(), "dispatch-timers");
    // Wall-clock deadlines are re-read at least this often, so a change of
    // the system time is noticed.
    constexpr int64_t kWallRecheck = int64_t(NSEC_PER_SEC);
    std::unique_lock lock(m_state->lock);
    for (;;) {
        uint64_t monotonicNow = dispatch_clock_monotonic_nanoseconds();
        uint64_t wallNow = dispatch_clock_wall_nanoseconds();
        std::vector<std::function<void()>> due;
        auto collect = [&](std::set<std::pair<uint64_t, uint64_t>>& order, uint64_t now) {
            while (!order.empty() && order.begin()->first <= now) {
                uint64_t id = order.begin()->second;
                order.erase(order.begin());
                auto entry = m_state->entries.find(id);
                due.push_back(std::move(entry->second.fire));
                m_state->entries.erase(entry);
            }
        };
        collect(m_state->monotonic, monotonicNow);
        collect(m_state->wall, wallNow);
        if (!due.empty()) {
            lock.unlock();
            for (auto& fire : due)
                fire();
            due.clear();
            lock.lock();
            continue;
        }

        if (dispatch_clock_is_manual()) {
            // Only an advance (or a new timer) brings a deadline closer.
            m_state->changed.wait(lock);
            continue;
        }
        int64_t wait = INT64_MAX;
        if (!m_state->monotonic.empty())
            wait = int64_t(m_state->monotonic.begin()->first - monotonicNow);
        if (!m_state->wall.empty())
            wait = std::min({ wait, int64_t(m_state->wall.begin()->first - wallNow), kWallRecheck });
        if (wait == INT64_MAX)
            m_state->changed.wait(lock);
        else
            m_state->changed.wait_for(lock, std::chrono::nanoseconds(wait));
    }
}

}
