// HVRequester.h: one transfer of one network request. The request builds
// its URL request through the generator; one system URL connection carries
// it (URL protocols registered with URL loading may take it over); the
// response goes through the request's response handler; the requester keeps
// an immutable record of the transfer (HVRequesterState) and reports
// progress, headers, data, the handled response, failure or cancellation to
// its delegate on the callback queue. It never retries: a new attempt is a
// new requester.
//
// Its work runs on its own serial queue "com.halvora.requester.internal";
// every requester's connection delivers on one shared operation queue that
// runs one operation at a time, and each message hops to the requester's
// queue. start, cancel and setAdditionalValue only enqueue; state waits for
// the queue (never call it from there).
#pragma once

#include <HVNetworker/HVRequest.h>
#include <HVNetworker/HVRequesterState.h>
#include <HVNetworker/HVResponseHandler.h>

#include <HVBase/HVTestable.h>

#include <Foundation/NSURLConnection.h>
#include <ObjC/Lock.h>
#include <dispatch/queue.h>

#include <atomic>

class HVRequester;
class HVRequesterStateAnnouncer;
class HVURLRequestGenerator;
class NSMutableDictionary;
class NSOperationQueue;

extern NSString* const kHVHSTSProtocolSource;
extern NSString* const HVHSTSProtocolAllowDNSCaching;
extern NSString* const kURLProtocolUploadDelegate;

// All optional; sent only when the delegate answered them when it was set.
class HVRequesterDelegate {
    OBJC_PROTOCOL(HVRequesterDelegate, NSObjectProtocol)
public:
    virtual ~HVRequesterDelegate() = default;
    virtual void requesterDidUpdateDownloadProgress(HVRequester*, float progress, bool complete, HVRequesterState* state) { }
    virtual void requesterDidUpdateUploadProgress(HVRequester*, float progress, bool complete, HVRequesterState* state) { }
    virtual void requesterDidReceiveHeaders(HVRequester*, NSDictionary* headers, HVRequesterState* state) { }
    virtual void requesterDidReceiveData(HVRequester*, NSData* data, HVRequesterState* state) { }
    virtual void requesterDidReceiveResponse(HVRequester*, NSObject* response, HVRequesterState* state, bool finalResponse) { }
    virtual void requesterDidFailWithError(HVRequester*, NSError* error, HVRequesterState* state) { }
    virtual void requesterDidCancel(HVRequester*, HVRequesterState* state) { }
};
OBJC_METHOD_SELECTORS(HVRequesterDelegate,
    (requesterDidUpdateDownloadProgress, "requester:didUpdateDownloadProgress:complete:requesterState:"),
    (requesterDidUpdateUploadProgress, "requester:didUpdateUploadProgress:complete:requesterState:"),
    (requesterDidReceiveHeaders, "requester:didReceiveHeaders:requesterState:"),
    (requesterDidReceiveData, "requester:didReceiveData:requesterState:"),
    (requesterDidReceiveResponse, "requester:didReceiveResponse:requesterState:finalResponse:"),
    (requesterDidFailWithError, "requester:didFailWithError:requesterState:"),
    (requesterDidCancel, "requesterDidCancel:requesterState:"))

// What URL protocols that find the requester under the request property
// "kURLProtocolUploadDelegate" tell it about the body they send.
class URLProtocolUploadDelegate {
    OBJC_PROTOCOL(URLProtocolUploadDelegate, NSObjectProtocol)
public:
    virtual ~URLProtocolUploadDelegate() = default;
    // URLProtocol:didSendBodyData:totalBytesWritten:totalBytesExpectedToWrite:
    virtual void URLProtocolDidSendBodyData(NSObject* protocol, int32_t bytesWritten, int32_t totalBytesWritten, int32_t totalBytesExpectedToWrite) = 0;
};

