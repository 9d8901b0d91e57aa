// Clock.cpp: the process's clocks, the manual test mode and dispatch times.
#include <dispatch/clock.h>

#include "DispatchInternal.h"

#include <algorithm>
#include <ctime>
#include <vector>

namespace {

uint64_t readClock(clockid_t clock)
{
    timespec now {};
    clock_gettime(clock, &now);
    return uint64_t(now.tv_sec) * NSEC_PER_SEC + uint64_t(now.tv_nsec);
}

struct ClockState {
    Lock lock;
    bool isManual GUARDED_BY(lock) { false };
    // Real mode: monotonic = CLOCK_MONOTONIC + offset, so the clock goes on
    // from where the manual mode left it.
    int64_t monotonicOffset GUARDED_BY(lock) { 0 };
    uint64_t manualMonotonic GUARDED_BY(lock) { 0 };
    uint64_t manualWall GUARDED_BY(lock) { 0 };
    std::vector<void (*)()> advanceHandlers GUARDED_BY(lock);
};

ClockState& clockState()
{
    static ClockState* state = new ClockState;
    return *state;
}

}

uint64_t dispatch_clock_monotonic_nanoseconds()
{
    ClockState& state = clockState();
    Locker locker { state.lock };
    if (state.isManual)
        return state.manualMonotonic;
    return uint64_t(int64_t(readClock(CLOCK_MONOTONIC)) + state.monotonicOffset);
}

uint64_t dispatch_clock_wall_nanoseconds()
{
    ClockState& state = clockState();
    Locker locker { state.lock };
    if (state.isManual)
        return state.manualWall;
    return readClock(CLOCK_REALTIME);
}

void dispatch_clock_set_manual(bool manual)
{
    ClockState& state = clockState();
    {
        Locker locker { state.lock };
        if (state.isManual == manual)
            return;
        uint64_t realMonotonic = readClock(CLOCK_MONOTONIC);
        if (manual) {
            state.manualMonotonic = uint64_t(int64_t(realMonotonic) + state.monotonicOffset);
            state.manualWall = readClock(CLOCK_REALTIME);
        } else {
            // The wall clock returns to the system's time; the monotonic
            // clock continues from the manual value.
            state.monotonicOffset = int64_t(state.manualMonotonic) - int64_t(realMonotonic);
        }
        state.isManual = manual;
    }
    // Sleepers recompute their deadlines on the clock they now read.
    dispatch_clock_advance(0);
}

bool dispatch_clock_is_manual()
{
    ClockState& state = clockState();
    Locker locker { state.lock };
    return state.isManual;
}

void dispatch_clock_advance(uint64_t nanoseconds)
{
    ClockState& state = clockState();
    std::vector<void (*)()> handlers;
    {
        Locker locker { state.lock };
        if (state.isManual) {
            state.manualMonotonic += nanoseconds;
            state.manualWall += nanoseconds;
        }
        handlers = state.advanceHandlers;
    }
    dispatch_detail::TimerManager::shared().wake();
    for (auto handler : handlers)
        handler();
}

void dispatch_clock_add_advance_handler(void (*handler)())
{
    ClockState& state = clockState();
    Locker locker { state.lock };
    state.advanceHandlers.push_back(handler);
}

// Wall times are stored negated, so the high bit tells the clocks apart.
namespace dispatch_detail {

bool isWallTime(dispatch_time_t when)
{
    return when != DISPATCH_TIME_FOREVER && int64_t(when) < 0;
}

int64_t nanosecondsUntil(dispatch_time_t when)
{
    if (when == DISPATCH_TIME_FOREVER)
        return INT64_MAX;
    if (when == DISPATCH_TIME_NOW)
        return 0;
    if (isWallTime(when))
        return -int64_t(when) - int64_t(dispatch_clock_wall_nanoseconds());
    return int64_t(when) - int64_t(dispatch_clock_monotonic_nanoseconds());
}

}

// Times are at least 2 so that neither clock's value meets NOW (0) or,
// negated, FOREVER (-1).
static dispatch_time_t addClamped(int64_t base, int64_t delta)
{
    int64_t sum;
    if (__builtin_add_overflow(base, delta, &sum) || sum >= INT64_MAX)
        return DISPATCH_TIME_FOREVER;
    return uint64_t(std::max<int64_t>(sum, 2));
}

dispatch_time_t dispatch_time(dispatch_time_t when, int64_t delta)
{
    if (when == DISPATCH_TIME_FOREVER)
        return DISPATCH_TIME_FOREVER;
    if (dispatch_detail::isWallTime(when)) {
        dispatch_time_t wall = addClamped(-int64_t(when), delta);
        return wall == DISPATCH_TIME_FOREVER ? wall : uint64_t(-int64_t(wall));
    }
    int64_t base = when == DISPATCH_TIME_NOW ? int64_t(dispatch_clock_monotonic_nanoseconds()) : int64_t(when);
    return addClamped(base, delta);
}

dispatch_time_t dispatch_walltime(const struct timespec* when, int64_t delta)
{
    int64_t base = when ? int64_t(when->tv_sec) * int64_t(NSEC_PER_SEC) + when->tv_nsec : int64_t(dispatch_clock_wall_nanoseconds());
    dispatch_time_t wall = addClamped(base, delta);
    return wall == DISPATCH_TIME_FOREVER ? wall : uint64_t(-int64_t(wall));
}
