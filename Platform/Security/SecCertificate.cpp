// SecCertificate.cpp: certificates parsed with OpenSSL.
#include <Security/SecCertificate.h>

#include <Foundation/NSData.h>
#include <Foundation/NSString.h>

#include <memory>
#include <openssl/x509.h>

namespace {

struct X509Deleter {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
using X509Pointer = std::unique_ptr<X509, X509Deleter>;

X509Pointer parse(const std::string& der)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
    X509Pointer certificate(d2i_X509(nullptr, &bytes, static_cast<long>(der.size())));
    // Trailing bytes make it something other than one certificate.
    if (certificate && bytes != reinterpret_cast<const unsigned char*>(der.data()) + der.size())
        return nullptr;
    return certificate;
}

Ref<NSString> entryText(X509_NAME* name, int nid)
{
    int index = X509_NAME_get_index_by_NID(name, nid, -1);
    if (index < 0)
        return nullptr;
    ASN1_STRING* data = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index));
    unsigned char* utf8 = nullptr;
    int length = ASN1_STRING_to_UTF8(&utf8, data);
    if (length < 0)
        return nullptr;
    Ref<NSString> text = NSString::stringWithUTF8String(std::string_view(reinterpret_cast<char*>(utf8), static_cast<size_t>(length)));
    OPENSSL_free(utf8);
    return text;
}

}

Ref<SecCertificate> SecCertificateCreateWithData(CFAllocatorRef, NSData* data)
{
    if (!data)
        return nullptr;
    std::string der(data->view());
    if (!parse(der))
        return nullptr;
    return make<SecCertificate>(std::move(der));
}

Ref<NSString> SecCertificateCopySubjectSummary(SecCertificate* certificate)
{
    if (!certificate)
        return nullptr;
    X509Pointer parsed = parse(certificate->der());
    if (!parsed)
        return nullptr;
    X509_NAME* subject = X509_get_subject_name(parsed.get());
    if (Ref<NSString> commonName = entryText(subject, NID_commonName))
        return commonName;
    if (Ref<NSString> organization = entryText(subject, NID_organizationName))
        return organization;
    char buffer[512];
    X509_NAME_oneline(subject, buffer, sizeof(buffer));
    return NSString::stringWithUTF8String(buffer);
}
