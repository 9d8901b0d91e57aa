// HVService.h: the callback-style front end of the networker. A send wraps
// one network request in a networker request with the transfer settings of
// a network configuration, hands it to the networker and returns a token
// that cancels the transaction or changes its priority. The first success,
// failure or cancellation ends the transaction; its callbacks, and the
// progress before it, run asynchronously on the caller's queue.
//
// The open transactions live in a map that only the service's serial queue
// "com.networker.service" touches; the networker requests the service makes
// deliver their events there.
#pragma once

#include <HVNetworker/HVNetworkConfiguration.h>
#include <HVNetworker/HVNetworkDispatch.h>
#include <HVNetworker/HVNetworkerRequest.h>
#include <HVNetworker/HVServiceTransactionToken.h>

#include <HVBase/HVQueuePerformer.h>

#include <Foundation/NSDictionary.h>
#include <dispatch/queue.h>

#include <functional>
#include <unordered_map>

class NSError;

// The domain "com.halvora.service".
extern NSString* const HVServiceErrorDomain;
enum HVServiceErrorType : NSInteger {
    HVServiceErrorTypeFailed = 1,
    HVServiceErrorTypeNoConnection = 2,
    HVServiceErrorTypeCancelled = 3,
};

class HVNetworkTransportProgress : public NSObject {
    OBJC_CLASS(HVNetworkTransportProgress, NSObject)
public:
    HVNetworkTransportProgress(float progress, bool complete) : m_progress(progress), m_complete(complete) { }
    float progress() const { return m_progress; }
    bool complete() const { return m_complete; }

private:
    const float m_progress;
    const bool m_complete;
};

using HVServiceSuccessCallback = std::function<void(NSObject* result)>;
using HVServiceFailureCallback = std::function<void(NSError* error)>;
// upload is false for download progress.
using HVServiceProgressCallback = std::function<void(HVNetworkTransportProgress* progress, bool upload)>;
using HVServiceConfigurationCallback = std::function<void(const Id<HVNetworkConfigurationProtocol>& configuration)>;

// A networker request around one network request; keeps the response
// headers when they arrive.
class HVServiceNetworkerRequest : public HVNetworkerRequest {
    OBJC_CLASS(HVServiceNetworkerRequest, HVNetworkerRequest)
public:
    HVServiceNetworkerRequest(const Id<HVPerforming>& callbackPerformer, const Id<HVRequest>& request);
    ~HVServiceNetworkerRequest() override;

    Id<HVRequest> networkRequest() const override { return m_request; }
    // On the service queue.
    NSDictionary* headers() const { return m_headers.get(); }
    void setHeaders(NSDictionary* headers);

private:
    const Id<HVRequest> m_request;
    Ref<NSDictionary> m_headers;
};

// One transaction's delivery settings; read-only.
class HVServiceCallbacks : public NSObject {
    OBJC_CLASS(HVServiceCallbacks, NSObject)
public:
    HVServiceCallbacks(HVServiceSuccessCallback success, HVServiceFailureCallback failure, HVServiceProgressCallback progress, HVNetworkConfiguration* configuration,
        dispatch_queue_s* callbackQueue);
    ~HVServiceCallbacks() override;

    const HVServiceSuccessCallback& successCallback() const { return m_successCallback; }
    const HVServiceFailureCallback& failureCallback() const { return m_failureCallback; }
    const HVServiceProgressCallback& progressCallback() const { return m_progressCallback; }
    HVNetworkConfiguration* networkConfiguration() const { return m_networkConfiguration.get(); }
    dispatch_queue_s* callbackQueue() const { return m_callbackQueue.get(); }

private:
    const HVServiceSuccessCallback m_successCallback;
    const HVServiceFailureCallback m_failureCallback;
    const HVServiceProgressCallback m_progressCallback;
    const Ref<HVNetworkConfiguration> m_networkConfiguration;
    const Ref<dispatch_queue_s> m_callbackQueue;
};

class HVService : public NSObject, public HVServiceTransactionTokenDelegate, public HVNetworkerRequestDelegate {
    OBJC_CLASS(HVService, NSObject, HVServiceTransactionTokenDelegate, HVNetworkerRequestDelegate)
public:
    explicit HVService(const Id<HVNetworkDispatch>& networker);
    HVService(const Id<HVNetworkDispatch>& networker, dispatch_queue_s* queue);
    ~HVService() override;

    // Any thread. The callback queue is required; the callbacks may be
    // empty. The configuration callback may change a new default
    // configuration before the request is built.
    Id<HVServiceTransactionMutating> sendRequest(const Id<HVRequest>& request, dispatch_queue_s* callbackQueue, HVServiceSuccessCallback success,
        HVServiceFailureCallback failure, HVServiceProgressCallback progress, HVServiceConfigurationCallback configure);

    // errorWithType:underlyingError:
    static Ref<NSError> errorWithType(HVServiceErrorType type, NSError* underlyingError);
    // The service error code of a networker request's failure.
    static HVServiceErrorType errorTypeForError(NSError* error);

    // HVServiceTransactionTokenDelegate.
    void serviceShouldCancelRequest(HVServiceNetworkerRequest* request) override;
    // At once, on the calling thread.
    void serviceShouldChangePriorityForRequest(HVServiceNetworkerRequest* request, uint32_t priority) override;

    // HVNetworkerRequestDelegate, on the service queue.
    void networkerRequestDidReceiveHeaders(HVNetworkerRequest* request, NSDictionary* headers) override;
    void networkerRequestDidSucceed(HVNetworkerRequest* request, NSObject* result) override;
    void networkerRequestDidFail(HVNetworkerRequest* request, NSError* error) override;
    void networkerRequestDidCancel(HVNetworkerRequest* request) override;
    void networkerRequestDidUpdateDownloadProgress(HVNetworkerRequest* request, float progress, bool complete) override;
    void networkerRequestDidUpdateUploadProgress(HVNetworkerRequest* request, float progress, bool complete) override;

    dispatch_queue_s* queue() const { return m_queue.get(); }

private:
    Id<HVServiceTransactionMutating> _handleRequest(const Id<HVRequest>& request, dispatch_queue_s* callbackQueue, HVServiceSuccessCallback success,
        HVServiceFailureCallback failure, HVServiceProgressCallback progress, HVServiceConfigurationCallback configure, HVNetworkConfiguration* configuration);
    // The transaction's callbacks, taken out of the map; nil when it ended.
    Ref<HVServiceCallbacks> _endTransaction(HVNetworkerRequest* request);
    void _deliverProgress(HVNetworkerRequest* request, float progress, bool complete, bool upload);

    const Id<HVNetworkDispatch> m_networker;
    const Ref<dispatch_queue_s> m_queue;
    const Ref<HVQueuePerformer> m_queuePerformer;
    // On the queue. Requests compare by identity.
    std::unordered_map<HVNetworkerRequest*, std::pair<Ref<HVNetworkerRequest>, Ref<HVServiceCallbacks>>> m_requestToCallbackMap;
};
