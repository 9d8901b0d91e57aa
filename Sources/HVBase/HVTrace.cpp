// HVTrace.cpp: the trace functions and each thread's trace slot.
#include <HVBase/HVTrace.h>

#include <HVBase/HVAssert.h>
#include <HVBase/HVMath.h>

#include <Foundation/NSArray.h>

#include <utility>

constinit std::atomic<bool> HVTracingSwitch { false };

void HVSetTracingEnabled(bool enabled)
{
    HVTracingSwitch.store(enabled, std::memory_order_relaxed);
}

const HVTraceTimeBlock& HVThreadTraceDefaultCurrentTimeBlock()
{
    static const HVTraceTimeBlock* block = new HVTraceTimeBlock([] { return HVMonotonicTimeNanoseconds(); });
    return *block;
}

const HVTraceEventIDBlock& HVThreadTraceDefaultEventIDGeneratorBlock()
{
    static std::atomic<int64_t> lastEventID { 1 };
    static const HVTraceEventIDBlock* block = new HVTraceEventIDBlock([] { return lastEventID.fetch_add(1) + 1; });
    return *block;
}

// MARK: - The thread's slot

// Holds one reference to the thread's current trace and releases it when
// the thread exits.
static thread_local Ref<HVThreadTrace> t_currentThreadTrace;

HVThreadTrace* HVThreadTraceGetCurrent()
{
    return t_currentThreadTrace.get();
}

// Makes `trace` current and hands back the old one.
static Ref<HVThreadTrace> setCurrentThreadTrace(HVThreadTrace* trace)
{
    return std::exchange(t_currentThreadTrace, Ref<HVThreadTrace>(trace));
}

// MARK: - Sections

Ref<HVTracer> HVTraceBeginWithComment(NSString* comment)
{
    if (!HVTracingEnabled())
        return nullptr;
    return make<HVTracer>(comment);
}

Ref<HVTracer> HVTraceBeginWithCommentAndInfo(NSString* comment, NSDictionary* info)
{
    if (!HVTracingEnabled())
        return nullptr;
    return make<HVTracer>(comment, info);
}

void HVTraceEnd(Ref<HVTracer> tracer)
{
    if (HVTracingEnabled() && tracer)
        tracer->stop();
}

void HVTraceEndWithDuration(Ref<HVTracer> tracer, uint64_t* duration)
{
    uint64_t result = 0;
    if (HVTracingEnabled() && tracer)
        result = tracer->stop();
    if (duration)
        *duration = result;
}

void HVTraceBlock(NSString* comment, const std::function<void()>& block)
{
    if (!HVTracingEnabled()) {
        block();
        return;
    }
    Ref<HVTracer> tracer = make<HVTracer>(comment);
    block();
    if (HVTracingEnabled())
        tracer->stop();
}

// MARK: - Thread traces

void HVThreadTraceBegin()
{
    HVThreadTraceBeginWithBlocks(HVThreadTraceDefaultCurrentTimeBlock(), HVThreadTraceDefaultEventIDGeneratorBlock());
}

void HVThreadTraceBeginWithBlocks(HVTraceTimeBlock currentTimeBlock, HVTraceEventIDBlock eventIDGeneratorBlock)
{
    if (!HVTracingEnabled())
        return;
    if (HVThreadTrace* trace = HVThreadTraceGetCurrent()) {
        trace->incrementThreadLocalReferenceCount();
        return;
    }
    HVThreadTracePush(std::move(currentTimeBlock), std::move(eventIDGeneratorBlock));
}

void HVThreadTracePush(HVTraceTimeBlock currentTimeBlock, HVTraceEventIDBlock eventIDGeneratorBlock)
{
    Ref<HVThreadTrace> trace = make<HVThreadTrace>(std::move(currentTimeBlock), std::move(eventIDGeneratorBlock));
    Ref<HVThreadTrace> previous = setCurrentThreadTrace(trace);
    trace->incrementThreadLocalReferenceCount();
    trace->setPreviousTrace(previous);
}

void HVThreadTraceSetReportingThreshold(uint64_t threshold)
{
    if (!HVTracingEnabled())
        return;
    if (HVThreadTrace* trace = HVThreadTraceGetCurrent())
        trace->setReportingThreshold(threshold);
}

void HVThreadTraceReset()
{
    if (!HVTracingEnabled())
        return;
    if (HVThreadTrace* trace = HVThreadTraceGetCurrent())
        trace->reset();
}

void HVThreadTraceEnd(NSString*)
{
    HVThreadTraceReset();
    if (!HVTracingEnabled())
        return;
    HVThreadTrace* trace = HVThreadTraceGetCurrent();
    if (!trace)
        return;
    trace->decrementThreadLocalReferenceCount();
    if (trace->threadLocalReferenceCount())
        return;
    // The returned reference is the slot's reference to the ended trace.
    setCurrentThreadTrace(trace->previousTrace());
}

void HVThreadTraceEndForReuse(NSString*)
{
    if (!HVTracingEnabled())
        return;
    HVThreadTraceReset();
    HVThreadTrace* threadTrace = HVThreadTraceGetCurrent();
    if (!threadTrace)
        return;
    threadTrace->decrementThreadLocalReferenceCount();
    HVAssertWithConditionText(!threadTrace->previousTrace(), "!(threadTrace.previousTrace)", "trying to reuse a trace when there is a previous trace in the stack is not defined.");
    HVThreadTraceReset();
}

Ref<HVThreadTraceResult> HVThreadTraceCurrentResult()
{
    if (!HVTracingEnabled())
        return nullptr;
    HVThreadTrace* trace = HVThreadTraceGetCurrent();
    if (!trace)
        return make<HVThreadTraceResult>(nullptr, 0, 0, 0, 0);
    return make<HVThreadTraceResult>(trace->completedEvents(), trace->loggedEventCount(), trace->evictedEventCount(), trace->invalidEventCount(), trace->silencedEventCount());
}

void HVThreadTraceAddComment(NSString* comment)
{
    if (!HVTracingEnabled())
        return;
    if (HVThreadTrace* trace = HVThreadTraceGetCurrent())
        trace->addComment(comment);
}

void HVThreadTraceAddCommentWithInfo(NSString* comment, NSDictionary* info)
{
    HVThreadTraceAddEventComment(HVTraceEventTypeComment, comment, info);
}

void HVThreadTraceAddEventComment(HVTraceEventType type, NSString* comment, NSDictionary* info)
{
    if (!HVTracingEnabled())
        return;
    if (HVThreadTrace* trace = HVThreadTraceGetCurrent())
        trace->addCommentForHVTraceEvent(type, comment, info);
}
