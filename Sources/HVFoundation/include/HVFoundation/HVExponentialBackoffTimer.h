// HVExponentialBackoffTimer.h: schedules one retry at a time, each after
// twice the delay of the one before, from a base duration up to a cap.
//
// With base 2 and maximum exponent 5 the delays are 2, 4, 8, 16, 32, 64,
// 64, ... seconds until reset() (which callers make after a success).
// Used from one queue; the block runs on the queue that scheduled it. A
// pending timer keeps the backoff timer alive until it fires or is
// cancelled.
#pragma once

#include <ObjC/NSObject.h>

#include <cstdint>
#include <functional>

class HVTimerDispatchSource;
class NSDate;

class HVExponentialBackoffTimer : public NSObject {
    OBJC_CLASS(HVExponentialBackoffTimer, NSObject)
public:
    // initWithBaseDuration:maxExponent: (whole seconds, largest exponent).
    HVExponentialBackoffTimer(int32_t baseDuration, int32_t maxExponent);
    ~HVExponentialBackoffTimer() override;

    // scheduleNextTimer: replaces a pending timer with one that runs `block`
    // once after the next delay; returns that delay in seconds.
    double scheduleNextTimer(std::function<void()> block);
    bool hasPendingTimer() const { return m_timer; }
    // Cancels the pending timer and sets the exponent back to 0.
    void reset();

    int32_t baseDuration() const { return m_baseDuration; }
    void setBaseDuration(int32_t value) { m_baseDuration = value; }
    int32_t maxExponent() const { return m_maxExponent; }
    void setMaxExponent(int32_t value) { m_maxExponent = value; }
    int32_t currentExponent() const { return m_currentExponent; }
    void setCurrentExponent(int32_t value) { m_currentExponent = value; }
    // The pending timer and when it fires; nil when none is pending.
    HVTimerDispatchSource* timer() const { return m_timer.get(); }
    void setTimer(Ref<HVTimerDispatchSource> timer);
    NSDate* fireDate() const { return m_fireDate.get(); }
    void setFireDate(Ref<NSDate> date);

private:
    void cancelPendingTimer();

    int32_t m_baseDuration;
    int32_t m_maxExponent;
    int32_t m_currentExponent { 0 };
    Ref<HVTimerDispatchSource> m_timer;
    Ref<NSDate> m_fireDate;
};
