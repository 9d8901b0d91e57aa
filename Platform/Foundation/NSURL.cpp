// NSURL.cpp: parsing, resolution against a base and the derived URLs.
#include <Foundation/NSURL.h>

#include "CodingSupport.h"
#include "StringInternal.h"

#include <Foundation/NSArray.h>
#include <Foundation/NSCharacterSet.h>
#include <Foundation/NSException.h>
#include <Foundation/NSNumber.h>

#include <cstring>
#include <strings.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

OBJC_REGISTER_CLASS(NSURL)

namespace {

bool isAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isHexDigit(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Unreserved, reserved and "%": what may stand in a URL string at all.
bool isURLCharacter(char c)
{
    if (isAlpha(c) || isDigit(c))
        return true;
    return c && std::strchr("-._~:/?#[]@!$&'()*+,;=%", c);
}

bool isSchemeCharacter(char c)
{
    return isAlpha(c) || isDigit(c) || c == '+' || c == '-' || c == '.';
}

// Splits the authority into user info, host and port; false when the host
// or port is malformed.
bool parseAuthority(std::string_view authority, NSURL::Parts& parts)
{
    size_t at = authority.find('@');
    if (at != std::string_view::npos) {
        if (authority.find('@', at + 1) != std::string_view::npos)
            return false;
        parts.userInfo = std::string(authority.substr(0, at));
        if (parts.userInfo->find_first_of("[]") != std::string::npos)
            return false;
        authority.remove_prefix(at + 1);
    }
    std::string_view rest;
    if (!authority.empty() && authority.front() == '[') {
        size_t close = authority.find(']');
        if (close == std::string_view::npos)
            return false;
        for (char c : authority.substr(1, close - 1)) {
            if (!isHexDigit(c) && c != ':' && c != '.')
                return false;
        }
        parts.host = std::string(authority.substr(0, close + 1));
        rest = authority.substr(close + 1);
        if (!rest.empty() && rest.front() != ':')
            return false;
    } else {
        size_t colon = authority.find(':');
        parts.host = std::string(authority.substr(0, colon));
        if (parts.host.find_first_of("[]") != std::string::npos)
            return false;
        if (colon != std::string_view::npos)
            rest = authority.substr(colon);
    }
    if (!rest.empty()) {
        std::string_view port = rest.substr(1);
        for (char c : port) {
            if (!isDigit(c))
                return false;
        }
        if (port.size() > 5 || (!port.empty() && std::stoi(std::string(port)) > 65535))
            return false;
        parts.port = std::string(port);
    }
    return true;
}

bool parseURL(std::string_view text, NSURL::Parts& parts)
{
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (!isURLCharacter(c))
            return false;
        if (c == '%' && (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2])))
            return false;
    }
    size_t hash = text.find('#');
    if (hash != std::string_view::npos) {
        if (text.find('#', hash + 1) != std::string_view::npos)
            return false;
        parts.fragment = std::string(text.substr(hash + 1));
        text = text.substr(0, hash);
    }
    size_t delimiter = text.find_first_of(":/?");
    if (delimiter != std::string_view::npos && delimiter > 0 && text[delimiter] == ':' && isAlpha(text[0])) {
        bool valid = true;
        for (char c : text.substr(0, delimiter))
            valid = valid && isSchemeCharacter(c);
        if (valid) {
            parts.scheme = std::string(text.substr(0, delimiter));
            text.remove_prefix(delimiter + 1);
        }
    }
    size_t question = text.find('?');
    if (question != std::string_view::npos) {
        parts.query = std::string(text.substr(question + 1));
        text = text.substr(0, question);
    }
    if (text.starts_with("//")) {
        text.remove_prefix(2);
        size_t slash = text.find('/');
        std::string_view authority = text.substr(0, slash);
        parts.authority = std::string(authority);
        if (!parseAuthority(authority, parts))
            return false;
        text = slash == std::string_view::npos ? std::string_view() : text.substr(slash);
    }
    parts.path = std::string(text);
    return true;
}

std::string recompose(const NSURL::Parts& parts)
{
    std::string text;
    if (parts.scheme)
        text += *parts.scheme + ":";
    if (parts.authority)
        text += "//" + *parts.authority;
    text += parts.path;
    if (parts.query)
        text += "?" + *parts.query;
    if (parts.fragment)
        text += "#" + *parts.fragment;
    return text;
}

