// HVService.cpp
#include <HVNetworker/HVService.h>

#include <HVNetworker/HVAPIErrors.h>
#include <HVNetworker/HVRequestRetryPolicy.h>

#include <HVBase/HVAssert.h>

#include <Foundation/NSError.h>

NSString* const HVServiceErrorDomain = NSString::constantString("com.halvora.service");

OBJC_REGISTER_CLASS(HVNetworkTransportProgress)
OBJC_REGISTER_CLASS(HVServiceNetworkerRequest)
OBJC_REGISTER_CLASS(HVServiceCallbacks)
OBJC_REGISTER_CLASS(HVService)

HVServiceNetworkerRequest::HVServiceNetworkerRequest(const Id<HVPerforming>& callbackPerformer, const Id<HVRequest>& request)
    : HVNetworkerRequest(callbackPerformer)
    , m_request(request)
{
}

HVServiceNetworkerRequest::~HVServiceNetworkerRequest() = default;

void HVServiceNetworkerRequest::setHeaders(NSDictionary* headers)
{
    m_headers = headers ? headers->copy() : nullptr;
}

HVServiceCallbacks::HVServiceCallbacks(HVServiceSuccessCallback success, HVServiceFailureCallback failure, HVServiceProgressCallback progress,
    HVNetworkConfiguration* configuration, dispatch_queue_s* callbackQueue)
    : m_successCallback(std::move(success))
    , m_failureCallback(std::move(failure))
    , m_progressCallback(std::move(progress))
    , m_networkConfiguration(configuration)
    , m_callbackQueue(callbackQueue)
{
}

HVServiceCallbacks::~HVServiceCallbacks() = default;

HVService::HVService(const Id<HVNetworkDispatch>& networker)
    : HVService(networker, dispatch_queue_create("com.networker.service", DISPATCH_QUEUE_SERIAL).get())
{
}

HVService::HVService(const Id<HVNetworkDispatch>& networker, dispatch_queue_s* queue)
    : m_networker(networker)
    , m_queue(queue)
    , m_queuePerformer(HVQueuePerformer::queuePerformerWithQueue<HVQueuePerformer>(queue))
{
}

HVService::~HVService() = default;

Id<HVServiceTransactionMutating> HVService::sendRequest(const Id<HVRequest>& request, dispatch_queue_s* callbackQueue, HVServiceSuccessCallback success,
    HVServiceFailureCallback failure, HVServiceProgressCallback progress, HVServiceConfigurationCallback configure)
{
    return _handleRequest(request, callbackQueue, std::move(success), std::move(failure), std::move(progress), std::move(configure),
        HVNetworkConfiguration::defaultConfiguration().get());
}

Id<HVServiceTransactionMutating> HVService::_handleRequest(const Id<HVRequest>& request, dispatch_queue_s* callbackQueue, HVServiceSuccessCallback success,
    HVServiceFailureCallback failure, HVServiceProgressCallback progress, HVServiceConfigurationCallback configure, HVNetworkConfiguration* configuration)
{
    HVAssert(callbackQueue, "A callback queue is required");
    if (configure)
        configure(Id<HVNetworkConfigurationProtocol>(configuration));
    request->setResponseHandlerFactory(configuration->responseHandlerFactory());
    auto networkerRequest = make<HVServiceNetworkerRequest>(Id<HVPerforming>(m_queuePerformer.get()), request);
    networkerRequest->setDelegate(Id<HVNetworkerRequestDelegate>(this));
    auto token = make<HVServiceTransactionToken>(networkerRequest.get(), Id<HVServiceTransactionTokenDelegate>(this));
    auto callbacks = make<HVServiceCallbacks>(std::move(success), std::move(failure), std::move(progress), configuration, callbackQueue);
    networkerRequest->setDisableSPDY(!configuration->shouldUseSPDY());
    networkerRequest->setRetryPolicy(configuration->retryPolicy());
    networkerRequest->setPriority(configuration->requestPriority());
    Ref<HVService> self = this;
    dispatch_async(m_queue.get(), [self, networkerRequest, callbacks] {
        self->m_requestToCallbackMap.try_emplace(networkerRequest.get(), networkerRequest, callbacks);
        self->m_networker->addRequest(networkerRequest.get());
    });
    return Id<HVServiceTransactionMutating>(token.get());
}

