// CFRunLoop.h: run loops.
//
// Every thread has one run loop, made on first use; the main thread's is the
// main run loop, which also drains the main dispatch queue whenever it runs
// in a common mode. A run loop runs in one mode at a time and serves the
// sources, timers and observers of that mode. Items added to
// kCFRunLoopCommonModes belong to every mode of the loop's common-mode set
// (the default mode, the tracking mode on the main run loop, and the modes
// added by CFRunLoopAddCommonMode).
//
// One pass of a run: observers "before timers" and "before sources", the
// blocks and signalled sources, then, unless something was handled,
// "before waiting", the sleep, "after waiting"; then the woken-for work:
// the main queue and due timers. Entry and exit observers surround a run.
//
// A run loop is run only by its own thread; CFRunLoopWakeUp, CFRunLoopStop,
// CFRunLoopSourceSignal, the timer setters and adding or removing items may
// be called from any thread. Callouts run without any lock held.
#pragma once

#include <CoreFoundation/CFBase.h>

#include <functional>
#include <string>

class CFRunLoop;
class CFRunLoopSource;
class CFRunLoopTimer;
class CFRunLoopObserver;

using CFRunLoopRef = CFRunLoop*;
using CFRunLoopSourceRef = CFRunLoopSource*;
using CFRunLoopTimerRef = CFRunLoopTimer*;
using CFRunLoopObserverRef = CFRunLoopObserver*;

// Modes are names.
using CFRunLoopMode = std::string;
inline constexpr const char kCFRunLoopDefaultMode[] = "kCFRunLoopDefaultMode";
inline constexpr const char kCFRunLoopCommonModes[] = "kCFRunLoopCommonModes";
// The mode the interface runs in while a touch tracks a control or a scroll.
inline constexpr const char UITrackingRunLoopMode[] = "UITrackingRunLoopMode";

enum CFRunLoopRunResult : int32_t {
    kCFRunLoopRunFinished = 1, // the mode has no sources or timers
    kCFRunLoopRunStopped = 2, // CFRunLoopStop
    kCFRunLoopRunTimedOut = 3,
    kCFRunLoopRunHandledSource = 4, // with returnAfterSourceHandled
};

enum CFRunLoopActivity : CFOptionFlags {
    kCFRunLoopEntry = 1u << 0,
    kCFRunLoopBeforeTimers = 1u << 1,
    kCFRunLoopBeforeSources = 1u << 2,
    kCFRunLoopBeforeWaiting = 1u << 5,
    kCFRunLoopAfterWaiting = 1u << 6,
    kCFRunLoopExit = 1u << 7,
    kCFRunLoopAllActivities = 0x0FFFFFFFu,
};

class CFRunLoop : public CFType {
protected:
    CFRunLoop() = default;
};
class CFRunLoopSource : public CFType {
protected:
    CFRunLoopSource() = default;
};
class CFRunLoopTimer : public CFType {
protected:
    CFRunLoopTimer() = default;
};
class CFRunLoopObserver : public CFType {
protected:
    CFRunLoopObserver() = default;
};

CFRunLoopRef CFRunLoopGetCurrent();
CFRunLoopRef CFRunLoopGetMain();

// Runs the current thread's run loop in the default mode until it is
// stopped or has nothing left to serve.
void CFRunLoopRun();
// Runs the current thread's run loop in the mode for at most `seconds`
// (counted in real time; 0 serves what is ready and returns). Nested runs
// are allowed.
CFRunLoopRunResult CFRunLoopRunInMode(const CFRunLoopMode& mode, CFTimeInterval seconds, bool returnAfterSourceHandled);
// Makes the innermost run of the loop return kCFRunLoopRunStopped; when the
// loop is not running, its next run returns so at once.
void CFRunLoopStop(CFRunLoopRef runLoop);
void CFRunLoopWakeUp(CFRunLoopRef runLoop);
bool CFRunLoopIsWaiting(CFRunLoopRef runLoop);
// The mode of the innermost run; empty when the loop is not running.
CFRunLoopMode CFRunLoopCopyCurrentMode(CFRunLoopRef runLoop);
void CFRunLoopAddCommonMode(CFRunLoopRef runLoop, const CFRunLoopMode& mode);

// Runs the block once, the next time the loop serves a matching mode (it does
// not wake the loop).
void CFRunLoopPerformBlock(CFRunLoopRef runLoop, const CFRunLoopMode& mode, std::function<void()> block);

// Sources. Only version 0 sources exist: they are signalled by hand and then
// performed by the loop that serves them, in the order of their order values.
struct CFRunLoopSourceContext {
    CFIndex version;
    void* info;
    const void* (*retain)(const void* info);
    void (*release)(const void* info);
    const void* (*copyDescription)(const void* info);
    bool (*equal)(const void* info1, const void* info2);
    uintptr_t (*hash)(const void* info);
    void (*schedule)(void* info, CFRunLoopRef runLoop, const CFRunLoopMode& mode);
    void (*cancel)(void* info, CFRunLoopRef runLoop, const CFRunLoopMode& mode);
    void (*perform)(void* info);
};