// RFC 3986 section 5.2.4.
std::string removeDotSegments(std::string_view input)
{
    std::string output;
    while (!input.empty()) {
        if (input.starts_with("../"))
            input.remove_prefix(3);
        else if (input.starts_with("./"))
            input.remove_prefix(2);
        else if (input.starts_with("/./"))
            input.remove_prefix(2);
        else if (input == "/.")
            input = "/";
        else if (input.starts_with("/../") || input == "/..") {
            input = input.size() == 3 ? std::string_view("/") : input.substr(3);
            size_t last = output.rfind('/');
            output.erase(last == std::string::npos ? 0 : last);
        } else if (input == "." || input == "..")
            input = {};
        else {
            size_t next = input.find('/', input.front() == '/' ? 1 : 0);
            output += input.substr(0, next);
            input = next == std::string_view::npos ? std::string_view() : input.substr(next);
        }
    }
    return output;
}

void takeAuthority(NSURL::Parts& target, const NSURL::Parts& source)
{
    target.authority = source.authority;
    target.userInfo = source.userInfo;
    target.host = source.host;
    target.port = source.port;
}

// RFC 3986 section 5.2.2, for a reference without a scheme.
NSURL::Parts resolve(const NSURL::Parts& reference, const NSURL::Parts& base)
{
    NSURL::Parts target;
    if (reference.authority) {
        takeAuthority(target, reference);
        target.path = removeDotSegments(reference.path);
        target.query = reference.query;
    } else {
        if (reference.path.empty()) {
            target.path = base.path;
            target.query = reference.query ? reference.query : base.query;
        } else {
            if (reference.path.front() == '/')
                target.path = removeDotSegments(reference.path);
            else {
                std::string merged;
                if (base.authority && base.path.empty())
                    merged = "/" + reference.path;
                else {
                    size_t slash = base.path.rfind('/');
                    merged = (slash == std::string::npos ? std::string() : base.path.substr(0, slash + 1)) + reference.path;
                }
                target.path = removeDotSegments(merged);
            }
            target.query = reference.query;
        }
        takeAuthority(target, base);
    }
    target.scheme = base.scheme;
    target.fragment = reference.fragment;
    return target;
}

Ref<NSString> makeString(const std::string& text)
{
    return NSString::stringWithUTF8String(std::string_view(text));
}

Ref<NSString> makeString(const std::optional<std::string>& text)
{
    return text ? makeString(*text) : nullptr;
}

// Percent-decoded; nil when the escapes are not UTF-8.
Ref<NSString> decoded(std::string_view text)
{
    Ref<NSString> raw = NSString::stringWithUTF8String(text);
    return raw ? raw->stringByRemovingPercentEncoding() : nullptr;
}

Ref<NSString> decodedPath(const std::string& rawPath)
{
    std::string_view path = rawPath;
    if (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    return decoded(path);
}

std::string escapedForPath(const NSString* component)
{
    Ref<NSString> escaped = component->stringByAddingPercentEncodingWithAllowedCharacters(NSCharacterSet::URLPathAllowedCharacterSet());
    return escaped ? escaped->utf8() : std::string();
}

}

NSURL::NSURL(std::string relative, Parts relativeParts, Ref<NSURL> baseURL)
    : m_relative(std::move(relative))
    , m_parts(std::move(relativeParts))
    , m_baseURL(std::move(baseURL))
{
    if (m_baseURL) {
        m_absolute = resolve(m_parts, m_baseURL->m_absolute);
        m_absoluteText = recompose(m_absolute);
    } else {
        m_absolute = m_parts;
        m_absoluteText = m_relative;
    }
}

NSURL::~NSURL() = default;

Ref<NSURL> NSURL::URLWithString(const NSString* string)
{
    return URLWithString(string, nullptr);
}

Ref<NSURL> NSURL::URLWithString(const NSString* string, NSURL* baseURL)
{
    if (!string || (!string->length() && !baseURL))
        return nullptr;
    // The whole string: a NUL in it must fail the parse, not end the URL.
    std::string text = Strings::encodeUTF8(string->characters());
    Parts parts;
    if (!parseURL(text, parts))
        return nullptr;
    Ref<NSURL> base = parts.scheme ? nullptr : Ref<NSURL>(baseURL);
    return make<NSURL>(std::move(text), std::move(parts), std::move(base));
}

