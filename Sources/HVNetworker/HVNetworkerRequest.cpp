// HVNetworkerRequest.cpp
#include <HVNetworker/HVNetworkerRequest.h>

#include <HVNetworker/HVNetworkDispatch.h>
#include <HVNetworker/HVRequestRetryPolicy.h>
#include <HVNetworker/HVRequestRetryState.h>
#include <HVNetworker/HVRequesterEvents.h>
#include <HVNetworker/HVURLRequestGenerator.h>

#include <HVAnalytics/HVServerTrace.h>
#include <HVBase/HVAssert.h>
#include <HVBase/HVCallPath.h>
#include <HVBase/HVPerforming.h>
#include <HVBase/HVTrace.h>
#include <HVBase/NSString+HVBase.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSError.h>
#include <Foundation/NSMutableString.h>

OBJC_REGISTER_CLASS(HVNetworkerRequest)

const int32_t HVNetworkerRequestOrderPrefetch = INT32_MAX;
const int32_t HVNetworkerRequestOrderFirst = INT32_MIN;

namespace {

Ref<NSString> copied(NSString* string)
{
    return string ? Ref<NSString>(string->copy()) : nullptr;
}

} // namespace

Ref<NSString> HVNetworkerRequest::stringWithStatus(HVNetworkerRequestStatus status)
{
    switch (status) {
    case HVNetworkerRequestStatusInit:
        return NSSTR("Init");
    case HVNetworkerRequestStatusPending:
        return NSSTR("Pending");
    case HVNetworkerRequestStatusServing:
        return NSSTR("Serving");
    case HVNetworkerRequestStatusDone:
        return NSSTR("Done");
    case HVNetworkerRequestStatusCancelled:
        return NSSTR("Cancelled");
    }
    HVAssertNotReached();
    return nullptr;
}

HVNetworkerRequest::HVNetworkerRequest(const Id<HVPerforming>& callbackPerformer)
    : HVNetworkerRequest(callbackPerformer, dispatch_queue_create("com.halvora.networkerrequest.internal", DISPATCH_QUEUE_SERIAL).get())
{
}

HVNetworkerRequest::HVNetworkerRequest(const Id<HVPerforming>& callbackPerformer, dispatch_queue_s* queue)
    : m_queue(queue)
    , m_announcer(make<HVNetworkerRequestListenerAnnouncer>())
    , m_scenePath(kHVScenePathBackground)
    , m_callbackPerformer(callbackPerformer)
    , m_urlRequestGenerator(HVURLRequestGenerator::sharedURLRequestGenerator())
{
    Ref<HVTracer> trace = HVTraceBegin("%s", "-[HVNetworkerRequest initWithCallbackPerformer:queue:]");
    HVTraceEnd(std::move(trace));
}

HVNetworkerRequest::~HVNetworkerRequest() = default;

void HVNetworkerRequest::setDelegate(const Id<HVNetworkerRequestDelegate>& delegate)
{
    HVAssert(!(hasNetworker() && delegate));
    if (delegate == m_delegateUntilCleanup)
        return;
    m_delegateUntilCleanup = delegate;
    NSObject* object = delegate.object();
    auto answers = [object](SEL selector) { return object && object->respondsToSelector(selector); };
    m_delegateDidStart = answers(SELECTOR(networkerRequestDidStart:));
    m_delegateDidSucceed = answers(SELECTOR(networkerRequest:didSucceed:));
    m_delegateDidFail = answers(SELECTOR(networkerRequest:didFail:));
    m_delegateDidCancel = answers(SELECTOR(networkerRequestDidCancel:));
    m_delegateDidUpdateDownloadProgress = answers(SELECTOR(networkerRequest:didUpdateDownloadProgress:complete:));
    m_delegateDidUpdateUploadProgress = answers(SELECTOR(networkerRequest:didUpdateUploadProgress:complete:));
    m_delegateDidReceiveData = answers(SELECTOR(networkerRequest:didReceiveData:));
    m_delegateDidReceiveHeaders = answers(SELECTOR(networkerRequest:didReceiveHeaders:));
    m_delegateWillRetryWithPolicy = answers(SELECTOR(networkerRequest:willRetryWithPolicy:));
}

void HVNetworkerRequest::setCallbackPerformer(const Id<HVPerforming>& performer)
{
    HVAssert(!hasNetworker());
    if (!(performer == m_callbackPerformer))
        m_callbackPerformer = performer;
}

void HVNetworkerRequest::setCleanupPerformer(const Id<HVPerforming>& performer)
{
    HVAssert(!hasNetworker());
    if (!(performer == m_cleanupPerformer))
        m_cleanupPerformer = performer;
}

