// HVNetworker.cpp
#include <HVNetworker/HVNetworker.h>

#include "NetworkerAssertions.h"

#include <HVNetworker/HVNetworkerRequest.h>
#include <HVNetworker/HVNetworkerRequestQueue.h>
#include <HVNetworker/HVNetworkerSlots.h>
#include <HVNetworker/HVRequestRetryState.h>
#include <HVNetworker/HVRequester.h>
#include <HVNetworker/HVRequesterEvents.h>
#include <HVNetworker/HVRequesterStateAnnouncer.h>
#include <HVNetworker/HVSemiStaticRetryPolicy.h>
#include <HVNetworker/HVSpdyCallbackHandler.h>

#include <HVAnalytics/HVServerTrace.h>

#include <HVBase/HVBugReportData.h>
#include <HVBase/HVBugReportStateCollector.h>
#include <HVBase/HVCallPath.h>
#include <HVBase/HVTrace.h>

#include <CoreFoundation/CFMediaClock.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSException.h>
#include <Foundation/NSFileManager.h>
#include <Foundation/NSMutableString.h>
#include <Foundation/NSNotification.h>
#include <Foundation/NSNotificationCenter.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSThread.h>
#include <Foundation/NSURL.h>

NSString* const HVNetworkerIdleStatusDidChangeNotification = NSString::constantString("HVNetworkerIdleStatusDidChangeNotification");
NSString* const HVNetworkerIdleStatusKey = NSString::constantString("HVNetworkerIdleStatusKey");

OBJC_REGISTER_CLASS(HVNetworker,
    .methods = {
        objc_method<&HVNetworker::_willEnterForeground, "_willEnterForeground:">(),
        objc_method<&HVNetworker::_didEnterBackground, "_didEnterBackground:">(),
        objc_method<&HVNetworker::_bugReportSnapshot, "_bugReportSnapshot:">(),
    })

namespace {

constexpr float defaultPrefetchFactor = 0.8f;
constexpr uint32_t defaultConcurrency = 10;
constexpr double defaultInitialTimeout = 30.0;
constexpr double defaultBackupTimeout = 60.0;
constexpr uint32_t defaultMaxRetries = 3;

} // namespace

HVNetworker* HVNetworker::sharedNetworker()
{
    static HVNetworker* const shared = make<HVNetworker>().leakRef();
    return shared;
}

HVNetworker::HVNetworker()
    : HVNetworker(make<HVRequesterCallbackHandler>().get(), make<HVNetworkerRequestQueue>().get(), defaultPrefetchFactor,
        make<HVNetworkerSlots>(defaultPrefetchFactor, defaultConcurrency).get(), make<HVSpdyCallbackHandler>().get(),
        HVReachabilityAnnouncer::sharedInstance(),
        dispatch_queue_create("com.halvora.networker", DISPATCH_QUEUE_SERIAL).get(),
        NSNotificationCenter::defaultCenter())
{
}

