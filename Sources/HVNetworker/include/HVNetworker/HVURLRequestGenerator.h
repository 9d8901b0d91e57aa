// HVURLRequestGenerator.h: turns every request into a URL request. It
// knows the app secret and version and the radio technology, and decides
// from the protocols a request adopts how it goes on the wire: a single
// request (host kind, path, parameters in the query or a POST body,
// optional signature), a batch in one POST, or a plain URL. It then sets
// "X-HV-Connection-Type", "X-HV-Request-UUID", "X-HV-Background-State" and
// the request's cache policy.
//
// A generator holds no mutable state but its fetcher and may be used from
// any thread (off the main thread when a connection type is passed: the
// fetcher asserts it). The shared generator is set by the session layer.
#pragma once

#include <HVNetworker/HVRequest.h>

#include <HVBase/HVTestable.h>
#include <ObjC/Lock.h>

class HVRadioTechnologyFetcher;
class NSMutableDictionary;

class HVURLRequestGenerator : public NSObject, public HVTestable {
    OBJC_CLASS(HVURLRequestGenerator, NSObject, HVTestable)
public:
    // initWithAppSecret:appVersion: — with a new radio-technology fetcher.
    HVURLRequestGenerator(NSString* appSecret, NSString* appVersion);
    // initWithAppSecret:appVersion:radioTechnologyFetcher:
    HVURLRequestGenerator(NSString* appSecret, NSString* appVersion, HVRadioTechnologyFetcher* fetcher);
    ~HVURLRequestGenerator() override;

    static Ref<HVURLRequestGenerator> sharedURLRequestGenerator();
    static void setURLRequestGenerator(HVURLRequestGenerator* generator);

    // The full form with no address substitution, cookies handled and no
    // default parameters; the flag is not used here (a session-bound
    // subclass passes its own).
    virtual Ref<NSMutableURLRequest> URLRequestForRequest(const Id<HVRequest>& request, NSString* connectionType, bool allowDNSCache);
    // The full form: nil for a request that adopts none of the generation
    // protocols or whose URL cannot be built.
    Ref<NSMutableURLRequest> URLRequestForRequest(const Id<HVRequest>& request, NSString* connectionType, bool allowDNSCache, bool skipCookies,
        NSDictionary* defaultParameters);

    // Read through the accessor: a subclass may supply it from elsewhere.
    virtual Ref<NSString> appSecret() const { return m_appSecret; }
    NSString* appVersion() const { return m_appVersion.get(); }
    Ref<HVRadioTechnologyFetcher> fetcher() const;
    void setFetcher(HVRadioTechnologyFetcher* fetcher);

    // Never shows the secret.
    Ref<NSString> description() const override;

private:
    const Ref<NSString> m_appSecret;
    const Ref<NSString> m_appVersion;
    mutable Lock m_fetcherLock;
    Ref<HVRadioTechnologyFetcher> m_fetcher GUARDED_BY(m_fetcherLock);
};

// A single request: parameters (the request's, the defaults over them, the
// fixed ones over both), the signature for a signed request, the query or
// the POST body, the host (a cached address with "Host" when allowed).
Ref<NSMutableURLRequest> HVURLRequestGenerateURLRequest(const Id<HVURLRequestGeneration>& request, NSDictionary* defaultParameters, NSString* appSecret,
    NSString* appVersion, bool allowDNSCache, bool skipCookies);
// A batch in one POST to the first request's host: "batch" holds one item
// per request; nil (and an assertion) for an empty batch.
Ref<NSMutableURLRequest> HVURLRequestGenerateBatchURLRequest(const Id<HVURLRequestBatchGeneration>& batch, NSDictionary* defaultParameters,
    NSString* appVersion, bool flush, bool allowDNSCache, bool rollbackOnFailure);
// The MD5 (lower-case hex) of "key=value" for the string values in
// case-insensitive key order, then the secret.
Ref<NSString> HVURLRequestSignature(NSDictionary* parameters, NSString* appSecret);
// The host for a kind: the cached address when allowed and known (an IPv6
// address in brackets, the name's port kept), with the name into
// hostForHeader; else the name.
Ref<NSString> HVURLRequestResolveHost(int32_t hostKind, bool allowDNSCache, Ref<NSString>* hostForHeader);
// The body parameters of a batch: the parameters, "flush",
// "rollback_on_failure", "locale", "app_version", each request's file
// values and "batch" (the items as compact JSON).
Ref<NSDictionary> HVBatchRequestBodyParameters(NSArray* requests, NSDictionary* parameters, NSString* appVersion, NSString* locale, bool flush,
    bool rollbackOnFailure);
// One request's batch item; its file values (data, images, attachments,
// numbers) go into files. NSInvalidArgumentException "Request: %@ has no
// relative path".
Ref<NSDictionary> HVBatchRequestItem(const Id<HVURLRequestGeneration>& request, Ref<NSDictionary>* files);