Ref<NSURL> NSURL::URLWithText(std::string text)
{
    Parts parts;
    if (text.empty() || !parseURL(text, parts))
        return nullptr;
    return make<NSURL>(std::move(text), std::move(parts), nullptr);
}

Ref<NSURL> NSURL::fileURLWithPath(const NSString* path)
{
    if (!path)
        NSException::raise(NSInvalidArgumentException, "*** -[NSURL initFileURLWithPath:]: nil string parameter");
    if (!path->length())
        NSException::raise(NSInvalidArgumentException, "*** -[NSURL initFileURLWithPath:]: empty string parameter");
    std::string absolute = path->utf8();
    if (absolute.front() != '/') {
        char buffer[4096];
        absolute = std::string(getcwd(buffer, sizeof(buffer)) ? buffer : "") + "/" + absolute;
    }
    struct stat status;
    bool isDirectory = stat(absolute.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
    return fileURLWithPath(makeString(absolute), isDirectory);
}

Ref<NSURL> NSURL::fileURLWithPath(const NSString* path, bool isDirectory)
{
    if (!path)
        NSException::raise(NSInvalidArgumentException, "*** -[NSURL initFileURLWithPath:isDirectory:]: nil string parameter");
    if (!path->length())
        NSException::raise(NSInvalidArgumentException, "*** -[NSURL initFileURLWithPath:isDirectory:]: empty string parameter");
    Ref<NSString> absolute = path->copy();
    if (!path->isAbsolutePath()) {
        char buffer[4096];
        absolute = makeString(std::string(getcwd(buffer, sizeof(buffer)) ? buffer : "") + "/" + path->utf8());
    }
    std::string escaped = escapedForPath(absolute);
    if (isDirectory && escaped.back() != '/')
        escaped += '/';
    return URLWithText("file://" + escaped);
}

bool NSURL::isDecomposable() const
{
    return !m_absolute.scheme || m_absolute.authority || m_absolute.path.starts_with('/');
}

Ref<NSString> NSURL::scheme() const
{
    return makeString(m_absolute.scheme);
}

Ref<NSString> NSURL::host() const
{
    if (!m_absolute.authority || m_absolute.host.empty())
        return nullptr;
    std::string_view host = m_absolute.host;
    if (host.front() == '[')
        host = host.substr(1, host.size() - 2);
    Ref<NSString> result = decoded(host);
    return result ? result : makeString(std::string(host));
}

Ref<NSNumber> NSURL::port() const
{
    if (!m_absolute.port || m_absolute.port->empty())
        return nullptr;
    return NSNumber::numberWithInt(std::stoi(*m_absolute.port));
}

Ref<NSString> NSURL::user() const
{
    if (!m_absolute.userInfo)
        return nullptr;
    std::string_view userInfo = *m_absolute.userInfo;
    return decoded(userInfo.substr(0, userInfo.find(':')));
}

Ref<NSString> NSURL::password() const
{
    if (!m_absolute.userInfo)
        return nullptr;
    size_t colon = m_absolute.userInfo->find(':');
    return colon == std::string::npos ? nullptr : makeString(m_absolute.userInfo->substr(colon + 1));
}

Ref<NSString> NSURL::path() const
{
    return isDecomposable() ? decodedPath(m_absolute.path) : nullptr;
}

Ref<NSString> NSURL::query() const
{
    return isDecomposable() ? makeString(m_absolute.query) : nullptr;
}

Ref<NSString> NSURL::fragment() const
{
    return makeString(m_absolute.fragment);
}

Ref<NSString> NSURL::resourceSpecifier() const
{
    if (m_parts.scheme)
        return makeString(m_relative.substr(m_parts.scheme->size() + 1));
    return makeString(m_relative);
}

Ref<NSString> NSURL::absoluteString() const
{
    return makeString(m_absoluteText);
}

Ref<NSURL> NSURL::absoluteURL() const
{
    if (!m_baseURL)
        return Ref<NSURL>(const_cast<NSURL*>(this));
    return make<NSURL>(m_absoluteText, m_absolute, nullptr);
}

Ref<NSString> NSURL::relativeString() const
{
    return makeString(m_relative);
}

Ref<NSString> NSURL::relativePath() const
{
    if (m_parts.scheme && !m_parts.authority && !m_parts.path.starts_with('/'))
        return nullptr;
    return decodedPath(m_parts.path);
}

Ref<NSArray> NSURL::pathComponents() const
{
    Ref<NSString> path = this->path();
    if (!path || !path->length())
        return nullptr;
    return path->pathComponents();
}

Ref<NSString> NSURL::lastPathComponent() const
{
    Ref<NSString> path = this->path();
    return path ? path->lastPathComponent() : nullptr;
}

Ref<NSString> NSURL::pathExtension() const
{
    Ref<NSString> path = this->path();
    return path ? path->pathExtension() : nullptr;
}

Ref<NSURL> NSURL::URLWithAbsolutePath(std::string path) const
{
    Parts parts = m_absolute;
    parts.path = std::move(path);
    return URLWithText(recompose(parts));
}

Ref<NSURL> NSURL::URLByAppendingPathComponent(const NSString* component) const
{
    if (!component)
        NSException::raise(NSInvalidArgumentException, "*** -[NSURL URLByAppendingPathComponent:]: component cannot be nil");
    if (!isDecomposable())
        return nullptr;
    std::string path = m_absolute.path;
    if (path.empty() ? m_absolute.authority.has_value() : path.back() != '/')
        path += '/';
    return URLWithAbsolutePath(path + escapedForPath(component));
}

Ref<NSURL> NSURL::URLByAppendingPathComponent(const NSString* component, bool isDirectory) const
{
    Ref<NSURL> url = URLByAppendingPathComponent(component);
    if (!url || !isDirectory || url->m_absolute.path.ends_with('/'))
        return url;
    return url->URLWithAbsolutePath(url->m_absolute.path + "/");
}

Ref<NSURL> NSURL::URLByAppendingPathExtension(const NSString* extension) const
{
    if (!extension)
        NSException::raise(NSInvalidArgumentException, "*** -[NSURL URLByAppendingPathExtension:]: extension cannot be nil");
    std::string path = m_absolute.path;
    if (!isDecomposable() || path.empty() || path == "/")
        return nullptr;
    bool directory = path.back() == '/';
    if (directory)
        path.pop_back();
    path += "." + escapedForPath(extension);
    if (directory)
        path += '/';
    return URLWithAbsolutePath(std::move(path));
}

Ref<NSURL> NSURL::URLByDeletingLastPathComponent() const
{
    if (!isDecomposable())
        return nullptr;
    std::string path = m_absolute.path;
    if (path.empty() || path == "/")
        return URLWithAbsolutePath(m_absolute.authority || path == "/" ? "/../" : "../");
    if (path.size() > 1 && path.back() == '/')
        path.pop_back();
    size_t slash = path.rfind('/');
    return URLWithAbsolutePath(slash == std::string::npos ? "./" : path.substr(0, slash + 1));
}

Ref<NSURL> NSURL::standardizedURL() const
{
    if (!isDecomposable())
        return Ref<NSURL>(const_cast<NSURL*>(this));
    return URLWithAbsolutePath(removeDotSegments(m_absolute.path));
}

bool NSURL::isFileURL() const
{
    return m_absolute.scheme && strcasecmp(m_absolute.scheme->c_str(), "file") == 0;
}

bool NSURL::isEqual(const NSObject* other) const
{
    auto* url = dyn_cast<NSURL>(other);
    if (!url)
        return false;
    if (url == this)
        return true;
    if (m_relative != url->m_relative || !m_baseURL != !url->m_baseURL)
        return false;
    return !m_baseURL || m_baseURL->isEqual(url->m_baseURL);
}

NSUInteger NSURL::hash() const
{
    return relativeString()->hash();
}

Ref<NSString> NSURL::description() const
{
    if (!m_baseURL)
        return relativeString();
    return NSString::stringWithFormat("%@ -- %@", relativeString(), m_baseURL->description());
}

// MARK: - NSCoding

void NSURL::encodeWithCoder(NSCoder* coder) const
{
    coder->encodeObject(m_baseURL, NSSTR("NS.base"));
    coder->encodeObject(relativeString(), NSSTR("NS.relative"));
}

// Nil for text that is not a URL, as URLWithString: gives.
static Ref<NSObject> URLWithCoder(NSCoder* coder)
{
    Ref<NSObject> base = coder->decodeObjectOfClass(NSURL::classObject(), NSSTR("NS.base"));
    Ref<NSString> relative = Coding::decodeRequired<NSString>(coder, NSSTR("NS.relative"));
    return NSURL::URLWithString(relative, cast<NSURL>(base.get()));
}
OBJC_REGISTER_CODING_WITH(NSURL, &URLWithCoder)
