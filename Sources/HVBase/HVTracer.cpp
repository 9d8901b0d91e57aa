// HVTracer.cpp: one trace section.
#include <HVBase/HVTracer.h>

#include <HVBase/HVTrace.h>

OBJC_REGISTER_CLASS(HVTracer)

HVTracer::HVTracer(NSString* comment, NSObject* aggregationTag, HVTraceTimeBlock currentTimeBlock, NSDictionary* info)
{
    if (HVThreadTrace* threadTrace = HVThreadTraceGetCurrent()) {
        m_threadTrace = threadTrace;
        m_traceEvent = threadTrace->startTracerWithComment(comment, aggregationTag, info);
        return;
    }
    m_startTime = currentTimeBlock();
    m_currentTimeBlock = std::move(currentTimeBlock);
}

HVTracer::HVTracer(NSString* comment, NSDictionary* info)
    : HVTracer(comment, nullptr, HVThreadTraceDefaultCurrentTimeBlock(), info)
{
}

HVTracer::HVTracer(NSString* comment)
    : HVTracer(comment, nullptr, HVThreadTraceDefaultCurrentTimeBlock(), nullptr)
{
}

HVTracer::HVTracer(HVTraceTimeBlock currentTimeBlock)
    : m_currentTimeBlock(std::move(currentTimeBlock))
{
}

HVTracer::~HVTracer()
{
    if (m_traceEvent)
        stop();
}

uint64_t HVTracer::stop()
{
    return stopWithReportingThreshold(HVTraceTimeNone);
}

uint64_t HVTracer::stopWithReportingThreshold(uint64_t reportingThreshold)
{
    if (m_threadTrace) {
        if (!m_traceEvent)
            return HVTraceTimeNone;
        HVTraceEvent* event = std::exchange(m_traceEvent, nullptr);
        return m_threadTrace->stopTraceEvent(event, reportingThreshold);
    }
    return m_currentTimeBlock() - m_startTime;
}
