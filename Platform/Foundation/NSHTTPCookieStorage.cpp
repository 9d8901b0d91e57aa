// NSHTTPCookieStorage.cpp
#include <Foundation/NSHTTPCookieStorage.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSDate.h>
#include <Foundation/NSHTTPCookie.h>
#include <Foundation/NSNotificationCenter.h>
#include <Foundation/NSURL.h>

#include <algorithm>

NSString* const NSHTTPCookieManagerCookiesChangedNotification = NSString::constantString("NSHTTPCookieManagerCookiesChangedNotification");

OBJC_REGISTER_CLASS(NSHTTPCookieStorage)

NSHTTPCookieStorage::~NSHTTPCookieStorage() = default;

NSHTTPCookieStorage* NSHTTPCookieStorage::sharedHTTPCookieStorage()
{
    static NSHTTPCookieStorage* const shared = make<NSHTTPCookieStorage>().leakRef();
    return shared;
}

void NSHTTPCookieStorage::dropExpired()
{
    std::erase_if(m_entries, [](const Entry& entry) { return entry.cookie->hasExpired(); });
}

void NSHTTPCookieStorage::store(NSHTTPCookie* cookie)
{
    std::erase_if(m_entries, [&](const Entry& entry) { return entry.cookie->isSameCookie(cookie); });
    if (!cookie->hasExpired())
        m_entries.push_back({ Ref<NSHTTPCookie>(cookie), NSDate::currentTimeIntervalSinceReferenceDate() });
}

void NSHTTPCookieStorage::postChanged()
{
    NSNotificationCenter::defaultCenter()->postNotificationName(NSHTTPCookieManagerCookiesChangedNotification, this);
}

Ref<NSArray> NSHTTPCookieStorage::cookies()
{
    Locker locker { m_lock };
    dropExpired();
    Ref<NSMutableArray> cookies = NSMutableArray::array();
    for (const Entry& entry : m_entries)
        cookies->addObject(entry.cookie);
    return cookies;
}

Ref<NSArray> NSHTTPCookieStorage::cookiesForURL(NSURL* URL)
{
    std::vector<Ref<NSHTTPCookie>> matching;
    {
        Locker locker { m_lock };
        dropExpired();
        for (const Entry& entry : m_entries) {
            if (entry.cookie->matchesURL(URL))
                matching.push_back(entry.cookie);
        }
    }
    std::stable_sort(matching.begin(), matching.end(), [](const Ref<NSHTTPCookie>& a, const Ref<NSHTTPCookie>& b) {
        return a->path()->length() > b->path()->length();
    });
    Ref<NSMutableArray> cookies = NSMutableArray::array();
    for (const Ref<NSHTTPCookie>& cookie : matching)
        cookies->addObject(cookie);
    return cookies;
}

void NSHTTPCookieStorage::setCookie(NSHTTPCookie* cookie)
{
    if (!cookie)
        return;
    {
        Locker locker { m_lock };
        store(cookie);
    }
    postChanged();
}

void NSHTTPCookieStorage::deleteCookie(NSHTTPCookie* cookie)
{
    if (!cookie)
        return;
    {
        Locker locker { m_lock };
        std::erase_if(m_entries, [&](const Entry& entry) { return entry.cookie->isSameCookie(cookie); });
    }
    postChanged();
}

void NSHTTPCookieStorage::setCookies(NSArray* cookies, NSURL* URL, NSURL* mainDocumentURL)
{
    if (!cookies || !cookies->count())
        return;
    {
        Locker locker { m_lock };
        if (m_policy == NSHTTPCookieAcceptPolicyNever)
            return;
        Ref<NSString> mainHost = mainDocumentURL ? mainDocumentURL->host() : nullptr;
        for (NSObject* object : *cookies) {
            auto* cookie = dyn_cast<NSHTTPCookie>(object);
            if (!cookie)
                continue;
            if (m_policy == NSHTTPCookieAcceptPolicyOnlyFromMainDocumentDomain && mainHost) {
                std::string domain = cookie->domain()->utf8();
                if (!domain.empty() && domain.front() == '.')
                    domain.erase(0, 1);
                std::string host = mainHost->lowercaseString()->utf8();
                bool inDomain = host == domain || (host.size() > domain.size() && host.ends_with("." + domain));
                if (!inDomain)
                    continue;
            }
            store(cookie);
        }
    }
    postChanged();
}

void NSHTTPCookieStorage::removeCookiesSinceDate(NSDate* date)
{
    if (!date)
        return;
    double since = date->timeIntervalSinceReferenceDate();
    {
        Locker locker { m_lock };
        std::erase_if(m_entries, [&](const Entry& entry) { return entry.setTime >= since; });
    }
    postChanged();
}

NSHTTPCookieAcceptPolicy NSHTTPCookieStorage::cookieAcceptPolicy()
{
    Locker locker { m_lock };
    return m_policy;
}

void NSHTTPCookieStorage::setCookieAcceptPolicy(NSHTTPCookieAcceptPolicy policy)
{
    Locker locker { m_lock };
    m_policy = policy;
}
