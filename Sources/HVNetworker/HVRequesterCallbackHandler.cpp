// HVRequesterCallbackHandler.cpp
#include <HVNetworker/HVRequesterCallbackHandler.h>

#include <HVNetworker/HVAPIErrors.h>
#include <HVNetworker/HVDNSCache.h>
#include <HVNetworker/HVNetworkerRequest.h>
#include <HVNetworker/HVRequestRetryPolicy.h>
#include <HVNetworker/HVRequestRetryState.h>
#include <HVNetworker/HVRequesterState.h>

#include "HVRedaction.h"

#include <HVAnalytics/HVAnalytics.h>
#include <HVBase/HVAssert.h>
#include <HVBase/HVBugReportData.h>
#include <HVBase/HVTrace.h>
#include <HVBase/NSError+NetworkOrServerError.h>

#include <CoreFoundation/CFMediaClock.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSEnumerator.h>
#include <Foundation/NSError.h>
#include <Foundation/NSFileManager.h>
#include <Foundation/NSNull.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSURL.h>

#include <algorithm>

OBJC_REGISTER_CLASS(HVRequesterCallbackHandler)

namespace {

NSString* const kDNSCachedHostKey = NSString::constantString("dnsCachedHost");

void bugReportLine(HVNetworkerRequest* request, const char* className, const char* location, NSString* message)
{
    if (NSString* context = request ? request->prodBugReportContext() : nullptr)
        HVBugReportLogLine(context, className, location, message);
}

bool isDomain(NSError* error, const char* domain)
{
    return error && error->domain() && error->domain()->utf8() == domain;
}

NSObject* valueOrNull(NSObject* value)
{
    return value ? value : NSNull::null();
}

} // namespace

HVRequesterCallbackHandler::HVRequesterCallbackHandler()
    : HVRequesterCallbackHandler(make<HVRequesterMap>().get())
{
}

HVRequesterCallbackHandler::HVRequesterCallbackHandler(HVRequesterMap* requesterMap)
    : m_requesterMap(requesterMap)
{
}

HVRequesterCallbackHandler::~HVRequesterCallbackHandler() = default;

void HVRequesterCallbackHandler::setLogURL(NSURL* URL)
{
    m_logURL = URL ? cast<NSURL>(URL->copy()) : nullptr;
}

void HVRequesterCallbackHandler::handleRequest(HVNetworkerRequest* request, HVRequester* requester)
{
    HVAssert(requester && requester->delegate().object() == this, "The callback handler must be the delegate of requesters given to it %@", requester);
    request->setStatus(HVNetworkerRequestStatusServing);
    requester->setAllowSPDY(!request->disableSPDY());
    m_requesterMap->setRequestForRequester(request, requester);
    if (m_logURL)
        _configureLogging(requester, request);
    request->networkerRequestWillStart(requester);
    requester->setSpdyPriority(request->priority());
    requester->start();
    request->setRequestBeginTime(requester->state()->requestBeginTime());
    _requestDidStart(request);
}

void HVRequesterCallbackHandler::_requestDidStart(HVNetworkerRequest* request)
{
    bugReportLine(request, "", "-[HVRequesterCallbackHandler _requestDidStart:]", NSString::stringWithFormat("%p", request).get());
    request->handlerDidStartRequest(this);
}

void HVRequesterCallbackHandler::_configureLogging(HVRequester* requester, HVNetworkerRequest* request)
{
    Ref<NSString> name = NSString::stringWithFormat("%f-%s", CFMediaClockGetCurrent(), request->getClass()->name());
    Ref<NSURL> directory = m_logURL->URLByAppendingPathComponent(name.get());
    NSFileManager::defaultManager()->createDirectoryAtPath(directory->path().get(), true, nullptr, nullptr);
    requester->setLogRequestURL(directory->URLByAppendingPathComponent(NSSTR("request.txt")).get());
}

Ref<HVNetworkerRequest> HVRequesterCallbackHandler::_requesterDidEnd(HVRequester* requester)
{
    Ref<HVNetworkerRequest> request = m_requesterMap->requestForRequester(requester);
    m_requesterMap->removeRequester(requester);
    if (request && request->status() == HVNetworkerRequestStatusServing) {
        request->setStatus(HVNetworkerRequestStatusDone);
        if (Id<HVRequesterCallbackHandlerDelegate> delegate = this->delegate())
            delegate->handlerDidFinishForRequest(this, request.get(), requester);
    }
    return request;
}

