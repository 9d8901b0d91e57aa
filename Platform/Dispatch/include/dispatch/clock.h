// clock.h: the process's clocks and the test clock.
//
// Every time of the process is read here: dispatch times and timers, the
// run loops' timers and the media time (<CoreFoundation/CFMediaClock.h>).
// A test may switch to the manual mode, in which both clocks stand still and
// move only by dispatch_clock_advance; the monotonic clock never goes back,
// also across the switch. Time-outs of blocking waits (semaphores, groups,
// run-loop runs) are counted in real time from the moment the wait starts,
// so that a wait cannot hang a test.
#pragma once

#include <cstdint>

// Nanoseconds of the monotonic clock.
uint64_t dispatch_clock_monotonic_nanoseconds();
// Nanoseconds since 1 January 1970 UTC on the wall clock.
uint64_t dispatch_clock_wall_nanoseconds();

void dispatch_clock_set_manual(bool manual);
bool dispatch_clock_is_manual();
// Moves both clocks forward (manual mode only) and wakes whoever waits for
// a point in time.
void dispatch_clock_advance(uint64_t nanoseconds);
// Called after every advance, on the advancing thread.
void dispatch_clock_add_advance_handler(void (*handler)());
