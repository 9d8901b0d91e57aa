// RunLoopPump.h: running the main run loop from a test.
//
// Tests run on the main thread (see TestMain.cpp), outside any run; work
// posted to the main queue, main-thread timers and performs happen only
// while a test pumps the main run loop. Limits are real seconds, also while
// the clock is manual.
#pragma once

#include <CoreFoundation/CFRunLoop.h>

#include <functional>

namespace Testing {

// Runs the main run loop in `mode` until `condition` holds or `timeLimit`
// seconds have passed; returns whether the condition holds. The condition is
// checked before the first run and after every handled source, main-queue
// drain and short slice of time. Main thread only.
bool pumpMainRunLoopUntil(const std::function<bool()>& condition, double timeLimit = 5.0, const CFRunLoopMode& mode = kCFRunLoopDefaultMode);

// Runs the main run loop in `mode` for `seconds`.
void pumpMainRunLoop(double seconds, const CFRunLoopMode& mode = kCFRunLoopDefaultMode);

// Runs the main run loop until what is due on the clock now has run on the
// main thread: run-loop timers, blocks already on the main queue, dispatch
// timers and dispatch_after blocks whose queue is the main queue, and then
// what those queued on the main queue in turn. The step after each advance
// of a Testing::ManualClock, however slowly the machine schedules the
// threads involved. False when that takes longer than `timeLimit` real
// seconds. Runs the loop in `mode`. Main thread only.
bool pumpMainRunLoopUntilDueWorkRan(double timeLimit = 10.0, const CFRunLoopMode& mode = kCFRunLoopDefaultMode);

}