void HVRequesterCallbackHandler::requesterDidReceiveHeaders(HVRequester* requester, NSDictionary* headers, HVRequesterState*)
{
    Ref<HVNetworkerRequest> request = m_requesterMap->requestForRequester(requester);
    if (!request)
        return;
    request->processHTTPHeaders(headers);
    request->handlerDidReceiveHeaders(this, headers);
}

void HVRequesterCallbackHandler::requesterDidReceiveData(HVRequester* requester, NSData* data, HVRequesterState*)
{
    if (Ref<HVNetworkerRequest> request = m_requesterMap->requestForRequester(requester))
        request->handlerDidReceiveData(this, data);
}

void HVRequesterCallbackHandler::requesterDidUpdateDownloadProgress(HVRequester* requester, float progress, bool complete, HVRequesterState*)
{
    Ref<HVNetworkerRequest> request = m_requesterMap->requestForRequester(requester);
    if (!request)
        return;
    bugReportLine(request.get(), "HVRequesterCallbackHandler", "-[HVRequesterCallbackHandler requester:didUpdateDownloadProgress:complete:requesterState:]",
        NSString::stringWithFormat("%f %p", progress, request.get()).get());
    request->setDownloadProgress(progress);
    request->handlerDidUpdateDownloadProgress(this, progress, complete);
}

void HVRequesterCallbackHandler::requesterDidUpdateUploadProgress(HVRequester* requester, float progress, bool complete, HVRequesterState*)
{
    Ref<HVNetworkerRequest> request = m_requesterMap->requestForRequester(requester);
    if (!request)
        return;
    bugReportLine(request.get(), "HVRequesterCallbackHandler", "-[HVRequesterCallbackHandler requester:didUpdateUploadProgress:complete:requesterState:]",
        NSString::stringWithFormat("%f %p", progress, request.get()).get());
    request->setUploadProgress(progress);
    request->handlerDidUpdateUploadProgress(this, progress, complete);
}

void HVRequesterCallbackHandler::requesterDidReceiveResponse(HVRequester* requester, NSObject* response, HVRequesterState* state, bool finalResponse)
{
    Ref<HVTracer> trace = HVTraceBegin("%s", "-[HVRequesterCallbackHandler _requester:didReceiveResponse:]");
    Ref<HVNetworkerRequest> request;
    if (finalResponse) {
        request = _requesterDidEnd(requester);
        if (request) {
            request->setRequestEndTime(state->requestEndTime());
            request->setResponseBeginTime(state->responseBeginTime());
            request->setResponseEndTime(state->responseEndTime());
            request->setDidUseSPDY(state->didUseSPDY());
            _logPerfForRequest(request.get(), requester, state, true, nullptr);
            request->setRetryCount(0);
        }
        HVAnalytics::sharedAnalytics()->logCounterEvent(NSSTR("networker_successful_requests"));
    } else {
        request = m_requesterMap->requestForRequester(requester);
    }
    if (request)
        requestDidEndWithResultCode(request.get(), HVRequesterCallbackResultSuccess, response, finalResponse);
    HVTraceEnd(std::move(trace));
}

void HVRequesterCallbackHandler::requesterDidFailWithError(HVRequester* requester, NSError* error, HVRequesterState* state)
{
    Ref<HVTracer> trace = HVTraceBegin("%s", "[HVRequesterCallbackHandler requester:DidFailWithError:]");
    HVAssert(error, "HVRequester should fail with a valid error.");
    Ref<HVNetworkerRequest> request = m_requesterMap->requestForRequester(requester);
    if (request && requester->allowSPDY()) {
        bool spdyFailure = isDomain(error, "SpdyErrorDomain") && (error->code() == 1 || error->code() == 3 || error->code() == 4);
        if (spdyFailure || isDomain(error, "OpenSSLErrorDomain"))
            request->setDisableSPDY(true);
        _logSPDYRequester(requester, error);
    }
    auto* cachedHost = error && error->userInfo() ? dyn_cast<HVDNSCacheHost>(error->userInfo()->objectForKey(kDNSCachedHostKey)) : nullptr;
    if (cachedHost)
        HVDNSCache::sharedCache()->invalidateCachedHost(cachedHost);
    _requesterDidEnd(requester);
    if (!request) {
        HVTraceEnd(std::move(trace));
        return;
    }
    bool forced = false;
    if (isDomain(error, "SpdyErrorDomain") && error->code() == 3) {
        if (HVRequestRetryState* retryState = request->retryState())
            retryState->reset();
        forced = true;
    }
    bool retryable = !error || (isDomain(error, "HVAPIErrorDomain") && HVAPIErrorIsTransient(error)) || cachedHost || hv::isRetryableNetworkError(error);
    HVRequestRetryState* retryState = request->retryState();
    bool attemptsLeft = forced || (retryState && request->retryCount() < retryState->maxRetries());
    if ((request->allowRetry() || forced) && retryable && attemptsLeft)
        _handleRetryForRequest(request.get(), requester, forced, error);
    else
        _handleFailureForRequest(request.get(), requester, state, error);
    HVTraceEnd(std::move(trace));
}