HVNetworker::HVNetworker(HVRequesterCallbackHandler* requesterHandler, HVNetworkerRequestQueue* requestQueue, float prefetchFactor, HVNetworkerSlots* requestSlots,
    HVSpdyCallbackHandler* spdyCallbackHandler, HVReachabilityAnnouncer* reachabilityAnnouncer, dispatch_queue_s* dispatchQueue,
    NSNotificationCenter* notificationCenter)
    : m_requesterHandler(requesterHandler)
    , m_requestQueue(requestQueue)
    , m_requestSlots(requestSlots)
    , m_spdyCallbackHandler(spdyCallbackHandler)
    , m_idleSemaphore(dispatch_semaphore_create(0))
    , m_notificationCenter(notificationCenter)
    , m_dispatchQueue(dispatchQueue)
    , m_reachabilityAnnouncer(reachabilityAnnouncer)
    , m_currentReachabilityState(make<HVReachabilityStateTransition>())
{
    // Code runs on the internal queue exactly when the queue's value for
    // itself as key is the queue.
    dispatch_queue_set_specific(m_dispatchQueue.get(), m_dispatchQueue.get(), m_dispatchQueue.get(), nullptr);
    m_requestSlots->setPrefetchFactor(prefetchFactor);

    m_processQueuesSource = dispatch_source_create(DISPATCH_SOURCE_TYPE_DATA_ADD, 0, 0, m_dispatchQueue.get());
    Weak<HVNetworker> weakSelf { this };
    dispatch_source_set_event_handler(m_processQueuesSource.get(), [weakSelf] {
        if (Ref<HVNetworker> networker = weakSelf.lock())
            networker->_processQueues();
    });

    m_requesterHandler->setDelegate(Id<HVRequesterCallbackHandlerDelegate>(this));

    m_notificationCenter->addObserver(this, SELECTOR(_willEnterForeground:), UIApplicationWillEnterForegroundNotification, nullptr);
    m_notificationCenter->addObserver(this, SELECTOR(_didEnterBackground:), UIApplicationDidEnterBackgroundNotification, nullptr);
    m_notificationCenter->addObserver(this, SELECTOR(_bugReportSnapshot:), HVBugReportDataSnapshotNotification, nullptr);

    if (m_spdyCallbackHandler)
        SpdyLoadingLayer::shared()->setCallback(Id<SpdyLoadingCallback>(m_spdyCallbackHandler.get()));

    dispatch_async(m_dispatchQueue.get(), [weakSelf] {
        Ref<HVNetworker> networker = weakSelf.lock();
        if (!networker)
            return;
        networker->_observeReachability();
        networker->m_requesterStateAnnouncer = HVRequesterStateAnnouncer::sharedInstance();
    });
}

HVNetworker::~HVNetworker()
{
    m_notificationCenter->removeObserver(this);
    _unobserveReachability();
    _endBackgroundTask();
    // The source is resumed for its cancellation, which needs no handler.
    dispatch_source_cancel(m_processQueuesSource.get());
    if (m_suspended)
        dispatch_resume(m_processQueuesSource.get());
}

bool HVNetworker::_isOnInternalQueue() const
{
    return dispatch_get_specific(m_dispatchQueue.get()) == m_dispatchQueue.get();
}

// MARK: - Adding

void HVNetworker::addRequest(HVNetworkerRequest* request)
{
    Ref<HVAnalyticsTracer> tracer = HVAnalyticsTracerStart(HVAnalyticsTraceSiteNetworkerAddRequest, nullptr);
    if (!request) {
        HVAssertWithConditionText(false, "(request)", "You must not add a nil request to the networker");
        return;
    }
    if (request->isDisabled()) {
        HVAssertWithConditionText(false, "!(request.isDisabled)");
        return;
    }
    setPropertiesOnRequestBeforeAddingToQueue(request);
    m_requestQueue->addRequest(request);
    _scheduleProcessQueues();
}

void HVNetworker::setPropertiesOnRequestBeforeAddingToQueue(HVNetworkerRequest* request)
{
    if (NSString* context = request->prodBugReportContext())
        HVBugReportAppendLine(context, getClass()->name(), "setPropertiesOnRequestBeforeAddingToQueue:", hv::f_debugDescription(request).get());
    if (!request->networker())
        request->setNetworker(Id<HVNetworkDispatch>(this));
    request->setRequestTime(CFMediaClockGetCurrent());
    request->setStatus(HVNetworkerRequestStatusPending);
    Ref<HVServerThreadNode> node = HVServerThreadNode::threadLocalNode();
    request->setTracingNode(node ? node->newChildNodeWithDescription(NSSTR("-[HVNetworker _startRequests]")).get() : nullptr);
    if (HVNetworkerCreateEventEmitterBlock block = createEventEmitterBlock()) {
        Id<HVRequesterEvents> events = block(objc_getProtocol("HVRequesterEvents"), nullptr);
        request->setRequesterEvents(events);
        if (events) {
            events->callPath(request->callPath() ? request->callPath()->computeCallPath().get() : nullptr);
            events->addedToQueue();
        }
    }
}

