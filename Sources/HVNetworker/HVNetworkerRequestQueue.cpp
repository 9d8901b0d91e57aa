// HVNetworkerRequestQueue.cpp
#include <HVNetworker/HVNetworkerRequestQueue.h>

#include <HVNetworker/HVNetworkerRequest.h>
#include <HVNetworker/HVNetworkerSlots.h>

#include <HVBase/HVTrace.h>

#include <Foundation/NSIndexSet.h>

OBJC_REGISTER_CLASS(HVScenePathWrapper)
OBJC_REGISTER_CLASS(HVNetworkerRequestQueue)

namespace {

NSComparisonResult compareFlags(bool a, bool b)
{
    if (a == b)
        return NSOrderedSame;
    return a ? NSOrderedAscending : NSOrderedDescending;
}

} // namespace

HVNetworkerRequestQueue::HVNetworkerRequestQueue()
    : m_queue(dispatch_queue_create("com.halvora.networker.requestqueue", DISPATCH_QUEUE_SERIAL))
    , m_requestQueue(NSMutableArray::array())
{
}

HVNetworkerRequestQueue::~HVNetworkerRequestQueue() = default;

NSComparisonResult HVNetworkerRequestQueue::compareRequests(HVNetworkerRequest* a, HVNetworkerRequest* b, HVScenePath active)
{
    if (NSComparisonResult result = compareFlags(!a->disableSPDY(), !b->disableSPDY()))
        return result;
    if (NSComparisonResult result = compareFlags(a->preemptsOtherRequests(), b->preemptsOtherRequests()))
        return result;
    if (NSComparisonResult result = compareFlags(!a->retryCount(), !b->retryCount()))
        return result;
    if (int result = HVScenePathCompareByDistance(a->scenePath(), b->scenePath(), active))
        return result < 0 ? NSOrderedAscending : NSOrderedDescending;
    if (a->order() != b->order())
        return a->order() < b->order() ? NSOrderedAscending : NSOrderedDescending;
    if (a->requestTime() != b->requestTime())
        return a->requestTime() > b->requestTime() ? NSOrderedAscending : NSOrderedDescending;
    return NSOrderedSame;
}

void HVNetworkerRequestQueue::addRequest(HVNetworkerRequest* request)
{
    dispatch_async(m_queue.get(), [self = Ref(this), request = Ref(request)] { self->m_requestQueue->addObject(request.get()); });
}

Ref<NSArray> HVNetworkerRequestQueue::nextRequestsWithSlots(HVNetworkerSlots* slots, HVScenePathWrapper* scenePath)
{
    HVScenePath active = scenePath ? scenePath->scenePath() : kHVScenePathForeground;
    Ref<NSArray> picked;
    dispatch_sync(m_queue.get(), [&] {
        _sortQueueWithScenePath(active);
        picked = _processQueueWithSlots(slots, active);
        if (picked)
            _processScheduledRequests(picked.get(), active);
    });
    return picked;
}

void HVNetworkerRequestQueue::_sortQueueWithScenePath(HVScenePath active)
{
    if (m_requestQueue->count() <= 1)
        return;
    Ref<HVTracer> trace = HVTraceBegin("%s", "-[HVNetworkerRequestQueue _sortQueueWithScenePath:]");
    m_requestQueue->sortUsingComparator([active](NSObject* a, NSObject* b) {
        return compareRequests(cast<HVNetworkerRequest>(a), cast<HVNetworkerRequest>(b), active);
    });
    HVTraceEnd(std::move(trace));
}

Ref<NSArray> HVNetworkerRequestQueue::_processQueueWithSlots(HVNetworkerSlots* slots, HVScenePath active)
{
    if (!m_requestQueue->count())
        return nullptr;
    Ref<HVTracer> trace = HVTraceBegin("%s", "-[HVNetworkerRequestQueue _processQueueWithSlots:scenePath:]");
    Ref<NSMutableArray> picked = NSMutableArray::array();
    Ref<NSMutableIndexSet> positions = NSMutableIndexSet::indexSet();
    for (NSUInteger i = 0; i < m_requestQueue->count(); ++i) {
        auto* request = cast<HVNetworkerRequest>(m_requestQueue->objectAtIndex(i));
        if (request->isValid() && slots->checkoutSlotForRequest(request)) {
            picked->addObject(request);
            positions->addIndex(i);
        }
        if (!slots->hasAvailableSlots() && request->disableSPDY())
            break;
    }
    m_requestQueue->removeObjectsAtIndexes(positions.get());
    HVTraceEnd(std::move(trace));
    return picked->copy();
}

void HVNetworkerRequestQueue::_processScheduledRequests(NSArray* requests, HVScenePath active)
{
    for (NSUInteger i = 0; i < requests->count(); ++i) {
        auto* request = cast<HVNetworkerRequest>(requests->objectAtIndex(i));
        if (HVScenePathEqualToScenePath(request->scenePath(), active))
            request->setPriority(0);
        else if (request->retryCount())
            request->setPriority(2);
    }
}

Ref<NSArray> HVNetworkerRequestQueue::removeInvalidRequestsForCancellation()
{
    Ref<NSArray> removed;
    dispatch_sync(m_queue.get(), [&] { removed = _removeAndReturnInvalidRequests(); });
    return removed;
}

Ref<NSArray> HVNetworkerRequestQueue::_removeAndReturnInvalidRequests()
{
    Ref<HVTracer> trace = HVTraceBegin("%s", "-[HVNetworkerRequestQueue _removeAndReturnInvalidRequests]");
    Ref<NSMutableArray> invalid = NSMutableArray::array();
    Ref<NSMutableIndexSet> positions = NSMutableIndexSet::indexSet();
    for (NSUInteger i = 0; i < m_requestQueue->count(); ++i) {
        auto* request = cast<HVNetworkerRequest>(m_requestQueue->objectAtIndex(i));
        if (!request->isValid()) {
            invalid->addObject(request);
            positions->addIndex(i);
        }
    }
    m_requestQueue->removeObjectsAtIndexes(positions.get());
    HVTraceEnd(std::move(trace));
    return invalid->count() ? Ref<NSArray>(invalid->copy()) : nullptr;
}

void HVNetworkerRequestQueue::markRequestsAsNeedingCancel()
{
    dispatch_async(m_queue.get(), [self = Ref(this)] {
        for (NSUInteger i = 0; i < self->m_requestQueue->count(); ++i)
            cast<HVNetworkerRequest>(self->m_requestQueue->objectAtIndex(i))->setNeedsCancel();
    });
}

void HVNetworkerRequestQueue::removeAllRequests()
{
    dispatch_async(m_queue.get(), [self = Ref(this)] { self->m_requestQueue->removeAllObjects(); });
}

NSUInteger HVNetworkerRequestQueue::count() const
{
    NSUInteger count = 0;
    dispatch_sync(m_queue.get(), [&] { count = m_requestQueue->count(); });
    return count;
}

Ref<NSMutableArray> HVNetworkerRequestQueue::DO_NOT_CALL_IN_PRODUCTION_currentRequestQueue() const
{
    Ref<NSMutableArray> array;
    dispatch_sync(m_queue.get(), [&] { array = m_requestQueue; });
    return array;
}
