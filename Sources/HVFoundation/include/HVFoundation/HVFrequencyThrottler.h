// HVFrequencyThrottler.h: runs a block on one call out of every N calls.
//
// Without the leading option the block runs on calls N, 2N, 3N, ...; with it
// on calls 1, N+1, 2N+1, ... Calls may come from any thread: the count is
// kept under a lock and the block runs on the calling thread, outside it.
#pragma once

#include <HVBase/Mutex.h>

#include <ObjC/NSObject.h>

#include <cstdint>
#include <functional>

enum HVFrequencyThrottlerOptions : NSUInteger {
    HVFrequencyThrottlerOptionLeading = 1,
};

class HVFrequencyThrottler : public NSObject {
    OBJC_CLASS(HVFrequencyThrottler, NSObject)
public:
    // initWithPeriod:options:block:. A period of 0 is reported and never
    // runs the block.
    HVFrequencyThrottler(NSUInteger period, NSUInteger options, std::function<void()> block);

    void callWithThrottling() EXCLUDES(m_lock);
    // Restarts the count.
    void reset() EXCLUDES(m_lock);

private:
    int32_t m_period;
    NSUInteger m_options;
    std::function<void()> m_block;
    int32_t m_callCounter GUARDED_BY(m_lock) { 0 };
    Mutex m_lock;
};
