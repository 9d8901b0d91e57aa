// HVTimer.h: a repeating timer on a queue that can be suspended and resumed,
// keeping its phase across a pause.
//
// A new timer is suspended. After a pause the next fire comes when the
// interrupted interval would have ended, but never sooner than the minimum
// after pause; then every interval. The block runs on the timer's queue;
// setSuspended() is called from one thread at a time.
#pragma once

#include <HVFoundation/HVSuspendable.h>

#include <ObjC/NSObject.h>

#include <dispatch/dispatch.h>

#include <atomic>
#include <functional>

class HVTimer : public NSObject, public HVSuspendable {
    OBJC_CLASS(HVTimer, NSObject, HVSuspendable)
public:
    // initWithBlock:interval:minimumAfterPause:queue: (seconds); the shorter
    // forms use no minimum and the main queue.
    HVTimer(std::function<void()> block, double interval, double minimumAfterPause, dispatch_queue_t queue);
    HVTimer(std::function<void()> block, double interval, double minimumAfterPause = 0);
    ~HVTimer() override;

    bool isSuspended() const override { return m_suspended; }
    // NO starts the timer, YES stops it; nothing when unchanged.
    void setSuspended(bool suspended) override;

private:
    void start();
    void stop();

    const std::function<void()> m_block;
    const double m_interval;
    const double m_minimumAfterPause;
    const dispatch_queue_t m_queue;
    dispatch_source_t m_timer; // nil while suspended
    bool m_suspended { true };
    bool m_hasStarted { false };
    // Media time of the last start or fire; written by the handler on the queue.
    std::atomic<double> m_lastFireTime { 0 };
    double m_firstFireTimeIntervalAfterResume { 0 };
};
