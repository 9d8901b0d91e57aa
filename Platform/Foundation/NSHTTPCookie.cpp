// NSHTTPCookie.cpp: cookies and the Set-Cookie grammar of RFC 6265 (its
// lenient parsing algorithm, dates included).
#include <Foundation/NSHTTPCookie.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSDate.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSURL.h>

#include <cctype>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string_view>

NSString* const NSHTTPCookieName = NSString::constantString("Name");
NSString* const NSHTTPCookieValue = NSString::constantString("Value");
NSString* const NSHTTPCookieOriginURL = NSString::constantString("OriginURL");
NSString* const NSHTTPCookieVersion = NSString::constantString("Version");
NSString* const NSHTTPCookieDomain = NSString::constantString("Domain");
NSString* const NSHTTPCookiePath = NSString::constantString("Path");
NSString* const NSHTTPCookieSecure = NSString::constantString("Secure");
NSString* const NSHTTPCookieExpires = NSString::constantString("Expires");
NSString* const NSHTTPCookieComment = NSString::constantString("Comment");
NSString* const NSHTTPCookieCommentURL = NSString::constantString("CommentURL");
NSString* const NSHTTPCookieDiscard = NSString::constantString("Discard");
NSString* const NSHTTPCookieMaximumAge = NSString::constantString("Max-Age");
NSString* const NSHTTPCookiePort = NSString::constantString("Port");

OBJC_REGISTER_CLASS(NSHTTPCookie)

namespace {

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

std::string lowercased(std::string_view text)
{
    std::string result(text);
    for (char& c : result)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

// RFC 6265 5.1.1: the cookie date of an Expires attribute; nullopt when it
// is not one.
std::optional<time_t> parseCookieDate(std::string_view text)
{
    auto isDelimiter = [](unsigned char c) {
        return c == 0x09 || (c >= 0x20 && c <= 0x2f) || (c >= 0x3b && c <= 0x40) || (c >= 0x5b && c <= 0x60) || (c >= 0x7b && c <= 0x7e);
    };
    std::optional<int> hour, minute, second, day, month, year;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isDelimiter(static_cast<unsigned char>(text[i])))
            ++i;
        size_t start = i;
        while (i < text.size() && !isDelimiter(static_cast<unsigned char>(text[i])))
            ++i;
        std::string_view token = text.substr(start, i - start);
        if (token.empty())
            continue;
        auto digitsAt = [&](size_t at, size_t minimum, size_t maximum, size_t* end) -> std::optional<int> {
            size_t j = at;
            while (j < token.size() && j - at < maximum && std::isdigit(static_cast<unsigned char>(token[j])))
                ++j;
            if (j - at < minimum)
                return std::nullopt;
            *end = j;
            return std::atoi(std::string(token.substr(at, j - at)).c_str());
        };
        if (!hour) {
            size_t end = 0;
            auto h = digitsAt(0, 1, 2, &end);
            if (h && end < token.size() && token[end] == ':') {
                size_t end2 = 0;
                auto m = digitsAt(end + 1, 1, 2, &end2);
                if (m && end2 < token.size() && token[end2] == ':') {
                    size_t end3 = 0;
                    auto s = digitsAt(end2 + 1, 1, 2, &end3);
                    if (s && (end3 == token.size() || !std::isdigit(static_cast<unsigned char>(token[end3])))) {
                        hour = h, minute = m, second = s;
                        continue;
                    }
                }
            }
        }
        if (!day) {
            size_t end = 0;
            auto d = digitsAt(0, 1, 2, &end);
            if (d && (end == token.size() || !std::isdigit(static_cast<unsigned char>(token[end])))) {
                day = d;
                continue;
            }
        }
        if (!month && token.size() >= 3) {
            static const char* const names[] = { "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec" };
            std::string prefix = lowercased(token.substr(0, 3));
            bool found = false;
            for (int m = 0; m < 12; ++m) {
                if (prefix == names[m]) {
                    month = m + 1;
                    found = true;
                    break;
                }
            }
            if (found)
                continue;
        }
        if (!year) {
            size_t end = 0;
            auto y = digitsAt(0, 2, 4, &end);
            if (y && (end == token.size() || !std::isdigit(static_cast<unsigned char>(token[end])))) {
                year = y;
                continue;
            }
        }
    }
    if (!hour || !day || !month || !year)
        return std::nullopt;
    int y = *year;
    if (y >= 70 && y <= 99)
        y += 1900;
    else if (y >= 0 && y <= 69)
        y += 2000;
    if (*day < 1 || *day > 31 || y < 1601 || *hour > 23 || *minute > 59 || *second > 59)
        return std::nullopt;
    struct tm parts {};
    parts.tm_year = y - 1900;
    parts.tm_mon = *month - 1;
    parts.tm_mday = *day;
    parts.tm_hour = *hour;
    parts.tm_min = *minute;
    parts.tm_sec = *second;
    return timegm(&parts);
}

