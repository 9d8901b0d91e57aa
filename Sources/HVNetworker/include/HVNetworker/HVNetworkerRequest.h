// HVNetworkerRequest.h: one request as the networker schedules it: the
// network request it wraps, status, scene path, order and priority, slot
// kind, retry policy and state, timings and progress. Results come back
// from the requester callback handler through HVNetworkerRequestHandlerDelegate
// and go to the success and failure blocks and the delegate, always on the
// request's own serial queue "com.halvora.networkerrequest.internal" (handed
// on to the callback performer when there is one). Listeners are told
// synchronously, on the handler's side, when the request starts, receives
// headers and finishes.
//
// Delegate, performers and blocks are set before the request is handed to
// a networker; afterwards only the networker's parts touch its fields.
#pragma once

#include <HVNetworker/HVNetworkDispatch.h>
#include <HVNetworker/HVRequest.h>

#include <HVBase/HVAnnouncerBase.h>
#include <HVBase/HVScenePath.h>
#include <dispatch/queue.h>
#include <ObjC/Lock.h>
#include <ObjC/Weak.h>

#include <atomic>

#include <functional>

class HVCallPath;
class HVNetworkerRequest;
class HVPerforming;
class HVRequestRetryPolicy;
class HVRequestRetryState;
class HVRequesterEvents;
class HVServerThreadNode;
class HVURLRequestGenerator;
class NSData;
class NSDictionary;
class NSError;

enum HVNetworkerRequestStatus : uint32_t {
    HVNetworkerRequestStatusInit = 0,
    HVNetworkerRequestStatusPending = 1,
    HVNetworkerRequestStatusServing = 2,
    HVNetworkerRequestStatusDone = 3,
    HVNetworkerRequestStatusCancelled = 4,
};

// A prefetch request: prefetch slots only, after every other order.
extern const int32_t HVNetworkerRequestOrderPrefetch;
// Before every other order.
extern const int32_t HVNetworkerRequestOrderFirst;

using HVNetworkerRequestSuccessBlock = std::function<void(HVNetworkerRequest* request, NSObject* result)>;
// error is nil and cancelled true for a cancellation.
using HVNetworkerRequestFailureBlock = std::function<void(HVNetworkerRequest* request, NSError* error, bool cancelled)>;

// All optional; the request sends only what the delegate answers.
class HVNetworkerRequestDelegate {
    OBJC_PROTOCOL(HVNetworkerRequestDelegate, NSObjectProtocol)
public:
    virtual ~HVNetworkerRequestDelegate() = default;
    virtual void networkerRequestDidStart(HVNetworkerRequest*) { }
    virtual void networkerRequestDidSucceed(HVNetworkerRequest*, NSObject* result) { }
    virtual void networkerRequestDidFail(HVNetworkerRequest*, NSError* error) { }
    virtual void networkerRequestDidUpdateDownloadProgress(HVNetworkerRequest*, float progress, bool complete) { }
    virtual void networkerRequestDidUpdateUploadProgress(HVNetworkerRequest*, float progress, bool complete) { }
    virtual void networkerRequestDidReceiveHeaders(HVNetworkerRequest*, NSDictionary* headers) { }
    virtual void networkerRequestDidReceiveData(HVNetworkerRequest*, NSData* data) { }
    // Declared for streamed results; this class never sends it.
    virtual void networkerRequestDidReceiveStreamedResult(HVNetworkerRequest*, NSObject* result, const Id<HVRequest>& request) { }
    virtual void networkerRequestDidCancel(HVNetworkerRequest*) { }
    virtual void networkerRequestWillRetryWithPolicy(HVNetworkerRequest*, HVRequestRetryPolicy* policy) { }
};
OBJC_METHOD_SELECTORS(HVNetworkerRequestDelegate,
    (networkerRequestDidStart, "networkerRequestDidStart:"),
    (networkerRequestDidSucceed, "networkerRequest:didSucceed:"),
    (networkerRequestDidFail, "networkerRequest:didFail:"),
    (networkerRequestDidUpdateDownloadProgress, "networkerRequest:didUpdateDownloadProgress:complete:"),
    (networkerRequestDidUpdateUploadProgress, "networkerRequest:didUpdateUploadProgress:complete:"),
    (networkerRequestDidReceiveHeaders, "networkerRequest:didReceiveHeaders:"),
    (networkerRequestDidReceiveData, "networkerRequest:didReceiveData:"),
    (networkerRequestDidReceiveStreamedResult, "networkerRequest:didReceiveStreamedResult:forRequest:"),
    (networkerRequestDidCancel, "networkerRequestDidCancel:"),
    (networkerRequestWillRetryWithPolicy, "networkerRequest:willRetryWithPolicy:"))

