// HVThreadTraceResult.cpp: the result of a thread trace.
#include <HVBase/HVThreadTraceResult.h>

#include <Foundation/NSArray.h>

OBJC_REGISTER_CLASS(HVThreadTraceResult)

HVThreadTraceResult::HVThreadTraceResult(NSArray* events, uint32_t loggedEventCount, uint32_t evictedEventCount, uint32_t invalidEventCount, uint32_t silencedEventCount)
    : m_events(events ? events->copy() : nullptr)
    , m_loggedEventCount(loggedEventCount)
    , m_evictedEventCount(evictedEventCount)
    , m_invalidEventCount(invalidEventCount)
    , m_silencedEventCount(silencedEventCount)
{
}

HVThreadTraceResult::~HVThreadTraceResult() = default;

NSUInteger HVThreadTraceResult::eventCount() const
{
    return m_events ? m_events->count() : 0;
}

NSUInteger HVThreadTraceResult::incompleteEventCount() const
{
    return m_loggedEventCount - eventCount() - m_evictedEventCount - m_invalidEventCount - m_silencedEventCount;
}

void HVThreadTraceResult::setQueueLabel(NSString* queueLabel)
{
    m_queueLabel = queueLabel ? Ref<NSString>(queueLabel->copy()) : nullptr;
}
