// NSURLProtectionSpace.cpp: protection spaces and the server trust's
// evaluation with OpenSSL.
#include <Foundation/NSURLProtectionSpace.h>

#include <Foundation/NSData.h>
#include <Foundation/NSError.h>

#include <ObjC/Lock.h>
#include <arpa/inet.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

NSString* const NSURLProtectionSpaceHTTP = NSString::constantString("http");
NSString* const NSURLProtectionSpaceHTTPS = NSString::constantString("https");
NSString* const NSURLAuthenticationMethodDefault = NSString::constantString("NSURLAuthenticationMethodDefault");
NSString* const NSURLAuthenticationMethodHTTPBasic = NSString::constantString("NSURLAuthenticationMethodDefault");
NSString* const NSURLAuthenticationMethodHTTPDigest = NSString::constantString("NSURLAuthenticationMethodHTTPDigest");
NSString* const NSURLAuthenticationMethodServerTrust = NSString::constantString("NSURLAuthenticationMethodServerTrust");

OBJC_REGISTER_CLASS(SecCertificate)
OBJC_REGISTER_CLASS(SecTrust)
OBJC_REGISTER_CLASS(NSURLProtectionSpace)

namespace {

constexpr const char kSystemAnchorsFile[] = "/etc/ssl/certs/ca-certificates.crt";

// The anchors, loaded once per file and shared by evaluations.
class TrustStore {
public:
    static TrustStore& shared()
    {
        static TrustStore* const store = new TrustStore;
        return *store;
    }

    void setFile(const std::string& path)
    {
        Locker locker { m_lock };
        m_path = path;
        X509_STORE_free(m_store);
        m_store = nullptr;
    }

    // A reference the caller frees with X509_STORE_free.
    X509_STORE* acquire()
    {
        Locker locker { m_lock };
        if (!m_store) {
            m_store = X509_STORE_new();
            const std::string path = m_path.empty() ? kSystemAnchorsFile : m_path;
            if (X509_STORE_load_locations(m_store, path.c_str(), nullptr) != 1 && m_path.empty())
                X509_STORE_set_default_paths(m_store);
        }
        X509_STORE_up_ref(m_store);
        return m_store;
    }

private:
    Lock m_lock;
    std::string m_path GUARDED_BY(m_lock);
    X509_STORE* m_store GUARDED_BY(m_lock) { nullptr };
};

bool isIPAddress(const std::string& host)
{
    unsigned char address[16];
    return inet_pton(AF_INET, host.c_str(), address) == 1 || inet_pton(AF_INET6, host.c_str(), address) == 1;
}

NSInteger errorCodeForVerification(int error)
{
    switch (error) {
    case X509_V_OK:
        return 0;
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return NSURLErrorServerCertificateHasBadDate;
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return NSURLErrorServerCertificateNotYetValid;
    default:
        return NSURLErrorServerCertificateUntrusted;
    }
}

}

SecTrust::SecTrust(std::vector<std::string> derChain, std::string host)
    : m_host(std::move(host))
{
    for (std::string& der : derChain)
        m_certificates.push_back(make<SecCertificate>(std::move(der)));
}

SecTrust::~SecTrust() = default;

NSInteger SecTrust::evaluationErrorCode() const
{
    std::vector<std::string> chain;
    for (const Ref<SecCertificate>& certificate : m_certificates)
        chain.push_back(certificate->der());
    return evaluateChain(chain, m_host);
}

NSInteger SecTrust::evaluateChain(const std::vector<std::string>& derChain, const std::string& host)
{
    STACK_OF(X509)* chain = sk_X509_new_null();
    for (const std::string& der : derChain) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
        if (X509* certificate = d2i_X509(nullptr, &bytes, static_cast<long>(der.size())))
            sk_X509_push(chain, certificate);
    }
    NSInteger code = NSURLErrorServerCertificateUntrusted;
    if (sk_X509_num(chain) > 0) {
        X509_STORE* store = TrustStore::shared().acquire();
        X509_STORE_CTX* context = X509_STORE_CTX_new();
        if (context && X509_STORE_CTX_init(context, store, sk_X509_value(chain, 0), chain) == 1) {
            X509_STORE_CTX_set_purpose(context, X509_PURPOSE_SSL_SERVER);
            X509_VERIFY_PARAM* parameters = X509_STORE_CTX_get0_param(context);
            bool hostSet = isIPAddress(host) ? X509_VERIFY_PARAM_set1_ip_asc(parameters, host.c_str()) == 1
                                             : !host.empty() && X509_VERIFY_PARAM_set1_host(parameters, host.c_str(), host.size()) == 1;
            if (hostSet)
                code = X509_verify_cert(context) == 1 ? 0 : errorCodeForVerification(X509_STORE_CTX_get_error(context));
        }
        X509_STORE_CTX_free(context);
        X509_STORE_free(store);
    }
    sk_X509_pop_free(chain, X509_free);
    return code;
}

CFIndex SecTrustGetCertificateCount(SecTrust* trust)
{
    return trust ? static_cast<CFIndex>(trust->certificates().size()) : 0;
}

SecCertificate* SecTrustGetCertificateAtIndex(SecTrust* trust, CFIndex index)
{
    if (!trust || index < 0 || static_cast<size_t>(index) >= trust->certificates().size())
        return nullptr;
    return trust->certificates()[static_cast<size_t>(index)].get();
}

Ref<NSData> SecCertificateCopyData(SecCertificate* certificate)
{
    if (!certificate)
        return nullptr;
    return NSData::dataWithBytes(certificate->der().data(), static_cast<NSUInteger>(certificate->der().size()));
}

OSStatus SecTrustEvaluate(SecTrust* trust, SecTrustResultType* result)
{
    if (!trust)
        return errSecParam;
    if (result)
        *result = trust->evaluationErrorCode() == 0 ? kSecTrustResultUnspecified : kSecTrustResultRecoverableTrustFailure;
    return errSecSuccess;
}

void SecTrustSetSystemAnchorCertificatesFile(const std::string& path)
{
    TrustStore::shared().setFile(path);
}

NSURLProtectionSpace::NSURLProtectionSpace(NSString* host, NSInteger port, NSString* protocol, NSString* realm, NSString* authenticationMethod)
    : m_host(host ? host->copy() : nullptr)
    , m_port(port)
    , m_protocol(protocol ? protocol->copy() : nullptr)
    , m_realm(realm ? realm->copy() : nullptr)
    , m_authenticationMethod(authenticationMethod ? authenticationMethod->copy() : Ref<NSString>(NSURLAuthenticationMethodDefault))
{
}

NSURLProtectionSpace::NSURLProtectionSpace(NSString* host, NSInteger port, NSString* protocol, SecTrust* serverTrust)
    : NSURLProtectionSpace(host, port, protocol, nullptr, NSURLAuthenticationMethodServerTrust)
{
    m_serverTrust = serverTrust;
}

NSURLProtectionSpace::~NSURLProtectionSpace() = default;

bool NSURLProtectionSpace::receivesCredentialSecurely() const
{
    return (m_protocol && m_protocol->isEqualToString(NSURLProtectionSpaceHTTPS))
        || (m_authenticationMethod && !m_authenticationMethod->isEqualToString(NSURLAuthenticationMethodDefault)
            && !m_authenticationMethod->isEqualToString(NSURLAuthenticationMethodHTTPBasic));
}
