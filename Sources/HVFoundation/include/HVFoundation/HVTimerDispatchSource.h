// HVTimerDispatchSource.h: owns one dispatch timer source and cancels it
// when cancelled or destroyed.
//
// Intervals, leeways and start times are nanoseconds. The handler runs on
// the source's queue; the wrapper may be used from any one thread at a time.
#pragma once

#include <ObjC/NSObject.h>

#include <dispatch/dispatch.h>

class HVTimerDispatchSource : public NSObject {
    OBJC_CLASS(HVTimerDispatchSource, NSObject)
public:
    // Wraps and starts `timer` (nil: none).
    explicit HVTimerDispatchSource(dispatch_source_t timer = nullptr);
    ~HVTimerDispatchSource() override;

    // timerOnQueue:startingAt:interval:leeway:handler:. Nil when no source
    // can be made.
    static Ref<HVTimerDispatchSource> timerOnQueue(dispatch_queue_s* queue, dispatch_time_t start, uint64_t interval, uint64_t leeway, dispatch_block_t handler);
    // timerOnQueue:interval:leeway:handler: first fires one interval from now
    // on the monotonic clock; wallTimerOnQueue:... on the wall clock.
    static Ref<HVTimerDispatchSource> timerOnQueue(dispatch_queue_s* queue, uint64_t interval, uint64_t leeway, dispatch_block_t handler);
    static Ref<HVTimerDispatchSource> wallTimerOnQueue(dispatch_queue_s* queue, uint64_t interval, uint64_t leeway, dispatch_block_t handler);
    // The same on the caller's queue.
    static Ref<HVTimerDispatchSource> timerWithInterval(uint64_t interval, uint64_t leeway, dispatch_block_t handler);
    static Ref<HVTimerDispatchSource> wallTimerWithInterval(uint64_t interval, uint64_t leeway, dispatch_block_t handler);

    dispatch_source_t timer() const { return m_timer; }
    // Cancels the current source when `timer` is another one, then keeps
    // and starts `timer`.
    void setTimer(dispatch_source_t timer);
    void cancel() { setTimer(nullptr); }

private:
    dispatch_source_t m_timer;
};
