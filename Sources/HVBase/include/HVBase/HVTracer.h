// HVTracer.h: one trace section.
//
// When the calling thread has a thread trace, the section is a start event
// there, stopped by stop() (or at destruction); otherwise it only measures
// its own duration. A tracer is stopped on the thread that started it.
#pragma once

#include <HVBase/HVThreadTrace.h>

#include <Foundation/NSString.h>

class HVTracer : public NSObject {
    OBJC_CLASS(HVTracer, NSObject)
public:
    // initWithComment:aggregationTag:currentTimeBlock:info:
    HVTracer(NSString* comment, NSObject* aggregationTag, HVTraceTimeBlock currentTimeBlock, NSDictionary* info);
    // initWithComment:info: and initWithComment:, timed by the default clock.
    HVTracer(NSString* comment, NSDictionary* info);
    explicit HVTracer(NSString* comment);
    // initWithCurrentTimeBlock: no event; start time 0.
    explicit HVTracer(HVTraceTimeBlock currentTimeBlock);
    // initWithFormat:
    template<class... Arguments>
    static Ref<HVTracer> createWithFormat(const char* format, const Arguments&... arguments)
    {
        return make<HVTracer>(NSString::stringWithFormat(format, arguments...).get());
    }
    // Stops a tracer that is still running.
    ~HVTracer() override;

    // The section's duration in nanoseconds: from the thread trace (none for
    // an event it finds invalid, or for a second stop) or measured here.
    uint64_t stop();
    uint64_t stopWithReportingThreshold(uint64_t reportingThreshold);

    const HVTraceTimeBlock& currentTimeBlock() const { return m_currentTimeBlock; }
    HVTraceEvent* traceEvent() const { return m_traceEvent; }
    HVThreadTrace* threadTrace() const { return m_threadTrace.get(); }
    uint64_t startTime() const { return m_startTime; }

private:
    HVTraceTimeBlock m_currentTimeBlock;
    HVTraceEvent* m_traceEvent { nullptr }; // owned by m_threadTrace
    Ref<HVThreadTrace> m_threadTrace;
    uint64_t m_startTime { 0 };
};
