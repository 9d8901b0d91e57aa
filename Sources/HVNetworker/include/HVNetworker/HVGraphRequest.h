// HVGraphRequest.h: an HTTP method on a path below the graph host with a
// dictionary of parameters; the body of its answer is read as JSON. Every
// graph request asks for compact JSON ("pretty" = "0"); a friendly name and
// the calling class go along as parameters so that the server can
// attribute the call.
#pragma once

#include <HVNetworker/HVNetworkRequest.h>

class HVGraphRequest : public HVNetworkRequest, public HVChildRequestAdding, public HVURLRequestGeneration, public NSCopying {
    OBJC_CLASS(HVGraphRequest, HVNetworkRequest, HVChildRequestAdding, HVURLRequestGeneration, NSCopying)
public:
    // initWithPath:parameters:httpMethod:friendlyName:callerClass: —
    // NSInvalidArgumentException "Unable to initialize instance of %@.
    // Method: %@, httpMethod: %@" for an empty path or a method other than
    // GET, POST, PUT, DELETE. Null values are dropped from the parameters.
    HVGraphRequest(NSString* path, NSDictionary* parameters, NSString* httpMethod, NSString* friendlyName = nullptr, Class callerClass = nullptr);
    ~HVGraphRequest() override;

    // The JSON factory: a new memory buffer and an HVJSONResponseHandler.
    static HVResponseHandlerFactory JSONResponseHandlerFactory();

    // setQueryParameter:forKey: — nothing for the null object.
    void setQueryParameter(NSObject* value, NSString* key);
    // removeQueryParameterForKey:
    void removeQueryParameterForKey(NSString* key);
    // "migration_bundle" = "20130409".
    void setIncludeMigrationBundle(bool include);
    bool includeMigrationBundle() const;

    // 13 (the zero-rated graph host) with useZeroRatedHost, else 1.
    int32_t subdomain() const override;
    NSString* httpMethod() const override { return m_httpMethod.get(); }
    NSDictionary* parameters() const override { return m_parameters.get(); }
    void setParameters(NSDictionary* parameters);
    NSString* relativePath() const override { return m_relativePath.get(); }
    void setRelativePath(NSString* path);
    bool skipCookies() const override { return m_skipCookies; }
    void setSkipCookies(bool skip) override { m_skipCookies = skip; }
    bool forceSimpleFormContentType() const override { return m_forceSimpleFormContentType; }
    void setForceSimpleFormContentType(bool force) override { m_forceSimpleFormContentType = force; }
    bool useZeroRatedHost() const { return m_useZeroRatedHost; }
    void setUseZeroRatedHost(bool use) { m_useZeroRatedHost = use; }

    // A request of the same path, parameters and method with the members of
    // copyMembersFromRequest.
    Ref<NSObject> copyWithZone() const override;
    // name, needsResultInBatch, accessTokenOverride, includeAccessToken,
    // cachePolicy, sentUDPPrimingPacket and the parent (with its current
    // needsResultInBatch as the flag).
    void copyMembersFromRequest(const HVGraphRequest* source);

    // Same class (or subclass), path, method and parameters.
    bool isEqual(const NSObject* other) const override;
    NSUInteger hash() const override;
    // "%@ method:%@ relativePath:%@"
    Ref<NSString> description() const override;
    // "%@ httpMethod:%@ relativePath:%@ parameters:%@" (credentials
    // redacted).
    Ref<NSString> debugDescription() const override;

private:
    const Ref<NSString> m_httpMethod;
    bool m_skipCookies { false };
    bool m_forceSimpleFormContentType { false };
    bool m_useZeroRatedHost { false };
    Ref<NSDictionary> m_parameters;
    Ref<NSString> m_relativePath;
};
