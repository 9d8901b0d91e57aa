// HVNetworker.h: the process-wide scheduler every network request passes
// through. Added requests wait in the request queue; a processing pass
// starts as many as the slots allow on the current kind of network, gives
// each a requester with its retry state and time-out and hands both to the
// requester callback handler, which reports back when a request finished,
// should be retried, or should not use SPDY.
//
// Everything that decides runs on the serial queue "com.halvora.networker"
// (the internal queue). A coalescing data source drives the passes: a burst
// of additions, finishes and cancellations leads to one pass. The source is
// suspended while there is no network; the networker starts suspended and
// resumes when the reachability announcer reports a network.
#pragma once

#include <HVNetworker/HVNetworkDispatch.h>
#include <HVNetworker/HVRequesterCallbackHandler.h>

#include <HVReachability/HVReachabilityAnnouncer.h>
#include <HVReachability/HVReachabilityStateTransition.h>

#include <HVBase/HVScenePath.h>
#include <HVBase/HVTestable.h>
#include <HVBase/NSObject+HVDescribable.h>

#include <Foundation/NSSet.h>
#include <ObjC/Lock.h>
#include <UIKit/UIApplication.h>
#include <dispatch/queue.h>
#include <dispatch/semaphore.h>
#include <dispatch/source.h>

#include <atomic>
#include <functional>
#include <unordered_map>
#include <vector>

class HVNetworker;
class HVNetworkerRequestQueue;
class HVNetworkerSlots;
class HVRequesterEvents;
class HVRequesterStateAnnouncer;
class HVSpdyCallbackHandler;
class NSNotification;
class NSNotificationCenter;

// "HVNetworkerIdleStatusDidChangeNotification": object the networker, user
// info {"HVNetworkerIdleStatusKey": the new idle flag}; on the main queue.
extern NSString* const HVNetworkerIdleStatusDidChangeNotification;
extern NSString* const HVNetworkerIdleStatusKey;

class HVNetworkerDelegate {
    OBJC_PROTOCOL(HVNetworkerDelegate, NSObjectProtocol)
public:
    virtual ~HVNetworkerDelegate() = default;
    virtual HVScenePath activeScenePathForNetworker(HVNetworker* networker) = 0;
    // Optional: without it the DNS cache is never used.
    virtual bool networkerShouldAllowUseOfDNSCache(HVNetworker* networker) { return false; }
};
OBJC_METHOD_SELECTORS(HVNetworkerDelegate,
    (activeScenePathForNetworker, "activeScenePathForNetworker:"),
    (networkerShouldAllowUseOfDNSCache, "networkerShouldAllowUseOfDNSCache:"))

// Makes a request's event emitter: the protocol it must adopt and an object.
using HVNetworkerCreateEventEmitterBlock = std::function<Id<HVRequesterEvents>(const Protocol* protocol, NSObject* object)>;

class HVNetworker : public NSObject, public HVTestable, public HVDescribable, public HVReachabilityListener, public HVRequesterCallbackHandlerDelegate, public HVNetworkDispatch {
    OBJC_CLASS(HVNetworker, NSObject, HVTestable, HVDescribable, HVReachabilityListener, HVRequesterCallbackHandlerDelegate, HVNetworkDispatch)
public:
    static HVNetworker* sharedNetworker();

    // The shared reachability announcer and the default notification
    // center; slots with prefetch factor 0.8 and concurrency 10.
    HVNetworker();
    HVNetworker(HVRequesterCallbackHandler* requesterHandler, HVNetworkerRequestQueue* requestQueue, float prefetchFactor, HVNetworkerSlots* requestSlots,
        HVSpdyCallbackHandler* spdyCallbackHandler, HVReachabilityAnnouncer* reachabilityAnnouncer, dispatch_queue_s* dispatchQueue,
        NSNotificationCenter* notificationCenter);
    ~HVNetworker() override;

    // HVNetworkDispatch. addRequest runs on the calling thread (also the
    // internal queue) and never waits for the internal queue; the others
    // only submit work to it.
    void addRequest(HVNetworkerRequest* request) override;
    void cancelRequests(NSArray* requests) override;
    void cancelAllRequests() override;
    // Not on the internal queue.
    void waitUntilIdle() override;

    // Wait for the internal queue: not on it.
    bool isIdle() const;
    bool isSuspended() const;
    Ref<NSSet> processingSet() const;
    Ref<NSURL> logURL() const;
    // Creates the directory; passes the URL on to the requester handler.
    void setLogURL(NSURL* URL);

    float prefetchFactor() const;
    void setPrefetchFactor(float factor);
    Ref<HVReachabilityStateTransition> reachabilityState() const EXCLUDES(m_reachabilityLock);
    NSString* reachabilityStateLogString() const;
    // The cell entry when the state has the cell bit, else the wifi entry
    // when it has the wifi bit, else 0. A state above 3 is fatal.
    uint32_t getRequestConcurrencyForStatus(uint32_t state) const;
    void setRequestConcurrencyForStatus(uint32_t state, uint32_t count);