Ref<NSError> HVService::errorWithType(HVServiceErrorType type, NSError* underlyingError)
{
    Ref<NSDictionary> info = underlyingError ? NSDictionary::dictionaryWithObject(underlyingError, NSUnderlyingErrorKey) : NSDictionary::dictionary();
    return NSError::errorWithDomain(HVServiceErrorDomain, type, info.get());
}

HVServiceErrorType HVService::errorTypeForError(NSError* error)
{
    if (!error || error->domain()->isEqualToString(HVAPIErrorDomain) || !error->domain()->isEqualToString(NSURLErrorDomain))
        return HVServiceErrorTypeFailed;
    switch (error->code()) {
    case 1:
    case 302:
    case -1003:
    case -1004:
    case -1009:
    case -1020:
        return HVServiceErrorTypeNoConnection;
    case -999:
    case -72005:
        return HVServiceErrorTypeCancelled;
    default:
        return HVServiceErrorTypeFailed;
    }
}

void HVService::serviceShouldCancelRequest(HVServiceNetworkerRequest* request)
{
    Ref<HVService> self = this;
    Ref<HVServiceNetworkerRequest> cancelled = request;
    dispatch_async(m_queue.get(), [self, cancelled] {
        if (self->m_requestToCallbackMap.contains(cancelled.get()))
            self->m_networker->cancelRequests(NSArray::arrayWithObject(cancelled.get()).get());
    });
}

void HVService::serviceShouldChangePriorityForRequest(HVServiceNetworkerRequest* request, uint32_t priority)
{
    request->setPriority(priority);
}

Ref<HVServiceCallbacks> HVService::_endTransaction(HVNetworkerRequest* request)
{
    auto found = m_requestToCallbackMap.find(request);
    if (found == m_requestToCallbackMap.end())
        return nullptr;
    Ref<HVServiceCallbacks> callbacks = found->second.second;
    m_requestToCallbackMap.erase(found);
    return callbacks;
}

void HVService::networkerRequestDidReceiveHeaders(HVNetworkerRequest* request, NSDictionary* headers)
{
    if (auto* serviceRequest = dyn_cast<HVServiceNetworkerRequest>(request))
        serviceRequest->setHeaders(headers);
}

void HVService::networkerRequestDidSucceed(HVNetworkerRequest* request, NSObject* result)
{
    Ref<HVServiceCallbacks> callbacks = _endTransaction(request);
    if (!callbacks || !callbacks->successCallback())
        return;
    Ref<NSObject> value = result;
    dispatch_async(callbacks->callbackQueue(), [callbacks, value] { callbacks->successCallback()(value.get()); });
}

void HVService::networkerRequestDidFail(HVNetworkerRequest* request, NSError* error)
{
    Ref<HVServiceCallbacks> callbacks = _endTransaction(request);
    if (!callbacks || !callbacks->failureCallback())
        return;
    Ref<NSError> serviceError = errorWithType(errorTypeForError(error), error);
    dispatch_async(callbacks->callbackQueue(), [callbacks, serviceError] { callbacks->failureCallback()(serviceError.get()); });
}

void HVService::networkerRequestDidCancel(HVNetworkerRequest* request)
{
    Ref<HVServiceCallbacks> callbacks = _endTransaction(request);
    if (!callbacks || !callbacks->failureCallback())
        return;
    Ref<NSError> serviceError = errorWithType(HVServiceErrorTypeCancelled, nullptr);
    dispatch_async(callbacks->callbackQueue(), [callbacks, serviceError] { callbacks->failureCallback()(serviceError.get()); });
}

void HVService::_deliverProgress(HVNetworkerRequest* request, float progress, bool complete, bool upload)
{
    auto found = m_requestToCallbackMap.find(request);
    if (found == m_requestToCallbackMap.end())
        return;
    Ref<HVServiceCallbacks> callbacks = found->second.second;
    if (!callbacks->progressCallback())
        return;
    auto report = make<HVNetworkTransportProgress>(progress, complete);
    dispatch_async(callbacks->callbackQueue(), [callbacks, report, upload] { callbacks->progressCallback()(report.get(), upload); });
}

void HVService::networkerRequestDidUpdateDownloadProgress(HVNetworkerRequest* request, float progress, bool complete)
{
    _deliverProgress(request, progress, complete, false);
}

void HVService::networkerRequestDidUpdateUploadProgress(HVNetworkerRequest* request, float progress, bool complete)
{
    _deliverProgress(request, progress, complete, true);
}