void HVNetworkerRequest::setSuccessBlock(HVNetworkerRequestSuccessBlock block)
{
    HVAssert(!hasNetworker());
    m_successBlock = std::move(block);
}

void HVNetworkerRequest::setFailureBlock(HVNetworkerRequestFailureBlock block)
{
    HVAssert(!hasNetworker());
    m_failureBlock = std::move(block);
}

void HVNetworkerRequest::cancel()
{
    setNeedsCancel();
    if (Id<HVNetworkDispatch> networker = this->networker())
        networker->cancelRequests(NSArray::arrayWithObjects({ this }).get());
}

void HVNetworkerRequest::networkerRequestWillStart(NSObject* requester)
{
    m_announcer->announce(&HVNetworkerRequestListener::networkerRequestWillStartWithRequester, this, requester);
}

void HVNetworkerRequest::performCallbackBlock(std::function<void()> block)
{
    if (Id<HVPerforming> performer = m_callbackPerformer) {
        HVAnalyticsTracedDispatchAsync(m_queue.get(), [performer, block = std::move(block)]() mutable { performer->performBlock(std::move(block)); });
        return;
    }
    HVAnalyticsTracedDispatchAsync(m_queue.get(), std::move(block));
}

void HVNetworkerRequest::performCallbackBlock(std::function<void()> block, std::function<void()> finalizer)
{
    performCallbackBlock([block = std::move(block), finalizer = std::move(finalizer)] {
        block();
        finalizer();
    });
}

void HVNetworkerRequest::_cleanup()
{
    Id<HVPerforming> performer = m_cleanupPerformer;
    m_networker = nullptr;
    if (!performer) {
        setDelegate(nullptr);
        setSuccessBlock(nullptr);
        setFailureBlock(nullptr);
        return;
    }
    // The last references go in the performer's context.
    auto delegate = std::make_shared<Id<HVNetworkerRequestDelegate>>(m_delegateUntilCleanup);
    auto success = std::make_shared<HVNetworkerRequestSuccessBlock>(m_successBlock);
    auto failure = std::make_shared<HVNetworkerRequestFailureBlock>(m_failureBlock);
    setDelegate(nullptr);
    setSuccessBlock(nullptr);
    setFailureBlock(nullptr);
    performer->performBlock([delegate, success, failure] {
        *delegate = nullptr;
        *success = nullptr;
        *failure = nullptr;
    });
}

Ref<NSString> HVNetworkerRequest::analyticsUUID() const
{
    Locker locker { m_UUIDLock };
    if (!m_analyticsUUID)
        m_analyticsUUID = hv::hv_newUUID();
    return m_analyticsUUID;
}

void HVNetworkerRequest::handlerDidStartRequest(NSObject*)
{
    if (!m_delegateDidStart)
        return;
    performCallbackBlock([self = Ref(this)] {
        if (Id<HVNetworkerRequestDelegate> delegate = self->m_delegateUntilCleanup)
            delegate->networkerRequestDidStart(self.get());
    });
}

void HVNetworkerRequest::handlerDidReceiveHeaders(NSObject*, NSDictionary* headers)
{
    m_announcer->announce(&HVNetworkerRequestListener::networkerRequestDidReceiveHeaders, headers);
    if (!m_delegateDidReceiveHeaders)
        return;
    performCallbackBlock([self = Ref(this), headers = Ref(headers)] {
        if (Id<HVNetworkerRequestDelegate> delegate = self->m_delegateUntilCleanup)
            delegate->networkerRequestDidReceiveHeaders(self.get(), headers.get());
    });
}

void HVNetworkerRequest::handlerDidReceiveData(NSObject*, NSData* data)
{
    if (!m_delegateDidReceiveData)
        return;
    performCallbackBlock([self = Ref(this), data = Ref(data)] {
        if (Id<HVNetworkerRequestDelegate> delegate = self->m_delegateUntilCleanup)
            delegate->networkerRequestDidReceiveData(self.get(), data.get());
    });
}

void HVNetworkerRequest::handlerDidUpdateDownloadProgress(NSObject*, float progress, bool complete)
{
    if (!m_delegateDidUpdateDownloadProgress)
        return;
    performCallbackBlock([self = Ref(this), progress, complete] {
        if (Id<HVNetworkerRequestDelegate> delegate = self->m_delegateUntilCleanup)
            delegate->networkerRequestDidUpdateDownloadProgress(self.get(), progress, complete);
    });
}

