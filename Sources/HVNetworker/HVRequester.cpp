// HVRequester.cpp
#include <HVNetworker/HVRequester.h>

#include <HVNetworker/HVAPIErrors.h>
#include <HVNetworker/HVFileBasedResponseHandler.h>
#include <HVNetworker/HVNetworkActivityManager.h>
#include <HVNetworker/HVReceivedDataMemoryBuffer.h>
#include <HVNetworker/HVRequesterEvents.h>
#include <HVNetworker/HVRequesterState.h>
#include <HVNetworker/HVRequesterStateAnnouncer.h>
#include <HVNetworker/HVURLRequestGenerator.h>
#include <HVNetworker/SpdyLoadingLayer.h>

#include "HVRedaction.h"

#include <HVAnalytics/HVAnalytics.h>
#include <HVAnalytics/HVServerTrace.h>
#include <HVBase/HVAssert.h>
#include <HVBase/NSObject+HVDescribable.h>

#include <CoreFoundation/CFMediaClock.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSError.h>
#include <Foundation/NSException.h>
#include <Foundation/NSMutableString.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSOperationQueue.h>
#include <Foundation/NSURL.h>
#include <Foundation/NSURLCredential.h>
#include <Foundation/NSURLProtectionSpace.h>
#include <Foundation/NSURLResponse.h>
#include <Foundation/NSURLServerTrust.h>
#include <Security/SecPolicy.h>
#include <Security/SecTrust.h>

#include <cmath>

OBJC_REGISTER_CLASS(HVRequester)

NSString* const kHVHSTSProtocolSource = NSString::constantString("kHVHSTSProtocolSource");
NSString* const HVHSTSProtocolAllowDNSCaching = NSString::constantString("HVHSTSProtocolAllowDNSCaching");
NSString* const kURLProtocolUploadDelegate = NSString::constantString("kURLProtocolUploadDelegate");

using namespace HV::HVRequesterState;

namespace {

// Marks each requester's internal queue with the requester.
const char HVRequesterIsOnInternalQueueKey = 0;

double now()
{
    return CFMediaClockGetCurrent();
}

// A header field whatever the case of its name.
NSString* headerValue(NSDictionary* fields, NSString* name)
{
    if (!fields)
        return nullptr;
    NSString* found = nullptr;
    fields->enumerateKeysAndObjectsUsingBlock([&](NSObject* key, NSObject* value, bool* stop) {
        auto* field = dyn_cast<NSString>(key);
        if (field && field->caseInsensitiveCompare(name) == NSOrderedSame) {
            found = dyn_cast<NSString>(value);
            *stop = true;
        }
    });
    return found;
}

Ref<NSError> errorWithStatus(NSError* error, int32_t status)
{
    Ref<NSMutableDictionary> info = error->userInfo() ? error->userInfo()->mutableCopy() : NSMutableDictionary::dictionary();
    info->setObject(NSNumber::numberWithInt(status).get(), NSSTR("httpStatusCode"));
    return NSError::errorWithDomain(error->domain(), error->code(), info.get());
}

} // namespace

HVRequester::HVRequester(const Id<HVRequest>& request, HVURLRequestGenerator* generator, const Id<HVRequesterDelegate>& delegate,
    dispatch_queue_s* callbackQueue, bool allowUseOfDNSCache)
    : m_request(request)
    , m_delegate(delegate)
    , m_callbackQueue(callbackQueue)
    , m_internalQueue(dispatch_queue_create("com.halvora.requester.internal", DISPATCH_QUEUE_SERIAL))
    , m_events(request ? request->requesterEvents() : nullptr)
    , m_stateAnnouncer(HVRequesterStateAnnouncer::sharedInstance())
    , m_useDNSCache(allowUseOfDNSCache)
    , m_generator(generator)
    , m_additionalHeaders(NSMutableDictionary::dictionary())
{
    dispatch_queue_set_specific(m_internalQueue.get(), &HVRequesterIsOnInternalQueueKey, this, nullptr);
    if (NSObject* object = delegate.object()) {
        m_delegateDownloadProgress = object->respondsToSelector(SELECTOR(requester:didUpdateDownloadProgress:complete:requesterState:));
        m_delegateUploadProgress = object->respondsToSelector(SELECTOR(requester:didUpdateUploadProgress:complete:requesterState:));
        m_delegateHeaders = object->respondsToSelector(SELECTOR(requester:didReceiveHeaders:requesterState:));
        m_delegateData = object->respondsToSelector(SELECTOR(requester:didReceiveData:requesterState:));
        m_delegateResponse = object->respondsToSelector(SELECTOR(requester:didReceiveResponse:requesterState:finalResponse:));
        m_delegateFailure = object->respondsToSelector(SELECTOR(requester:didFailWithError:requesterState:));
        m_delegateCancel = object->respondsToSelector(SELECTOR(requesterDidCancel:requesterState:));
    }
    double queued = request ? request->requestTime() : 0;
    m_state = make<HVRequesterState>()->stateBySetting([queued](Record& record) { record.set<RequestAddTime>(queued); });
}

