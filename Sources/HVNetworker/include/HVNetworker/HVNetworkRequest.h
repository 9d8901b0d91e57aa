// HVNetworkRequest.h: the common base of the request kinds (graph, batch,
// plain URL, and those of other subsystems): cache policy, creation time,
// access-token options, the names and flags that tie a sub-request to
// others inside a batch, the connect-timeout retry policy and the factory
// of the response handler. It turns itself into a URL request through a
// generator and stamps the process-wide user agent on it.
//
// A request is configured on one thread before it is sent and only read
// afterwards; the user-agent slot is the only shared state.
#pragma once

#include <HVNetworker/HVRequest.h>

class HVRequestRetryPolicy;

class HVNetworkRequest : public NSObject, public virtual HVRequest {
    OBJC_CLASS(HVNetworkRequest, NSObject, HVRequest)
public:
    HVNetworkRequest();
    ~HVNetworkRequest() override;

    // The formatter's formattedUserAgent; nil without a formatter. A class
    // method: a subclass may register its own "userAgent".
    static Ref<NSString> userAgent();
    // Any object that answers formattedUserAgent; replaces the previous one.
    static void setUserAgentFormatter(NSObject* formatter);

    // The plain factory: a new memory buffer and a handler that delivers
    // the body unchanged.
    static HVResponseHandlerFactory plainResponseHandlerFactory();

    bool needsResultInBatch() const override { return m_needsResultInBatch; }
    void setNeedsResultInBatch(bool needs) override { m_needsResultInBatch = needs; }
    bool includeAccessToken() const override { return m_includeAccessToken; }
    void setIncludeAccessToken(bool include) override { m_includeAccessToken = include; }
    bool requestAsLoggedInAccount() const override { return m_requestAsLoggedInAccount; }
    void setRequestAsLoggedInAccount(bool asLoggedIn) override { m_requestAsLoggedInAccount = asLoggedIn; }
    bool sentUDPPrimingPacket() const { return m_sentUDPPrimingPacket; }
    void setSentUDPPrimingPacket(bool sent) { m_sentUDPPrimingPacket = sent; }
    NSURLRequestCachePolicy cachePolicy() const override { return m_cachePolicy; }
    void setCachePolicy(NSURLRequestCachePolicy policy) override { m_cachePolicy = policy; }
    NSString* continueIfTruthy() const override { return m_continueIfTruthy.get(); }
    void setContinueIfTruthy(NSString* expression) override;
    NSString* name() const override { return m_name.get(); }
    void setName(NSString* name) override;
    NSString* accessTokenOverride() const override { return m_accessTokenOverride.get(); }
    void setAccessTokenOverride(NSString* token) override;
    HVRequestRetryPolicy* connectTimeoutRetryPolicy() const override { return m_connectTimeoutRetryPolicy.get(); }
    void setConnectTimeoutRetryPolicy(HVRequestRetryPolicy* policy) override;
    Id<HVRequesterEvents> requesterEvents() const override { return m_requesterEvents; }
    void setRequesterEvents(const Id<HVRequesterEvents>& events) override { m_requesterEvents = events; }
    HVResponseHandlerFactory responseHandlerFactory() const override { return m_responseHandlerFactory; }
    void setResponseHandlerFactory(HVResponseHandlerFactory factory) override { m_responseHandlerFactory = std::move(factory); }
    NSString* requestUUID() const override { return m_requestUUID.get(); }
    void setRequestUUID(NSString* UUID);
    Id<HVRequest> parentRequest() const override { return m_parentRequest; }
    // setParentRequest: — stores without checks.
    void setParentRequest(const Id<HVRequest>& parent) { m_parentRequest = parent; }
    double requestTime() const override { return m_requestTime; }

    // setParentRequest:needsParentResult: — NSInvalidArgumentException for
    // the receiver itself ("%@ %@ Attempted to add circular dependency")
    // and for an unnamed parent ("%@ %@ Explicit dependencies must be named
    // %@"); with needsParentResult the parent's needsResultInBatch becomes
    // true.
    void setParentRequest(const Id<HVRequest>& parent, bool needsParentResult) override;

    // The generator's URL request with the extra headers, the URL-protocol
    // properties, the time-out, the connect-timeout delegate property and
    // the user agent; nil when the generator gives none.
    // NSInvalidArgumentException "generator cannot be nil".
    Ref<NSMutableURLRequest> URLRequestWithGenerator(HVURLRequestGenerator* generator, NSString* connectionType, bool allowDNSCache,
        NSDictionary* additionalHTTPHeaders, NSDictionary* requestProperties, double timeoutInterval) override;

private:
    bool m_needsResultInBatch { false };
    bool m_includeAccessToken { true };
    bool m_requestAsLoggedInAccount { false };
    bool m_sentUDPPrimingPacket { false };
    NSURLRequestCachePolicy m_cachePolicy { NSURLRequestReloadIgnoringLocalCacheData };
    Ref<NSString> m_continueIfTruthy;
    Ref<NSString> m_name;
    Ref<NSString> m_accessTokenOverride;
    Ref<HVRequestRetryPolicy> m_connectTimeoutRetryPolicy;
    Id<HVRequesterEvents> m_requesterEvents;
    HVResponseHandlerFactory m_responseHandlerFactory;
    Ref<NSString> m_requestUUID;
    Id<HVRequest> m_parentRequest;
    const double m_requestTime;
};