void HVNetworker::_scheduleProcessQueues()
{
    dispatch_source_merge_data(m_processQueuesSource.get(), 1);
}

// MARK: - The processing pass

void HVNetworker::_processQueues()
{
    HVAssertOnInternalQueue(_isOnInternalQueue(), "-[HVNetworker _processQueues]");
    _processInboxes();
    _observeReachability();
    if (m_cancelAll) {
        _doCancelAll();
        return;
    }
    _transferInvalidRequestsToCancellationSet();
    Ref<NSArray> toStart = _getRequestsToStart();
    _startRequests(toStart.get());
    _processCancelled();
    _endProcessingIfNeeded();
}

void HVNetworker::_processInboxes()
{
    HVAssertOnInternalQueue(_isOnInternalQueue(), "-[HVNetworker _processInboxes]");
    Ref<HVTracer> trace = HVTraceBegin("%s", "-[HVNetworker _processInboxes]");
    std::vector<Ref<HVNetworkerRequest>> inbox = std::exchange(m_cancelInbox, {});
    for (Ref<HVNetworkerRequest>& request : inbox)
        m_cancelSet.emplace(request.get(), request);
    HVTraceEnd(std::move(trace));
}

void HVNetworker::_transferInvalidRequestsToCancellationSet()
{
    HVAssertOnInternalQueue(_isOnInternalQueue(), "-[HVNetworker _transferInvalidRequestsToCancellationSet]");
    Ref<NSArray> invalid = m_requestQueue->removeInvalidRequestsForCancellation();
    for (NSUInteger index = 0; invalid && index < invalid->count(); ++index) {
        auto* request = cast<HVNetworkerRequest>(invalid->objectAtIndex(index));
        m_cancelSet.emplace(request, request);
    }
}

Ref<NSArray> HVNetworker::_getRequestsToStart()
{
    HVAssertOnInternalQueue(_isOnInternalQueue(), "-[HVNetworker _getRequestsToStart]");
    m_requestSlots->setConcurrency(getRequestConcurrencyForStatus(reachabilityState()->currentState()));
    HVScenePath active {};
    if (Id<HVNetworkerDelegate> delegate = this->delegate()) {
        Ref<HVTracer> trace = HVTraceBegin("-[%s activeScenePathForNetworker:]", delegate.object()->getClass()->name());
        active = delegate->activeScenePathForNetworker(this);
        HVTraceEnd(std::move(trace));
    }
    auto wrapper = make<HVScenePathWrapper>(active);
    if (m_suspended)
        return nullptr;
    return m_requestQueue->nextRequestsWithSlots(m_requestSlots.get(), wrapper.get());
}

HVRequestRetryPolicy* HVNetworker::_requestRetryPolicyForRequest(HVNetworkerRequest* request)
{
    if (HVRequestRetryPolicy* policy = request->retryPolicy())
        return policy;
    auto policy = make<HVSemiStaticRetryPolicy>(defaultInitialTimeout, defaultBackupTimeout, request->allowRetry() ? defaultMaxRetries : 0);
    request->setRetryPolicy(policy.get());
    return request->retryPolicy();
}

bool HVNetworker::_shouldAllowUseOfDNSCache(HVNetworkerRequest* request)
{
    HVAssertOnInternalQueue(_isOnInternalQueue(), "-[HVNetworker _shouldAllowUseOfDNSCache:]");
    Ref<HVTracer> trace = HVTraceBegin("%s", "-[HVNetworker _shouldAllowUseOfDNSCache:]");
    bool allowed = false;
    Id<HVNetworkerDelegate> delegate = this->delegate();
    if (m_delegateShouldAllowUseOfDNSCache && delegate) {
        Ref<HVTracer> delegateTrace = HVTraceBegin("-[%s networkerShouldAllowUseOfDNSCache:]", delegate.object()->getClass()->name());
        allowed = delegate->networkerShouldAllowUseOfDNSCache(this) && request->allowRetry() && request->retryCount() == 0;
        HVTraceEnd(std::move(delegateTrace));
    }
    HVTraceEnd(std::move(trace));
    return allowed;
}

