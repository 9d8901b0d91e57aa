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
    Lock lock;
    Condition changed;
    // Counts the notifications of `changed`, so the thread knows it was woken.
    uint64_t changes GUARDED_BY(lock) { 0 };
    uint64_t nextId GUARDED_BY(lock) { 1 };
    std::map<uint64_t, Entry> entries GUARDED_BY(lock);
    // Ordered by the time on each clock.
    std::set<std::pair<uint64_t, uint64_t>> monotonic GUARDED_BY(lock);
    std::set<std::pair<uint64_t, uint64_t>> wall GUARDED_BY(lock);
    bool isStarted GUARDED_BY(lock) { false };

    void notifyChange() REQUIRES(lock)
    {
        ++changes;
        changed.notifyAll();
    }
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
    State& state = *m_state;
    Locker locker { state.lock };
    uint64_t id = state.nextId++;
    state.entries[id] = { deadline, std::move(fire) };
    if (isWallTime(deadline))
        state.wall.insert({ -int64_t(deadline), id });
    else
        state.monotonic.insert({ deadline, id });
    if (!state.isStarted) {
        state.isStarted = true;
        dispatch_thread_start([this] { run(); });
    }
    state.notifyChange();
    return id;
}

void TimerManager::cancel(uint64_t id)
{
    State& state = *m_state;
    Locker locker { state.lock };
    auto found = state.entries.find(id);
    if (found == state.entries.end())
        return;
    dispatch_time_t deadline = found->second.deadline;
    if (isWallTime(deadline))
        state.wall.erase({ -int64_t(deadline), id });
    else
        state.monotonic.erase({ deadline, id });
    state.entries.erase(found);
}

void TimerManager::wake()
{
    State& state = *m_state;
    Locker locker { state.lock };
    state.notifyChange();
}

void TimerManager::run()
{
    pthread_setname_np(pthread_self(), "dispatch-timers");
    // Wall-clock deadlines are re-read at least this often, so a change of
    // the system time is noticed.
    constexpr int64_t kWallRecheck = int64_t(NSEC_PER_SEC);
    State& state = *m_state;
    Locker locker { state.lock };
    for (;;) {
        uint64_t monotonicNow = dispatch_clock_monotonic_nanoseconds();
        uint64_t wallNow = dispatch_clock_wall_nanoseconds();
        std::vector<std::function<void()>> due;
        auto collect = [&](std::set<std::pair<uint64_t, uint64_t>>& order, uint64_t now) REQUIRES(state.lock) {
            while (!order.empty() && order.begin()->first <= now) {
                uint64_t id = order.begin()->second;
                order.erase(order.begin());
                auto entry = state.entries.find(id);
                due.push_back(std::move(entry->second.fire));
                state.entries.erase(entry);
            }
        };
        collect(state.monotonic, monotonicNow);
        collect(state.wall, wallNow);
        if (!due.empty()) {
            locker.unlock();
            for (auto& fire : due)
                fire();
            due.clear();
            locker.lock();
            continue;
        }

        // Until the next notification (an advance of the clock, a new
        // timer) or the nearest deadline.
        uint64_t seen = state.changes;
        auto notified = [&]() REQUIRES(state.lock) { return state.changes != seen; };
        if (dispatch_clock_is_manual()) {
            // Only an advance (or a new timer) brings a deadline closer.
            state.changed.wait(state.lock, notified);
            continue;
        }
        int64_t wait = INT64_MAX;
        if (!state.monotonic.empty())
            wait = int64_t(state.monotonic.begin()->first - monotonicNow);
        if (!state.wall.empty())
            wait = std::min({ wait, int64_t(state.wall.begin()->first - wallNow), kWallRecheck });
        if (wait == INT64_MAX)
            state.changed.wait(state.lock, notified);
        else
            state.changed.waitFor(state.lock, std::chrono::nanoseconds(wait), notified);
    }
}

}
