// time.h: dispatch times.
//
// A dispatch_time_t is a point on one of two clocks: the monotonic clock
// (values from dispatch_time) or the wall clock (values from
// dispatch_walltime, which follow changes of the system time). Both read the
// process's clocks of <dispatch/clock.h>, which a test may drive by hand.
#pragma once

#include <cstdint>
#include <ctime>

using dispatch_time_t = uint64_t;

inline constexpr dispatch_time_t DISPATCH_TIME_NOW = 0;
inline constexpr dispatch_time_t DISPATCH_TIME_FOREVER = ~0ull;

inline constexpr uint64_t NSEC_PER_SEC = 1000000000ull;
inline constexpr uint64_t NSEC_PER_MSEC = 1000000ull;
inline constexpr uint64_t USEC_PER_SEC = 1000000ull;
inline constexpr uint64_t NSEC_PER_USEC = 1000ull;

// `when` plus `delta` nanoseconds, on the clock of `when`
// (DISPATCH_TIME_NOW: the monotonic clock now). FOREVER stays FOREVER.
dispatch_time_t dispatch_time(dispatch_time_t when, int64_t delta);
// A wall-clock time: `when` (null: now) plus `delta` nanoseconds.
dispatch_time_t dispatch_walltime(const struct timespec* when, int64_t delta);