HVRequester::~HVRequester() = default;

NSOperationQueue* HVRequester::operationQueueForConnectionDelegate()
{
    static NSOperationQueue* const queue = [] {
        Ref<NSOperationQueue> made = make<NSOperationQueue>();
        made->setMaxConcurrentOperationCount(1);
        return made.leakRef();
    }();
    return queue;
}

bool HVRequester::isOnInternalQueue() const
{
    return dispatch_get_specific(&HVRequesterIsOnInternalQueueKey) == this;
}

void HVRequester::assertOnInternalQueue(const char* operation) const
{
    if (!isOnInternalQueue())
        HVFailAssert("%s must only be called on the internal queue", operation);
}

void HVRequester::onInternalQueue(std::function<void()> block)
{
    dispatch_async(m_internalQueue.get(), [self = Ref(this), block = std::move(block)] { block(); });
}

void HVRequester::setState(Ref<HVRequesterState> state)
{
    m_state = std::move(state);
}

void HVRequester::derive(const std::function<void(Record&)>& change)
{
    setState(m_state->stateBySetting(change));
}

template<class Message>
void HVRequester::tellDelegate(bool answers, Message message)
{
    if (!answers)
        return;
    dispatch_async(m_callbackQueue.get(), [self = Ref(this), message = std::move(message)] {
        if (Id<HVRequesterDelegate> delegate = self->delegate())
            message(delegate.get());
    });
}

void HVRequester::start()
{
    HVAnalyticsTracedDispatchAsyncForSite(HVAnalyticsTraceSiteRequesterStart, nullptr, m_internalQueue.get(), [self = Ref(this)] { self->_start(); });
}

void HVRequester::cancel()
{
    onInternalQueue([this] { _cancel(); });
}

Ref<HVRequesterState> HVRequester::state() const
{
    HVAssert(!isOnInternalQueue(), "%s must NOT be called on internal queue", "-[HVRequester state]");
    Ref<HVRequesterState> state;
    dispatch_sync(m_internalQueue.get(), [&] { state = m_state; });
    return state;
}

void HVRequester::setAdditionalValueForHTTPHeaderField(NSString* value, NSString* field)
{
    Ref<NSString> copiedValue = value ? Ref<NSString>(value->copy()) : nullptr;
    Ref<NSString> copiedField = field ? Ref<NSString>(field->copy()) : nullptr;
    onInternalQueue([this, copiedValue, copiedField] {
        if (!copiedField)
            return;
        if (copiedValue)
            m_additionalHeaders->setObject(copiedValue.get(), copiedField.get());
        else
            m_additionalHeaders->removeObjectForKey(copiedField.get());
    });
}

double HVRequester::requestTime() const
{
    return m_request ? m_request->requestTime() : 0;
}

Ref<NSURL> HVRequester::URL() const
{
    Locker locker { m_URLLock };
    return m_URL;
}

Ref<NSString> HVRequester::description() const
{
    return NSString::stringWithFormat("%@ %@", NSObject::description().get(), m_request.object());
}