void HVRequesterCallbackHandler::_handleRetryForRequest(HVNetworkerRequest* request, HVRequester*, bool forced, NSError* error)
{
    if (!forced) {
        request->setRetryCount(request->retryCount() + 1);
        bugReportLine(request, "HVRequesterCallbackHandler", "-[HVRequesterCallbackHandler _handleRetryForRequest:requester:forced:error:]",
            NSString::stringWithFormat("retrying: %p retryCount: %d error: %@", request, static_cast<int>(request->retryCount()), error).get());
        HVAnalytics::sharedAnalytics()->logCounterEvent(NSSTR("networker_retried_requests"));
        request->handlerWillRetryWithPolicy(this, request->retryPolicy());
    }
    if (Id<HVRequesterCallbackHandlerDelegate> delegate = this->delegate())
        delegate->handlerShouldRetryRequest(this, request);
}

void HVRequesterCallbackHandler::_handleFailureForRequest(HVNetworkerRequest* request, HVRequester* requester, HVRequesterState* state, NSError* error)
{
    HVAnalytics::sharedAnalytics()->logCounterEvent(request->retryCount() ? NSSTR("networker_failed_requests_with_retries") : NSSTR("networker_failed_requests"));
    _logPerfForRequest(request, requester, state, false, error);
    request->setRetryCount(0);
    requestDidEndWithResultCode(request, HVRequesterCallbackResultFailure, error, true);
}

void HVRequesterCallbackHandler::requestDidEndWithResultCode(HVNetworkerRequest* request, uint32_t code, NSObject* result, bool final)
{
    Ref<HVTracer> trace = HVTraceBegin("HVNetworker %s", "-[HVRequesterCallbackHandler request:didEndWithResultCode:result:final:]");
    const char* location = "-[HVRequesterCallbackHandler request:didEndWithResultCode:result:final:]";
    if (code == HVRequesterCallbackResultCancelled || !request->isValid()) {
        bugReportLine(request, "", location, NSString::stringWithFormat("cancelled: %p", request).get());
        Id<HVNetworkerRequestDelegate> delegate = request->delegate();
        Ref<HVTracer> cancelTrace = HVTraceBegin("-[%s networkerRequestDidCancel:]", delegate ? delegate.object()->getClass()->name() : "nil");
        request->handlerDidCancel(this);
        HVTraceEnd(std::move(cancelTrace));
    } else if (code == HVRequesterCallbackResultFailure) {
        bugReportLine(request, "", location, NSString::stringWithFormat("failed: %p", request).get());
        request->handlerDidFail(this, dyn_cast<NSError>(result));
    } else if (code == HVRequesterCallbackResultSuccess) {
        bugReportLine(request, "", location, NSString::stringWithFormat("succeeded: %p", request).get());
        request->handlerDidSucceed(this, result, final);
    } else {
        HVAssertNotReached();
    }
    HVTraceEnd(std::move(trace));
}

void HVRequesterCallbackHandler::cancelRequest(HVNetworkerRequest* request)
{
    Ref<HVTracer> trace = HVTraceBegin("%s", "-[HVRequesterCallbackHandler cancelRequest:]");
    Ref<HVRequester> requester = dyn_cast<HVRequester>(m_requesterMap->requesterForRequest(request));
    if (requester)
        requester->cancel();
    if (request->status() == HVNetworkerRequestStatusServing) {
        request->setRetryCount(0);
        request->setStatus(HVNetworkerRequestStatusCancelled);
        if (Id<HVRequesterCallbackHandlerDelegate> delegate = this->delegate())
            delegate->handlerDidFinishForRequest(this, request, requester.get());
    }
    requestDidEndWithResultCode(request, HVRequesterCallbackResultCancelled, nullptr, true);
    HVTraceEnd(std::move(trace));
}

