// _HVMultipartFormGenerator.cpp
#include <HVNetworker/_HVMultipartFormGenerator.h>

#include <HVNetworker/HVOutgoingAttachment.h>

#include <HVBase/HVAssert.h>
#include <HVBase/HVBaseHelpers.h>
#include <HVBase/NSData+HVBase.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSException.h>
#include <Foundation/NSNull.h>
#include <Foundation/NSNumber.h>
#include <ObjC/Runtime.h>
#include <Security/SecRandom.h>
#include <UIKit/UIImage.h>

#include <utility>
#include <vector>

OBJC_REGISTER_CLASS(_HVMultipartFormGenerator)

namespace {

Ref<NSString> randomBoundary()
{
    uint8_t bytes[12];
    SecRandomCopyBytes(kSecRandomDefault, sizeof(bytes), bytes);
    return HVBase64StringFromData(NSData::dataWithBytes(bytes, sizeof(bytes)).get());
}

void append(NSMutableData* body, NSString* text)
{
    hv::appendStringAsUTF8Data(body, text);
}

// The class method of the attachment's class, else the instance's.
Ref<NSString> attachmentString(NSObject* attachment, SEL selector, const std::function<Ref<NSString>()>& fallback)
{
    Class cls = attachment->getClass();
    if (class_getClassMethod(cls, selector)) {
        Ref<NSObject> value = objc_msgSendClass(cls, selector);
        return Ref<NSString>(dyn_cast<NSString>(value.get()));
    }
    return fallback ? fallback() : nullptr;
}

}

_HVMultipartFormGenerator::_HVMultipartFormGenerator()
    : m_multipartFormStringBoundary(randomBoundary())
{
}

_HVMultipartFormGenerator::_HVMultipartFormGenerator(NSString* boundary)
    : m_multipartFormStringBoundary(boundary ? boundary->copy() : nullptr)
{
}

_HVMultipartFormGenerator::~_HVMultipartFormGenerator() = default;

Ref<NSString> _HVMultipartFormGenerator::contentTypeHeaderFieldValue() const
{
    return NSString::stringWithFormat("multipart/form-data; boundary=%@", m_multipartFormStringBoundary.get());
}

Ref<NSData> _HVMultipartFormGenerator::createDataBodyWithParameters(NSDictionary* parameters, bool gzipNSData) const
{
    return _createPOSTBodyWithParameters(parameters, gzipNSData, m_multipartFormStringBoundary.get());
}

Ref<NSData> _HVMultipartFormGenerator::_createPOSTBodyWithParameters(NSDictionary* parameters, bool gzipNSData, NSString* boundary)
{
    Ref<NSMutableData> body = NSMutableData::data();
    append(body.get(), NSString::stringWithFormat("--%@\r\n", boundary).get());
    Ref<NSString> separator = NSString::stringWithFormat("\r\n--%@\r\n", boundary);
    std::vector<std::pair<Ref<NSObject>, Ref<NSObject>>> files;
    if (parameters) {
        parameters->enumerateKeysAndObjectsUsingBlock([&](NSObject* key, NSObject* value, bool*) {
            if (dyn_cast<HVOutgoingAttachment>(value) || dyn_cast<UIImage>(value) || dyn_cast<NSData>(value)) {
                files.emplace_back(key, value);
                return;
            }
            if (dyn_cast<NSNull>(value))
                NSException::raise(NSInvalidArgumentException, "[NSNull null] is not a valid value in a URL parameter dictionary");
            Ref<NSString> text;
            if (auto* string = dyn_cast<NSString>(value))
                text = string;
            else if (auto* number = dyn_cast<NSNumber>(value))
                text = number->stringValue();
            if (!text) {
                HVFailAssert("value is wrong type in params dict: type %@ (key: %@, value: %@)", NSString::stringWithUTF8String(value->getClass()->name()).get(), key, value);
                return;
            }
            append(body.get(), NSString::stringWithFormat("Content-Disposition: form-data; name=\"%@\"\r\n\r\n", key).get());
            append(body.get(), text.get());
            append(body.get(), separator.get());
        });
    }
    for (auto& [key, value] : files) {
        Ref<NSString> filename;
        Ref<NSString> contentType;
        Ref<NSData> data;
        if (auto attachment = dyn_cast<HVOutgoingAttachment>(value.get())) {
            filename = attachmentString(value.get(), SELECTOR(attachmentFilename), [&] { return attachment->attachmentFilename(); });
            contentType = attachmentString(value.get(), SELECTOR(mimeType), nullptr);
            data = attachment->attachmentData();
        } else if (auto* image = dyn_cast<UIImage>(value.get())) {
            filename = dyn_cast<NSString>(key.get());
            contentType = NSSTR("image/png");
            data = UIImagePNGRepresentation(image);
        } else if (auto* raw = dyn_cast<NSData>(value.get())) {
            filename = dyn_cast<NSString>(key.get());
            contentType = gzipNSData ? NSSTR("application/gzip") : NSSTR("content/unknown");
            data = gzipNSData ? hv::newDataByCompressingWithGZIP(raw) : Ref<NSData>(raw);
        }
        append(body.get(), NSString::stringWithFormat("Content-Disposition: form-data; name=\"%@\"; filename=\"%@\"\r\n", key.get(), filename.get()).get());
        append(body.get(), NSString::stringWithFormat("Content-Type: %@\r\n\r\n", contentType.get()).get());
        if (data)
            body->appendData(data.get());
        append(body.get(), separator.get());
    }
    return body;
}
