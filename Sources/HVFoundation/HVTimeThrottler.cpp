// HVTimeThrottler.cpp: at most one run per period, leading and trailing.
#include <HVFoundation/HVTimeThrottler.h>

#include <HVBase/HVAssert.h>
#include <HVBase/HVMath.h>
#include <HVBase/NSTimer+HVBase.h>

#include <Foundation/NSException.h>
#include <Foundation/NSTimer.h>

OBJC_REGISTER_CLASS(HVTimeThrottler)

static HVTimeThrottler::CallAfterBlock defaultCallAfterBlock()
{
    return [](double delay, std::function<void()> block) -> HVTimeThrottler::Cancel {
        Ref<NSTimer> timer = NSTimer::scheduledTimerWithTimeInterval(delay, false, [block = std::move(block)](NSTimer*) { block(); });
        return [timer] { hv::cancel(timer.get()); };
    };
}

HVTimeThrottler::HVTimeThrottler(double period, NSUInteger options, std::function<void()> block, std::function<double()> timeBlock, CallAfterBlock callAfterBlock)
    : m_period(period)
    , m_options(options)
    , m_block(std::move(block))
    , m_timeBlock(std::move(timeBlock))
    , m_callAfterBlock(std::move(callAfterBlock))
{
    if (!m_block)
        NSException::raise(NSInvalidArgumentException, "block cannot be nil");
}

HVTimeThrottler::HVTimeThrottler(double period, NSUInteger options, std::function<void()> block)
    : HVTimeThrottler(period, options, std::move(block), [] { return HVMonotonicTimeSeconds(); }, defaultCallAfterBlock())
{
}

void HVTimeThrottler::callWithThrottling()
{
    double now = m_timeBlock();
    Locker locker { m_lock };
    bool shouldRunNow;
    if ((m_options & HVTimeThrottlerOptionLeading) && m_lastCallTime == -1.0) {
        HVAssert(!m_scheduledTrailingInvocation, "No trailing invocation should have been scheduled");
        shouldRunNow = true;
    } else
        shouldRunNow = now - m_lastCallTime > m_period;

    if (shouldRunNow) {
        if (Cancel cancelTrailing = std::exchange(m_scheduledTrailingInvocation, nullptr))
            cancelTrailing();
        m_lastCallTime = now;
        locker.unlock();
        m_block();
        return;
    }

    if (!(m_options & HVTimeThrottlerOptionTrailing) || m_scheduledTrailingInvocation)
        return;
    double start = m_lastCallTime == -1.0 ? now : m_lastCallTime;
    m_scheduledTrailingInvocation = m_callAfterBlock(start + m_period - now, [weakThis = Weak<HVTimeThrottler>(this)] {
        if (Ref<HVTimeThrottler> throttler = weakThis.lock())
            throttler->runTrailingCall();
    });
}

void HVTimeThrottler::runTrailingCall()
{
    {
        Locker locker { m_lock };
        m_lastCallTime = m_timeBlock();
        m_scheduledTrailingInvocation = nullptr;
    }
    m_block();
}

void HVTimeThrottler::reset()
{
    Locker locker { m_lock };
    if (Cancel cancelTrailing = std::exchange(m_scheduledTrailingInvocation, nullptr))
        cancelTrailing();
    m_lastCallTime = -1.0;
}