void HVRequesterCallbackHandler::cancelAll()
{
    Ref<NSMapTable> all = m_requesterMap->removeAndReturnAllRequests();
    if (!all)
        return;
    Ref<NSEnumerator> keys = all->keyEnumerator();
    while (Ref<NSObject> key = keys->nextObject()) {
        auto* request = cast<HVNetworkerRequest>(key.get());
        request->setNeedsCancel();
        if (Ref<HVRequester> requester = dyn_cast<HVRequester>(all->objectForKey(key.get())))
            requester->cancel();
        cancelRequest(request);
    }
}

void HVRequesterCallbackHandler::startTCPEstablishTimer()
{
    m_tcpEstablishTime = CFMediaClockGetCurrent();
    m_tcpTimeIsCalculating = true;
}

void HVRequesterCallbackHandler::endTCPEstablishTimer()
{
    double start = m_tcpEstablishTime.load();
    if (!start || !m_tcpTimeIsCalculating.load())
        return;
    m_tcpEstablishTime = CFMediaClockGetCurrent() - start;
    m_tcpTimeIsCalculating = false;
}

void HVRequesterCallbackHandler::startTLSEstablishTimer()
{
    m_tlsEstablishTime = CFMediaClockGetCurrent();
    m_tlsTimeIsCalculating = true;
}

void HVRequesterCallbackHandler::endTLSEstablishTimer()
{
    double start = m_tlsEstablishTime.load();
    if (!start || !m_tlsTimeIsCalculating.load())
        return;
    m_tlsEstablishTime = CFMediaClockGetCurrent() - start;
    m_tlsTimeIsCalculating = false;
}

uint64_t HVRequesterCallbackHandler::requestHeaderBytes(NSDictionary* headers)
{
    if (!headers || !headers->count())
        return 0;
    uint64_t bytes = 2;
    headers->enumerateKeysAndObjectsUsingBlock([&](NSObject* key, NSObject* value, bool*) {
        auto* name = dyn_cast<NSString>(key);
        auto* text = dyn_cast<NSString>(value);
        bytes += (name ? name->length() : 0) + (text ? text->length() : 0) + 4;
    });
    return bytes;
}

uint64_t HVRequesterCallbackHandler::responseHeaderBytes(NSDictionary* headers)
{
    uint64_t bytes = 0;
    if (!headers)
        return 0;
    headers->enumerateKeysAndObjectsUsingBlock([&](NSObject*, NSObject* value, bool*) {
        auto* text = dyn_cast<NSString>(value);
        HVAssert(text, "object in httpResponseHeaders was not of class NSString.");
        if (text)
            bytes += text->length();
    });
    return bytes;
}

