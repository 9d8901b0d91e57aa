// HVTracerRunLoopObserver.cpp: run-loop passes as trace sections.
#include <HVBase/HVTracerRunLoopObserver.h>

#include <HVBase/HVTrace.h>

#include <Foundation/NSString.h>
#include <ObjC/Runtime.h>

OBJC_REGISTER_CLASS(HVTracerRunLoopObserver)

HVTracerRunLoopObserver::HVTracerRunLoopObserver() = default;

HVTracerRunLoopObserver::~HVTracerRunLoopObserver() = default;

void HVTracerRunLoopObserver::startTracer()
{
    if (m_tracerID)
        return;
    m_entryBlock();
    HVThreadTraceSetReportingThreshold(m_loggingThreshold);
    m_tracerID = HVTraceBeginWithComment(NSSTR("Run Loop"));
}

void HVTracerRunLoopObserver::stopTracer()
{
    if (!m_tracerID)
        return;
    uint64_t duration = 0;
    HVTraceEndWithDuration(std::move(m_tracerID), &duration);
    m_tracerID = nullptr;
    m_exitBlock(duration);
}