void HVRequester::_start()
{
    assertOnInternalQueue("-[HVRequester _start]");
    Ref<NSMutableDictionary> properties = NSMutableDictionary::dictionary();
    if (m_allowSPDY) {
        properties->setObject(NSNumber::numberWithBool(true).get(), kSpdyAllowedKey);
        properties->setObject(NSNumber::numberWithUnsignedInt(m_spdyPriority).get(), kSpdyPriorityKey);
    }
    properties->setObject(NSSTR("hv_requester"), kHVHSTSProtocolSource);
    properties->setObject(NSNumber::numberWithBool(true).get(), HVHSTSProtocolAllowDNSCaching);
    properties->setObject(this, kURLProtocolUploadDelegate);
    Ref<NSMutableDictionary> headers = m_additionalHeaders->mutableCopy();

    Ref<HVServerRemoteNode> requestNode;
    if (Ref<HVServerThreadNode> threadNode = HVServerThreadNode::threadLocalNode()) {
        requestNode = threadNode->newRemoteChildNodeWithDescription(HVServerTraceRemoteRequestDescription, nullptr);
        if (requestNode) {
            if (Ref<NSString> metadata = requestNode->remoteMetadata())
                headers->setObject(metadata.get(), HVServerTraceMetadataHeader);
        }
    }

    Ref<NSMutableURLRequest> URLRequest = m_generator && m_request
        ? m_request->URLRequestWithGenerator(m_generator.get(), m_connectionType.get(), m_useDNSCache, headers.get(), properties.get(), m_timeoutInterval)
        : nullptr;
    if (!URLRequest) {
        Ref<HVRequesterState> state = _cleanup();
        Ref<NSError> error = NSError::errorWithDomain(HVAPIErrorDomain, HVAPIErrorCodeRequestGenerationFailed,
            NSDictionary::dictionaryWithObject(NSSTR("Request generation failed"), HVAPIExtraErrorInfo).get());
        _reportFailure(error.get(), state.get());
        return;
    }
    {
        Locker locker { m_URLLock };
        m_URL = URLRequest->URL();
    }
    if (m_events) {
        m_events->haveUrl(URLRequest->URL());
        m_events->requestClassType(NSString::stringWithUTF8String(m_request.object()->getClass()->name()).get());
        m_events->haveConnectionType(m_connectionType.get());
    }
    Ref<NSDictionary> requestHeaders = URLRequest->allHTTPHeaderFields();
    derive([&](Record& record) { record.set<HttpRequestHeaders>(requestHeaders); });
    if (m_logRequestURL)
        _writeDebugDescription(URLRequest.get());
    if (requestNode)
        requestNode->logRemoteRequestSend();

    m_connection = make<NSURLConnection>(URLRequest.get(), this, false);
    NSOperationQueue* connectionQueue = operationQueueForConnectionDelegate();
    HVAssert(connectionQueue, "HVRequester must not have a nil connectionQueue");
    m_connection->setDelegateQueue(connectionQueue);
    double begin = now();
    derive([begin](Record& record) { record.set<RequestBeginTime>(begin); });
    if (m_events)
        m_events->requestBegin();
    m_connection->start();
    _setLoading(true);
}

void HVRequester::_writeDebugDescription(NSURLRequest* URLRequest)
{
    Ref<NSMutableString> text = NSMutableString::stringWithFormat("<%s: %p>", URLRequest->getClass()->name(), URLRequest);
    text->appendFormat(" %@", URLRequest->HTTPMethod());
    text->appendFormat(" %@", HVRedactedURLString(URLRequest->URL()).get());
    Ref<NSDictionary> headers = URLRequest->allHTTPHeaderFields();
    if (headers && headers->count())
        text->appendFormat(" \n%@\n", HVRedactedHeaders(headers.get()).get());
    text->appendFormat(" request:\n%@\n", hv::f_infoDescription(m_request.object()).get());
    std::string bytes = text->utf8();
    NSData::dataWithBytes(bytes.data(), bytes.size())->writeToFile(m_logRequestURL->path().get(), false);
}

void HVRequester::_setLoading(bool loading)
{
    assertOnInternalQueue("-[HVRequester _setLoading:]");
    if (loading == m_loading)
        return;
    m_loading = loading;
    if (m_silentLoading)
        return;
    if (loading)
        HVNetworkActivityManager::sharedManager()->beginLoading();
    else
        HVNetworkActivityManager::sharedManager()->endLoading();
}

