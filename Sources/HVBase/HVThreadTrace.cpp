// HVThreadTrace.cpp: a thread's timeline of trace events.
#include <HVBase/HVThreadTrace.h>

#include <HVBase/HVAssert.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDate.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSJSONSerialization.h>
#include <Foundation/NSMutableString.h>
#include <Foundation/NSNumber.h>

#include <cstddef>
#include <optional>

OBJC_REGISTER_CLASS(HVThreadTrace)

// MARK: - Lists

static void listInitialize(HVDoubleLinkedList* node)
{
    node->flink = node;
    node->blink = node;
}

static bool listIsEmpty(const HVDoubleLinkedList* head)
{
    return head->flink == head;
}

// A node is linked when it does not point to itself.
static bool listNodeIsLinked(const HVDoubleLinkedList* node)
{
    return node->flink != node;
}

static void listAppend(HVDoubleLinkedList* head, HVDoubleLinkedList* node)
{
    node->blink = head->blink;
    node->flink = head;
    head->blink->flink = node;
    head->blink = node;
}

static void listUnlink(HVDoubleLinkedList* node)
{
    node->blink->flink = node->flink;
    node->flink->blink = node->blink;
    listInitialize(node);
}

static HVTraceEvent* eventFromFreeListLink(HVDoubleLinkedList* link)
{
    return reinterpret_cast<HVTraceEvent*>(reinterpret_cast<char*>(link) - offsetof(HVTraceEvent, freeListLink));
}

static HVTraceEvent* eventFromTraceLink(HVDoubleLinkedList* link)
{
    return reinterpret_cast<HVTraceEvent*>(reinterpret_cast<char*>(link) - offsetof(HVTraceEvent, traceLink));
}

static HVTraceEvent* eventFromOutstandingLink(HVDoubleLinkedList* link)
{
    return reinterpret_cast<HVTraceEvent*>(reinterpret_cast<char*>(link) - offsetof(HVTraceEvent, outstandingLink));
}

// MARK: - Events

static void fillEvent(HVTraceEvent* event, int32_t type, int64_t eventID, NSString* comment, NSDictionary* info, uint64_t timestamp, uint64_t startTimestamp)
{
    event->type = type;
    event->eventID = eventID;
    event->comment = comment ? Ref<NSString>(comment->copy()) : nullptr;
    event->info = info ? info->copy() : nullptr;
    event->timestamp = timestamp;
    event->startTimestamp = startTimestamp;
}

static void clearEvent(HVTraceEvent* event)
{
    event->comment = nullptr;
    event->info = nullptr;
    event->type = HVTraceEventTypeInvalid;
    event->eventID = 0;
    event->timestamp = 0;
    event->startTimestamp = 0;
    listInitialize(&event->freeListLink);
    listInitialize(&event->traceLink);
    listInitialize(&event->outstandingLink);
}

static NSString* typeText(int32_t type)
{
    switch (type) {
    case HVTraceEventTypeStart:
        return NSSTR("start");
    case HVTraceEventTypeStop:
        return NSSTR("stop");
    case HVTraceEventTypeComment:
        return NSSTR("comment");
    case HVTraceEventTypeSpawn:
        return NSSTR("spawn");
    case HVTraceEventTypeJoin:
        return NSSTR("join");
    case HVTraceEventTypeRemoteRequestSend:
        return NSSTR("remote_rqsend");
    case HVTraceEventTypeRemoteResponseReceive:
        return NSSTR("remote_rprecv");
    default:
        return NSSTR("***INVALID***");
    }
}

static NSString* descriptionLabel(int32_t type)
{
    switch (type) {
    case HVTraceEventTypeStart:
        return NSSTR(" Start         ");
    case HVTraceEventTypeComment:
        return NSSTR(" Comment       ");
    case HVTraceEventTypeSpawn:
        return NSSTR(" Spawn         ");
    case HVTraceEventTypeJoin:
        return NSSTR(" Join          ");
    case HVTraceEventTypeRemoteRequestSend:
        return NSSTR(" Remote rqsend ");
    case HVTraceEventTypeRemoteResponseReceive:
        return NSSTR(" Remote rprecv ");
    default:
        return NSSTR(" ** INVALID ** ");
    }
}

// MARK: - HVThreadTrace

HVThreadTrace::HVThreadTrace(HVTraceTimeBlock currentTimeBlock, HVTraceEventIDBlock eventIDGeneratorBlock)
    : m_currentTimeBlock(std::move(currentTimeBlock))
    , m_eventIDGeneratorBlock(std::move(eventIDGeneratorBlock))
    , m_preallocatedEvents(new HVTraceEvent[kEventCount]())
{
    listInitialize(&m_eventFreeList);
    listInitialize(&m_outstandingEventsList);
    listInitialize(&m_threadTrace);
    for (int i = 0; i < kEventCount; ++i) {
        HVTraceEvent* event = &m_preallocatedEvents[i];
        listInitialize(&event->traceLink);
        listInitialize(&event->outstandingLink);
        listAppend(&m_eventFreeList, &event->freeListLink);
    }
}

