// Time.h: the HTTP library's clock.
//
// Times are points of the system clock counted in microseconds. `now()`
// never runs backwards on one thread: each thread remembers the last value
// it returned and answers at least that, even when the system clock is set
// back. Threads do not share their values.
#pragma once

#include <chrono>
#include <cstdint>

namespace halvora::quintar {

using SystemClock = std::chrono::system_clock;
using TimePoint = std::chrono::time_point<SystemClock, std::chrono::microseconds>;

/// The library clock; virtual so tests and tools can supply their own time.
class TimeUtil {
public:
    virtual ~TimeUtil();
    virtual TimePoint now() const;
};

/// The calling thread's library clock (what `TimeUtil::now` returns).
TimePoint getCurrentTime();

/// The larger of `candidate` and the last value returned on the calling
/// thread; remembers the result as the thread's last value.
TimePoint latestTimeOnThread(TimePoint candidate);

/// Microseconds or milliseconds since the epoch.
inline int64_t microsecondsSinceEpoch(TimePoint time)
{
    return time.time_since_epoch().count();
}

inline int64_t millisecondsSinceEpoch(TimePoint time)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

} // namespace halvora::quintar
