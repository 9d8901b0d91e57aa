// SecCertificate.h: certificates from DER data, and what they say.
#pragma once

#include <Foundation/NSURLServerTrust.h> // and CFAllocatorRef

class NSData;
class NSString;

// Nil when the data is not one DER certificate.
Ref<SecCertificate> SecCertificateCreateWithData(CFAllocatorRef allocator, NSData* data);
// A human-readable summary of the subject: its common name, else its
// organization, else the whole subject in one line; nil when the data does
// not parse.
Ref<NSString> SecCertificateCopySubjectSummary(SecCertificate* certificate);