Ref<HVRequesterState> HVRequester::_cleanup()
{
    assertOnInternalQueue("-[HVRequester _cleanup]");
    if (m_connection) {
        m_connection->cancel();
        m_connection = nullptr;
    }
    m_generator = nullptr;
    _setLoading(false);
    return m_state;
}

void HVRequester::_cancel()
{
    Ref<HVRequesterState> state = _cleanup();
    tellDelegate(m_delegateCancel, [self = Ref(this), state](HVRequesterDelegate* delegate) { delegate->requesterDidCancel(self.get(), state.get()); });
}

void HVRequester::connectionDidReceiveResponse(NSURLConnection* connection, NSURLResponse* response)
{
    onInternalQueue([this, connection = Ref(connection), response = Ref(response)] {
        if (connection == m_connection)
            _didReceiveResponse(connection.get(), response.get());
    });
}

void HVRequester::_didReceiveResponse(NSURLConnection*, NSURLResponse* response)
{
    double arrival = now();
    if (!m_state->state().wasSet<RequestEndTime>())
        derive([arrival](Record& record) { record.set<RequestEndTime>(arrival); });
    derive([arrival](Record& record) { record.set<ResponseBeginTime>(arrival); });
    if (m_events) {
        m_events->bytesWrittenExpectedUp(m_expectedUploadTotal);
        m_events->responseBegin();
    }
    if (auto* HTTPResponse = dyn_cast<NSHTTPURLResponse>(response)) {
        NSDictionary* fields = HTTPResponse->allHeaderFields();
        if (NSString* length = headerValue(fields, NSSTR("Content-Length"))) {
            uint64_t onWire = static_cast<uint64_t>(length->longLongValue());
            derive([onWire](Record& record) { record.set<ExpectedBytesDownOnWire>(onWire); });
            if (m_events)
                m_events->totalBytesDownCompressed(static_cast<int64_t>(onWire));
        }
        NSString* marker = headerValue(fields, NSSTR("protocol-was: spdy"));
        bool usedSPDY = marker && marker->boolValue();
        derive([usedSPDY](Record& record) { record.set<DidUseSPDY>(usedSPDY); });
        if (usedSPDY && m_events)
            m_events->didUseSPDY();
        m_statusCode = static_cast<int32_t>(HTTPResponse->statusCode());
        m_httpResponseHeaders = fields;
        tellDelegate(m_delegateHeaders, [self = Ref(this), headers = Ref(fields), state = m_state](HVRequesterDelegate* delegate) {
            delegate->requesterDidReceiveHeaders(self.get(), headers.get(), state.get());
        });
        HVResponseHandlerFactory factory = m_request->responseHandlerFactory();
        if (!factory)
            NSException::raise(NSInternalInconsistencyException, "response handler factory cannot be nil.");
        m_responseHandler = factory(m_request, HTTPResponse);
        if (!m_responseHandler)
            NSException::raise(NSInternalInconsistencyException, "response handler cannot be nil.");
    } else {
        m_statusCode = 0;
        Ref<HVReceivedDataMemoryBuffer> buffer = make<HVReceivedDataMemoryBuffer>();
        m_responseHandler = Id<HVResponseHandling>(make<HVFileBasedResponseHandler>(m_request, Id<HVReceivedDataBufferProtocol>(buffer.get())));
    }
    if (response->expectedContentLength() >= 0) {
        uint64_t expected = static_cast<uint64_t>(response->expectedContentLength());
        derive([expected](Record& record) { record.set<ExpectedBytesDownUncompressed>(expected); });
    }
    _updateDownloadProgress();
    m_responseHandler->setDelegate(this);
    m_responseHandler->openHandler();
}

void HVRequester::connectionDidReceiveData(NSURLConnection* connection, NSData* data)
{
    onInternalQueue([this, connection = Ref(connection), data = Ref(data)] {
        if (connection == m_connection)
            _didReceiveData(connection.get(), data.get());
    });
}

