// NSURLServerTrust.h: the server trust that the URL loading system hands
// to delegates, and what evaluates it.
//
// A stand-in for the security framework's trust object, enough for
// server-trust challenges and the trust calls of the Security stand-in:
// the certificate chain the server sent, the policy (a TLS server and the
// host it must be named for, or any certificate), and its evaluation with
// OpenSSL against the trust store (the system's CA bundle unless
// SecTrustSetSystemAnchorCertificatesFile chose another file) or against
// anchors of its own. Certificates are immutable; a trust's anchors and
// policy are set before it is evaluated (SecTrustCreateWithCertificates,
// SecTrustSetAnchorCertificates), then it may be shared between threads.
#pragma once

#include <CoreFoundation/CFBase.h>
#include <Foundation/NSString.h>

#include <optional>
#include <string>
#include <vector>

class NSData;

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
    // must be valid for (a TLS server policy).
    SecTrust(std::vector<std::string> derChain, std::string host);
    ~SecTrust() override;

    const std::vector<Ref<SecCertificate>>& certificates() const { return m_certificates; }
    const std::string& host() const { return m_host; }

    // The policy: a TLS server named `host` (empty: any name), or, without
    // the server check, any certificate that chains to an anchor.
    void setPolicy(bool checksTLSServer, std::string host);
    // Anchors of its own (DER). With `only` (the default when anchors are
    // set) the trust store's anchors no longer count.
    void setAnchorCertificates(std::vector<std::string> derAnchors);
    void setAnchorCertificatesOnly(bool only) { m_anchorsOnly = only; }
    const std::optional<std::vector<std::string>>& anchorCertificates() const { return m_anchors; }

    // 0 when the chain leads to an anchor, is valid now (for a TLS server
    // under that policy, naming the host); else the URL-loading error code
    // of the failure (NSURLErrorServerCertificateHasBadDate,
    // ...NotYetValid, ...Untrusted).
    NSInteger evaluationErrorCode() const;
    static NSInteger evaluateChain(const std::vector<std::string>& derChain, const std::string& host);

private:
    std::vector<Ref<SecCertificate>> m_certificates;
    std::string m_host;
    bool m_checksTLSServer { true };
    std::optional<std::vector<std::string>> m_anchors;
    bool m_anchorsOnly { true };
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

