// NSURLRequest.h: URL load requests.
//
// A request is a value: URL, method, header fields (names looked up without
// regard to case, kept in the order they were first set), body or body
// stream (setting one clears the other), time-out,
// cache policy, cookie handling, the main document URL and the properties
// that URL protocols attach (NSURLProtocol::setProperty). NSURLRequest is
// immutable and may be shared between threads; NSMutableURLRequest is not
// thread-safe. Connections copy the request they are given.
#pragma once

#include <Foundation/NSString.h>

#include <vector>

class NSData;
class NSDictionary;
class NSInputStream;
class NSMutableDictionary;
class NSMutableURLRequest;
class NSURL;

enum NSURLRequestCachePolicy : NSUInteger {
    NSURLRequestUseProtocolCachePolicy = 0,
    NSURLRequestReloadIgnoringLocalCacheData = 1,
    NSURLRequestReturnCacheDataElseLoad = 2,
    NSURLRequestReturnCacheDataDontLoad = 3,
    NSURLRequestReloadIgnoringLocalAndRemoteCacheData = 4,
    NSURLRequestReloadRevalidatingCacheData = 5,
    NSURLRequestReloadIgnoringCacheData = NSURLRequestReloadIgnoringLocalCacheData,
};

class NSURLRequest : public NSObject, public NSCopying, public NSMutableCopying {
    OBJC_CLASS(NSURLRequest, NSObject, NSCopying, NSMutableCopying)
public:
    // initWithURL: — method "GET", time-out 60 seconds, protocol cache
    // policy, cookies handled.
    explicit NSURLRequest(NSURL* URL);
    // initWithURL:cachePolicy:timeoutInterval:
    NSURLRequest(NSURL* URL, NSURLRequestCachePolicy cachePolicy, NSTimeInterval timeoutInterval);
    NSURLRequest(const NSURLRequest& other);
    ~NSURLRequest() override;

    static Ref<NSURLRequest> requestWithURL(NSURL* URL) { return make<NSURLRequest>(URL); }
    static Ref<NSURLRequest> requestWithURL(NSURL* URL, NSURLRequestCachePolicy cachePolicy, NSTimeInterval timeoutInterval)
    {
        return make<NSURLRequest>(URL, cachePolicy, timeoutInterval);
    }

    NSURL* URL() const { return m_URL.get(); }
    NSURLRequestCachePolicy cachePolicy() const { return m_cachePolicy; }
    NSTimeInterval timeoutInterval() const { return m_timeoutInterval; }
    NSURL* mainDocumentURL() const { return m_mainDocumentURL.get(); }
    NSString* HTTPMethod() const { return m_HTTPMethod.get(); }
    // Nil when the request has no fields.
    Ref<NSDictionary> allHTTPHeaderFields() const;
    // Case-insensitive; nil when absent.
    Ref<NSString> valueForHTTPHeaderField(const NSString* field) const;
    NSData* HTTPBody() const { return m_HTTPBody.get(); }
    // The stream the body is read from while it is sent (not copied:
    // copies of the request share it; a stream is sent once).
    NSInputStream* HTTPBodyStream() const { return m_HTTPBodyStream.get(); }
    bool HTTPShouldHandleCookies() const { return m_HTTPShouldHandleCookies; }
    bool HTTPShouldUsePipelining() const { return m_HTTPShouldUsePipelining; }

    // The header fields in order (C++ convenience for the loading code).
    struct HeaderField {
        Ref<NSString> name;
        Ref<NSString> value;
    };
    const std::vector<HeaderField>& headerFields() const { return m_headerFields; }

    // Equal when URL, method, header fields, body, cache policy, time-out,
    // main document URL, cookie handling and properties are.
    bool isEqual(const NSObject* other) const override;
    NSUInteger hash() const override;
    // "<NSURLRequest: 0x...> { URL: http://... }"
    Ref<NSString> description() const override;
    Ref<NSObject> copyWithZone() const override;
    Ref<NSObject> mutableCopyWithZone() const override;
    Ref<NSURLRequest> copy() const;
    Ref<NSMutableURLRequest> mutableCopy() const;

protected:
    friend class NSURLProtocol;
    // Index of the field named `field` (any case), or -1.
    ptrdiff_t indexOfHeaderField(const NSString* field) const;

    Ref<NSURL> m_URL;
    NSURLRequestCachePolicy m_cachePolicy { NSURLRequestUseProtocolCachePolicy };
    NSTimeInterval m_timeoutInterval { 60 };
    Ref<NSURL> m_mainDocumentURL;
    Ref<NSString> m_HTTPMethod;
    std::vector<HeaderField> m_headerFields;
    Ref<NSData> m_HTTPBody;
    Ref<NSInputStream> m_HTTPBodyStream;
    bool m_HTTPShouldHandleCookies { true };
    bool m_HTTPShouldUsePipelining { false };
    // NSURLProtocol's request properties; nil until one is set.
    Ref<NSMutableDictionary> m_properties;
};

class NSMutableURLRequest : public NSURLRequest {
    OBJC_CLASS(NSMutableURLRequest, NSURLRequest)
public:
    explicit NSMutableURLRequest(NSURL* URL) : NSURLRequest(URL) { }
    NSMutableURLRequest(NSURL* URL, NSURLRequestCachePolicy cachePolicy, NSTimeInterval timeoutInterval)
        : NSURLRequest(URL, cachePolicy, timeoutInterval)
    {
    }
    explicit NSMutableURLRequest(const NSURLRequest& other) : NSURLRequest(other) { }
    ~NSMutableURLRequest() override;

    static Ref<NSMutableURLRequest> requestWithURL(NSURL* URL) { return make<NSMutableURLRequest>(URL); }
    static Ref<NSMutableURLRequest> requestWithURL(NSURL* URL, NSURLRequestCachePolicy cachePolicy, NSTimeInterval timeoutInterval)
    {
        return make<NSMutableURLRequest>(URL, cachePolicy, timeoutInterval);
    }

    void setURL(NSURL* URL);
    void setCachePolicy(NSURLRequestCachePolicy cachePolicy) { m_cachePolicy = cachePolicy; }
    void setTimeoutInterval(NSTimeInterval timeoutInterval) { m_timeoutInterval = timeoutInterval; }
    void setMainDocumentURL(NSURL* URL);
    // A nil method is ignored.
    void setHTTPMethod(NSString* method);
    // Replaces every field; nil removes them all.
    void setAllHTTPHeaderFields(const NSDictionary* fields);
    // setValue:forHTTPHeaderField: — replaces the field's value (the name
    // keeps the case it was first set with); nil removes the field. As on
    // the platform, a value with a CR or LF outside a folded line (CR LF,
    // then a space or tab) is ignored: the request stays as it was. Other
    // values that cannot be sent fail the load (NSURLConnection).
    void setValueForHTTPHeaderField(NSString* value, NSString* field);
    // addValue:forHTTPHeaderField: — appends to an existing value after a
    // ","; a value with a line break is ignored as above.
    void addValueForHTTPHeaderField(NSString* value, NSString* field);
    void setHTTPBody(NSData* body);
    void setHTTPBodyStream(NSInputStream* stream);
    void setHTTPShouldHandleCookies(bool should) { m_HTTPShouldHandleCookies = should; }
    void setHTTPShouldUsePipelining(bool should) { m_HTTPShouldUsePipelining = should; }

    Ref<NSObject> copyWithZone() const override;
};