void HVRequester::_didReceiveData(NSURLConnection*, NSData* data)
{
    uint64_t length = data->length();
    uint64_t total = m_state->bytesDownUncompressed() + length;
    derive([total](Record& record) { record.set<BytesDownUncompressed>(total); });
    if (m_events)
        m_events->bytesDownDelta(static_cast<int64_t>(length));
    _updateDownloadProgress();
    if (m_responseHandler)
        m_responseHandler->handleData(data);
    tellDelegate(m_delegateData, [self = Ref(this), data = Ref(data), state = m_state](HVRequesterDelegate* delegate) {
        delegate->requesterDidReceiveData(self.get(), data.get(), state.get());
    });
}

void HVRequester::connectionDidSendBodyData(NSURLConnection* connection, NSInteger, NSInteger totalBytesWritten, NSInteger totalBytesExpectedToWrite)
{
    onInternalQueue([this, connection = Ref(connection), totalBytesWritten, totalBytesExpectedToWrite] {
        if (connection == m_connection)
            _didSendBodyData(totalBytesWritten, totalBytesExpectedToWrite, true);
    });
}

void HVRequester::URLProtocolDidSendBodyData(NSObject*, int32_t, int32_t totalBytesWritten, int32_t totalBytesExpectedToWrite)
{
    onInternalQueue([this, totalBytesWritten, totalBytesExpectedToWrite] { _didSendBodyData(totalBytesWritten, totalBytesExpectedToWrite, false); });
}

void HVRequester::_didSendBodyData(int64_t totalBytesWritten, int64_t totalBytesExpectedToWrite, bool fromConnection)
{
    double reported = now();
    derive([&](Record& record) {
        record.set<RequestEndTime>(reported);
        record.set<BytesUp>(static_cast<uint64_t>(totalBytesWritten));
    });
    if (m_events) {
        if (fromConnection)
            m_events->bytesUp(totalBytesWritten);
        else
            m_events->bytesWrittenUp(totalBytesWritten);
    }
    m_expectedUploadTotal = totalBytesExpectedToWrite;
    _updateUploadProgress();
}

void HVRequester::_updateDownloadProgress()
{
    assertOnInternalQueue("-[HVRequester _updateDownloadProgress]");
    if (!m_state->wasSetExpectedBytesDownUncompressed() || !m_state->expectedBytesDownUncompressed())
        return;
    uint64_t received = m_state->bytesDownUncompressed();
    uint64_t expected = m_state->expectedBytesDownUncompressed();
    float progress = static_cast<float>(received) / static_cast<float>(expected);
    bool complete = received == expected;
    m_downloadProgress = progress;
    if (!(std::fabs(progress - m_lastDownloadProgress) > 0.01f || complete != m_downloadComplete))
        return;
    m_downloadComplete = complete;
    m_lastDownloadProgress = m_downloadProgress.load();
    tellDelegate(m_delegateDownloadProgress, [self = Ref(this), complete, state = m_state](HVRequesterDelegate* delegate) {
        delegate->requesterDidUpdateDownloadProgress(self.get(), self->downloadProgress(), complete, state.get());
    });
}

void HVRequester::_updateUploadProgress()
{
    assertOnInternalQueue("-[HVRequester _updateUploadProgress]");
    int64_t written = m_state->bytesUp();
    if (m_expectedUploadTotal < 0 || written < 0)
        return;
    float progress = 0;
    bool complete = false;
    if (m_expectedUploadTotal > 0) {
        complete = written == m_expectedUploadTotal;
        progress = static_cast<float>(written) / static_cast<float>(m_expectedUploadTotal);
    }
    m_uploadProgress = progress;
    if (!(std::fabs(progress - m_lastUploadProgress) > 0.01f || complete != m_uploadComplete))
        return;
    m_uploadComplete = complete;
    m_lastUploadProgress = m_uploadProgress.load();
    tellDelegate(m_delegateUploadProgress, [self = Ref(this), complete, state = m_state](HVRequesterDelegate* delegate) {
        delegate->requesterDidUpdateUploadProgress(self.get(), self->uploadProgress(), complete, state.get());
    });
}

void HVRequester::connectionDidFinishLoading(NSURLConnection* connection)
{
    onInternalQueue([this, connection = Ref(connection)] {
        if (connection != m_connection)
            return;
        if (m_responseHandler)
            m_responseHandler->closeHandler();
        _cleanup();
    });
}

