// _HVMultipartFormGenerator.h: a multipart/form-data body written in
// memory, all at once: text parts first, then file parts (attachments,
// images as PNG, raw data, gzipped on request). No closing delimiter is
// written. A generator is used on one thread.
#pragma once

#include <Foundation/NSString.h>

class NSData;
class NSDictionary;

class _HVMultipartFormGenerator : public NSObject {
    OBJC_CLASS(_HVMultipartFormGenerator, NSObject)
public:
    // init: a boundary of 12 random bytes in Base64 (16 characters).
    _HVMultipartFormGenerator();
    // initWithMultipartFormStringBoundary:
    explicit _HVMultipartFormGenerator(NSString* boundary);
    ~_HVMultipartFormGenerator() override;

    NSString* multipartFormStringBoundary() const { return m_multipartFormStringBoundary.get(); }
    // "multipart/form-data; boundary=%@"
    Ref<NSString> contentTypeHeaderFieldValue() const;
    // createDataBodyWithParameters:gzipNSData: — NSInvalidArgumentException
    // for a null value; values of other kinds than strings, numbers,
    // attachments, images and data are left out (non-fatal assertion).
    Ref<NSData> createDataBodyWithParameters(NSDictionary* parameters, bool gzipNSData) const;
    static Ref<NSData> _createPOSTBodyWithParameters(NSDictionary* parameters, bool gzipNSData, NSString* boundary);

private:
    const Ref<NSString> m_multipartFormStringBoundary;
};
