// HVNetworkRequest.cpp
#include <HVNetworker/HVNetworkRequest.h>

#include <HVNetworker/HVReceivedDataMemoryBuffer.h>
#include <HVNetworker/HVRequestRetryPolicy.h>
#include <HVNetworker/HVRequestRetryState.h>
#include <HVNetworker/HVRequesterEvents.h>
#include <HVNetworker/HVResponseHandler.h>
#include <HVNetworker/HVURLRequestGenerator.h>
#include <HVNetworker/SpdyLoadingLayer.h>

#include <CoreFoundation/CFMediaClock.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSException.h>
#include <Foundation/NSURLProtocol.h>
#include <Foundation/NSURLRequest.h>
#include <ObjC/Lock.h>
#include <ObjC/Reflection.h>
#include <ObjC/Runtime.h>

OBJC_REGISTER_CLASS(HVNetworkRequest,
    .classMethods = { objc_class_method<&HVNetworkRequest::userAgent, "userAgent">() })

namespace {

Lock& userAgentLock()
{
    static Lock* const lock = new Lock;
    return *lock;
}

Ref<NSObject>& userAgentFormatter() REQUIRES(userAgentLock())
{
    static Ref<NSObject>* const formatter = new Ref<NSObject>;
    return *formatter;
}

}

HVNetworkRequest::HVNetworkRequest()
    : m_responseHandlerFactory(plainResponseHandlerFactory())
    , m_requestTime(CFMediaClockGetCurrent())
{
}

HVNetworkRequest::~HVNetworkRequest() = default;

Ref<NSString> HVNetworkRequest::userAgent()
{
    Ref<NSObject> formatter;
    {
        Locker locker(userAgentLock());
        formatter = userAgentFormatter();
    }
    if (!formatter)
        return nullptr;
    Ref<NSObject> userAgent = objc_msgSend(formatter.get(), SELECTOR(formattedUserAgent));
    return Ref<NSString>(dyn_cast<NSString>(userAgent.get()));
}

void HVNetworkRequest::setUserAgentFormatter(NSObject* formatter)
{
    Ref<NSObject> previous;
    {
        Locker locker(userAgentLock());
        previous = std::exchange(userAgentFormatter(), Ref<NSObject>(formatter));
    }
}

HVResponseHandlerFactory HVNetworkRequest::plainResponseHandlerFactory()
{
    return [](const Id<HVRequest>& request, NSHTTPURLResponse* response) -> Id<HVResponseHandling> {
        Ref<HVReceivedDataMemoryBuffer> buffer = make<HVReceivedDataMemoryBuffer>();
        return Id<HVResponseHandling>(make<HVResponseHandler>(request, Id<HVReceivedDataBufferProtocol>(buffer), response));
    };
}

void HVNetworkRequest::setContinueIfTruthy(NSString* expression)
{
    m_continueIfTruthy = expression ? expression->copy() : nullptr;
}

void HVNetworkRequest::setName(NSString* name)
{
    m_name = name ? name->copy() : nullptr;
}

void HVNetworkRequest::setAccessTokenOverride(NSString* token)
{
    m_accessTokenOverride = token ? token->copy() : nullptr;
}

void HVNetworkRequest::setConnectTimeoutRetryPolicy(HVRequestRetryPolicy* policy)
{
    m_connectTimeoutRetryPolicy = policy;
}

void HVNetworkRequest::setRequestUUID(NSString* UUID)
{
    m_requestUUID = UUID ? UUID->copy() : nullptr;
}

void HVNetworkRequest::setParentRequest(const Id<HVRequest>& parent, bool needsParentResult)
{
    if (parent.object() == this)
        NSException::raise(NSInvalidArgumentException, "%@ %@ Attempted to add circular dependency", description().get(), NSSTR("setParentRequest:needsParentResult:"));
    if (!parent || !parent->name())
        NSException::raise(NSInvalidArgumentException, "%@ %@ Explicit dependencies must be named %@", description().get(), NSSTR("setParentRequest:needsParentResult:"), parent.object());
    if (needsParentResult)
        parent->setNeedsResultInBatch(true);
    m_parentRequest = parent;
}

Ref<NSMutableURLRequest> HVNetworkRequest::URLRequestWithGenerator(HVURLRequestGenerator* generator, NSString* connectionType, bool allowDNSCache,
    NSDictionary* additionalHTTPHeaders, NSDictionary* requestProperties, double timeoutInterval)
{
    if (!generator)
        NSException::raise(NSInvalidArgumentException, "generator cannot be nil");
    Ref<NSMutableURLRequest> URLRequest = generator->URLRequestForRequest(Id<HVRequest>(this), connectionType, allowDNSCache);
    if (!URLRequest)
        return nullptr;
    if (additionalHTTPHeaders) {
        additionalHTTPHeaders->enumerateKeysAndObjectsUsingBlock([&](NSObject* key, NSObject* value, bool*) {
            auto* field = dyn_cast<NSString>(key);
            auto* text = dyn_cast<NSString>(value);
            if (field && text)
                URLRequest->setValueForHTTPHeaderField(text, field);
        });
    }
    if (requestProperties) {
        requestProperties->enumerateKeysAndObjectsUsingBlock([&](NSObject* key, NSObject* value, bool*) {
            if (auto* name = dyn_cast<NSString>(key))
                NSURLProtocol::setProperty(value, name, URLRequest.get());
        });
    }
    URLRequest->setTimeoutInterval(timeoutInterval);
    // The layer asks its delegate whether a connect attempt remains and
    // what the next time-out is: a retry state answers, made from the
    // policy for this attempt.
    if (m_connectTimeoutRetryPolicy)
        NSURLProtocol::setProperty(m_connectTimeoutRetryPolicy->stateWithPolicy().get(), kSpdyConnectTimeoutDelegateKey, URLRequest.get());
    Ref<NSObject> userAgent = objc_msgSendClass(getClass(), SELECTOR(userAgent));
    if (auto* text = dyn_cast<NSString>(userAgent.get()); text && text->length())
        URLRequest->setValueForHTTPHeaderField(text, NSSTR("User-Agent"));
    return URLRequest;
}