void HVRequesterCallbackHandler::_logPerfForRequest(HVNetworkerRequest* request, HVRequester* requester, HVRequesterState* state, bool successful, NSError* error)
{
    // A measurement still running counts as none.
    if (m_tcpTimeIsCalculating.load())
        m_tcpEstablishTime = 0;
    if (m_tlsTimeIsCalculating.load())
        m_tlsEstablishTime = 0;
    uint64_t requestBytes = requestHeaderBytes(state ? state->httpRequestHeaders() : nullptr);
    uint64_t responseBytes = responseHeaderBytes(requester ? requester->httpResponseHeaders() : nullptr);
    Ref<NSURL> URL = requester ? requester->URL() : nullptr;
    Ref<NSString> component = request->name() ? Ref<NSString>(request->name()) : NSString::stringWithUTF8String(request->getClass()->name());
    double tcp = m_tcpEstablishTime.load();
    double tls = m_tlsEstablishTime.load();
    Ref<NSString> connectionType = requester ? Ref<NSString>(requester->connectionType()) : nullptr;
    uint32_t retries = request->retryCount();
    bool preempts = request->preemptsOtherRequests();
    Ref<HVRequesterState> snapshot(state);
    Ref<NSError> failure(error);
    HVAnalytics::sharedAnalytics()->logSampledEvent_DEPRECATED(NSSTR("data_request_network"), NSSTR("networker"), [=]() -> Ref<NSDictionary> {
        double begin = snapshot ? snapshot->requestBeginTime() : 0;
        double toResponseStart = snapshot ? std::max(snapshot->responseBeginTime() - begin, 0.0) : 0;
        double toResponseEnd = snapshot ? snapshot->responseEndTime() - begin : 0;
        double queueTime = snapshot && snapshot->wasSetRequestAddTime() ? begin - snapshot->requestAddTime() : 0;
        NSObject* status = failure && failure->userInfo() ? failure->userInfo()->objectForKey(NSSTR("httpStatusCode")) : nullptr;
        return NSDictionary::dictionaryWithKeysAndObjects({
            { NSSTR("request_url"), valueOrNull(URL ? HVRedactedURLString(URL.get()).get() : nullptr) },
            { NSSTR("request_component"), valueOrNull(component.get()) },
            { NSSTR("request_successful"), NSNumber::numberWithBool(successful).get() },
            { NSSTR("request_retry_count"), NSNumber::numberWithUnsignedInt(retries).get() },
            { NSSTR("request_preempts_other_requests"), NSNumber::numberWithBool(preempts).get() },
            { NSSTR("http_bytes_request"), NSNumber::numberWithUnsignedLongLong(requestBytes).get() },
            { NSSTR("http_bytes_response"), NSNumber::numberWithUnsignedLongLong(responseBytes).get() },
            { NSSTR("content_bytes_up"), NSNumber::numberWithLongLong(snapshot ? snapshot->bytesUp() : 0).get() },
            { NSSTR("content_bytes_down"), NSNumber::numberWithUnsignedLongLong(snapshot ? snapshot->bytesDownUncompressed() : 0).get() },
            { NSSTR("tcp_establish_time"), NSNumber::numberWithDouble(tcp).get() },
            { NSSTR("tls_establish_time"), NSNumber::numberWithDouble(tls).get() },
            { NSSTR("did_use_spdy"), NSNumber::numberWithBool(snapshot && snapshot->didUseSPDY()).get() },
            { NSSTR("connection_type"), valueOrNull(connectionType.get()) },
            { NSSTR("request_start_to_response_start"), NSNumber::numberWithDouble(toResponseStart).get() },
            { NSSTR("request_start_to_response_end"), NSNumber::numberWithDouble(toResponseEnd).get() },
            { NSSTR("error_domain"), valueOrNull(failure ? failure->domain() : nullptr) },
            { NSSTR("error_code"), NSNumber::numberWithLongLong(failure ? failure->code() : 0).get() },
            { NSSTR("http_status"), valueOrNull(status) },
            { NSSTR("queue_time"), NSNumber::numberWithDouble(queueTime).get() },
        });
    });
}

void HVRequesterCallbackHandler::_logSPDYRequester(HVRequester* requester, NSError* error)
{
    NSString* event = nullptr;
    bool hostWide = false;
    if (isDomain(error, "SpdyErrorDomain")) {
        if (error->code() == 1 || error->code() == 4) {
            hostWide = true;
            event = NSSTR("spdy_disabled");
        } else if (error->code() == 3) {
            event = NSSTR("spdy_connection_not_spdy");
        }
    } else if (isDomain(error, "OpenSSLErrorDomain")) {
        hostWide = true;
        event = NSSTR("spdy_disabled_openssl");
    } else if (isDomain(error, "kCFStreamErrorDomainNetDB") || isDomain(error, "NSPOSIXErrorDomain")) {
        event = NSSTR("spdy_dns_error");
    } else if (isDomain(error, "NSURLErrorDomain")) {
        event = error->code() == -1001 ? NSSTR("spdy_nsurl_timeout") : NSSTR("spdy_nsurl_error");
    } else {
        event = NSSTR("spdy_unknown_error");
    }
    if (hostWide) {
        if (Id<HVRequesterCallbackHandlerDelegate> delegate = this->delegate())
            delegate->handlerDisableSPDYForUrl(this, requester->URL().get());
    }
    if (!event)
        return;
    Ref<NSString> errorText = error ? error->description() : Ref<NSString>(NSSTR(""));
    // The request's description shows no parameters, so no access token.
    Ref<NSString> requestText = requester->request() ? requester->request().object()->description() : Ref<NSString>(NSSTR(""));
    HVAnalytics::sharedAnalytics()->logSampledEvent_DEPRECATED(event, NSSTR("app"), [errorText, requestText]() -> Ref<NSDictionary> {
        return NSDictionary::dictionaryWithKeysAndObjects({ { NSSTR("error"), errorText.get() }, { NSSTR("request"), requestText.get() } });
    });
}
