// NSTimer+HVFoundation.h: the platform's NSTimer category HVFoundation:
// timers that run a block of no arguments.
//
// The timers use the target-and-selector form: the target is one shared
// object standing in for the timer class (classes take no messages here),
// the selector "_performBlockForTimer:" and the user info an object holding
// the block, so the timer keeps the block until it is invalidated.
#pragma once

#include <Foundation/NSTimer.h>

#include <functional>

namespace hv {

// scheduledTimerWithTimeInterval:repeats:block:: scheduled on the current
// run loop in the default mode.
Ref<NSTimer> scheduledTimerWithTimeInterval(NSTimeInterval interval, bool repeats, std::function<void()> block);
// timerWithTimeInterval:repeats:block:: the same timer, not scheduled.
Ref<NSTimer> timerWithTimeInterval(NSTimeInterval interval, bool repeats, std::function<void()> block);

// Calls the timer's block when the timer is still valid and has one.
void _performBlockForTimer(NSTimer* timer);

} // namespace hv