HVThreadTrace::~HVThreadTrace() = default;

void HVThreadTrace::_clearOutstandingEvents()
{
    while (!listIsEmpty(&m_threadTrace)) {
        HVTraceEvent* event = eventFromTraceLink(m_threadTrace.flink);
        listUnlink(&event->traceLink);
        clearEvent(event);
        listAppend(&m_eventFreeList, &event->freeListLink);
        ++m_evictedEventCount;
    }
    m_firstStart = nullptr;
    listInitialize(&m_outstandingEventsList);
}

HVTraceEvent* HVThreadTrace::_eventFromFreeList()
{
    if (listIsEmpty(&m_eventFreeList))
        _clearOutstandingEvents();
    bool links = !listIsEmpty(&m_eventFreeList);
    HVAssert(links, "_clearOutstandingEvents must always return structures to the free list");
    if (!links)
        return nullptr;
    HVTraceEvent* event = eventFromFreeListLink(m_eventFreeList.flink);
    listUnlink(&event->freeListLink);
    return event;
}

void HVThreadTrace::reset()
{
    m_reportingThreshold = 0;
    _clearOutstandingEvents();
    m_startTime = m_currentTimeBlock();
    m_loggedEventCount = 0;
    m_invalidEventCount = 0;
    m_silencedEventCount = 0;
    m_evictedEventCount = 0;
    m_firstStart = nullptr;
}

void HVThreadTrace::incrementThreadLocalReferenceCount()
{
    ++m_threadLocalReferenceCount;
}

void HVThreadTrace::decrementThreadLocalReferenceCount()
{
    HVAssertWithConditionText(m_threadLocalReferenceCount > 0, "(_threadLocalReferenceCount > 0)");
    if (m_threadLocalReferenceCount > 0)
        --m_threadLocalReferenceCount;
}

HVTraceEvent* HVThreadTrace::startTracerWithComment(NSString* comment, NSObject*, NSDictionary* info)
{
    uint64_t now = m_currentTimeBlock();
    HVTraceEvent* event = _eventFromFreeList();
    ++m_loggedEventCount;
    int64_t eventID = m_eventIDGeneratorBlock();
    if (!event)
        return nullptr;
    fillEvent(event, HVTraceEventTypeStart, eventID, comment, info, now, HVTraceTimeNone);
    listAppend(&m_threadTrace, &event->traceLink);
    listAppend(&m_outstandingEventsList, &event->outstandingLink);
    if (!m_firstStart)
        m_firstStart = event;
    return event;
}

void HVThreadTrace::addCommentForHVTraceEvent(HVTraceEventType type, NSString* comment, NSDictionary* info)
{
    if (!comment)
        return;
    ++m_loggedEventCount;
    uint64_t now = m_currentTimeBlock();
    int64_t eventID = m_eventIDGeneratorBlock();
    HVTraceEvent* event = _eventFromFreeList();
    if (!event)
        return;
    fillEvent(event, type, eventID, comment, info, now, HVTraceTimeNone);
    listAppend(&m_threadTrace, &event->traceLink);
}

void HVThreadTrace::addComment(NSString* comment)
{
    addCommentForHVTraceEvent(HVTraceEventTypeComment, comment, nullptr);
}

uint64_t HVThreadTrace::stopTraceEvent(HVTraceEvent* event, uint64_t reportingThreshold)
{
    uint64_t now = m_currentTimeBlock();
    uint64_t threshold = reportingThreshold == HVTraceTimeNone ? m_reportingThreshold : reportingThreshold;
    ++m_loggedEventCount;
    bool isValid = event && !listNodeIsLinked(&event->freeListLink) && listNodeIsLinked(&event->outstandingLink) && event->type == HVTraceEventTypeStart;
    if (!isValid) {
        ++m_invalidEventCount;
        return HVTraceTimeNone;
    }
    listUnlink(&event->outstandingLink);
    uint64_t duration = now - event->timestamp;
    if (duration >= threshold || event == m_firstStart) {
        // Taking a record may evict the start: keep what the stop copies.
        Ref<NSString> comment = event->comment;
        uint64_t startTimestamp = event->timestamp;
        HVTraceEvent* stop = _eventFromFreeList();
        if (!stop)
            return duration;
        fillEvent(stop, HVTraceEventTypeStop, m_eventIDGeneratorBlock(), comment, nullptr, now, startTimestamp);
        listAppend(&m_threadTrace, &stop->traceLink);
        return duration;
    }
    listUnlink(&event->traceLink);
    clearEvent(event);
    listAppend(&m_eventFreeList, &event->freeListLink);
    m_silencedEventCount += 2;
    return duration;
}

