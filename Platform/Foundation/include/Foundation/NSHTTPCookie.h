// NSHTTPCookie.h: one HTTP cookie, as a server sets it (Set-Cookie,
// RFC 6265) and as a request sends it back. Immutable; may be shared
// between threads.
//
// A cookie set with a Domain attribute is a domain cookie: its domain()
// starts with "." and it goes to the host and its subdomains; one without
// is a host-only cookie whose domain() is the host. A cookie without
// Expires or Max-Age is a session cookie.
#pragma once

#include <Foundation/NSString.h>

#include <string>
#include <vector>

class NSArray;
class NSDate;
class NSDictionary;
class NSURL;

extern NSString* const NSHTTPCookieName;
extern NSString* const NSHTTPCookieValue;
extern NSString* const NSHTTPCookieOriginURL;
extern NSString* const NSHTTPCookieVersion;
extern NSString* const NSHTTPCookieDomain;
extern NSString* const NSHTTPCookiePath;
extern NSString* const NSHTTPCookieSecure;
extern NSString* const NSHTTPCookieExpires;
extern NSString* const NSHTTPCookieComment;
extern NSString* const NSHTTPCookieCommentURL;
extern NSString* const NSHTTPCookieDiscard;
extern NSString* const NSHTTPCookieMaximumAge;
extern NSString* const NSHTTPCookiePort;

class NSHTTPCookie : public NSObject {
    OBJC_CLASS(NSHTTPCookie, NSObject)
public:
    // cookieWithProperties: — nil without a name, a value, a path, or a
    // domain or origin URL (the origin's host then becomes the domain).
    // NSHTTPCookieExpires takes an NSDate or an HTTP date string;
    // NSHTTPCookieMaximumAge a number of seconds (it wins over Expires);
    // NSHTTPCookieSecure and NSHTTPCookieDiscard any value ("TRUE"), and
    // "HttpOnly" marks an HTTP-only cookie.
    static Ref<NSHTTPCookie> cookieWithProperties(NSDictionary* properties);
    // cookiesWithResponseHeaderFields:forURL: — the cookies of the
    // response's "Set-Cookie" field (several joined by "," are told apart
    // as the platform does), each checked against the URL: a cookie whose
    // Domain the URL's host is not in is dropped. Never nil.
    static Ref<NSArray> cookiesWithResponseHeaderFields(NSDictionary* headerFields, NSURL* URL);
    // The cookies of one Set-Cookie line each.
    static Ref<NSArray> cookiesWithSetCookieLines(const std::vector<std::string>& lines, NSURL* URL);
    // requestHeaderFieldsWithCookies: — {"Cookie": "a=1; b=2"}, empty for
    // no cookies.
    static Ref<NSDictionary> requestHeaderFieldsWithCookies(NSArray* cookies);

    NSString* name() const { return m_name.get(); }
    NSString* value() const { return m_value.get(); }
    NSString* domain() const { return m_domain.get(); }
    NSString* path() const { return m_path.get(); }
    // Nil for a session cookie.
    NSDate* expiresDate() const { return m_expiresDate.get(); }
    bool isSessionOnly() const { return !m_expiresDate; }
    bool isSecure() const { return m_secure; }
    bool isHTTPOnly() const { return m_HTTPOnly; }
    NSUInteger version() const { return m_version; }
    Ref<NSDictionary> properties() const;

    // Whether the cookie goes with a request for the URL now: domain, path
    // and Secure match, and it has not expired.
    bool matchesURL(NSURL* URL) const;
    bool hasExpired() const;
    // The same cookie: equal name, domain (without case) and path.
    bool isSameCookie(const NSHTTPCookie* other) const;

    bool isEqual(const NSObject* other) const override;
    NSUInteger hash() const override;
    // "<NSHTTPCookie version:0 name:\"a\" value:\"1\" ... >"
    Ref<NSString> description() const override;

    NSHTTPCookie() = default;

private:
    Ref<NSString> m_name;
    Ref<NSString> m_value;
    Ref<NSString> m_domain;
    Ref<NSString> m_path;
    Ref<NSDate> m_expiresDate;
    Ref<NSString> m_comment;
    Ref<NSURL> m_commentURL;
    bool m_secure { false };
    bool m_HTTPOnly { false };
    NSUInteger m_version { 0 };
};