class HVNetworkerRequestListener {
    OBJC_PROTOCOL(HVNetworkerRequestListener, NSObjectProtocol)
public:
    virtual ~HVNetworkerRequestListener() = default;
    // networkerRequest:willStartWithRequester:
    virtual void networkerRequestWillStartWithRequester(HVNetworkerRequest* request, NSObject* requester) = 0;
    virtual void networkerRequestDidFinish(HVNetworkerRequest* request) = 0;
    // The response's headers (not the request).
    virtual void networkerRequestDidReceiveHeaders(NSDictionary* headers) = 0;
};

// Listeners held weakly, in the order they came; a listener may remove
// itself while it is told.
using HVNetworkerRequestListenerAnnouncer = HVListenerAnnouncer<HVNetworkerRequestListener>;

// What the requester callback handler reports; handler first.
class HVNetworkerRequestHandlerDelegate {
    OBJC_PROTOCOL(HVNetworkerRequestHandlerDelegate, NSObjectProtocol)
public:
    virtual ~HVNetworkerRequestHandlerDelegate() = default;
    virtual void handlerDidStartRequest(NSObject* handler) = 0;
    // handler:didSucceed:final:
    virtual void handlerDidSucceed(NSObject* handler, NSObject* result, bool final) = 0;
    virtual void handlerDidFail(NSObject* handler, NSError* error) = 0;
    virtual void handlerDidUpdateDownloadProgress(NSObject* handler, float progress, bool complete) = 0;
    virtual void handlerDidUpdateUploadProgress(NSObject* handler, float progress, bool complete) = 0;
    virtual void handlerDidReceiveHeaders(NSObject* handler, NSDictionary* headers) = 0;
    virtual void handlerDidReceiveData(NSObject* handler, NSData* data) = 0;
    virtual void handlerDidCancel(NSObject* handler) = 0;
    virtual void handlerWillRetryWithPolicy(NSObject* handler, HVRequestRetryPolicy* policy) = 0;
};

class HVNetworkerRequest : public NSObject, public HVNetworkerRequestHandlerDelegate, public HVRequestWithAccessTokenOverride {
    OBJC_CLASS(HVNetworkerRequest, NSObject, HVNetworkerRequestHandlerDelegate, HVRequestWithAccessTokenOverride)
public:
    // initWithCallbackPerformer: — on a new serial queue
    // "com.halvora.networkerrequest.internal".
    explicit HVNetworkerRequest(const Id<HVPerforming>& callbackPerformer);
    // initWithCallbackPerformer:queue:
    HVNetworkerRequest(const Id<HVPerforming>& callbackPerformer, dispatch_queue_s* queue);
    ~HVNetworkerRequest() override;

    // "Init", "Pending", "Serving", "Done", "Cancelled"; nil (and a
    // non-fatal assertion) for any other value.
    static Ref<NSString> stringWithStatus(HVNetworkerRequestStatus status);

    // The request to send; nil here, supplied by subclasses.
    virtual Id<HVRequest> networkRequest() const { return nullptr; }

    Id<HVNetworkerRequestDelegate> delegate() const { return m_delegateUntilCleanup; }
    void setDelegate(const Id<HVNetworkerRequestDelegate>& delegate);
    const Id<HVPerforming>& callbackPerformer() const { return m_callbackPerformer; }
    void setCallbackPerformer(const Id<HVPerforming>& performer);
    const Id<HVPerforming>& cleanupPerformer() const { return m_cleanupPerformer; }
    void setCleanupPerformer(const Id<HVPerforming>& performer);
    const HVNetworkerRequestSuccessBlock& successBlock() const { return m_successBlock; }
    void setSuccessBlock(HVNetworkerRequestSuccessBlock block);
    const HVNetworkerRequestFailureBlock& failureBlock() const { return m_failureBlock; }
    void setFailureBlock(HVNetworkerRequestFailureBlock block);

    void addListener(const Id<HVNetworkerRequestListener>& listener) { m_announcer->addListener(listener); }
    void removeListener(const Id<HVNetworkerRequestListener>& listener) { m_announcer->removeListener(listener); }

    // Marks the request and asks its networker to cancel it.
    void cancel();
    void setNeedsCancel() { m_needsCancel = true; }
    bool isValid() const { return !m_needsCancel; }