class HVRequester : public NSObject,
                    public NSURLConnectionDataDelegate,
                    public URLProtocolUploadDelegate,
                    public HVResponseHandlerDelegate,
                    public HVTestable {
    OBJC_CLASS(HVRequester, NSObject, NSURLConnectionDataDelegate, URLProtocolUploadDelegate, HVResponseHandlerDelegate, HVTestable)
public:
    // initWithRequest:urlRequestGenerator:delegate:callbackQueue:allowUseOfDNSCache:
    HVRequester(const Id<HVRequest>& request, HVURLRequestGenerator* generator, const Id<HVRequesterDelegate>& delegate, dispatch_queue_s* callbackQueue,
        bool allowUseOfDNSCache);
    ~HVRequester() override;

    static NSOperationQueue* operationQueueForConnectionDelegate();

    void start();
    void cancel();
    // The current snapshot, after everything enqueued before.
    Ref<HVRequesterState> state() const;
    // A nil value removes the field; not for a running transfer.
    void setAdditionalValueForHTTPHeaderField(NSString* value, NSString* field);
    double requestTime() const;

    const Id<HVRequest>& request() const { return m_request; }
    Id<HVRequesterDelegate> delegate() const { return m_delegate.lock(); }
    // Set by the creator before start.
    double timeoutInterval() const { return m_timeoutInterval; }
    void setTimeoutInterval(double timeout) { m_timeoutInterval = timeout; }
    bool isSilentLoading() const { return m_silentLoading; }
    void setSilentLoading(bool silent) { m_silentLoading = silent; }
    NSString* connectionType() const { return m_connectionType.get(); }
    void setConnectionType(NSString* type) { m_connectionType = type; }
    bool allowSPDY() const { return m_allowSPDY; }
    void setAllowSPDY(bool allow) { m_allowSPDY = allow; }
    uint32_t spdyPriority() const { return m_spdyPriority; }
    void setSpdyPriority(uint32_t priority) { m_spdyPriority = priority; }
    NSURL* logRequestURL() const { return m_logRequestURL.get(); }
    void setLogRequestURL(NSURL* URL) { m_logRequestURL = URL; }
    bool useDNSCache() const { return m_useDNSCache; }
    float downloadProgress() const { return m_downloadProgress.load(); }
    float uploadProgress() const { return m_uploadProgress.load(); }
    Ref<NSURL> URL() const EXCLUDES(m_URLLock);
    // Read on the internal queue (or once the transfer is over).
    NSDictionary* httpResponseHeaders() const { return m_httpResponseHeaders.get(); }

    Ref<NSString> description() const override;

    // NSURLConnectionDataDelegate: each hops to the internal queue but the
    // two that answer at once on the connection queue.
    void connectionDidReceiveResponse(NSURLConnection* connection, NSURLResponse* response) override;
    void connectionDidReceiveData(NSURLConnection* connection, NSData* data) override;
    void connectionDidSendBodyData(NSURLConnection* connection, NSInteger bytesWritten, NSInteger totalBytesWritten, NSInteger totalBytesExpectedToWrite) override;
    void connectionDidFinishLoading(NSURLConnection* connection) override;
    void connectionDidFailWithError(NSURLConnection* connection, NSError* error) override;
    Ref<NSCachedURLResponse> connectionWillCacheResponse(NSURLConnection* connection, NSCachedURLResponse* cachedResponse) override;
    bool connectionCanAuthenticateAgainstProtectionSpace(NSURLConnection* connection, NSURLProtectionSpace* protectionSpace) override;
    void connectionDidReceiveAuthenticationChallenge(NSURLConnection* connection, NSURLAuthenticationChallenge* challenge) override;
    void connectionDidCancelAuthenticationChallenge(NSURLConnection* connection, NSURLAuthenticationChallenge* challenge) override;

    void URLProtocolDidSendBodyData(NSObject* protocol, int32_t bytesWritten, int32_t totalBytesWritten, int32_t totalBytesExpectedToWrite) override;

    // HVResponseHandlerDelegate (on the internal queue).
    void responseHandlerDidHandleResponse(HVResponseHandling* handler, NSObject* response, bool finalResponse) override;
    void responseHandlerDidFailWithError(HVResponseHandling* handler, NSError* error) override;
    void responseHandlerDidProcessBytes(HVResponseHandling* handler, uint32_t count) override;

private:
    bool isOnInternalQueue() const;
    void assertOnInternalQueue(const char* operation) const;
    void onInternalQueue(std::function<void()> block);
    void setState(Ref<HVRequesterState> state);
    void derive(const std::function<void(HV::HVRequesterState::Record&)>& change);
    void _start();
    void _cancel();
    void _setLoading(bool loading);
    Ref<HVRequesterState> _cleanup();
    void _writeDebugDescription(NSURLRequest* URLRequest);
    void _didReceiveResponse(NSURLConnection* connection, NSURLResponse* response);
    void _didReceiveData(NSURLConnection* connection, NSData* data);
    void _didSendBodyData(int64_t totalBytesWritten, int64_t totalBytesExpectedToWrite, bool fromConnection);
    void _didReceiveAuthenticationChallenge(NSURLConnection* connection, NSURLAuthenticationChallenge* challenge);
    void _updateDownloadProgress();
    void _updateUploadProgress();
    void _finishStep();
    void _finalize(bool success);
    void _fail(NSError* error);
    void _reportFailure(NSError* error, HVRequesterState* state);
    template<class Message>
    void tellDelegate(bool answers, Message message);

    const Id<HVRequest> m_request;
    const WeakId<HVRequesterDelegate> m_delegate;
    const Ref<dispatch_queue_s> m_callbackQueue;
    const Ref<dispatch_queue_s> m_internalQueue;
    const Id<HVRequesterEvents> m_events;
    HVRequesterStateAnnouncer* const m_stateAnnouncer;
    const bool m_useDNSCache;

    // Set before start.
    double m_timeoutInterval { 30 };
    bool m_silentLoading { false };
    Ref<NSString> m_connectionType;
    bool m_allowSPDY { false };
    uint32_t m_spdyPriority { 1 };
    Ref<NSURL> m_logRequestURL;

    // Which optional messages the delegate answers.
    bool m_delegateDownloadProgress { false };
    bool m_delegateUploadProgress { false };
    bool m_delegateHeaders { false };
    bool m_delegateData { false };
    bool m_delegateResponse { false };
    bool m_delegateFailure { false };
    bool m_delegateCancel { false };

    // The internal queue's.
    Ref<HVURLRequestGenerator> m_generator;
    Ref<NSMutableDictionary> m_additionalHeaders;
    bool m_loading { false };
    Ref<NSURLConnection> m_connection;
    int32_t m_statusCode { 0 };
    Id<HVResponseHandling> m_responseHandler;
    int64_t m_expectedUploadTotal { 0 };
    float m_lastDownloadProgress { 0 };
    bool m_downloadComplete { false };
    float m_lastUploadProgress { 0 };
    bool m_uploadComplete { false };
    Ref<NSDictionary> m_httpResponseHeaders;
    Ref<HVRequesterState> m_state;
    std::atomic<float> m_downloadProgress { 0 };
    std::atomic<float> m_uploadProgress { 0 };

    mutable Lock m_URLLock;
    Ref<NSURL> m_URL GUARDED_BY(m_URLLock);
};
