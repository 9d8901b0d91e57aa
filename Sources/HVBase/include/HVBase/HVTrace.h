// HVTrace.h: the trace functions and the tracing switch.
//
//   Ref<HVTracer> tracer = HVTraceBegin("fetch %@", name);   // a section
//   ...
//   HVTraceEnd(std::move(tracer));
//
//   HVThreadTraceBegin();                                    // a unit of work
//   HVThreadTraceSetReportingThreshold(100000000);
//   ... sections ...
//   HVThreadTraceEnd(NSSTR("pass"));
//
// Every function but HVThreadTracePush does nothing (or returns nil or 0)
// unless the tracing switch is on; it is off at start and nothing in the
// system turns it on. Each thread has its own stack of thread traces.
#pragma once

#include <HVBase/HVThreadTrace.h>
#include <HVBase/HVThreadTraceResult.h>
#include <HVBase/HVTracer.h>

#include <atomic>

// The tracing switch; read through HVTracingEnabled().
extern constinit std::atomic<bool> HVTracingSwitch;

inline bool HVTracingEnabled()
{
    return HVTracingSwitch.load(std::memory_order_relaxed);
}
// For debug settings and tests.
void HVSetTracingEnabled(bool enabled);

// The default blocks: the monotonic clock in nanoseconds, and a process-wide
// counter (the first id is 2). The analytics layer passes them to
// HVThreadTracePush.
const HVTraceTimeBlock& HVThreadTraceDefaultCurrentTimeBlock();
const HVTraceEventIDBlock& HVThreadTraceDefaultEventIDGeneratorBlock();

// MARK: - Sections

Ref<HVTracer> HVTraceBeginWithComment(NSString* comment);
Ref<HVTracer> HVTraceBeginWithCommentAndInfo(NSString* comment, NSDictionary* info);
template<class... Arguments>
Ref<HVTracer> HVTraceBegin(const char* format, const Arguments&... arguments)
{
    if (!HVTracingEnabled())
        return nullptr;
    return HVTraceBeginWithComment(NSString::stringWithFormat(format, arguments...));
}
// Stops the tracer when the switch is on; releases it in any case.
void HVTraceEnd(Ref<HVTracer> tracer);
// The same; stores the duration (0 when off) unless `duration` is null.
void HVTraceEndWithDuration(Ref<HVTracer> tracer, uint64_t* duration);
// Runs the block inside a section (just runs it when off).
void HVTraceBlock(NSString* comment, const std::function<void()>& block);

// MARK: - Thread traces

void HVThreadTraceBegin();
// Counts the thread's trace up, or pushes a new one when it has none.
void HVThreadTraceBeginWithBlocks(HVTraceTimeBlock currentTimeBlock, HVTraceEventIDBlock eventIDGeneratorBlock);
// Makes a new trace the thread's current one (over the one before, which
// becomes its previousTrace); works with the switch off too.
void HVThreadTracePush(HVTraceTimeBlock currentTimeBlock, HVTraceEventIDBlock eventIDGeneratorBlock);
void HVThreadTraceSetReportingThreshold(uint64_t threshold);
void HVThreadTraceReset();
// Resets the trace and counts it down; at zero the previous trace becomes
// current again. Read the result before.
void HVThreadTraceEnd(NSString* label);
// Resets the trace and counts it down, keeping it current for the next
// HVThreadTraceBegin (the loop of a long-lived thread).
void HVThreadTraceEndForReuse(NSString* label);
// The current trace's completed events and counts; nil when off.
Ref<HVThreadTraceResult> HVThreadTraceCurrentResult();
template<class... Arguments>
void HVThreadTraceAddFormattedComment(const char* format, const Arguments&... arguments);
void HVThreadTraceAddComment(NSString* comment);
void HVThreadTraceAddCommentWithInfo(NSString* comment, NSDictionary* info);
void HVThreadTraceAddEventComment(HVTraceEventType type, NSString* comment, NSDictionary* info);

// The calling thread's current trace, or nil.
HVThreadTrace* HVThreadTraceGetCurrent();

template<class... Arguments>
void HVThreadTraceAddFormattedComment(const char* format, const Arguments&... arguments)
{
    if (!HVTracingEnabled())
        return;
    HVThreadTraceAddComment(NSString::stringWithFormat(format, arguments...));
}
