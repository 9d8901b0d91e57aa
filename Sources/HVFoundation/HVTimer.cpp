// HVTimer.cpp: a pausable repeating dispatch timer.
#include <HVFoundation/HVTimer.h>

#include <CoreFoundation/CFMediaClock.h>

#include <algorithm>

OBJC_REGISTER_CLASS(HVTimer)

static uint64_t nanoseconds(double seconds)
{
    return static_cast<uint64_t>(std::max(seconds, 0.0) * static_cast<double>(NSEC_PER_SEC));
}

HVTimer::HVTimer(std::function<void()> block, double interval, double minimumAfterPause, dispatch_queue_t queue)
    : m_block(std::move(block))
    , m_interval(interval)
    , m_minimumAfterPause(minimumAfterPause)
    , m_queue(std::move(queue))
{
}

HVTimer::HVTimer(std::function<void()> block, double interval, double minimumAfterPause)
    : HVTimer(std::move(block), interval, minimumAfterPause, dispatch_get_main_queue())
{
}

HVTimer::~HVTimer()
{
    if (m_timer)
        dispatch_source_cancel(m_timer.get());
}

void HVTimer::setSuspended(bool suspended)
{
    if (suspended == m_suspended)
        return;
    m_suspended = suspended;
    if (suspended)
        stop();
    else
        start();
}

void HVTimer::start()
{
    double startTime = CFMediaClockGetCurrent();
    double firstDelay = m_interval;
    if (m_hasStarted && m_firstFireTimeIntervalAfterResume > 0)
        firstDelay = m_firstFireTimeIntervalAfterResume;
    m_hasStarted = true;

    m_timer = dispatch_source_create(DISPATCH_SOURCE_TYPE_TIMER, 0, 0, m_queue.get());
    if (!m_timer)
        return;
    dispatch_source_set_timer(m_timer.get(), dispatch_time(DISPATCH_TIME_NOW, static_cast<int64_t>(nanoseconds(firstDelay))), nanoseconds(m_interval), 0);
    dispatch_source_set_event_handler(m_timer.get(), [weakThis = Weak<HVTimer>(this)] {
        Ref<HVTimer> timer = weakThis.lock();
        if (!timer)
            return;
        timer->m_lastFireTime = CFMediaClockGetCurrent();
        if (timer->m_block)
            timer->m_block();
    });
    dispatch_resume(m_timer.get());
    m_lastFireTime = startTime;
    m_firstFireTimeIntervalAfterResume = 0;
}

void HVTimer::stop()
{
    if (m_timer)
        dispatch_source_cancel(m_timer.get());
    m_timer = nullptr;
    if (!m_hasStarted)
        return;
    double sinceLastFire = CFMediaClockGetCurrent() - m_lastFireTime;
    m_firstFireTimeIntervalAfterResume = std::max(m_interval - sinceLastFire, m_minimumAfterPause);
}