    // Called before handlerDidReceiveHeaders; nothing here.
    virtual void processHTTPHeaders(NSDictionary* headers) { }
    // Tells the listeners, synchronously.
    void networkerRequestWillStart(NSObject* requester);

    // On the request's queue, through the callback performer when set, in
    // the order given.
    void performCallbackBlock(std::function<void()> block);
    void performCallbackBlock(std::function<void()> block, std::function<void()> finalizer);
    // Drops the networker, delegate and blocks (in the cleanup performer's
    // context when there is one).
    void _cleanup();

    // One UUID string for the request's life, made on first read.
    Ref<NSString> analyticsUUID() const EXCLUDES(m_UUIDLock);

    // HVNetworkerRequestHandlerDelegate.
    void handlerDidStartRequest(NSObject* handler) override;
    void handlerDidSucceed(NSObject* handler, NSObject* result, bool final) override;
    void handlerDidFail(NSObject* handler, NSError* error) override;
    void handlerDidUpdateDownloadProgress(NSObject* handler, float progress, bool complete) override;
    void handlerDidUpdateUploadProgress(NSObject* handler, float progress, bool complete) override;
    void handlerDidReceiveHeaders(NSObject* handler, NSDictionary* headers) override;
    void handlerDidReceiveData(NSObject* handler, NSData* data) override;
    void handlerDidCancel(NSObject* handler) override;
    void handlerWillRetryWithPolicy(NSObject* handler, HVRequestRetryPolicy* policy) override;

    // HVRequestWithAccessTokenOverride.
    NSString* accessTokenOverride() const override { return m_accessTokenOverride.get(); }
    void setAccessTokenOverride(NSString* token) override;
    bool includeAccessToken() const override { return m_includeAccessToken; }
    void setIncludeAccessToken(bool include) override { m_includeAccessToken = include; }
    bool requestAsLoggedInAccount() const override { return m_requestAsLoggedInAccount; }
    void setRequestAsLoggedInAccount(bool asLoggedIn) override { m_requestAsLoggedInAccount = asLoggedIn; }

    bool preemptsOtherRequests() const { return m_preemptsOtherRequests; }
    void setPreemptsOtherRequests(bool preempts) { m_preemptsOtherRequests = preempts; }
    bool enableUDPPriming() const { return m_enableUDPPriming; }
    void setEnableUDPPriming(bool enable) { m_enableUDPPriming = enable; }
    bool allowRetry() const { return m_allowRetry; }
    void setAllowRetry(bool allow) { m_allowRetry = allow; }
    bool didUseSPDY() const { return m_didUseSPDY; }
    void setDidUseSPDY(bool used) { m_didUseSPDY = used; }
    bool disableSPDY() const { return m_disableSPDY; }
    void setDisableSPDY(bool disable) { m_disableSPDY = disable; }
    bool isSilentLoading() const { return m_silentLoading; }
    void setSilentLoading(bool silent) { m_silentLoading = silent; }
    bool isDisabled() const { return m_disabled; }
    void setDisabled(bool disabled) { m_disabled = disabled; }
    HVScenePath scenePath() const { return m_scenePath; }
    void setScenePath(HVScenePath path) { m_scenePath = path; }
    const Id<HVCallPath>& callPath() const { return m_callPath; }
    void setCallPath(const Id<HVCallPath>& callPath) { m_callPath = callPath; }
    int32_t order() const { return m_order; }
    void setOrder(int32_t order) { m_order = order; }
    HVNetworkerRequestStatus status() const { return m_status; }
    void setStatus(HVNetworkerRequestStatus status) { m_status = status; }
    uint32_t retryCount() const { return m_retryCount; }
    void setRetryCount(uint32_t count) { m_retryCount = count; }
    float downloadProgress() const { return m_downloadProgress; }
    void setDownloadProgress(float progress) { m_downloadProgress = progress; }
    float uploadProgress() const { return m_uploadProgress; }
    void setUploadProgress(float progress) { m_uploadProgress = progress; }
    NSString* name() const { return m_name.get(); }
    void setName(NSString* name);
    HVURLRequestGenerator* urlRequestGenerator() const { return m_urlRequestGenerator.get(); }
    void setUrlRequestGenerator(HVURLRequestGenerator* generator);
    NSString* prodBugReportContext() const { return m_prodBugReportContext.get(); }
    void setProdBugReportContext(NSString* context);
    HVRequestRetryPolicy* retryPolicy() const { return m_retryPolicy.get(); }
    void setRetryPolicy(HVRequestRetryPolicy* policy);
    const Id<HVRequesterEvents>& requesterEvents() const { return m_requesterEvents; }
    void setRequesterEvents(const Id<HVRequesterEvents>& events) { m_requesterEvents = events; }
    uint32_t priority() const { return m_priority; }
    void setPriority(uint32_t priority) { m_priority = priority; }
    Id<HVNetworkDispatch> networker() const { return m_networker.lock(); }
    void setNetworker(const Id<HVNetworkDispatch>& networker) { m_networker = networker; }
    HVRequestRetryState* retryState() const { return m_retryState.get(); }
    void setRetryState(HVRequestRetryState* state);
    HVServerThreadNode* tracingNode() const { return m_tracingNode.get(); }
    void setTracingNode(HVServerThreadNode* node);
    double requestTime() const { return m_requestTime; }
    void setRequestTime(double time) { m_requestTime = time; }
    double requestBeginTime() const { return m_requestBeginTime; }
    void setRequestBeginTime(double time) { m_requestBeginTime = time; }
    double requestEndTime() const { return m_requestEndTime; }
    void setRequestEndTime(double time) { m_requestEndTime = time; }
    double responseBeginTime() const { return m_responseBeginTime; }
    void setResponseBeginTime(double time) { m_responseBeginTime = time; }
    double responseEndTime() const { return m_responseEndTime; }
    void setResponseEndTime(double time) { m_responseEndTime = time; }
    dispatch_queue_s* queue() const { return m_queue.get(); }