void HVNetworker::_startRequests(NSArray* requests)
{
    HVAssertOnInternalQueue(_isOnInternalQueue(), "-[HVNetworker _startRequests:]");
    if (!requests || !requests->count())
        return;
    _beginBackgroundTask();
    setIdle(false);

    // Every requester is built before the first request is handed over.
    std::vector<Ref<HVRequester>> requesters;
    requesters.reserve(requests->count());
    for (NSUInteger index = 0; index < requests->count(); ++index) {
        auto* request = cast<HVNetworkerRequest>(requests->objectAtIndex(index));
        bool allowUseOfDNSCache = _shouldAllowUseOfDNSCache(request);
        Id<HVRequest> networkRequest = request->networkRequest();
        HVAssertWithConditionText(networkRequest, "(networkRequest)", "networkRequest can't be nil");
        if (networkRequest)
            networkRequest->setRequesterEvents(request->requesterEvents());
        auto requester = make<HVRequester>(networkRequest, request->urlRequestGenerator(), Id<HVRequesterDelegate>(m_requesterHandler.get()), m_dispatchQueue.get(), allowUseOfDNSCache);
        Ref<HVRequestRetryState> retryState = request->retryState();
        if (!retryState) {
            retryState = _requestRetryPolicyForRequest(request)->stateWithPolicy();
            request->setRetryState(retryState.get());
        }
        if (!retryState->hasAttemptRemaining())
            NSException::raise(NSInternalInconsistencyException, "Retry policy prohibits another attempt.");
        requester->setTimeoutInterval(retryState->calculateNextTimeoutInterval());
        requester->setSilentLoading(request->isSilentLoading());
        requesters.push_back(std::move(requester));
    }

    NSString* connectionType = reachabilityStateLogString();
    for (NSUInteger index = 0; index < requests->count(); ++index) {
        Ref<HVNetworkerRequest> request = cast<HVNetworkerRequest>(requests->objectAtIndex(index));
        HVRequester* requester = requesters[index].get();
        requester->setConnectionType(connectionType);
        m_processingSet.emplace(request.get(), request);
        m_processingCount = m_processingSet.size();
        Ref<HVAnalyticsTracer> tracer = HVAnalyticsTracerStartWithNode(request->tracingNode());
        request->setTracingNode(nullptr);
        m_requesterHandler->handleRequest(request.get(), requester);
    }
}

void HVNetworker::_processCancelled()
{
    HVAssertOnInternalQueue(_isOnInternalQueue(), "-[HVNetworker _processCancelled]");
    RequestSet cancelled = std::exchange(m_cancelSet, {});
    for (auto& [pointer, request] : cancelled) {
        HVAssertWithConditionText(!request->isValid(), "(!r.isValid)");
        _cancelRequest(request.get());
    }
}

void HVNetworker::_cancelRequest(HVNetworkerRequest* request)
{
    HVAssertOnInternalQueue(_isOnInternalQueue(), "-[HVNetworker _cancelRequest:]");
    m_requesterHandler->cancelRequest(request);
}

void HVNetworker::_processCancellAll()
{
    _processCancelled();
    m_requesterHandler->cancelAll();
    m_requestQueue->removeAllRequests();
}

void HVNetworker::_doCancelAll()
{
    HVAssertOnInternalQueue(_isOnInternalQueue(), "-[HVNetworker _doCancelAll]");
    Ref<HVTracer> trace = HVTraceBegin("%s", "-[HVNetworker _doCancelAll]");
    _processCancellAll();
    _endProcessing();
    m_cancelAll = false;
    HVTraceEnd(std::move(trace));
    HVAssertWithConditionText(m_processingSet.empty(), "(_processingSet.count == 0)");
    HVAssertWithConditionText(m_idle, "(_idle)");
}

void HVNetworker::_endProcessingIfNeeded()
{
    HVAssertOnInternalQueue(_isOnInternalQueue(), "-[HVNetworker _endProcessingIfNeeded]");
    if (m_processingSet.empty() && !m_requestQueue->count())
        _endProcessing();
}

