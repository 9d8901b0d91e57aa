// NSURLResponse.cpp
#include <Foundation/NSURLResponse.h>

#include <Foundation/NSDictionary.h>
#include <Foundation/NSURL.h>

#include <cctype>
#include <string>
#include <string_view>

OBJC_REGISTER_CLASS(NSURLResponse)
OBJC_REGISTER_CLASS(NSHTTPURLResponse)

namespace {

std::string trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return std::string(text);
}

std::string lowercased(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// "content-TYPE" -> "Content-Type".
Ref<NSString> canonicalFieldName(NSString* name)
{
    std::string text = name->utf8();
    bool startOfWord = true;
    for (char& c : text) {
        auto byte = static_cast<unsigned char>(c);
        c = static_cast<char>(startOfWord ? std::toupper(byte) : std::tolower(byte));
        startOfWord = c == '-';
    }
    return NSString::stringWithUTF8String(std::string_view(text));
}

// The value of `parameter` in "type/subtype; a=b; parameter=value", quotes
// removed; empty when absent.
std::string headerParameter(std::string_view value, std::string_view parameter)
{
    size_t position = value.find(';');
    while (position != std::string_view::npos) {
        std::string_view rest = value.substr(position + 1);
        size_t next = rest.find(';');
        std::string item = trimmed(rest.substr(0, next));
        size_t equals = item.find('=');
        if (equals != std::string::npos && lowercased(trimmed(std::string_view(item).substr(0, equals))) == parameter) {
            std::string result = trimmed(std::string_view(item).substr(equals + 1));
            if (result.size() >= 2 && result.front() == '"' && result.back() == '"')
                result = result.substr(1, result.size() - 2);
            return result;
        }
        position = next == std::string_view::npos ? next : position + 1 + next;
    }
    return {};
}

Ref<NSString> stringOrNil(const std::string& text)
{
    return text.empty() ? nullptr : NSString::stringWithUTF8String(std::string_view(text));
}

}

NSURLResponse::NSURLResponse(NSURL* URL, NSString* MIMEType, long long expectedContentLength, NSString* textEncodingName)
    : m_URL(URL)
    , m_MIMEType(MIMEType ? MIMEType->copy() : nullptr)
    , m_expectedContentLength(expectedContentLength)
    , m_textEncodingName(textEncodingName ? textEncodingName->copy() : nullptr)
{
}

NSURLResponse::~NSURLResponse() = default;

Ref<NSString> NSURLResponse::suggestedFilename() const
{
    if (m_URL) {
        Ref<NSString> last = m_URL->lastPathComponent();
        if (last && last->length() && !last->isEqualToString(NSSTR("/")))
            return last;
        if (Ref<NSString> host = m_URL->host())
            return host;
    }
    return NSSTR("Unknown");
}

NSHTTPURLResponse::NSHTTPURLResponse(NSURL* URL, NSInteger statusCode, NSString* HTTPVersion, NSDictionary* headerFields)
    : m_statusCode(statusCode)
    , m_HTTPVersion(HTTPVersion ? HTTPVersion->copy() : Ref<NSString>(NSSTR("HTTP/1.1")))
{
    m_URL = URL;
    Ref<NSMutableDictionary> fields = NSMutableDictionary::dictionary();
    if (headerFields) {
        for (NSObject* key : *headerFields) {
            auto* name = dyn_cast<NSString>(key);
            auto* value = dyn_cast<NSString>(headerFields->objectForKey(key));
            if (!name || !value)
                continue;
            Ref<NSString> canonical = canonicalFieldName(name);
            if (auto* earlier = dyn_cast<NSString>(fields->objectForKey(canonical)))
                fields->setObject(NSString::stringWithFormat("%@, %@", earlier, value), canonical);
            else
                fields->setObject(value, canonical);
        }
    }
    m_allHeaderFields = fields->copy();

    if (auto* contentType = dyn_cast<NSString>(m_allHeaderFields->objectForKey(NSSTR("Content-Type")))) {
        std::string text = contentType->utf8();
        m_MIMEType = stringOrNil(lowercased(trimmed(std::string_view(text).substr(0, text.find(';')))));
        m_textEncodingName = stringOrNil(lowercased(headerParameter(text, "charset")));
    }
    if (auto* length = dyn_cast<NSString>(m_allHeaderFields->objectForKey(NSSTR("Content-Length")))) {
        std::string text = trimmed(length->utf8());
        bool digits = !text.empty() && text.size() < 19 && text.find_first_not_of("0123456789") == std::string::npos;
        m_expectedContentLength = digits ? std::stoll(text) : NSURLResponseUnknownLength;
    }
}

