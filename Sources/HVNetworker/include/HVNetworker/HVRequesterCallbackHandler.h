// HVRequesterCallbackHandler.h: between the networker and its requesters.
// It starts each transfer, remembers which request each requester serves,
// turns requester messages into the networker request's handler callbacks,
// decides after a failure whether the request is retried, switches SPDY
// off for a request or a host after SPDY and TLS failures, measures TCP and
// TLS set-up times, prepares debug directories when a log location is set,
// and reports each finished request to analytics.
//
// Everything but the four timers runs on the networker's serial queue (the
// requesters' callback queue); the timers may be called from any thread.
#pragma once

#include <HVNetworker/HVRequester.h>
#include <HVNetworker/HVRequesterMap.h>

#include <atomic>

class HVNetworkerRequest;
class HVRequesterCallbackHandler;
class HVRequestRetryPolicy;

enum HVRequesterCallbackResultCode : uint32_t {
    HVRequesterCallbackResultSuccess = 0,
    HVRequesterCallbackResultFailure = 1,
    HVRequesterCallbackResultCancelled = 2,
};

class HVRequesterCallbackHandlerDelegate {
    OBJC_PROTOCOL(HVRequesterCallbackHandlerDelegate, NSObjectProtocol)
public:
    virtual ~HVRequesterCallbackHandlerDelegate() = default;
    // handler:shouldRetryRequest: — queue the request again.
    virtual void handlerShouldRetryRequest(HVRequesterCallbackHandler* handler, HVNetworkerRequest* request) = 0;
    // handler:disableSPDYForUrl: — no SPDY for that URL's host.
    virtual void handlerDisableSPDYForUrl(HVRequesterCallbackHandler* handler, NSURL* URL) = 0;
    // handler:didFinishForRequest:requester: — the request gives up its slot.
    virtual void handlerDidFinishForRequest(HVRequesterCallbackHandler* handler, HVNetworkerRequest* request, HVRequester* requester) = 0;
};

class HVRequesterCallbackHandler : public NSObject, public HVRequesterDelegate {
    OBJC_CLASS(HVRequesterCallbackHandler, NSObject, HVRequesterDelegate)
public:
    HVRequesterCallbackHandler();
    // initWithRequesterMap:
    explicit HVRequesterCallbackHandler(HVRequesterMap* requesterMap);
    ~HVRequesterCallbackHandler() override;

    // handleRequest:withRequester:
    void handleRequest(HVNetworkerRequest* request, HVRequester* requester);
    void cancelRequest(HVNetworkerRequest* request);
    void cancelAll();

    void startTCPEstablishTimer();
    void endTCPEstablishTimer();
    void startTLSEstablishTimer();
    void endTLSEstablishTimer();
    double tcpEstablishTime() const { return m_tcpEstablishTime.load(); }
    bool tcpTimeIsCalculating() const { return m_tcpTimeIsCalculating.load(); }
    double tlsEstablishTime() const { return m_tlsEstablishTime.load(); }
    bool tlsTimeIsCalculating() const { return m_tlsTimeIsCalculating.load(); }

    NSURL* logURL() const { return m_logURL.get(); }
    void setLogURL(NSURL* URL);
    Id<HVRequesterCallbackHandlerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const Id<HVRequesterCallbackHandlerDelegate>& delegate) { m_delegate = delegate; }
    HVRequesterMap* requesterMap() const { return m_requesterMap.get(); }

    // HVRequesterDelegate.
    void requesterDidReceiveHeaders(HVRequester* requester, NSDictionary* headers, HVRequesterState* state) override;
    void requesterDidReceiveData(HVRequester* requester, NSData* data, HVRequesterState* state) override;
    void requesterDidUpdateDownloadProgress(HVRequester* requester, float progress, bool complete, HVRequesterState* state) override;
    void requesterDidUpdateUploadProgress(HVRequester* requester, float progress, bool complete, HVRequesterState* state) override;
    void requesterDidReceiveResponse(HVRequester* requester, NSObject* response, HVRequesterState* state, bool finalResponse) override;
    void requesterDidFailWithError(HVRequester* requester, NSError* error, HVRequesterState* state) override;
    void requesterDidCancel(HVRequester* requester, HVRequesterState* state) override { }

    // request:didEndWithResultCode:result:final:
    void requestDidEndWithResultCode(HVNetworkerRequest* request, uint32_t code, NSObject* result, bool final);

    // The bytes of request and response header fields as the performance
    // event counts them.
    static uint64_t requestHeaderBytes(NSDictionary* headers);
    static uint64_t responseHeaderBytes(NSDictionary* headers);

private:
    void _requestDidStart(HVNetworkerRequest* request);
    Ref<HVNetworkerRequest> _requesterDidEnd(HVRequester* requester);
    void _handleRetryForRequest(HVNetworkerRequest* request, HVRequester* requester, bool forced, NSError* error);
    void _handleFailureForRequest(HVNetworkerRequest* request, HVRequester* requester, HVRequesterState* state, NSError* error);
    void _logSPDYRequester(HVRequester* requester, NSError* error);
    void _configureLogging(HVRequester* requester, HVNetworkerRequest* request);
    void _logPerfForRequest(HVNetworkerRequest* request, HVRequester* requester, HVRequesterState* state, bool successful, NSError* error);

    const Ref<HVRequesterMap> m_requesterMap;
    WeakId<HVRequesterCallbackHandlerDelegate> m_delegate;
    Ref<NSURL> m_logURL;
    std::atomic<double> m_tcpEstablishTime { 0 };
    std::atomic<bool> m_tcpTimeIsCalculating { false };
    std::atomic<double> m_tlsEstablishTime { 0 };
    std::atomic<bool> m_tlsTimeIsCalculating { false };
};