void HVNetworker::_endProcessing()
{
    HVAssertOnInternalQueue(_isOnInternalQueue(), "-[HVNetworker _endProcessing]");
    setIdle(true);
    _endBackgroundTask();
}

// MARK: - Cancellation

void HVNetworker::cancelRequests(NSArray* requests)
{
    Ref<HVNetworker> self = this;
    Ref<NSArray> copy = requests ? requests->copy() : nullptr;
    dispatch_async(m_dispatchQueue.get(), [self, copy] { self->_cancelRequests(copy.get()); });
}

void HVNetworker::cancelAllRequests()
{
    Ref<HVNetworker> self = this;
    dispatch_async(m_dispatchQueue.get(), [self] { self->_cancelAllRequests(); });
}

void HVNetworker::_cancelRequests(NSArray* requests)
{
    HVAssertOnInternalQueue(_isOnInternalQueue(), "-[HVNetworker _cancelRequests:]");
    _queueCancelRequests(requests);
    _scheduleProcessQueues();
}

void HVNetworker::_queueCancelRequests(NSArray* requests)
{
    for (NSUInteger index = 0; requests && index < requests->count(); ++index)
        _queueCancelRequest(cast<HVNetworkerRequest>(requests->objectAtIndex(index)));
}

void HVNetworker::_queueCancelRequest(HVNetworkerRequest* request)
{
    request->setNeedsCancel();
    m_cancelInbox.push_back(request);
}

void HVNetworker::_cancelAllRequests()
{
    HVAssertOnInternalQueue(_isOnInternalQueue(), "-[HVNetworker _cancelAllRequests]");
    m_requestQueue->markRequestsAsNeedingCancel();
    Ref<NSArray> waiting = m_requestQueue->removeInvalidRequestsForCancellation();
    for (NSUInteger index = 0; waiting && index < waiting->count(); ++index)
        m_cancelInbox.push_back(cast<HVNetworkerRequest>(waiting->objectAtIndex(index)));
    std::vector<Ref<HVNetworkerRequest>> running;
    for (auto& [pointer, request] : m_processingSet)
        running.push_back(request);
    for (Ref<HVNetworkerRequest>& request : running)
        _queueCancelRequest(request.get());
    m_cancelAll = true;
    _scheduleProcessQueues();
}

// MARK: - Requester handler reports

void HVNetworker::handlerDidFinishForRequest(HVRequesterCallbackHandler*, HVNetworkerRequest* request, HVRequester*)
{
    HVAssertOnInternalQueue(_isOnInternalQueue(), "-[HVNetworker handler:didFinishForRequest:requester:]");
    m_requestSlots->checkinSlotForRequest(request);
    m_processingSet.erase(request);
    m_processingCount = m_processingSet.size();
    _scheduleProcessQueues();
}

void HVNetworker::handlerShouldRetryRequest(HVRequesterCallbackHandler*, HVNetworkerRequest* request)
{
    HVAssertOnInternalQueue(_isOnInternalQueue(), "-[HVNetworker handler:shouldRetryRequest:]");
    addRequest(request);
}

void HVNetworker::handlerDisableSPDYForUrl(HVRequesterCallbackHandler*, NSURL* URL)
{
    HVAssertOnInternalQueue(_isOnInternalQueue(), "-[HVNetworker handler:disableSPDYForUrl:]");
    if (m_spdyCallbackHandler)
        m_spdyCallbackHandler->disableSPDYForUrl(URL);
}

void HVNetworker::spdySessionWillOpen()
{
    m_requesterHandler->startTLSEstablishTimer();
}

void HVNetworker::spdySessionEstablished()
{
    m_requesterHandler->endTLSEstablishTimer();
}

void HVNetworker::spdySessionWillAuthenticate()
{
    m_requesterHandler->startTCPEstablishTimer();
}

void HVNetworker::spdySessionAuthenticationDidComplete()
{
    m_requesterHandler->endTCPEstablishTimer();
}