Ref<CFRunLoopSource> CFRunLoopSourceCreate(CFAllocatorRef allocator, CFIndex order, const CFRunLoopSourceContext* context);
CFIndex CFRunLoopSourceGetOrder(CFRunLoopSourceRef source);
void CFRunLoopSourceSignal(CFRunLoopSourceRef source);
// Removes the source from every loop and mode; it is never performed again.
void CFRunLoopSourceInvalidate(CFRunLoopSourceRef source);
bool CFRunLoopSourceIsValid(CFRunLoopSourceRef source);
void CFRunLoopAddSource(CFRunLoopRef runLoop, CFRunLoopSourceRef source, const CFRunLoopMode& mode);
void CFRunLoopRemoveSource(CFRunLoopRef runLoop, CFRunLoopSourceRef source, const CFRunLoopMode& mode);
bool CFRunLoopContainsSource(CFRunLoopRef runLoop, CFRunLoopSourceRef source, const CFRunLoopMode& mode);

// Timers. A timer belongs to at most one run loop (in any number of its
// modes). It fires at its fire date and, when repeating, every interval after
// that; firings missed while the loop was busy are skipped, not made up. A
// non-repeating timer is invalidated after it fired. The tolerance is kept
// and reported; timers fire on their date.
struct CFRunLoopTimerContext {
    CFIndex version;
    void* info;
    const void* (*retain)(const void* info);
    void (*release)(const void* info);
    const void* (*copyDescription)(const void* info);
};
using CFRunLoopTimerCallBack = void (*)(CFRunLoopTimerRef timer, void* info);

// An interval of 0 or less makes a non-repeating timer. The context's info
// is retained (with its retain function) until the timer is invalidated.
Ref<CFRunLoopTimer> CFRunLoopTimerCreate(CFAllocatorRef allocator, CFAbsoluteTime fireDate, CFTimeInterval interval, CFOptionFlags flags, CFIndex order, CFRunLoopTimerCallBack callout, CFRunLoopTimerContext* context);
Ref<CFRunLoopTimer> CFRunLoopTimerCreateWithHandler(CFAllocatorRef allocator, CFAbsoluteTime fireDate, CFTimeInterval interval, CFOptionFlags flags, CFIndex order, std::function<void(CFRunLoopTimerRef)> handler);
CFAbsoluteTime CFRunLoopTimerGetNextFireDate(CFRunLoopTimerRef timer);
void CFRunLoopTimerSetNextFireDate(CFRunLoopTimerRef timer, CFAbsoluteTime fireDate);
CFTimeInterval CFRunLoopTimerGetInterval(CFRunLoopTimerRef timer);
bool CFRunLoopTimerDoesRepeat(CFRunLoopTimerRef timer);
CFIndex CFRunLoopTimerGetOrder(CFRunLoopTimerRef timer);
CFTimeInterval CFRunLoopTimerGetTolerance(CFRunLoopTimerRef timer);
// Negative tolerances count as 0.
void CFRunLoopTimerSetTolerance(CFRunLoopTimerRef timer, CFTimeInterval tolerance);
void CFRunLoopTimerInvalidate(CFRunLoopTimerRef timer);
bool CFRunLoopTimerIsValid(CFRunLoopTimerRef timer);
void CFRunLoopTimerGetContext(CFRunLoopTimerRef timer, CFRunLoopTimerContext* context);
// Adding a timer that belongs to another run loop does nothing.
void CFRunLoopAddTimer(CFRunLoopRef runLoop, CFRunLoopTimerRef timer, const CFRunLoopMode& mode);
void CFRunLoopRemoveTimer(CFRunLoopRef runLoop, CFRunLoopTimerRef timer, const CFRunLoopMode& mode);
bool CFRunLoopContainsTimer(CFRunLoopRef runLoop, CFRunLoopTimerRef timer, const CFRunLoopMode& mode);

// Observers are called for their activities in the order of their order
// values (then in the order they were added); a non-repeating observer is
// invalidated after its first call.
struct CFRunLoopObserverContext {
    CFIndex version;
    void* info;
    const void* (*retain)(const void* info);
    void (*release)(const void* info);
    const void* (*copyDescription)(const void* info);
};
using CFRunLoopObserverCallBack = void (*)(CFRunLoopObserverRef observer, CFRunLoopActivity activity, void* info);

Ref<CFRunLoopObserver> CFRunLoopObserverCreate(CFAllocatorRef allocator, CFOptionFlags activities, bool repeats, CFIndex order, CFRunLoopObserverCallBack callout, CFRunLoopObserverContext* context);
Ref<CFRunLoopObserver> CFRunLoopObserverCreateWithHandler(CFAllocatorRef allocator, CFOptionFlags activities, bool repeats, CFIndex order, std::function<void(CFRunLoopObserverRef, CFRunLoopActivity)> handler);
CFOptionFlags CFRunLoopObserverGetActivities(CFRunLoopObserverRef observer);
bool CFRunLoopObserverDoesRepeat(CFRunLoopObserverRef observer);
CFIndex CFRunLoopObserverGetOrder(CFRunLoopObserverRef observer);
void CFRunLoopObserverInvalidate(CFRunLoopObserverRef observer);
bool CFRunLoopObserverIsValid(CFRunLoopObserverRef observer);
void CFRunLoopAddObserver(CFRunLoopRef runLoop, CFRunLoopObserverRef observer, const CFRunLoopMode& mode);
void CFRunLoopRemoveObserver(CFRunLoopRef runLoop, CFRunLoopObserverRef observer, const CFRunLoopMode& mode);
bool CFRunLoopContainsObserver(CFRunLoopRef runLoop, CFRunLoopObserverRef observer, const CFRunLoopMode& mode);