void HVRequester::connectionDidFailWithError(NSURLConnection* connection, NSError* error)
{
    onInternalQueue([this, connection = Ref(connection), error = Ref(error)] {
        if (connection == m_connection)
            _fail(error.get());
    });
}

Ref<NSCachedURLResponse> HVRequester::connectionWillCacheResponse(NSURLConnection*, NSCachedURLResponse* cachedResponse)
{
    if (m_request && m_request->cachePolicy() == NSURLRequestReloadIgnoringLocalCacheData)
        return nullptr;
    return cachedResponse;
}

bool HVRequester::connectionCanAuthenticateAgainstProtectionSpace(NSURLConnection*, NSURLProtectionSpace* protectionSpace)
{
    return protectionSpace && protectionSpace->authenticationMethod() && protectionSpace->authenticationMethod()->isEqualToString(NSURLAuthenticationMethodServerTrust);
}

void HVRequester::connectionDidReceiveAuthenticationChallenge(NSURLConnection* connection, NSURLAuthenticationChallenge* challenge)
{
    onInternalQueue([this, connection = Ref(connection), challenge = Ref(challenge)] { _didReceiveAuthenticationChallenge(connection.get(), challenge.get()); });
}

void HVRequester::_didReceiveAuthenticationChallenge(NSURLConnection* connection, NSURLAuthenticationChallenge* challenge)
{
    NSURLProtectionSpace* space = challenge->protectionSpace();
    HVAssert(connectionCanAuthenticateAgainstProtectionSpace(connection, space), "we should not be called if canAuthenticateAgainstProtectionSpace returned false");
    SecTrust* trust = space ? space->serverTrust() : nullptr;
    NSURLRequest* original = connection->originalRequest();
    Ref<NSString> hostHeader = original ? original->valueForHTTPHeaderField(NSSTR("Host")) : nullptr;
    Ref<NSString> host = hostHeader ? hostHeader : (original && original->URL() ? original->URL()->host() : nullptr);
    Ref<NSDictionary> headers = original ? original->allHTTPHeaderFields() : nullptr;
    derive([&](Record& record) { record.set<HttpRequestHeaders>(headers); });

    // The chain must verify against the trust store for the name the
    // request is meant for (the "Host" header when the URL holds an address).
    bool accepted = false;
    if (trust && host) {
        Ref<SecTrust> evaluated;
        if (SecTrustCreateWithCertificates(SecTrustCopyCertificates(trust).get(), SecPolicyCreateSSL(true, host.get()).get(), &evaluated) == errSecSuccess) {
            SecTrustResultType result = kSecTrustResultInvalid;
            accepted = SecTrustEvaluate(evaluated.get(), &result) == errSecSuccess
                && (result == kSecTrustResultUnspecified || result == kSecTrustResultProceed);
        }
    }
    if (accepted) {
        if (const Id<NSURLAuthenticationChallengeSender>& sender = challenge->sender())
            sender->useCredential(NSURLCredential::credentialForTrust(trust).get(), challenge);
        return;
    }
    HVAnalytics::sharedAnalytics()->logCounterEvent(NSSTR("locally_failing_ssl_challenges"));
    operationQueueForConnectionDelegate()->addOperationWithBlock([self = Ref(this), connection = Ref(connection), challenge = Ref(challenge)] {
        self->connectionDidCancelAuthenticationChallenge(connection.get(), challenge.get());
    });
}

void HVRequester::connectionDidCancelAuthenticationChallenge(NSURLConnection* connection, NSURLAuthenticationChallenge*)
{
    onInternalQueue([this, connection = Ref(connection)] {
        if (connection != m_connection)
            return;
        NSURLRequest* original = connection->originalRequest();
        Ref<NSString> host = original && original->URL() ? original->URL()->host() : nullptr;
        Ref<NSError> error = NSError::errorWithDomain(HVAPIErrorDomain, HVAPIErrorCodeSecureConnectionFailed,
            NSDictionary::dictionaryWithKeysAndObjects({
                { HVAPIExtraErrorInfo, NSString::stringWithFormat("Failed to establish secure SSL connection to host %@", host.get()).get() },
                { HVAPIErrorIsTransientKey, NSNumber::numberWithBool(false).get() },
            }).get());
        _fail(error.get());
    });
}

