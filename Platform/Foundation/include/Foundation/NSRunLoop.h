// NSRunLoop.h: the object face of a thread's run loop, and delayed performs.
//
// One NSRunLoop per thread, over that thread's CFRunLoop. Run it only from
// its own thread; timers may be added from any thread.
#pragma once

#include <ObjC/NSObject.h>

class CFRunLoop;
class NSDate;
class NSString;
class NSTimer;

// Mode names; their values are the run loop's ("kCFRunLoopDefaultMode",
// "kCFRunLoopCommonModes").
extern NSString* const NSDefaultRunLoopMode;
extern NSString* const NSRunLoopCommonModes;

class NSRunLoop : public NSObject {
    OBJC_CLASS(NSRunLoop, NSObject)
public:
    // The calling thread's run loop; lives as long as the thread.
    static NSRunLoop* currentRunLoop();
    static NSRunLoop* mainRunLoop();

    CFRunLoop* getCFRunLoop() const { return m_runLoop; }
    // The mode of the innermost run, nil when not running.
    Ref<NSString> currentMode() const;

    // addTimer:forMode: — the run loop keeps the timer until it is
    // invalidated.
    void addTimer(NSTimer* timer, NSString* mode);
    // runMode:beforeDate: — runs one pass, returning after the first source
    // handled or at the limit; NO when the mode has nothing to run.
    bool runMode(NSString* mode, NSDate* limitDate);
    // runUntilDate: — runs the default mode until the date, or until it has
    // nothing to run.
    void runUntilDate(NSDate* limitDate);
    // run — runs the default mode as long as it has anything to run.
    void run();

    explicit NSRunLoop(CFRunLoop* runLoop);
    ~NSRunLoop() override;

    // The pending delayed performs (NSRunLoop.cpp).
    struct DelayedPerforms;
    DelayedPerforms& delayedPerforms() { return *m_delayedPerforms; }

private:
    CFRunLoop* m_runLoop; // the thread's, which outlives this object
    DelayedPerforms* m_delayedPerforms;
};

// performSelector:withObject:afterDelay: — sends the selector with the
// argument to the target from the current thread's run loop, in the default
// mode, after the delay. The target and the argument are kept until then.
void performSelectorAfterDelay(NSObject* target, SEL selector, NSObject* argument, NSTimeInterval delay);
// cancelPreviousPerformRequestsWithTarget:selector:object: — cancels the
// current run loop's delayed performs of that selector to that target with
// an equal argument (isEqual:, or both nil).
void cancelPreviousPerformRequestsWithTarget(NSObject* target, SEL selector, NSObject* argument);
// cancelPreviousPerformRequestsWithTarget: — all of them for that target.
void cancelPreviousPerformRequestsWithTarget(NSObject* target);
