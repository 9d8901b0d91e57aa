// NSURLProtectionSpace.h: the server or realm an authentication challenge
// is for, and the server trust that a server-trust challenge carries.
//
// The server trust is a small stand-in for the security framework's trust
// object, enough for server-trust challenges: the certificate chain the
// server sent, the host it must be valid for, and its evaluation with
// OpenSSL against the trust store (the system's CA bundle unless
// SecTrustSetSystemAnchorCertificatesFile chose another file). All of these
// are immutable and may be shared between threads.
#pragma once

#include <CoreFoundation/CFBase.h>
#include <Foundation/NSString.h>

#include <string>
#include <vector>

class NSData;

extern NSString* const NSURLProtectionSpaceHTTP;
extern NSString* const NSURLProtectionSpaceHTTPS;
extern NSString* const NSURLAuthenticationMethodDefault;
extern NSString* const NSURLAuthenticationMethodHTTPBasic;
extern NSString* const NSURLAuthenticationMethodHTTPDigest;
extern NSString* const NSURLAuthenticationMethodServerTrust;

using OSStatus = int32_t;
inline constexpr OSStatus errSecSuccess = 0;
inline constexpr OSStatus errSecParam = -50;

enum SecTrustResultType : uint32_t {
    kSecTrustResultInvalid = 0,
    kSecTrustResultProceed = 1,
    kSecTrustResultDeny = 3,
    kSecTrustResultUnspecified = 4, // trusted by the trust store
    kSecTrustResultRecoverableTrustFailure = 5,
    kSecTrustResultFatalTrustFailure = 6,
    kSecTrustResultOtherError = 7,
};

// One certificate, as DER.
class SecCertificate : public NSObject {
    OBJC_CLASS(SecCertificate, NSObject)
public:
    explicit SecCertificate(std::string der) : m_der(std::move(der)) { }
    const std::string& der() const { return m_der; }

private:
    std::string m_der;
};

class SecTrust : public NSObject {
    OBJC_CLASS(SecTrust, NSObject)
public:
    // The chain as the server sent it (leaf first) and the host name it
    // must be valid for.
    SecTrust(std::vector<std::string> derChain, std::string host);
    ~SecTrust() override;

    const std::vector<Ref<SecCertificate>>& certificates() const { return m_certificates; }
    const std::string& host() const { return m_host; }

    // 0 when the chain leads to an anchor of the trust store, is valid now
    // for a TLS server and names the host; else the URL-loading error code
    // of the failure (NSURLErrorServerCertificateHasBadDate,
    // ...NotYetValid, ...Untrusted).
    NSInteger evaluationErrorCode() const;
    static NSInteger evaluateChain(const std::vector<std::string>& derChain, const std::string& host);

private:
    std::vector<Ref<SecCertificate>> m_certificates;
    std::string m_host;
};

CFIndex SecTrustGetCertificateCount(SecTrust* trust);
// Nil past the end.
SecCertificate* SecTrustGetCertificateAtIndex(SecTrust* trust, CFIndex index);
Ref<NSData> SecCertificateCopyData(SecCertificate* certificate);
// kSecTrustResultUnspecified when trusted, kSecTrustResultRecoverableTrustFailure
// otherwise.
OSStatus SecTrustEvaluate(SecTrust* trust, SecTrustResultType* result);
// The PEM file whose certificates are the trust store's anchors; an empty
// path restores the system bundle. For tests and configuration; takes
// effect for evaluations that start afterwards.
void SecTrustSetSystemAnchorCertificatesFile(const std::string& path);

class NSURLProtectionSpace : public NSObject {
    OBJC_CLASS(NSURLProtectionSpace, NSObject)
public:
    // initWithHost:port:protocol:realm:authenticationMethod:
    NSURLProtectionSpace(NSString* host, NSInteger port, NSString* protocol, NSString* realm, NSString* authenticationMethod);
    // The protection space of a server-trust challenge.
    NSURLProtectionSpace(NSString* host, NSInteger port, NSString* protocol, SecTrust* serverTrust);
    ~NSURLProtectionSpace() override;

    NSString* host() const { return m_host.get(); }
    NSInteger port() const { return m_port; }
    NSString* protocol() const { return m_protocol.get(); }
    NSString* realm() const { return m_realm.get(); }
    NSString* authenticationMethod() const { return m_authenticationMethod.get(); }
    bool receivesCredentialSecurely() const;
    // Set for NSURLAuthenticationMethodServerTrust only.
    SecTrust* serverTrust() const { return m_serverTrust.get(); }

private:
    Ref<NSString> m_host;
    NSInteger m_port;
    Ref<NSString> m_protocol;
    Ref<NSString> m_realm;
    Ref<NSString> m_authenticationMethod;
    Ref<SecTrust> m_serverTrust;
};
