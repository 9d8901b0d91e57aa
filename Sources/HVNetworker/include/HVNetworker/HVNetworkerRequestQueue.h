// HVNetworkerRequestQueue.h: the networker requests waiting for a slot. A
// processing pass sorts them against the active scene path, walks them in
// that order, takes out those the slots let start and gives them their
// starting priority. The waiting array lives on the serial queue
// "com.halvora.networker.requestqueue": additions and the cancel marks are
// asynchronous, the rest waits for it (and must not be called from it).
#pragma once

#include <HVBase/HVScenePath.h>
#include <HVBase/HVTestable.h>

#include <Foundation/NSArray.h>
#include <dispatch/queue.h>

class HVNetworkerRequest;
class HVNetworkerSlots;

// The active scene path as an object.
class HVScenePathWrapper : public NSObject {
    OBJC_CLASS(HVScenePathWrapper, NSObject)
public:
    explicit HVScenePathWrapper(HVScenePath scenePath) : m_scenePath(scenePath) { }
    HVScenePath scenePath() const { return m_scenePath; }

private:
    const HVScenePath m_scenePath;
};

class HVNetworkerRequestQueue : public NSObject, public HVTestable {
    OBJC_CLASS(HVNetworkerRequestQueue, NSObject, HVTestable)
public:
    HVNetworkerRequestQueue();
    ~HVNetworkerRequestQueue() override;

    void addRequest(HVNetworkerRequest* request);
    // The requests to start now, in starting order; nil when none waits,
    // empty when none may start. Without a scene path the foreground is
    // the active one.
    Ref<NSArray> nextRequestsWithSlots(HVNetworkerSlots* slots, HVScenePathWrapper* scenePath);
    // The invalid requests, taken out; nil when there are none.
    Ref<NSArray> removeInvalidRequestsForCancellation();
    void markRequestsAsNeedingCancel();
    void removeAllRequests();
    NSUInteger count() const;
    // The array itself: a test hook.
    Ref<NSMutableArray> DO_NOT_CALL_IN_PRODUCTION_currentRequestQueue() const;

    // The sort order of two waiting requests against the active scene path
    // (NSOrderedAscending: a starts first).
    static NSComparisonResult compareRequests(HVNetworkerRequest* a, HVNetworkerRequest* b, HVScenePath active);

private:
    // On the queue.
    void _sortQueueWithScenePath(HVScenePath active);
    Ref<NSArray> _processQueueWithSlots(HVNetworkerSlots* slots, HVScenePath active);
    void _processScheduledRequests(NSArray* requests, HVScenePath active);
    Ref<NSArray> _removeAndReturnInvalidRequests();

    const Ref<dispatch_queue_s> m_queue;
    const Ref<NSMutableArray> m_requestQueue;
};
