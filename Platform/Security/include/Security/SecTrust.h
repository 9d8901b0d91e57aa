// SecTrust.h: the trust calls on certificate chains. The trust and
// certificate objects are those of the URL loading system
// (Foundation/NSURLServerTrust.h): a server-trust challenge's trust may be
// evaluated again, copied under another policy or given other anchors here.
#pragma once

#include <Security/SecBase.h>
#include <Security/SecCertificate.h>
#include <Security/SecPolicy.h>

class NSArray;

// SecTrustCreateWithCertificates: `certificates` is one SecCertificate or
// an NSArray of them, leaf first; `policies` one SecPolicy, an NSArray of
// them (the first counts) or nil (basic X.509). errSecParam for anything
// else.
OSStatus SecTrustCreateWithCertificates(NSObject* certificates, NSObject* policies, Ref<SecTrust>* trust);
// Only these anchors count from now on (NSArray of SecCertificate; nil or
// empty: none but these, so nothing verifies).
OSStatus SecTrustSetAnchorCertificates(SecTrust* trust, NSArray* anchorCertificates);
// NO: the trust store's anchors count too.
OSStatus SecTrustSetAnchorCertificatesOnly(SecTrust* trust, bool anchorCertificatesOnly);
// The trust's certificates, leaf first.
Ref<NSArray> SecTrustCopyCertificates(SecTrust* trust);
