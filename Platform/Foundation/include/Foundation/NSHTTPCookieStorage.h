// NSHTTPCookieStorage.h: the process's cookies, which the URL loading
// system sends with the requests that handle cookies
// (NSURLRequest::HTTPShouldHandleCookies) and fills from their responses.
// Kept in memory for the life of the process. Thread-safe.
#pragma once

#include <Foundation/NSString.h>
#include <ObjC/Lock.h>

#include <vector>

class NSArray;
class NSDate;
class NSHTTPCookie;
class NSURL;

enum NSHTTPCookieAcceptPolicy : NSUInteger {
    NSHTTPCookieAcceptPolicyAlways = 0,
    NSHTTPCookieAcceptPolicyNever = 1,
    NSHTTPCookieAcceptPolicyOnlyFromMainDocumentDomain = 2,
};

// Posted on the default center, with the storage as object, after its
// cookies changed.
extern NSString* const NSHTTPCookieManagerCookiesChangedNotification;

class NSHTTPCookieStorage : public NSObject {
    OBJC_CLASS(NSHTTPCookieStorage, NSObject)
public:
    static NSHTTPCookieStorage* sharedHTTPCookieStorage();

    // All cookies, in the order they were set; expired ones dropped.
    Ref<NSArray> cookies() EXCLUDES(m_lock);
    // The cookies that go with a request for the URL, longest path first.
    Ref<NSArray> cookiesForURL(NSURL* URL) EXCLUDES(m_lock);
    // Replaces the same cookie (name, domain, path); an expired cookie
    // removes it. Ignores the accept policy, as the platform does.
    void setCookie(NSHTTPCookie* cookie) EXCLUDES(m_lock);
    void deleteCookie(NSHTTPCookie* cookie) EXCLUDES(m_lock);
    // setCookies:forURL:mainDocumentURL: — under the accept policy: Never
    // takes none; OnlyFromMainDocumentDomain only cookies whose domain the
    // main document's host is in (all when there is no main document).
    void setCookies(NSArray* cookies, NSURL* URL, NSURL* mainDocumentURL) EXCLUDES(m_lock);
    void removeCookiesSinceDate(NSDate* date) EXCLUDES(m_lock);

    NSHTTPCookieAcceptPolicy cookieAcceptPolicy() EXCLUDES(m_lock);
    void setCookieAcceptPolicy(NSHTTPCookieAcceptPolicy policy) EXCLUDES(m_lock);

    NSHTTPCookieStorage() = default;
    ~NSHTTPCookieStorage() override;

private:
    struct Entry {
        Ref<NSHTTPCookie> cookie;
        double setTime;
    };
    void store(NSHTTPCookie* cookie) REQUIRES(m_lock);
    void dropExpired() REQUIRES(m_lock);
    void postChanged();

    Lock m_lock;
    std::vector<Entry> m_entries GUARDED_BY(m_lock);
    NSHTTPCookieAcceptPolicy m_policy GUARDED_BY(m_lock) { NSHTTPCookieAcceptPolicyAlways };
};
