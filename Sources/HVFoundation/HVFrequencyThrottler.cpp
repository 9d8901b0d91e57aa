// HVFrequencyThrottler.cpp: one run per N calls.
#include <HVFoundation/HVFrequencyThrottler.h>

#include <HVBase/HVAssert.h>

OBJC_REGISTER_CLASS(HVFrequencyThrottler)

HVFrequencyThrottler::HVFrequencyThrottler(NSUInteger period, NSUInteger options, std::function<void()> block)
    : m_period(static_cast<int32_t>(period))
    , m_options(options)
    , m_block(std::move(block))
{
    HVAssert(period != 0, "frequency cannot be zero");
    HVAssert(m_block, "block cannot be nil");
    reset();
}

void HVFrequencyThrottler::reset()
{
    Locker locker { m_lock };
    if (m_options & HVFrequencyThrottlerOptionLeading)
        m_callCounter = 0;
    else
        m_callCounter = static_cast<int32_t>(1 - static_cast<int64_t>(m_period));
}

void HVFrequencyThrottler::callWithThrottling()
{
    int32_t count;
    {
        Locker locker { m_lock };
        count = m_callCounter;
        // Wraps like the 32-bit counter it is, without overflowing.
        m_callCounter = static_cast<int32_t>(static_cast<uint32_t>(m_callCounter) + 1u);
    }
    if (m_period == 0 || !m_block)
        return;
    // A signed remainder: negative counts are never due.
    if (static_cast<int64_t>(count) % static_cast<int64_t>(m_period) == 0)
        m_block();
}