// MARK: - Reachability and suspension

void HVNetworker::_observeReachability()
{
    HVAssertOnInternalQueue(_isOnInternalQueue(), "-[HVNetworker _observeReachability]");
    if (m_reachabilityAnnouncerSubscription || m_cancelAll || !m_reachabilityAnnouncer)
        return;
    m_reachabilityAnnouncerSubscription = m_reachabilityAnnouncer->addSubscription(Id<HVReachabilityListener>(this));
    m_observingReachability = bool(m_reachabilityAnnouncerSubscription);
}

void HVNetworker::_unobserveReachability()
{
    if (!m_reachabilityAnnouncerSubscription)
        return;
    m_reachabilityAnnouncer->removeSubscription(m_reachabilityAnnouncerSubscription.get());
    m_reachabilityAnnouncerSubscription = nullptr;
    m_observingReachability = false;
}

void HVNetworker::reachabilityStateChanged(HVReachabilityStateTransition* transition)
{
    Ref<HVNetworker> self = this;
    Ref<HVReachabilityStateTransition> state = transition;
    dispatch_async(m_dispatchQueue.get(), [self, state] {
        {
            Locker locker { self->m_reachabilityLock };
            self->m_currentReachabilityState = state;
        }
        dispatch_async(dispatch_get_main_queue().get(), [self, state] { self->_changeReachability(state.get()); });
        self->setSuspended(state->isNone());
    });
}

void HVNetworker::_changeReachability(HVReachabilityStateTransition*)
{
    HVAssertMainThread();
    Ref<HVTracer> trace = HVTraceBegin("%s main thread dispatch", "-[HVNetworker _changeReachability:]");
    HVTraceEnd(std::move(trace));
}

void HVNetworker::setSuspended(bool suspended)
{
    HVAssertOnInternalQueue(_isOnInternalQueue(), "-[HVNetworker setSuspended:]");
    if (m_suspended == suspended)
        return;
    willChangeValueForKey(NSSTR("suspended"));
    m_suspended = suspended;
    didChangeValueForKey(NSSTR("suspended"));
    if (suspended) {
        dispatch_suspend(m_processQueuesSource.get());
    } else {
        dispatch_resume(m_processQueuesSource.get());
        _scheduleProcessQueues();
    }
}

Ref<NSObject> HVNetworker::valueForUndefinedKey(NSString* key) const
{
    if (key && key->isEqualToString(NSSTR("suspended")))
        return NSNumber::numberWithBool(m_suspended);
    return NSObject::valueForUndefinedKey(key);
}

Ref<HVReachabilityStateTransition> HVNetworker::reachabilityState() const
{
    Locker locker { m_reachabilityLock };
    return m_currentReachabilityState;
}

NSString* HVNetworker::reachabilityStateLogString() const
{
    return HVReachabilityStateString(reachabilityState()->currentState());
}

uint32_t HVNetworker::getRequestConcurrencyForStatus(uint32_t state) const
{
    HVFatalAssert(state <= HVReachabilityStateAll, "HVReachabilityStateAll seems wrong");
    if (state & HVReachabilityStateCellular)
        return m_requestConcurrency[HVReachabilityStateCellular];
    if (state & HVReachabilityStateWiFi)
        return m_requestConcurrency[HVReachabilityStateWiFi];
    return 0;
}

void HVNetworker::setRequestConcurrencyForStatus(uint32_t state, uint32_t count)
{
    HVFatalAssert(state <= HVReachabilityStateAll, "HVReachabilityStateAll seems wrong");
    if (state & HVReachabilityStateCellular)
        m_requestConcurrency[HVReachabilityStateCellular] = count;
    if (state & HVReachabilityStateWiFi)
        m_requestConcurrency[HVReachabilityStateWiFi] = count;
    if (state == HVReachabilityStateAll)
        m_requestConcurrency[HVReachabilityStateAll] = count;
}

// MARK: - Idle

