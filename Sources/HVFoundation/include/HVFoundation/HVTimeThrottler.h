// HVTimeThrottler.h: calls a block at most once per period.
//
// Calls made within the period are dropped, or, with the trailing option,
// folded into one call at the end of the period. With the leading option the
// first call (after creation or reset) runs at once. Time is read from a
// time block and trailing calls are scheduled through a call-after block;
// the defaults are the monotonic clock and a one-shot timer on the calling
// thread's run loop.
//
// Threads: callWithThrottling() and reset() may be called from any thread.
// An immediate run happens on the calling thread, a trailing one wherever the
// call-after block runs it; the block never runs under the throttler's lock.
#pragma once

#include <HVBase/Mutex.h>

#include <ObjC/NSObject.h>

#include <functional>

enum HVTimeThrottlerOptions : NSUInteger {
    HVTimeThrottlerOptionLeading = 1,
    HVTimeThrottlerOptionTrailing = 2,
};

class HVTimeThrottler : public NSObject {
    OBJC_CLASS(HVTimeThrottler, NSObject)
public:
    // Cancels one scheduled run.
    using Cancel = std::function<void()>;
    // Runs the block after the delay (seconds); returns how to cancel that.
    using CallAfterBlock = std::function<Cancel(double delay, std::function<void()> block)>;

    // initWithPeriod:options:block:timeBlock:callAfterBlock:. A nil block
    // raises NSInvalidArgumentException "block cannot be nil".
    HVTimeThrottler(double period, NSUInteger options, std::function<void()> block, std::function<double()> timeBlock, CallAfterBlock callAfterBlock);
    // initWithPeriod:options:block: with the default clock and scheduling.
    HVTimeThrottler(double period, NSUInteger options, std::function<void()> block);

    // Asks for one run of the block.
    void callWithThrottling() EXCLUDES(m_lock);
    // Forgets the last call and cancels a pending trailing call.
    void reset() EXCLUDES(m_lock);

private:
    void runTrailingCall() EXCLUDES(m_lock);

    const double m_period;
    const NSUInteger m_options;
    const std::function<void()> m_block;
    const std::function<double()> m_timeBlock;
    const CallAfterBlock m_callAfterBlock;
    // Recursive as the monitor it stands for.
    RecursiveMutex m_lock;
    double m_lastCallTime GUARDED_BY(m_lock) { -1.0 };
    Cancel m_scheduledTrailingInvocation GUARDED_BY(m_lock);
};