static Ref<NSDictionary> eventDictionary(const HVTraceEvent* event)
{
    Ref<NSMutableDictionary> dictionary = NSMutableDictionary::dictionary();
    dictionary->setObject(typeText(event->type), NSSTR("type"));
    dictionary->setObject(NSNumber::numberWithUnsignedLongLong(event->timestamp / 1000000), NSSTR("event_timestamp"));
    if (event->comment)
        dictionary->setObject(event->comment, NSSTR("event_comment"));
    if (event->info)
        dictionary->setObject(event->info, NSSTR("info"));
    return dictionary;
}

Ref<NSArray> HVThreadTrace::completedEvents() const
{
    Ref<NSMutableArray> events = NSMutableArray::array();
    for (HVDoubleLinkedList* link = m_threadTrace.flink; link != &m_threadTrace; link = link->flink) {
        HVTraceEvent* event = eventFromTraceLink(link);
        if (listNodeIsLinked(&event->outstandingLink))
            continue;
        events->addObject(eventDictionary(event));
    }
    return events;
}

static Ref<NSString> compactJSONText(NSDictionary* info)
{
    Ref<NSData> data = NSJSONSerialization::dataWithJSONObject(info, NSJSONWritingOptions(0), nullptr);
    return data ? NSString::stringWithData(data, NSUTF8StringEncoding) : nullptr;
}

Ref<NSString> HVThreadTrace::description() const
{
    uint64_t now = m_currentTimeBlock();
    bool isFine = m_reportingThreshold >= 1 && m_reportingThreshold <= 2000000;
    Ref<NSMutableString> text = NSMutableString::string();
    int depth = 0;
    std::optional<int64_t> previousMicroseconds;
    int64_t startMicroseconds = static_cast<int64_t>(m_startTime / 1000);

    for (HVDoubleLinkedList* link = m_threadTrace.flink; link != &m_threadTrace; link = link->flink) {
        const HVTraceEvent* event = eventFromTraceLink(link);
        int64_t microseconds = static_cast<int64_t>(event->timestamp / 1000);
        text->appendString(previousMicroseconds ? NSSTR("\n ") : NSSTR(" "));

        if (!previousMicroseconds)
            text->appendString(isFine ? NSSTR("--------") : NSSTR("-----"));
        else {
            long long gap = microseconds - *previousMicroseconds;
            if (!isFine)
                text->appendFormat("%5lld", gap / 1000);
            else if (gap < 10000)
                text->appendFormat(" %5.3fms", static_cast<double>(gap) / 1000.0);
            else
                text->appendFormat(" %5lldms", gap / 1000);
        }

        double elapsed = static_cast<double>(microseconds - startMicroseconds) / 1000000.0;
        text->appendFormat(isFine ? " %2.6f" : " %2.3f", elapsed);

        if (event->type == HVTraceEventTypeStop) {
            long long done = microseconds - static_cast<int64_t>(event->startTimestamp / 1000);
            if (!isFine)
                text->appendFormat(" Done %5lld ms ", done / 1000);
            else if (done < 10000)
                text->appendFormat(" Done  %5.3fms ", static_cast<double>(done) / 1000.0);
            else
                text->appendFormat(" Done  %5lldms ", done / 1000);
        } else
            text->appendString(descriptionLabel(event->type));

        if (event->type == HVTraceEventTypeStop && depth > 0)
            --depth;
        for (int i = 0; i < depth; ++i)
            text->appendString(NSSTR("|  "));
        if (event->type == HVTraceEventTypeStart)
            ++depth;

        if (event->comment)
            text->appendString(event->comment);
        if (event->info) {
            if (Ref<NSString> json = compactJSONText(event->info))
                text->appendFormat(" %@", json);
        }
        previousMicroseconds = microseconds;
    }

    if (!listIsEmpty(&m_outstandingEventsList)) {
        if (text->length())
            text->appendString(NSSTR("\n"));
        text->appendString(NSSTR(" Unstopped traces:"));
        for (HVDoubleLinkedList* link = m_outstandingEventsList.flink; link != &m_outstandingEventsList; link = link->flink) {
            const HVTraceEvent* event = eventFromOutstandingLink(link);
            double seconds = static_cast<double>(now - event->timestamp) / 1e9;
            Ref<NSDate> started = NSDate::dateWithTimeIntervalSince1970(static_cast<double>(event->timestamp) / 1e9);
            text->appendFormat("\n  %@ (%f secs, started at %@)", event->comment, seconds, started);
        }
    }
    return text;
}
