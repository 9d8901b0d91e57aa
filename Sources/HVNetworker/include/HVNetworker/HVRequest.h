// HVRequest.h: how the networker sees a request. The requester, the URL
// request generator, the body generator and the response processing read
// requests only through these protocols; the request classes adopt them
// (HVNetworkRequest and its subclasses, and request classes of other
// subsystems).
//
// The generator decides how a request goes on the wire by the first of
// HVURLRequestGeneration, HVURLRequestBatchGeneration and HVURLRequest
// (HVURLRequestProtocol here) that it adopts. A request is configured on
// one thread before it is sent and only read afterwards.
#pragma once

#include <Foundation/NSString.h>
#include <Foundation/NSURLRequest.h>
#include <ObjC/Id.h>

#include <functional>

class HVRequest;
class HVRequestDeviceAPIContext;
class HVRequestRetryPolicy;
class HVRequesterEvents;
class HVResponseHandling;
class HVURLRequestGenerator;
class NSArray;
class NSDictionary;
class NSHTTPURLResponse;
class NSMutableURLRequest;
class NSURL;

// Makes the response handler that reads a response's body: factory(request,
// HTTP response). The requester raises when it or its result is nil.
using HVResponseHandlerFactory = std::function<Id<HVResponseHandling>(const Id<HVRequest>& request, NSHTTPURLResponse* response)>;

class HVRequestWithAccessTokenOverride {
    OBJC_PROTOCOL(HVRequestWithAccessTokenOverride, NSObjectProtocol)
public:
    virtual ~HVRequestWithAccessTokenOverride() = default;
    // The token to send instead of the session's (copied); nil: none.
    virtual NSString* accessTokenOverride() const = 0;
    virtual void setAccessTokenOverride(NSString* token) = 0;
    // Whether a token is sent at all.
    virtual bool includeAccessToken() const = 0;
    virtual void setIncludeAccessToken(bool include) = 0;
    // Made as the signed-in account rather than another identity.
    virtual bool requestAsLoggedInAccount() const = 0;
    virtual void setRequestAsLoggedInAccount(bool asLoggedIn) = 0;
};

class HVRequest : public HVRequestWithAccessTokenOverride {
    OBJC_PROTOCOL(HVRequest, NSObjectProtocol, HVRequestWithAccessTokenOverride)
public:
    virtual NSURLRequestCachePolicy cachePolicy() const = 0;
    virtual void setCachePolicy(NSURLRequestCachePolicy policy) = 0;
    // Seconds of the media clock when the request object was made.
    virtual double requestTime() const = 0;
    // Sent as "X-HV-Request-UUID" when not empty.
    virtual NSString* requestUUID() const = 0;
    virtual HVResponseHandlerFactory responseHandlerFactory() const = 0;
    virtual void setResponseHandlerFactory(HVResponseHandlerFactory factory) = 0;
    virtual HVRequestRetryPolicy* connectTimeoutRetryPolicy() const = 0;
    virtual void setConnectTimeoutRetryPolicy(HVRequestRetryPolicy* policy) = 0;

    // Optional.
    virtual Ref<NSString> analyticsName() const { return nullptr; }
    virtual void setParentRequest(const Id<HVRequest>& parent, bool needsParentResult) { }
    virtual Id<HVRequest> parentRequest() const { return nullptr; }
    virtual Ref<NSMutableURLRequest> URLRequestWithGenerator(HVURLRequestGenerator* generator, NSString* connectionType, bool allowDNSCache,
        NSDictionary* additionalHTTPHeaders, NSDictionary* requestProperties, double timeoutInterval);
    virtual NSString* name() const { return nullptr; }
    virtual void setName(NSString* name) { }
    virtual bool needsResultInBatch() const { return false; }
    virtual void setNeedsResultInBatch(bool needs) { }
    virtual NSString* continueIfTruthy() const { return nullptr; }
    virtual void setContinueIfTruthy(NSString* expression) { }
    virtual Id<HVRequesterEvents> requesterEvents() const;
    virtual void setRequesterEvents(const Id<HVRequesterEvents>& events) { }
};
OBJC_METHOD_SELECTORS(HVRequest,
    (analyticsName, "analyticsName"),
    (setParentRequest, "setParentRequest:needsParentResult:", void(const Id<HVRequest>&, bool)),
    (parentRequest, "parentRequest"),
    (URLRequestWithGenerator, "URLRequestWithGenerator:connectionType:allowDNSCache:additionalHTTPHeaders:requestProperties:timeoutInterval:"),
    (name, "name"),
    (setName, "setName:"),
    (needsResultInBatch, "needsResultInBatch"),
    (setNeedsResultInBatch, "setNeedsResultInBatch:"),
    (continueIfTruthy, "continueIfTruthy"),
    (setContinueIfTruthy, "setContinueIfTruthy:"),
    (requesterEvents, "requesterEvents"),
    (setRequesterEvents, "setRequesterEvents:"))

