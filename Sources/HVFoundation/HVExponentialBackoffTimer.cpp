// HVExponentialBackoffTimer.cpp: doubling retry delays with a cap.
#include <HVFoundation/HVExponentialBackoffTimer.h>

#include <HVFoundation/HVTimerDispatchSource.h>

#include <HVBase/HVAssert.h>

#include <Foundation/NSDate.h>

#include <algorithm>
#include <memory>

OBJC_REGISTER_CLASS(HVExponentialBackoffTimer)

HVExponentialBackoffTimer::HVExponentialBackoffTimer(int32_t baseDuration, int32_t maxExponent)
    : m_baseDuration(baseDuration)
    , m_maxExponent(maxExponent)
{
}

HVExponentialBackoffTimer::~HVExponentialBackoffTimer()
{
    reset();
}

void HVExponentialBackoffTimer::setTimer(Ref<HVTimerDispatchSource> timer)
{
    m_timer = std::move(timer);
}

void HVExponentialBackoffTimer::setFireDate(Ref<NSDate> date)
{
    m_fireDate = std::move(date);
}

void HVExponentialBackoffTimer::cancelPendingTimer()
{
    if (m_timer)
        m_timer->cancel();
    m_timer = nullptr;
    m_fireDate = nullptr;
}

void HVExponentialBackoffTimer::reset()
{
    cancelPendingTimer();
    m_currentExponent = 0;
}

// baseDuration << exponent as a 32-bit signed value; shifts outside 0...31
// give 0.
static int32_t shiftedDuration(int32_t baseDuration, int32_t exponent)
{
    if (exponent < 0 || exponent >= 32)
        return 0;
    return static_cast<int32_t>(static_cast<uint32_t>(baseDuration) << exponent);
}

double HVExponentialBackoffTimer::scheduleNextTimer(std::function<void()> block)
{
    HVAssert(block, "The backoff timer callback should never be nil.");
    cancelPendingTimer();

    int32_t delay = shiftedDuration(m_baseDuration, m_currentExponent);
    m_currentExponent = std::min(m_currentExponent + 1, m_maxExponent);
    HVAssert(delay >= 0, "backoff duration must be positive");

    // The handler keeps this object alive while the timer is pending. It
    // fires once: afterwards the timer is dropped, unless the block has
    // already scheduled the next one.
    auto source = std::make_shared<Weak<HVTimerDispatchSource>>();
    Ref<HVTimerDispatchSource> timer = HVTimerDispatchSource::wallTimerWithInterval(static_cast<uint64_t>(static_cast<int64_t>(delay) * static_cast<int64_t>(NSEC_PER_SEC)), 0,
        [protectedThis = Ref<HVExponentialBackoffTimer>(this), block = std::move(block), source] {
            if (block)
                block();
            Ref<HVTimerDispatchSource> fired = source->lock();
            if (protectedThis->m_timer && protectedThis->m_timer.get() == fired.get())
                protectedThis->cancelPendingTimer();
            else if (fired)
                fired->cancel();
        });
    *source = Weak<HVTimerDispatchSource>(timer.get());

    m_timer = timer;
    m_fireDate = m_timer ? NSDate::dateWithTimeIntervalSinceNow(delay) : nullptr;
    HVAssert(m_timer, "error creating dispatch source for backoff timer event");
    return delay;
}
