// TestCertificateAuthority.cpp
#include "Tests/Support/TestCertificateAuthority.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace torvane_test {

static void check(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(std::string("test certificate authority: ") + what);
}

static EVP_PKEY* newKey()
{
    EVP_PKEY* key = EVP_EC_gen("P-256");
    check(key != nullptr, "EVP_EC_gen");
    return key;
}

static void addExtension(X509* certificate, X509* issuer, int nid, const std::string& value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    check(extension != nullptr, "X509V3_EXT_conf_nid");
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

static X509* newCertificate(EVP_PKEY* key, const std::string& commonName, long serial, long notBefore, long notAfter)
{
    X509* certificate = X509_new();
    check(certificate != nullptr, "X509_new");
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial);
    X509_gmtime_adj(X509_getm_notBefore(certificate), notBefore);
    X509_gmtime_adj(X509_getm_notAfter(certificate), notAfter);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Torvane tests"), -1,
        -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName.c_str()),
        -1, -1, 0);
    return certificate;
}

static void writeFile(const std::string& path, const std::vector<X509*>& certificates, EVP_PKEY* key)
{
    FILE* file = fopen(path.c_str(), "w");
    check(file != nullptr, "fopen");
    for (X509* certificate : certificates)
        PEM_write_X509(file, certificate);
    if (key)
        PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr);
    fclose(file);
}

static bool isIpAddress(const std::string& name)
{
    ASN1_OCTET_STRING* ip = a2i_IPADDRESS(name.c_str());
    if (!ip)
        return false;
    ASN1_OCTET_STRING_free(ip);
    return true;
}

TestCertificateAuthority::TestCertificateAuthority(const std::string& name)
{
    char pattern[] = "/tmp/torvane-ca-XXXXXX";
    check(mkdtemp(pattern) != nullptr, "mkdtemp");
    directory_ = pattern;

    key_ = newKey();
    certificate_ = newCertificate(key_, name, serial_++, -86400, 10 * 86400);
    X509_set_issuer_name(certificate_, X509_get_subject_name(certificate_));
    addExtension(certificate_, certificate_, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(certificate_, certificate_, NID_key_usage, "critical,keyCertSign,cRLSign");
    addExtension(certificate_, certificate_, NID_subject_key_identifier, "hash");
    check(X509_sign(certificate_, key_, EVP_sha256()) > 0, "X509_sign");

    certificatePath_ = directory_ + "/ca.pem";
    writeFile(certificatePath_, { certificate_ }, nullptr);
}

TestCertificateAuthority::~TestCertificateAuthority()
{
    X509_free(certificate_);
    EVP_PKEY_free(key_);
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
}

TestCertificate TestCertificateAuthority::issue(const std::string& fileName, const std::vector<std::string>& names,
    long notBeforeSeconds, long notAfterSeconds)
{
    check(!names.empty(), "a certificate needs a name");
    EVP_PKEY* key = newKey();
    X509* certificate = newCertificate(key, names.front(), serial_++, notBeforeSeconds, notAfterSeconds);
    X509_set_issuer_name(certificate, X509_get_subject_name(certificate_));

    std::string alternativeNames;
    for (const auto& name : names) {
        if (!alternativeNames.empty())
            alternativeNames += ",";
        alternativeNames += (isIpAddress(name) ? "IP:" : "DNS:") + name;
    }
    addExtension(certificate, certificate_, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(certificate, certificate_, NID_ext_key_usage, "serverAuth");
    addExtension(certificate, certificate_, NID_subject_alt_name, alternativeNames);
    addExtension(certificate, certificate_, NID_authority_key_identifier, "keyid");
    check(X509_sign(certificate, key_, EVP_sha256()) > 0, "X509_sign");

    TestCertificate issued;
    issued.certificatePath = directory_ + "/" + fileName + "-cert.pem";
    issued.keyPath = directory_ + "/" + fileName + "-key.pem";
    writeFile(issued.certificatePath, { certificate, certificate_ }, nullptr);
    writeFile(issued.keyPath, {}, key);
    X509_free(certificate);
    EVP_PKEY_free(key);
    return issued;
}

TestPki::TestPki()
    : trusted_("Torvane Test Root")
    , other_("Torvane Untrusted Root")
{
    good_ = trusted_.issue("good", { "localhost", "127.0.0.1" });
    expired_ = trusted_.issue("expired", { "localhost", "127.0.0.1" }, -7 * 86400, -86400);
    wrongHost_ = trusted_.issue("wrong-host", { "wrong.example" });
    untrusted_ = other_.issue("untrusted", { "localhost", "127.0.0.1" });
}

const TestPki& TestPki::shared()
{
    // Destroyed at exit, which removes its files.
    static const TestPki pki;
    return pki;
}

} // namespace torvane_test
