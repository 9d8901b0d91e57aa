// HVThreadTrace.h: a thread's timeline of trace events.
//
// A thread trace records the start and stop of trace sections (HVTracer),
// and comments, as events taken from 1000 records allocated with it, linked
// on intrusive lists: recording allocates nothing but copies of comments
// and infos. Sections shorter than the reporting threshold are dropped at
// their stop (silenced), except the first start since the last reset. When
// every record is in use, the whole timeline is evicted to make room.
//
// A thread trace belongs to one thread: it is reached through that thread's
// slot (see HVTrace.h) and takes no locks.
#pragma once

#include <ObjC/NSObject.h>

#include <cstdint>
#include <functional>
#include <memory>

class NSArray;
class NSDictionary;
class NSString;

// Nanoseconds; all bits set means no time, or no threshold given.
inline constexpr uint64_t HVTraceTimeNone = UINT64_MAX;

using HVTraceTimeBlock = std::function<uint64_t()>;
using HVTraceEventIDBlock = std::function<int64_t()>;

enum HVTraceEventType : int32_t {
    HVTraceEventTypeInvalid = 0,
    HVTraceEventTypeStart = 1,
    HVTraceEventTypeStop = 2,
    HVTraceEventTypeComment = 3,
    HVTraceEventTypeSpawn = 4,
    HVTraceEventTypeJoin = 5,
    HVTraceEventTypeRemoteRequestSend = 6,
    HVTraceEventTypeRemoteResponseReceive = 7,
};

// A node of an intrusive circular doubly linked list; a head is a node. An
// empty list and an unlinked node point to themselves.
struct HVDoubleLinkedList {
    HVDoubleLinkedList* flink;
    HVDoubleLinkedList* blink;
};

// One event record; the thread trace owns it. It is always either in the
// free list or in the timeline (and, as an unstopped start, also in the
// outstanding list).
struct HVTraceEvent {
    int32_t type;
    int64_t eventID;
    Ref<NSString> comment;
    Ref<NSDictionary> info;
    uint64_t timestamp;
    uint64_t startTimestamp; // of a stop: its start's timestamp; else none
    HVDoubleLinkedList freeListLink;
    HVDoubleLinkedList traceLink;
    HVDoubleLinkedList outstandingLink;
};

class HVThreadTrace : public NSObject {
    OBJC_CLASS(HVThreadTrace, NSObject)
public:
    static constexpr int kEventCount = 1000;

    HVThreadTrace(HVTraceTimeBlock currentTimeBlock, HVTraceEventIDBlock eventIDGeneratorBlock);
    ~HVThreadTrace() override;

    // Evicts the timeline, zeroes the counts and the threshold, and starts
    // counting time from now.
    void reset();
    void incrementThreadLocalReferenceCount();
    // Never below zero (a non-fatal assertion at zero).
    void decrementThreadLocalReferenceCount();

    // Logs a start event (the aggregation tag is not used) and returns it.
    HVTraceEvent* startTracerWithComment(NSString* comment, NSObject* aggregationTag, NSDictionary* info);
    // A comment event; nothing for a nil comment.
    void addComment(NSString* comment);
    void addCommentForHVTraceEvent(HVTraceEventType type, NSString* comment, NSDictionary* info);
    // Stops a start event and returns the section's duration; HVTraceTimeNone
    // (counted invalid) for an event that is not an unstopped start. A
    // threshold of HVTraceTimeNone uses reportingThreshold().
    uint64_t stopTraceEvent(HVTraceEvent* event, uint64_t reportingThreshold);

    // Dictionaries of the timeline's events that are not unstopped starts:
    // "type", "event_timestamp" (milliseconds), "event_comment", "info".
    Ref<NSArray> completedEvents() const;
    // The timeline as text, one event a line, then the unstopped starts.
    Ref<NSString> description() const override;
    Ref<NSString> formattedTrace() const { return description(); }

    NSUInteger loggedEventCount() const { return static_cast<NSUInteger>(m_loggedEventCount); }
    NSUInteger evictedEventCount() const { return static_cast<NSUInteger>(m_evictedEventCount); }
    NSUInteger silencedEventCount() const { return static_cast<NSUInteger>(m_silencedEventCount); }
    NSUInteger invalidEventCount() const { return static_cast<NSUInteger>(m_invalidEventCount); }

    uint64_t reportingThreshold() const { return m_reportingThreshold; }
    void setReportingThreshold(uint64_t threshold) { m_reportingThreshold = threshold; }
    uint64_t startTime() const { return m_startTime; }
    void setStartTime(uint64_t startTime) { m_startTime = startTime; }
    uint32_t threadLocalReferenceCount() const { return m_threadLocalReferenceCount; }
    HVThreadTrace* previousTrace() const { return m_previousTrace.get(); }
    void setPreviousTrace(HVThreadTrace* trace) { m_previousTrace = trace; }
    const HVTraceTimeBlock& currentTimeBlock() const { return m_currentTimeBlock; }
    void setCurrentTimeBlock(HVTraceTimeBlock block) { m_currentTimeBlock = std::move(block); }
    const HVTraceEventIDBlock& eventIDGeneratorBlock() const { return m_eventIDGeneratorBlock; }
    void setEventIDGeneratorBlock(HVTraceEventIDBlock block) { m_eventIDGeneratorBlock = std::move(block); }

private:
    // Evicts every timeline event to the free list.
    void _clearOutstandingEvents();
    // The oldest free event, evicting the timeline when none is free.
    HVTraceEvent* _eventFromFreeList();

    HVTraceTimeBlock m_currentTimeBlock;
    HVTraceEventIDBlock m_eventIDGeneratorBlock;
    std::unique_ptr<HVTraceEvent[]> m_preallocatedEvents;
    HVTraceEvent* m_firstStart { nullptr };
    HVDoubleLinkedList m_eventFreeList;
    HVDoubleLinkedList m_outstandingEventsList;
    HVDoubleLinkedList m_threadTrace;
    uint64_t m_loggedEventCount { 0 };
    uint64_t m_evictedEventCount { 0 };
    uint64_t m_silencedEventCount { 0 };
    uint64_t m_invalidEventCount { 0 };
    uint64_t m_reportingThreshold { 0 };
    uint64_t m_startTime { 0 };
    uint32_t m_threadLocalReferenceCount { 0 };
    Ref<HVThreadTrace> m_previousTrace;
};