bool isIPAddress(std::string_view host)
{
    return !host.empty() && (host.find(':') != std::string_view::npos
        || host.find_first_not_of("0123456789.") == std::string_view::npos);
}

// RFC 6265 5.1.3.
bool domainMatches(const std::string& host, const std::string& domain)
{
    if (host == domain)
        return true;
    return !isIPAddress(host) && host.size() > domain.size() && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.';
}

// RFC 6265 5.1.4: the default path of a request URL.
std::string defaultPath(NSURL* URL)
{
    Ref<NSString> pathString = URL->path();
    std::string path = pathString ? pathString->utf8() : std::string();
    if (path.empty() || path.front() != '/')
        return "/";
    size_t slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool pathMatches(const std::string& requestPath, const std::string& cookiePath)
{
    if (requestPath == cookiePath)
        return true;
    if (!requestPath.starts_with(cookiePath))
        return false;
    return cookiePath.back() == '/' || requestPath[cookiePath.size()] == '/';
}

std::string hostOf(NSURL* URL)
{
    Ref<NSString> host = URL ? URL->host() : nullptr;
    return host ? lowercased(host->utf8()) : std::string();
}

bool isTruthy(NSObject* value)
{
    if (!value)
        return false;
    if (auto* number = dyn_cast<NSNumber>(value))
        return number->boolValue();
    if (auto* string = dyn_cast<NSString>(value))
        return string->length() && string->caseInsensitiveCompare(NSSTR("FALSE")) != NSOrderedSame && !string->isEqualToString(NSSTR("0"));
    return true;
}

// One Set-Cookie line into its cookie's properties (nil when it sets none).
Ref<NSDictionary> propertiesOfSetCookieLine(std::string_view line, NSURL* URL)
{
    size_t semicolon = line.find(';');
    std::string_view pair = line.substr(0, semicolon);
    size_t equals = pair.find('=');
    if (equals == std::string_view::npos)
        return nullptr;
    std::string_view name = trimmed(pair.substr(0, equals));
    std::string_view value = trimmed(pair.substr(equals + 1));
    if (name.empty())
        return nullptr;
    std::string host = hostOf(URL);
    Ref<NSMutableDictionary> properties = NSMutableDictionary::dictionary();
    properties->setObject(NSString::stringWithUTF8String(name), NSHTTPCookieName);
    properties->setObject(NSString::stringWithUTF8String(value), NSHTTPCookieValue);
    std::string domain = host;
    std::string path = defaultPath(URL);
    std::optional<double> maxAge;
    std::optional<time_t> expires;
    std::string_view rest = semicolon == std::string_view::npos ? std::string_view() : line.substr(semicolon + 1);
    while (!rest.empty()) {
        size_t next = rest.find(';');
        std::string_view attribute = rest.substr(0, next);
        rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 1);
        size_t attributeEquals = attribute.find('=');
        std::string key = lowercased(trimmed(attribute.substr(0, attributeEquals)));
        std::string_view attributeValue = attributeEquals == std::string_view::npos ? std::string_view() : trimmed(attribute.substr(attributeEquals + 1));
        if (key == "expires") {
            if (auto date = parseCookieDate(attributeValue))
                expires = *date;
        } else if (key == "max-age") {
            std::string digits(attributeValue);
            char* end = nullptr;
            long long seconds = std::strtoll(digits.c_str(), &end, 10);
            if (!digits.empty() && end && !*end)
                maxAge = static_cast<double>(seconds);
        } else if (key == "domain") {
            std::string text = lowercased(attributeValue);
            if (!text.empty() && text.front() == '.')
                text.erase(0, 1);
            if (text.empty())
                continue;
            if (!domainMatches(host, text))
                return nullptr; // RFC 6265 5.3 step 6: ignore the cookie
            domain = "." + text;
        } else if (key == "path") {
            if (!attributeValue.empty() && attributeValue.front() == '/')
                path = std::string(attributeValue);
        } else if (key == "secure")
            properties->setObject(NSSTR("TRUE"), NSHTTPCookieSecure);
        else if (key == "httponly")
            properties->setObject(NSSTR("TRUE"), NSSTR("HttpOnly"));
    }
    properties->setObject(NSString::stringWithUTF8String(domain), NSHTTPCookieDomain);
    properties->setObject(NSString::stringWithUTF8String(path), NSHTTPCookiePath);
    if (maxAge)
        properties->setObject(NSNumber::numberWithDouble(*maxAge), NSHTTPCookieMaximumAge);
    else if (expires)
        properties->setObject(NSDate::dateWithTimeIntervalSince1970(static_cast<double>(*expires)), NSHTTPCookieExpires);
    return properties;
}