void HVRequester::responseHandlerDidHandleResponse(HVResponseHandling*, NSObject* response, bool finalResponse)
{
    assertOnInternalQueue("-[HVRequester responseHandler:didHandleResponse:finalResponse:]");
    if (finalResponse) {
        _finishStep();
        _finalize(true);
    }
    Ref<NSObject> result(response);
    Ref<HVRequesterState> state = m_state;
    if (!m_delegateResponse)
        return;
    HVAnalyticsTracedDispatchAsync(m_callbackQueue.get(), [self = Ref(this), result, state, finalResponse] {
        if (Id<HVRequesterDelegate> delegate = self->delegate())
            delegate->requesterDidReceiveResponse(self.get(), result.get(), state.get(), finalResponse);
    });
}

void HVRequester::responseHandlerDidFailWithError(HVResponseHandling*, NSError* error)
{
    assertOnInternalQueue("-[HVRequester responseHandler:didFailWithError:]");
    _fail(error);
}

void HVRequester::responseHandlerDidProcessBytes(HVResponseHandling*, uint32_t)
{
    assertOnInternalQueue("-[HVRequester responseHandler:didProcessBytes:]");
}

void HVRequester::_finishStep()
{
    assertOnInternalQueue("-[HVRequester _finishStep]");
    double end = now();
    derive([end](Record& record) { record.set<ResponseEndTime>(end); });
    if (m_events) {
        m_events->didFinishRequest();
        m_events->bytesDown(static_cast<int64_t>(m_state->bytesDownUncompressed()));
    }
}

void HVRequester::_finalize(bool success)
{
    assertOnInternalQueue("-[HVRequester _finalize:]");
    HVAssert(m_state->responseEndTime() - m_state->requestBeginTime() >= 0);
    double queued = requestTime();
    setState(m_state->stateBySettingIfUnset<RequestBeginTime>(queued));
    setState(m_state->stateBySettingIfUnset<RequestEndTime>(m_state->requestBeginTime()));
    setState(m_state->stateBySettingIfUnset<ResponseBeginTime>(m_state->requestEndTime()));
    setState(m_state->stateBySettingIfUnset<ResponseEndTime>(m_state->responseBeginTime()));
    Ref<NSURL> URL = this->URL();
    Ref<NSDictionary> headers = m_httpResponseHeaders;
    derive([&](Record& record) {
        record.set<HttpResponseHeaders>(headers);
        record.set<Url>(URL);
        record.set<Success>(success);
    });
    m_stateAnnouncer->processFinalizedState(m_state.get());
    HVAnalytics::sharedAnalytics()->logNetworkRequestWithURL(URL.get(), queued, m_state->requestBeginTime(), m_state->requestEndTime(),
        m_state->responseBeginTime(), m_state->responseEndTime(), m_state->bytesUp(), static_cast<int64_t>(m_state->bytesDownUncompressed()), success);
}

void HVRequester::_fail(NSError* error)
{
    assertOnInternalQueue("-[HVRequester _fail:]");
    _finishStep();
    Ref<HVRequesterState> state = _cleanup();
    Ref<NSError> reported = error ? Ref<NSError>(error)
                                  : NSError::errorWithDomain(HVAPIErrorDomain, HVAPIErrorCodeUnknown,
                                      NSDictionary::dictionaryWithObject(NSSTR("Unknown error"), HVAPIDeveloperFacingErrorDescriptionKey).get());
    _reportFailure(errorWithStatus(reported.get(), m_statusCode).get(), state.get());
}

void HVRequester::_reportFailure(NSError* error, HVRequesterState* state)
{
    assertOnInternalQueue("-[HVRequester _didFailWithError:requesterState:]");
    if (m_events)
        m_events->didFail();
    _finalize(false);
    if (!m_delegateFailure)
        return;
    HVAnalyticsTracedDispatchAsync(m_callbackQueue.get(), [self = Ref(this), error = Ref(error), state = Ref(state)] {
        if (Id<HVRequesterDelegate> delegate = self->delegate())
            delegate->requesterDidFailWithError(self.get(), error.get(), state.get());
    });
}
