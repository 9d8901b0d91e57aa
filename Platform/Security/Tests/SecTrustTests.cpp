// Trust objects made from certificates: policies, anchors of their own,
// certificate data and summaries, and random bytes.
#include <Security/Security.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Testing/Strings.h>

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <set>
#include <string>

namespace {

// A key and a certificate made in memory: an authority, or a leaf it
// signs for a DNS name.
struct Issued {
    EVP_PKEY* key { nullptr };
    X509* certificate { nullptr };
    ~Issued()
    {
        X509_free(certificate);
        EVP_PKEY_free(key);
    }
    std::string der() const
    {
        unsigned char* bytes = nullptr;
        int length = i2d_X509(certificate, &bytes);
        std::string result(reinterpret_cast<char*>(bytes), static_cast<size_t>(length));
        OPENSSL_free(bytes);
        return result;
    }
};

void addExtension(X509* certificate, X509* issuer, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

void issue(Issued& made, const char* commonName, const Issued* issuer, const char* dnsName, const char* organization = nullptr)
{
    made.key = EVP_EC_gen("P-256");
    made.certificate = X509_new();
    X509_set_version(made.certificate, 2);
    static long serial = 1;
    ASN1_INTEGER_set(X509_get_serialNumber(made.certificate), serial++);
    X509_gmtime_adj(X509_getm_notBefore(made.certificate), -3600);
    X509_gmtime_adj(X509_getm_notAfter(made.certificate), 3600 * 24);
    X509_NAME* name = X509_get_subject_name(made.certificate);
    if (organization)
        X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(organization), -1, -1, 0);
    if (commonName)
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    X509_set_issuer_name(made.certificate, issuer ? X509_get_subject_name(issuer->certificate) : name);
    X509_set_pubkey(made.certificate, made.key);
    X509* signer = issuer ? issuer->certificate : made.certificate;
    if (!issuer) {
        addExtension(made.certificate, signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(made.certificate, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else if (dnsName) {
        addExtension(made.certificate, signer, NID_subject_alt_name, (std::string("DNS:") + dnsName).c_str());
        addExtension(made.certificate, signer, NID_ext_key_usage, "serverAuth");
    }
    X509_sign(made.certificate, issuer ? issuer->key : made.key, EVP_sha256());
}

Ref<SecCertificate> certificateOf(const Issued& made)
{
    std::string der = made.der();
    return SecCertificateCreateWithData(kCFAllocatorDefault, NSData::dataWithBytes(der.data(), der.size()));
}

TEST(SecTrust, PoliciesAndAnchorsDecideTheEvaluation)
{
    Issued authority, leaf, stranger;
    issue(authority, "Test Authority", nullptr, nullptr);
    issue(leaf, "api.example.test", &authority, "api.example.test");
    issue(stranger, "Stranger", nullptr, nullptr);
    Ref<SecCertificate> leafCertificate = certificateOf(leaf);
    Ref<NSArray> anchors = NSArray::arrayWithObject(certificateOf(authority));

    struct Case {
        const char* name;
        Ref<SecPolicy> policy;
        Ref<NSArray> anchors; // nil: the trust store's only
        SecTrustResultType result;
    } cases[] = {
        { "right host, own anchor", SecPolicyCreateSSL(true, NSSTR("api.example.test")), anchors, kSecTrustResultUnspecified },
        { "wrong host", SecPolicyCreateSSL(true, NSSTR("www.example.test")), anchors, kSecTrustResultRecoverableTrustFailure },
        { "any host", SecPolicyCreateSSL(true, nullptr), anchors, kSecTrustResultUnspecified },
        { "basic X.509", SecPolicyCreateBasicX509(), anchors, kSecTrustResultUnspecified },
        { "no anchor of its own", SecPolicyCreateSSL(true, NSSTR("api.example.test")), nullptr, kSecTrustResultRecoverableTrustFailure },
        { "another anchor", SecPolicyCreateSSL(true, NSSTR("api.example.test")), NSArray::arrayWithObject(certificateOf(stranger)),
            kSecTrustResultRecoverableTrustFailure },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<SecTrust> trust;
        ASSERT_EQ(SecTrustCreateWithCertificates(leafCertificate, c.policy, &trust), errSecSuccess);
        if (c.anchors) {
            ASSERT_EQ(SecTrustSetAnchorCertificates(trust, c.anchors), errSecSuccess);
        }
        SecTrustResultType result = kSecTrustResultInvalid;
        EXPECT_EQ(SecTrustEvaluate(trust, &result), errSecSuccess);
        EXPECT_EQ(result, c.result);
    }

    Ref<SecTrust> trust;
    EXPECT_EQ(SecTrustCreateWithCertificates(NSSTR("not a certificate"), nullptr, &trust), errSecParam);
    EXPECT_EQ(SecTrustCreateWithCertificates(NSArray::array(), nullptr, &trust), errSecParam);
    ASSERT_EQ(SecTrustCreateWithCertificates(NSArray::arrayWithObjects({ leafCertificate.get(), certificateOf(authority).get() }), SecPolicyCreateBasicX509(), &trust), errSecSuccess);
    EXPECT_EQ(SecTrustGetCertificateCount(trust), 2);
    EXPECT_EQ(SecTrustCopyCertificates(trust)->count(), 2);
}

TEST(SecCertificate, DataAndSummaries)
{
    Issued authority, named, organizationOnly;
    issue(authority, "Test Authority", nullptr, nullptr);
    issue(named, "www.example.test", &authority, "www.example.test", "Example Org");
    issue(organizationOnly, nullptr, &authority, nullptr, "Only An Org");
    EXPECT_EQ(str(SecCertificateCopySubjectSummary(certificateOf(named))), "www.example.test");
    EXPECT_EQ(str(SecCertificateCopySubjectSummary(certificateOf(organizationOnly))), "Only An Org");
    std::string der = named.der();
    Ref<SecCertificate> certificate = certificateOf(named);
    EXPECT_EQ(std::string(SecCertificateCopyData(certificate)->view()), der);
    EXPECT_FALSE(SecCertificateCreateWithData(kCFAllocatorDefault, NSData::dataWithBytes("garbage", 7)));
    std::string withTrailer = der + "x";
    EXPECT_FALSE(SecCertificateCreateWithData(kCFAllocatorDefault, NSData::dataWithBytes(withTrailer.data(), withTrailer.size())));
}

TEST(SecRandom, FillsBuffersWithUnrelatedBytes)
{
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        unsigned char bytes[16] = {};
        ASSERT_EQ(SecRandomCopyBytes(kSecRandomDefault, sizeof(bytes), bytes), 0);
        seen.insert(std::string(reinterpret_cast<char*>(bytes), sizeof(bytes)));
    }
    EXPECT_EQ(seen.size(), 20u);
}

} // namespace