void HVNetworkerRequest::handlerDidUpdateUploadProgress(NSObject*, float progress, bool complete)
{
    if (!m_delegateDidUpdateUploadProgress)
        return;
    performCallbackBlock([self = Ref(this), progress, complete] {
        if (Id<HVNetworkerRequestDelegate> delegate = self->m_delegateUntilCleanup)
            delegate->networkerRequestDidUpdateUploadProgress(self.get(), progress, complete);
    });
}

void HVNetworkerRequest::handlerWillRetryWithPolicy(NSObject*, HVRequestRetryPolicy* policy)
{
    if (!m_delegateWillRetryWithPolicy)
        return;
    performCallbackBlock([self = Ref(this), policy = Ref(policy)] {
        if (Id<HVNetworkerRequestDelegate> delegate = self->m_delegateUntilCleanup)
            delegate->networkerRequestWillRetryWithPolicy(self.get(), policy.get());
    });
}

// Tells the listeners at once, then delivers the callback with the cleanup
// (when asked) after it. The delegate and blocks are read when the callback
// runs, so a cleanup that an earlier delivery made is seen.
void HVNetworkerRequest::finish(std::function<void()> callback, bool cleanup)
{
    m_announcer->announce(&HVNetworkerRequestListener::networkerRequestDidFinish, this);
    if (!cleanup) {
        performCallbackBlock(std::move(callback));
        return;
    }
    performCallbackBlock(std::move(callback), [self = Ref(this)] { self->_cleanup(); });
}

void HVNetworkerRequest::handlerDidSucceed(NSObject*, NSObject* result, bool final)
{
    finish(
        [self = Ref(this), result = Ref(result)] {
            if (self->m_successBlock)
                self->m_successBlock(self.get(), result.get());
            if (self->m_delegateDidSucceed)
                if (Id<HVNetworkerRequestDelegate> delegate = self->m_delegateUntilCleanup)
                    delegate->networkerRequestDidSucceed(self.get(), result.get());
        },
        final);
}

void HVNetworkerRequest::handlerDidFail(NSObject*, NSError* error)
{
    finish(
        [self = Ref(this), error = Ref(error)] {
            if (self->m_failureBlock)
                self->m_failureBlock(self.get(), error.get(), false);
            if (self->m_delegateDidFail)
                if (Id<HVNetworkerRequestDelegate> delegate = self->m_delegateUntilCleanup)
                    delegate->networkerRequestDidFail(self.get(), error.get());
        },
        true);
}

void HVNetworkerRequest::handlerDidCancel(NSObject*)
{
    finish(
        [self = Ref(this)] {
            if (self->m_failureBlock)
                self->m_failureBlock(self.get(), nullptr, true);
            if (self->m_delegateDidCancel)
                if (Id<HVNetworkerRequestDelegate> delegate = self->m_delegateUntilCleanup)
                    delegate->networkerRequestDidCancel(self.get());
        },
        true);
}

void HVNetworkerRequest::setAccessTokenOverride(NSString* token)
{
    m_accessTokenOverride = copied(token);
}

void HVNetworkerRequest::setName(NSString* name)
{
    m_name = copied(name);
}

void HVNetworkerRequest::setUrlRequestGenerator(HVURLRequestGenerator* generator)
{
    m_urlRequestGenerator = generator;
}

void HVNetworkerRequest::setProdBugReportContext(NSString* context)
{
    m_prodBugReportContext = copied(context);
}

void HVNetworkerRequest::setRetryPolicy(HVRequestRetryPolicy* policy)
{
    m_retryPolicy = policy;
}

void HVNetworkerRequest::setRetryState(HVRequestRetryState* state)
{
    m_retryState = state;
}

void HVNetworkerRequest::setTracingNode(HVServerThreadNode* node)
{
    m_tracingNode = node;
}

Ref<NSString> HVNetworkerRequest::description() const
{
    Ref<NSMutableString> text = NSMutableString::stringWithString(NSObject::description().get());
    text->appendFormat(" scene:%@", HVScenePathDescription(m_scenePath).get());
    if (m_order == HVNetworkerRequestOrderPrefetch)
        text->appendString(NSSTR(" order:prefetch"));
    else
        text->appendFormat(" order:%d", m_order);
    text->appendFormat(" status:%@", stringWithStatus(m_status).get());
    if (m_downloadProgress != 0)
        text->appendFormat(" downloadProgress:%f", m_downloadProgress);
    if (m_uploadProgress != 0)
        text->appendFormat(" uploadProgress:%f", m_uploadProgress);
    if (m_allowRetry)
        text->appendString(NSSTR(" allowRetry:YES"));
    if (m_disabled)
        text->appendString(NSSTR(" disabled:YES"));
    if (m_retryCount)
        text->appendFormat(" retry:%d", static_cast<int>(m_retryCount));
    return text;
}
