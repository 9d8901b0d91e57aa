// NSURLResponse.h: the metadata of a loaded resource, and its HTTP form.
//
// Immutable; may be shared between threads.
#pragma once

#include <Foundation/NSString.h>

class NSDictionary;
class NSURL;

inline constexpr long long NSURLResponseUnknownLength = -1;

class NSURLResponse : public NSObject, public NSCopying {
    OBJC_CLASS(NSURLResponse, NSObject, NSCopying)
public:
    // initWithURL:MIMEType:expectedContentLength:textEncodingName:
    NSURLResponse(NSURL* URL, NSString* MIMEType, long long expectedContentLength, NSString* textEncodingName);
    ~NSURLResponse() override;

    NSURL* URL() const { return m_URL.get(); }
    NSString* MIMEType() const { return m_MIMEType.get(); }
    // NSURLResponseUnknownLength when the length is not known.
    long long expectedContentLength() const { return m_expectedContentLength; }
    NSString* textEncodingName() const { return m_textEncodingName.get(); }
    // The file name of a "Content-Disposition" field, else the URL's last
    // path component, else the host, else "Unknown".
    virtual Ref<NSString> suggestedFilename() const;

    Ref<NSObject> copyWithZone() const override { return Ref<NSObject>(const_cast<NSURLResponse*>(this)); }

protected:
    NSURLResponse() = default;

    Ref<NSURL> m_URL;
    Ref<NSString> m_MIMEType;
    long long m_expectedContentLength { NSURLResponseUnknownLength };
    Ref<NSString> m_textEncodingName;
};

class NSHTTPURLResponse : public NSURLResponse {
    OBJC_CLASS(NSHTTPURLResponse, NSURLResponse)
public:
    // initWithURL:statusCode:HTTPVersion:headerFields: — field names are
    // canonicalised as the platform does ("content-type" and "CONTENT-TYPE"
    // become "Content-Type"); MIME type and text encoding come from
    // "Content-Type", the expected length from "Content-Length".
    NSHTTPURLResponse(NSURL* URL, NSInteger statusCode, NSString* HTTPVersion, NSDictionary* headerFields);
    ~NSHTTPURLResponse() override;

    NSInteger statusCode() const { return m_statusCode; }
    // Never nil.
    NSDictionary* allHeaderFields() const { return m_allHeaderFields.get(); }
    NSString* HTTPVersion() const { return m_HTTPVersion.get(); }

    // The platform's lower-case phrase ("not found", "no error" for 200);
    // codes it does not name get the phrase of their class ("success",
    // "client error", ...).
    static Ref<NSString> localizedStringForStatusCode(NSInteger statusCode);

    Ref<NSString> suggestedFilename() const override;
    // "<NSHTTPURLResponse: 0x...> { URL: ... } { status code: 200, headers {...} }"
    Ref<NSString> description() const override;

private:
    NSInteger m_statusCode;
    Ref<NSString> m_HTTPVersion;
    Ref<NSDictionary> m_allHeaderFields;
};