// The parts of a single request from which the generator builds it.
// HVRequest is a virtual base: a request class adopts it through its base
// class and again through the protocols below.
class HVURLRequestGeneration : public virtual HVRequest {
    OBJC_PROTOCOL(HVURLRequestGeneration, NSObjectProtocol, HVRequest)
public:
    // A host kind (HVHostKind).
    virtual int32_t subdomain() const = 0;
    virtual NSString* httpMethod() const = 0;
    virtual NSDictionary* parameters() const = 0;
    virtual NSString* relativePath() const = 0;
    virtual bool skipCookies() const = 0;
    virtual void setSkipCookies(bool skip) = 0;
    virtual bool forceSimpleFormContentType() const = 0;
    virtual void setForceSimpleFormContentType(bool force) = 0;
};

class HVURLRequestBatchGeneration {
    OBJC_PROTOCOL(HVURLRequestBatchGeneration, NSObjectProtocol)
public:
    virtual ~HVURLRequestBatchGeneration() = default;
    // Requests adopting HVURLRequestGeneration, in order.
    virtual Ref<NSArray> requests() const = 0;
    virtual bool flush() const = 0;
    virtual void setFlush(bool flush) = 0;
    virtual bool rollbackOnFailure() const = 0;
    virtual void setRollbackOnFailure(bool rollback) = 0;
    virtual Ref<HVRequestDeviceAPIContext> deviceAPIContext() const = 0;
    virtual void setDeviceAPIContext(HVRequestDeviceAPIContext* context) = 0;
};

class HVCompressiblePOSTRequest {
    OBJC_PROTOCOL(HVCompressiblePOSTRequest, NSObjectProtocol)
public:
    virtual ~HVCompressiblePOSTRequest() = default;
    virtual bool shouldCompressHTTPPostBody() const = 0;
    // 0: gzip, the only method the body generator supports.
    virtual int32_t compressionMethod() const = 0;
    virtual NSString* compressedContentEncodingHeaderFieldValue() const = 0;
    // Optional: whether raw data in a multipart body goes gzipped.
    virtual bool shouldCompressNSDataInMultipartForm() const { return false; }
};
OBJC_METHOD_SELECTORS(HVCompressiblePOSTRequest, (shouldCompressNSDataInMultipartForm, "shouldCompressNSDataInMultipartForm"))

// Requests that carry "method" and "sig" (the legacy REST requests).
class HVSignableRequest {
    OBJC_PROTOCOL(HVSignableRequest, NSObjectProtocol)
public:
    virtual ~HVSignableRequest() = default;
    virtual bool isSignedRequest() const = 0;
    virtual NSString* method() const = 0;
};

// The protocol HVURLRequest: a request for a plain URL, sent as a GET.
class HVURLRequestProtocol : public virtual HVRequest {
    OBJC_PROTOCOL_NAMED(HVURLRequestProtocol, "HVURLRequest", NSObjectProtocol, HVRequest)
public:
    virtual NSURL* URL() const = 0;
};

class HVChildRequestAdding {
    OBJC_PROTOCOL(HVChildRequestAdding, NSObjectProtocol)
public:
    virtual ~HVChildRequestAdding() = default;
    // requestAddedAsChildOfParent:withResponseHandler: (optional): the
    // batch's handler exists.
    virtual void requestAddedAsChildOfParent(const Id<HVRequest>& parent, const Id<HVResponseHandling>& handler) { }
};
OBJC_METHOD_SELECTORS(HVChildRequestAdding, (requestAddedAsChildOfParent, "requestAddedAsChildOfParent:withResponseHandler:"))