void HVNetworker::setIdle(bool idle)
{
    HVAssertOnInternalQueue(_isOnInternalQueue(), "-[HVNetworker setIdle:]");
    if (m_idle == idle)
        return;
    m_idle = idle;
    if (idle)
        dispatch_semaphore_signal(m_idleSemaphore.get());
    Ref<HVNetworker> self = this;
    dispatch_async(dispatch_get_main_queue().get(), [self, idle] {
        Ref<NSDictionary> info = NSDictionary::dictionaryWithObject(NSNumber::numberWithBool(idle).get(), HVNetworkerIdleStatusKey);
        self->m_notificationCenter->postNotificationName(HVNetworkerIdleStatusDidChangeNotification, self.get(), info.get());
    });
}

void HVNetworker::waitUntilIdle()
{
    HVAssertNotOnInternalQueue(_isOnInternalQueue(), "-[HVNetworker waitUntilIdle]");
    if (m_idle)
        return;
    dispatch_semaphore_wait(m_idleSemaphore.get(), DISPATCH_TIME_FOREVER);
}

bool HVNetworker::isIdle() const
{
    HVAssertNotOnInternalQueue(_isOnInternalQueue(), "-[HVNetworker isIdle]");
    bool idle = false;
    dispatch_sync(m_dispatchQueue.get(), [&] { idle = m_idle; });
    return idle;
}

bool HVNetworker::isSuspended() const
{
    HVAssertNotOnInternalQueue(_isOnInternalQueue(), "-[HVNetworker isSuspended]");
    bool suspended = false;
    dispatch_sync(m_dispatchQueue.get(), [&] { suspended = m_suspended; });
    return suspended;
}

Ref<NSSet> HVNetworker::processingSet() const
{
    HVAssertNotOnInternalQueue(_isOnInternalQueue(), "-[HVNetworker processingSet]");
    Ref<NSMutableSet> copy = NSMutableSet::set();
    dispatch_sync(m_dispatchQueue.get(), [&] {
        for (auto& [pointer, request] : m_processingSet)
            copy->addObject(request.get());
    });
    return copy;
}

// MARK: - Background and foreground

void HVNetworker::_didEnterBackground(NSNotification*)
{
    Ref<HVNetworker> self = this;
    dispatch_async(m_dispatchQueue.get(), [self] {
        if (self->m_spdyCallbackHandler)
            self->m_spdyCallbackHandler->onAppDidEnterBackground();
        self->m_backgrounded = true;
        bool holding = false;
        {
            Locker locker { self->m_taskLock };
            holding = self->m_taskID != UIBackgroundTaskInvalid;
        }
        if (!holding) {
            self->_beginBackgroundTask();
            // Covers the work already queued, and ends after it.
            dispatch_async(self->m_dispatchQueue.get(), [self] { self->_endBackgroundTask(); });
        }
    });
}

void HVNetworker::_willEnterForeground(NSNotification*)
{
    Ref<HVNetworker> self = this;
    dispatch_async(m_dispatchQueue.get(), [self] {
        if (self->m_spdyCallbackHandler)
            self->m_spdyCallbackHandler->onAppWillEnterForeground();
        self->m_backgrounded = false;
        if (self->m_requestQueue->count())
            self->_scheduleProcessQueues();
    });
}

void HVNetworker::_beginBackgroundTask()
{
    HVAssertOnInternalQueue(_isOnInternalQueue(), "-[HVNetworker _beginBackgroundTask]");
    Locker locker { m_taskLock };
    if (m_taskID != UIBackgroundTaskInvalid)
        return;
    Weak<HVNetworker> weakSelf { this };
    m_taskID = UIApplication::sharedApplication()->beginBackgroundTaskWithExpirationHandler([weakSelf] {
        Ref<HVNetworker> networker = weakSelf.lock();
        if (!networker)
            return;
        bool holding = false;
        {
            Locker locker { networker->m_taskLock };
            holding = networker->m_taskID != UIBackgroundTaskInvalid;
        }
        if (!holding)
            return;
        networker->cancelAllRequests();
        networker->_endBackgroundTask();
    });
}