// A "Set-Cookie" value that joins several lines with "," (as header
// dictionaries do): a comma starts a new cookie when what follows it looks
// like "name=" rather than the rest of an Expires date.
std::vector<std::string> splitJoinedSetCookie(std::string_view value)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] != ',')
            continue;
        std::string_view after = value.substr(i + 1);
        size_t equals = after.find('=');
        size_t semicolon = after.find(';');
        size_t comma = after.find(',');
        bool startsCookie = equals != std::string_view::npos && (semicolon == std::string_view::npos || equals < semicolon)
            && (comma == std::string_view::npos || equals < comma) && trimmed(after.substr(0, equals)).find(' ') == std::string_view::npos
            && !trimmed(after.substr(0, equals)).empty();
        if (!startsCookie)
            continue;
        lines.emplace_back(trimmed(value.substr(start, i - start)));
        start = i + 1;
    }
    lines.emplace_back(trimmed(value.substr(start)));
    return lines;
}

}

Ref<NSHTTPCookie> NSHTTPCookie::cookieWithProperties(NSDictionary* properties)
{
    if (!properties)
        return nullptr;
    auto string = [&](NSString* key) { return dyn_cast<NSString>(properties->objectForKey(key)); };
    NSString* name = string(NSHTTPCookieName);
    NSString* value = string(NSHTTPCookieValue);
    NSString* path = string(NSHTTPCookiePath);
    NSString* domain = string(NSHTTPCookieDomain);
    Ref<NSURL> origin;
    if (NSObject* originObject = properties->objectForKey(NSHTTPCookieOriginURL)) {
        if (auto* originURL = dyn_cast<NSURL>(originObject))
            origin = originURL;
        else if (auto* originString = dyn_cast<NSString>(originObject))
            origin = NSURL::URLWithString(originString);
    }
    if (!name || !name->length() || !value || !path)
        return nullptr;
    Ref<NSString> cookieDomain = domain;
    if (!cookieDomain || !cookieDomain->length()) {
        Ref<NSString> originHost = origin ? origin->host() : nullptr;
        if (!originHost)
            return nullptr;
        cookieDomain = originHost;
    }
    auto cookie = make<NSHTTPCookie>();
    cookie->m_name = name->copy();
    cookie->m_value = value->copy();
    cookie->m_path = path->copy();
    cookie->m_domain = cookieDomain->lowercaseString();
    cookie->m_secure = isTruthy(properties->objectForKey(NSHTTPCookieSecure));
    cookie->m_HTTPOnly = isTruthy(properties->objectForKey(NSSTR("HttpOnly")));
    cookie->m_comment = string(NSHTTPCookieComment);
    if (auto* version = dyn_cast<NSString>(properties->objectForKey(NSHTTPCookieVersion)))
        cookie->m_version = static_cast<NSUInteger>(version->intValue());
    else if (auto* versionNumber = dyn_cast<NSNumber>(properties->objectForKey(NSHTTPCookieVersion)))
        cookie->m_version = versionNumber->unsignedIntValue();
    bool discard = isTruthy(properties->objectForKey(NSHTTPCookieDiscard));
    NSObject* maxAge = properties->objectForKey(NSHTTPCookieMaximumAge);
    NSObject* expires = properties->objectForKey(NSHTTPCookieExpires);
    if (!discard && maxAge) {
        double seconds = 0;
        if (auto* number = dyn_cast<NSNumber>(maxAge))
            seconds = number->doubleValue();
        else if (auto* text = dyn_cast<NSString>(maxAge))
            seconds = text->doubleValue();
        cookie->m_expiresDate = NSDate::dateWithTimeIntervalSinceNow(seconds);
    } else if (!discard && expires) {
        if (auto* date = dyn_cast<NSDate>(expires))
            cookie->m_expiresDate = date;
        else if (auto* text = dyn_cast<NSString>(expires)) {
            if (auto parsed = parseCookieDate(text->utf8()))
                cookie->m_expiresDate = NSDate::dateWithTimeIntervalSince1970(static_cast<double>(*parsed));
        }
    }
    return cookie;
}

Ref<NSArray> NSHTTPCookie::cookiesWithSetCookieLines(const std::vector<std::string>& lines, NSURL* URL)
{
    Ref<NSMutableArray> cookies = NSMutableArray::array();
    if (!URL || hostOf(URL).empty())
        return cookies;
    for (const std::string& line : lines) {
        if (Ref<NSDictionary> properties = propertiesOfSetCookieLine(line, URL)) {
            if (Ref<NSHTTPCookie> cookie = cookieWithProperties(properties))
                cookies->addObject(cookie);
        }
    }
    return cookies;
}