NSHTTPURLResponse::~NSHTTPURLResponse() = default;

Ref<NSString> NSHTTPURLResponse::suggestedFilename() const
{
    if (auto* disposition = dyn_cast<NSString>(m_allHeaderFields->objectForKey(NSSTR("Content-Disposition")))) {
        std::string name = headerParameter(disposition->utf8(), "filename");
        if (size_t slash = name.find_last_of("/\\"); slash != std::string::npos)
            name = name.substr(slash + 1);
        if (!name.empty() && name != "." && name != "..")
            return NSString::stringWithUTF8String(std::string_view(name));
    }
    return NSURLResponse::suggestedFilename();
}

Ref<NSString> NSHTTPURLResponse::description() const
{
    return NSString::stringWithFormat("%@ { URL: %@ } { status code: %ld, headers %@ }", NSObject::description(),
        m_URL ? m_URL->absoluteString() : nullptr, m_statusCode, m_allHeaderFields);
}

Ref<NSString> NSHTTPURLResponse::localizedStringForStatusCode(NSInteger statusCode)
{
    switch (statusCode) {
    case 100: return NSSTR("continue");
    case 101: return NSSTR("switching protocols");
    case 200: return NSSTR("no error");
    case 201: return NSSTR("created");
    case 202: return NSSTR("accepted");
    case 203: return NSSTR("non-authoritative information");
    case 204: return NSSTR("no content");
    case 205: return NSSTR("reset content");
    case 206: return NSSTR("partial content");
    case 300: return NSSTR("multiple choices");
    case 301: return NSSTR("moved permanently");
    case 302: return NSSTR("found");
    case 303: return NSSTR("see other");
    case 304: return NSSTR("not modified");
    case 305: return NSSTR("needs proxy");
    case 307: return NSSTR("temporarily redirected");
    case 400: return NSSTR("bad request");
    case 401: return NSSTR("unauthorized");
    case 402: return NSSTR("payment required");
    case 403: return NSSTR("forbidden");
    case 404: return NSSTR("not found");
    case 405: return NSSTR("method not allowed");
    case 406: return NSSTR("unacceptable");
    case 407: return NSSTR("proxy authentication required");
    case 408: return NSSTR("request timed out");
    case 409: return NSSTR("conflict");
    case 410: return NSSTR("no longer exists");
    case 411: return NSSTR("length required");
    case 412: return NSSTR("precondition failed");
    case 413: return NSSTR("request too large");
    case 414: return NSSTR("requested URL too long");
    case 415: return NSSTR("unsupported media type");
    case 416: return NSSTR("requested range not satisfiable");
    case 417: return NSSTR("expectation failed");
    case 500: return NSSTR("internal server error");
    case 501: return NSSTR("unimplemented");
    case 502: return NSSTR("bad gateway");
    case 503: return NSSTR("service unavailable");
    case 504: return NSSTR("gateway timed out");
    case 505: return NSSTR("unsupported version");
    default: break;
    }
    switch (statusCode / 100) {
    case 1: return NSSTR("informational");
    case 2: return NSSTR("success");
    case 3: return NSSTR("redirected");
    case 4: return NSSTR("client error");
    case 5: return NSSTR("server error");
    default: return NSSTR("server error");
    }
}