void HVNetworker::_endBackgroundTask()
{
    UIBackgroundTaskIdentifier task = UIBackgroundTaskInvalid;
    {
        Locker locker { m_taskLock };
        task = std::exchange(m_taskID, UIBackgroundTaskInvalid);
    }
    if (task != UIBackgroundTaskInvalid)
        UIApplication::sharedApplication()->endBackgroundTask(task);
}

// MARK: - Settings

Ref<NSURL> HVNetworker::logURL() const
{
    HVAssertNotOnInternalQueue(_isOnInternalQueue(), "-[HVNetworker logURL]");
    Ref<NSURL> URL;
    dispatch_sync(m_dispatchQueue.get(), [&] { URL = m_logURL; });
    return URL;
}

void HVNetworker::setLogURL(NSURL* URL)
{
    HVAssertNotOnInternalQueue(_isOnInternalQueue(), "-[HVNetworker setLogURL:]");
    dispatch_sync(m_dispatchQueue.get(), [&] {
        if (URL == m_logURL.get())
            return;
        m_logURL = URL;
        if (URL)
            NSFileManager::defaultManager()->createDirectoryAtPath(URL->path().get(), true, nullptr, nullptr);
        m_requesterHandler->setLogURL(URL);
    });
}

float HVNetworker::prefetchFactor() const
{
    return m_requestSlots->prefetchFactor();
}

void HVNetworker::setPrefetchFactor(float factor)
{
    m_requestSlots->setPrefetchFactor(factor);
}

void HVNetworker::setDelegate(const Id<HVNetworkerDelegate>& delegate)
{
    m_delegate = delegate;
    m_delegateShouldAllowUseOfDNSCache = delegate && delegate.object()->respondsToSelector(SELECTOR(networkerShouldAllowUseOfDNSCache:));
}

HVNetworkerCreateEventEmitterBlock HVNetworker::createEventEmitterBlock() const
{
    Locker locker { m_blockLock };
    return m_createEventEmitterBlock;
}

void HVNetworker::setCreateEventEmitterBlock(HVNetworkerCreateEventEmitterBlock block)
{
    Locker locker { m_blockLock };
    m_createEventEmitterBlock = std::move(block);
}

// MARK: - Description

Ref<NSString> HVNetworker::f_describeLevel(NSUInteger level) const
{
    Ref<NSMutableString> text = NSMutableString::string();
    text->appendFormat("<%s:%p", getClass()->name(), this);
    text->appendFormat(" queue:%d", static_cast<int>(m_requestQueue->count()));
    text->appendFormat(" processing:%d", static_cast<int>(m_processingCount.load()));
    if (level != 0) {
        Ref<HVReachabilityStateTransition> state = reachabilityState();
        text->appendFormat(" concurrency:%d freeSlots:(%d, %d, %d)", static_cast<int>(getRequestConcurrencyForStatus(state->currentState())),
            m_requestSlots->prefetchSlots(), m_requestSlots->nonPrefetchSlots(), m_requestSlots->preemptiveSlots());
        if (m_backgrounded)
            text->appendString(NSSTR(" backgrounded:YES"));
        if (m_idle)
            text->appendString(NSSTR(" idle:YES"));
        if (m_suspended)
            text->appendString(NSSTR(" suspended:YES"));
        if (m_observingReachability)
            text->appendString(NSSTR(" observingReachability:YES"));
        if (state)
            text->appendFormat(" connectivityType:%@", state->currentStateAsString());
    }
    text->appendString(NSSTR(">"));
    return text;
}

void HVNetworker::_bugReportSnapshot(NSNotification* notification)
{
    NSDictionary* info = notification ? notification->userInfo() : nullptr;
    auto* collector = info ? dyn_cast<HVBugReportStateCollector>(info->objectForKey(kHVBugReportDataSnapshotCollectorKey)) : nullptr;
    if (collector)
        collector->recordState(f_describeLevel(1).get(), NSSTR("HVNetworker-bugDescription"));
}
