// HVThreadTraceResult.h: the completed events and counts of a thread trace,
// as the analytics tracer reads them (HVThreadTraceCurrentResult).
#pragma once

#include <Foundation/NSString.h>

class NSArray;

class HVThreadTraceResult : public NSObject {
    OBJC_CLASS(HVThreadTraceResult, NSObject)
public:
    HVThreadTraceResult(NSArray* events, uint32_t loggedEventCount, uint32_t evictedEventCount, uint32_t invalidEventCount, uint32_t silencedEventCount);
    ~HVThreadTraceResult() override;

    NSArray* events() const { return m_events.get(); }
    NSUInteger eventCount() const;
    // Logged minus events, evicted, invalid and silenced (32-bit unsigned):
    // the starts not yet stopped.
    NSUInteger incompleteEventCount() const;
    uint32_t loggedEventCount() const { return m_loggedEventCount; }
    uint32_t evictedEventCount() const { return m_evictedEventCount; }
    uint32_t invalidEventCount() const { return m_invalidEventCount; }
    uint32_t silencedEventCount() const { return m_silencedEventCount; }
    NSString* queueLabel() const { return m_queueLabel.get(); }
    void setQueueLabel(NSString* queueLabel);

private:
    Ref<NSArray> m_events;
    uint32_t m_loggedEventCount;
    uint32_t m_evictedEventCount;
    uint32_t m_invalidEventCount;
    uint32_t m_silencedEventCount;
    Ref<NSString> m_queueLabel;
};
