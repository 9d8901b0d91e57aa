// SecTrust.cpp: trusts made from certificates, their policies and anchors.
#include <Security/SecTrust.h>

#include <Foundation/NSArray.h>

OSStatus SecTrustCreateWithCertificates(NSObject* certificates, NSObject* policies, Ref<SecTrust>* trust)
{
    if (!certificates || !trust)
        return errSecParam;
    std::vector<std::string> chain;
    if (auto* certificate = dyn_cast<SecCertificate>(certificates))
        chain.push_back(certificate->der());
    else if (auto* array = dyn_cast<NSArray>(certificates)) {
        for (NSObject* element : *array) {
            auto* member = dyn_cast<SecCertificate>(element);
            if (!member)
                return errSecParam;
            chain.push_back(member->der());
        }
    } else
        return errSecParam;
    if (chain.empty())
        return errSecParam;
    SecPolicy* policy = dyn_cast<SecPolicy>(policies);
    if (auto* array = dyn_cast<NSArray>(policies)) {
        policy = array->count() ? dyn_cast<SecPolicy>(array->objectAtIndex(0)) : nullptr;
        if (array->count() && !policy)
            return errSecParam;
    } else if (policies && !policy)
        return errSecParam;
    auto made = make<SecTrust>(std::move(chain), std::string());
    if (policy)
        made->setPolicy(policy->checksTLSServer(), policy->hostname() ? policy->hostname()->utf8() : std::string());
    else
        made->setPolicy(false, std::string());
    *trust = made;
    return errSecSuccess;
}

OSStatus SecTrustSetAnchorCertificates(SecTrust* trust, NSArray* anchorCertificates)
{
    if (!trust)
        return errSecParam;
    std::vector<std::string> anchors;
    if (anchorCertificates) {
        for (NSObject* element : *anchorCertificates) {
            auto* certificate = dyn_cast<SecCertificate>(element);
            if (!certificate)
                return errSecParam;
            anchors.push_back(certificate->der());
        }
    }
    trust->setAnchorCertificates(std::move(anchors));
    return errSecSuccess;
}

OSStatus SecTrustSetAnchorCertificatesOnly(SecTrust* trust, bool anchorCertificatesOnly)
{
    if (!trust)
        return errSecParam;
    trust->setAnchorCertificatesOnly(anchorCertificatesOnly);
    return errSecSuccess;
}

Ref<NSArray> SecTrustCopyCertificates(SecTrust* trust)
{
    Ref<NSMutableArray> certificates = NSMutableArray::array();
    if (trust) {
        for (const Ref<SecCertificate>& certificate : trust->certificates())
            certificates->addObject(certificate);
    }
    return certificates;
}
