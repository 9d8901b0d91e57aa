// NSURLServerTrust.cpp: certificates, server trusts and their evaluation
// with OpenSSL.
#include <Foundation/NSURLServerTrust.h>

#include <Foundation/NSData.h>
#include <Foundation/NSError.h>

#include <ObjC/Lock.h>
#include <arpa/inet.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

OBJC_REGISTER_CLASS(SecCertificate)
OBJC_REGISTER_CLASS(SecTrust)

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

// Evaluates a chain: against `anchors` when given (plus the trust store's
// unless `anchorsOnly`), as a TLS server named `host` when `checksServer`
// (no name check for an empty host then) .
NSInteger evaluate(const std::vector<std::string>& derChain, const std::string& host, bool checksServer,
    const std::optional<std::vector<std::string>>& anchors, bool anchorsOnly)
{
    STACK_OF(X509)* chain = sk_X509_new_null();
    for (const std::string& der : derChain) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
        if (X509* certificate = d2i_X509(nullptr, &bytes, static_cast<long>(der.size())))
            sk_X509_push(chain, certificate);
    }
    NSInteger code = NSURLErrorServerCertificateUntrusted;
    if (sk_X509_num(chain) > 0) {
        X509_STORE* store = nullptr;
        if (anchors && anchorsOnly)
            store = X509_STORE_new();
        else
            store = TrustStore::shared().acquire();
        if (anchors && !anchorsOnly) {
            // The shared store must not gain these anchors: copy its
            // certificates into a store of this evaluation's own.
            X509_STORE* own = X509_STORE_new();
            STACK_OF(X509_OBJECT)* objects = X509_STORE_get0_objects(store);
            for (int i = 0; i < sk_X509_OBJECT_num(objects); ++i) {
                if (X509* certificate = X509_OBJECT_get0_X509(sk_X509_OBJECT_value(objects, i)))
                    X509_STORE_add_cert(own, certificate);
            }
            X509_STORE_free(store);
            store = own;
        }
        if (anchors) {
            for (const std::string& der : *anchors) {
                const auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
                if (X509* anchor = d2i_X509(nullptr, &bytes, static_cast<long>(der.size()))) {
                    X509_STORE_add_cert(store, anchor);
                    X509_free(anchor);
                }
            }
        }
        X509_STORE_CTX* context = X509_STORE_CTX_new();
        if (context && X509_STORE_CTX_init(context, store, sk_X509_value(chain, 0), chain) == 1) {
            bool hostSet = true;
            if (checksServer) {
                X509_STORE_CTX_set_purpose(context, X509_PURPOSE_SSL_SERVER);
                X509_VERIFY_PARAM* parameters = X509_STORE_CTX_get0_param(context);
                if (!host.empty())
                    hostSet = isIPAddress(host) ? X509_VERIFY_PARAM_set1_ip_asc(parameters, host.c_str()) == 1
                                                : X509_VERIFY_PARAM_set1_host(parameters, host.c_str(), host.size()) == 1;
            }
            if (hostSet)
                code = X509_verify_cert(context) == 1 ? 0 : errorCodeForVerification(X509_STORE_CTX_get_error(context));
        }
        X509_STORE_CTX_free(context);
        X509_STORE_free(store);
    }
    sk_X509_pop_free(chain, X509_free);
    return code;
}

}

SecTrust::SecTrust(std::vector<std::string> derChain, std::string host)
    : m_host(std::move(host))
{
    for (std::string& der : derChain)
        m_certificates.push_back(make<SecCertificate>(std::move(der)));
}

SecTrust::~SecTrust() = default;

void SecTrust::setPolicy(bool checksTLSServer, std::string host)
{
    m_checksTLSServer = checksTLSServer;
    m_host = std::move(host);
}

void SecTrust::setAnchorCertificates(std::vector<std::string> derAnchors)
{
    m_anchors = std::move(derAnchors);
    m_anchorsOnly = true;
}

NSInteger SecTrust::evaluationErrorCode() const
{
    std::vector<std::string> chain;
    for (const Ref<SecCertificate>& certificate : m_certificates)
        chain.push_back(certificate->der());
    return evaluate(chain, m_host, m_checksTLSServer, m_anchors, m_anchorsOnly);
}

NSInteger SecTrust::evaluateChain(const std::vector<std::string>& derChain, const std::string& host)
{
    // The name is always checked for a chain a connection received.
    if (host.empty())
        return NSURLErrorServerCertificateUntrusted;
    return evaluate(derChain, host, true, std::nullopt, true);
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