Ref<NSArray> NSHTTPCookie::cookiesWithResponseHeaderFields(NSDictionary* headerFields, NSURL* URL)
{
    std::vector<std::string> lines;
    if (headerFields) {
        for (NSObject* key : *headerFields) {
            auto* name = dyn_cast<NSString>(key);
            auto* value = dyn_cast<NSString>(headerFields->objectForKey(key));
            if (!name || !value || name->caseInsensitiveCompare(NSSTR("Set-Cookie")) != NSOrderedSame)
                continue;
            for (std::string& line : splitJoinedSetCookie(value->utf8()))
                lines.push_back(std::move(line));
        }
    }
    return cookiesWithSetCookieLines(lines, URL);
}

Ref<NSDictionary> NSHTTPCookie::requestHeaderFieldsWithCookies(NSArray* cookies)
{
    std::string header;
    if (cookies) {
        for (NSObject* object : *cookies) {
            auto* cookie = dyn_cast<NSHTTPCookie>(object);
            if (!cookie)
                continue;
            if (!header.empty())
                header += "; ";
            header += cookie->name()->utf8() + "=" + cookie->value()->utf8();
        }
    }
    if (header.empty())
        return NSDictionary::dictionary();
    return NSDictionary::dictionaryWithObject(NSString::stringWithUTF8String(header), NSSTR("Cookie"));
}

Ref<NSDictionary> NSHTTPCookie::properties() const
{
    Ref<NSMutableDictionary> properties = NSMutableDictionary::dictionary();
    properties->setObject(m_name, NSHTTPCookieName);
    properties->setObject(m_value, NSHTTPCookieValue);
    properties->setObject(m_domain, NSHTTPCookieDomain);
    properties->setObject(m_path, NSHTTPCookiePath);
    properties->setObject(NSString::stringWithFormat("%lu", static_cast<unsigned long>(m_version)), NSHTTPCookieVersion);
    if (m_expiresDate)
        properties->setObject(m_expiresDate, NSHTTPCookieExpires);
    else
        properties->setObject(NSSTR("TRUE"), NSHTTPCookieDiscard);
    if (m_secure)
        properties->setObject(NSSTR("TRUE"), NSHTTPCookieSecure);
    if (m_HTTPOnly)
        properties->setObject(NSSTR("TRUE"), NSSTR("HttpOnly"));
    if (m_comment)
        properties->setObject(m_comment, NSHTTPCookieComment);
    return properties;
}

bool NSHTTPCookie::hasExpired() const
{
    return m_expiresDate && m_expiresDate->timeIntervalSinceNow() <= 0;
}

bool NSHTTPCookie::matchesURL(NSURL* URL) const
{
    if (!URL || hasExpired())
        return false;
    std::string host = hostOf(URL);
    std::string domain = m_domain->utf8();
    bool hostOnly = domain.empty() || domain.front() != '.';
    if (hostOnly ? host != domain : !domainMatches(host, domain.substr(1)))
        return false;
    Ref<NSString> scheme = URL->scheme();
    if (m_secure && (!scheme || scheme->caseInsensitiveCompare(NSSTR("https")) != NSOrderedSame))
        return false;
    Ref<NSString> pathString = URL->path();
    std::string path = pathString && pathString->length() ? pathString->utf8() : "/";
    return pathMatches(path, m_path->utf8());
}

bool NSHTTPCookie::isSameCookie(const NSHTTPCookie* other) const
{
    return other && m_name->isEqualToString(other->m_name) && m_domain->caseInsensitiveCompare(other->m_domain) == NSOrderedSame
        && m_path->isEqualToString(other->m_path);
}

bool NSHTTPCookie::isEqual(const NSObject* other) const
{
    auto* cookie = dyn_cast<NSHTTPCookie>(other);
    return cookie && isSameCookie(cookie) && m_value->isEqualToString(cookie->m_value);
}

NSUInteger NSHTTPCookie::hash() const
{
    return m_name->hash() ^ m_domain->hash();
}

Ref<NSString> NSHTTPCookie::description() const
{
    return NSString::stringWithFormat("<NSHTTPCookie version:%lu name:\"%@\" value:\"%@\" expiresDate:%@ sessionOnly:%s domain:\"%@\" path:\"%@\" isSecure:%s>",
        static_cast<unsigned long>(m_version), m_name, m_value, m_expiresDate, isSessionOnly() ? "TRUE" : "FALSE", m_domain, m_path,
        m_secure ? "TRUE" : "FALSE");
}
