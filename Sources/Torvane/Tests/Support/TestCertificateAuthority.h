// TestCertificateAuthority.h: certificates made at test time with OpenSSL.
#pragma once

#include <string>
#include <vector>

typedef struct evp_pkey_st EVP_PKEY;
typedef struct x509_st X509;

namespace torvane_test {

/// PEM files of one issued certificate: the certificate (followed by its
/// issuer) and its private key.
struct TestCertificate {
    std::string certificatePath;
    std::string keyPath;
};

/// A certificate authority with a fresh P-256 key, living in a temporary
/// directory that is removed with it. Issues server certificates with the
/// names and validity a test asks for.
class TestCertificateAuthority {
public:
    explicit TestCertificateAuthority(const std::string& name);
    ~TestCertificateAuthority();
    TestCertificateAuthority(const TestCertificateAuthority&) = delete;
    TestCertificateAuthority& operator=(const TestCertificateAuthority&) = delete;

    /// The authority's own certificate, for a trust store.
    const std::string& certificatePath() const { return certificatePath_; }

    /// Validity runs from now + notBeforeSeconds to now + notAfterSeconds.
    /// Names that parse as IP addresses become IP entries of the subject
    /// alternative names, the others DNS entries; the first is also the
    /// common name.
    TestCertificate issue(const std::string& fileName, const std::vector<std::string>& names,
        long notBeforeSeconds = -3600, long notAfterSeconds = 86400);

private:
    std::string directory_;
    std::string certificatePath_;
    EVP_PKEY* key_ { nullptr };
    X509* certificate_ { nullptr };
    long serial_ { 1 };
};

/// The certificates the TLS tests use: a trusted authority, and from it a
/// good certificate for "localhost" and 127.0.0.1, an expired one and one
/// for another host name; and a certificate for "localhost" from an
/// authority nobody trusts.
class TestPki {
public:
    TestPki();

    const std::string& trustedCaPath() const { return trusted_.certificatePath(); }
    const TestCertificate& good() const { return good_; }
    const TestCertificate& expired() const { return expired_; }
    const TestCertificate& wrongHost() const { return wrongHost_; }
    const TestCertificate& untrusted() const { return untrusted_; }

    /// One instance for the whole test program (generating keys takes time).
    static const TestPki& shared();

private:
    TestCertificateAuthority trusted_;
    TestCertificateAuthority other_;
    TestCertificate good_;
    TestCertificate expired_;
    TestCertificate wrongHost_;
    TestCertificate untrusted_;
};

} // namespace torvane_test