    // The base description, " scene:", " order:", " status:", then the
    // progress, retry and disabled parts that apply.
    Ref<NSString> description() const override;
    Ref<NSString> debugDescription() const override { return description(); }

private:
    void finish(std::function<void()> callback, bool cleanup);
    bool hasNetworker() const { return bool(m_networker.lock()); }

    // Which optional methods the delegate answers.
    bool m_delegateDidStart { false };
    bool m_delegateDidSucceed { false };
    bool m_delegateDidFail { false };
    bool m_delegateDidCancel { false };
    bool m_delegateDidUpdateDownloadProgress { false };
    bool m_delegateDidUpdateUploadProgress { false };
    bool m_delegateDidReceiveData { false };
    bool m_delegateDidReceiveHeaders { false };
    bool m_delegateWillRetryWithPolicy { false };
    bool m_silentLoading { false };
    bool m_disabled { false };
    std::atomic<bool> m_needsCancel { false };

    mutable Lock m_UUIDLock;
    mutable Ref<NSString> m_analyticsUUID GUARDED_BY(m_UUIDLock);
    const Ref<dispatch_queue_s> m_queue;
    const Ref<HVNetworkerRequestListenerAnnouncer> m_announcer;
    bool m_requestAsLoggedInAccount { false };
    bool m_includeAccessToken { true };
    bool m_preemptsOtherRequests { false };
    bool m_enableUDPPriming { false };
    bool m_allowRetry { true };
    bool m_didUseSPDY { false };
    bool m_disableSPDY { false };
    Ref<NSString> m_accessTokenOverride;
    HVScenePath m_scenePath;
    Id<HVCallPath> m_callPath;
    int32_t m_order { 0 };
    HVNetworkerRequestStatus m_status { HVNetworkerRequestStatusInit };
    // Held strongly, unlike most delegates: a request keeps its delegate
    // alive until the last callback ran, then drops it in _cleanup.
    Id<HVNetworkerRequestDelegate> m_delegateUntilCleanup;
    HVNetworkerRequestSuccessBlock m_successBlock;
    HVNetworkerRequestFailureBlock m_failureBlock;
    Id<HVPerforming> m_callbackPerformer;
    Id<HVPerforming> m_cleanupPerformer;
    uint32_t m_retryCount { 0 };
    float m_downloadProgress { 0 };
    float m_uploadProgress { 0 };
    Ref<NSString> m_name;
    Ref<HVURLRequestGenerator> m_urlRequestGenerator;
    Ref<NSString> m_prodBugReportContext;
    Ref<HVRequestRetryPolicy> m_retryPolicy;
    Id<HVRequesterEvents> m_requesterEvents;
    // Written by a transaction token on its caller's thread.
    std::atomic<uint32_t> m_priority { 1 };
    WeakId<HVNetworkDispatch> m_networker;
    Ref<HVRequestRetryState> m_retryState;
    Ref<HVServerThreadNode> m_tracingNode;
    double m_requestTime { 0 };
    double m_requestBeginTime { 0 };
    double m_requestEndTime { 0 };
    double m_responseBeginTime { 0 };
    double m_responseEndTime { 0 };
};