    Id<HVNetworkerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const Id<HVNetworkerDelegate>& delegate);
    HVNetworkerCreateEventEmitterBlock createEventEmitterBlock() const EXCLUDES(m_blockLock);
    void setCreateEventEmitterBlock(HVNetworkerCreateEventEmitterBlock block) EXCLUDES(m_blockLock);

    HVRequesterCallbackHandler* requesterHandler() const { return m_requesterHandler.get(); }
    HVNetworkerRequestQueue* requestQueue() const { return m_requestQueue.get(); }
    HVNetworkerSlots* requestSlots() const { return m_requestSlots.get(); }
    HVSpdyCallbackHandler* spdyCallbackHandler() const { return m_spdyCallbackHandler.get(); }
    dispatch_queue_s* dispatchQueue() const { return m_dispatchQueue.get(); }

    // HVReachabilityListener: any thread.
    void reachabilityStateChanged(HVReachabilityStateTransition* transition) override;
    // Forwarded at once to the requester handler's timers.
    void spdySessionWillOpen();
    void spdySessionEstablished();
    void spdySessionWillAuthenticate();
    void spdySessionAuthenticationDidComplete();

    // HVRequesterCallbackHandlerDelegate: on the internal queue.
    void handlerShouldRetryRequest(HVRequesterCallbackHandler* handler, HVNetworkerRequest* request) override;
    void handlerDisableSPDYForUrl(HVRequesterCallbackHandler* handler, NSURL* URL) override;
    void handlerDidFinishForRequest(HVRequesterCallbackHandler* handler, HVNetworkerRequest* request, HVRequester* requester) override;

    // "<HVNetworker:0x... queue:%d processing:%d", at level 1 followed by the
    // concurrency, the free slots and the flags that are set, then ">".
    Ref<NSString> f_describeLevel(HVDescriptionLevel level) const override;
    Ref<NSString> description() const override { return f_describeLevel(0); }
    Ref<NSObject> valueForUndefinedKey(NSString* key) const override;

    // Notification handlers (registered methods).
    void _willEnterForeground(NSNotification* notification);
    void _didEnterBackground(NSNotification* notification);
    void _bugReportSnapshot(NSNotification* notification);

    // The request's policy, or one made and stored for it: 3 retries (0
    // when it may not retry), 30 seconds first and 60 seconds backup.
    static HVRequestRetryPolicy* _requestRetryPolicyForRequest(HVNetworkerRequest* request);

private:
    bool _isOnInternalQueue() const;
    void _scheduleProcessQueues();
    void _processQueues();
    void _processInboxes();
    void _transferInvalidRequestsToCancellationSet();
    Ref<NSArray> _getRequestsToStart();
    void _startRequests(NSArray* requests);
    bool _shouldAllowUseOfDNSCache(HVNetworkerRequest* request);
    void _processCancelled();
    void _processCancellAll();
    void _doCancelAll();
    void _endProcessingIfNeeded();
    void _endProcessing();
    void _cancelRequests(NSArray* requests);
    void _cancelAllRequests();
    void _queueCancelRequests(NSArray* requests);
    void _queueCancelRequest(HVNetworkerRequest* request);
    void _cancelRequest(HVNetworkerRequest* request);
    void _observeReachability();
    void _unobserveReachability();
    void setIdle(bool idle);
    void setSuspended(bool suspended);
    void _beginBackgroundTask() EXCLUDES(m_taskLock);
    void _endBackgroundTask() EXCLUDES(m_taskLock);
    void _changeReachability(HVReachabilityStateTransition* transition);
    void setPropertiesOnRequestBeforeAddingToQueue(HVNetworkerRequest* request);

    // Members compared by identity and retained.
    using RequestSet = std::unordered_map<HVNetworkerRequest*, Ref<HVNetworkerRequest>>;

    const Ref<HVRequesterCallbackHandler> m_requesterHandler;
    const Ref<HVNetworkerRequestQueue> m_requestQueue;
    const Ref<HVNetworkerSlots> m_requestSlots;
    const Ref<HVSpdyCallbackHandler> m_spdyCallbackHandler;
    Ref<dispatch_source_s> m_processQueuesSource;
    // On the internal queue.
    RequestSet m_processingSet;
    RequestSet m_cancelSet;
    std::vector<Ref<HVNetworkerRequest>> m_cancelInbox;
    std::atomic<uint32_t> m_requestConcurrency[4] { 0, 5, 10, 0 };
    const Ref<dispatch_semaphore_s> m_idleSemaphore;
    mutable Lock m_taskLock;
    UIBackgroundTaskIdentifier m_taskID GUARDED_BY(m_taskLock) { UIBackgroundTaskInvalid };
    Ref<HVRequesterStateAnnouncer> m_requesterStateAnnouncer;
    const Ref<NSNotificationCenter> m_notificationCenter;
    const Ref<dispatch_queue_s> m_dispatchQueue;
    Ref<NSURL> m_logURL;
    std::atomic<bool> m_backgrounded { false };
    bool m_cancelAll { false };
    std::atomic<bool> m_idle { true };
    std::atomic<bool> m_suspended { true };
    // Written on the internal queue, read by the description from any thread.
    std::atomic<size_t> m_processingCount { 0 };
    std::atomic<bool> m_delegateShouldAllowUseOfDNSCache { false };
    WeakId<HVNetworkerDelegate> m_delegate;
    const Ref<HVReachabilityAnnouncer> m_reachabilityAnnouncer;
    Ref<HVReachabilityListenerAnnouncerSubcription> m_reachabilityAnnouncerSubscription;
    std::atomic<bool> m_observingReachability { false };
    mutable Lock m_reachabilityLock;
    Ref<HVReachabilityStateTransition> m_currentReachabilityState GUARDED_BY(m_reachabilityLock);
    mutable Lock m_blockLock;
    HVNetworkerCreateEventEmitterBlock m_createEventEmitterBlock GUARDED_BY(m_blockLock);
};
