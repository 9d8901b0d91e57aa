// ParsedURL.cpp: URL splitting.
#include <ti/quintar/lib/http/ParsedURL.h>

#include <mossbank/Conv.h>

#include <http_parser.h>

#include <algorithm>
#include <cctype>
#include <string_view>

namespace halvora::quintar {

namespace {

mossbank::hvstring toHVString(std::string_view text)
{
    return mossbank::hvstring(text.data(), text.size());
}

bool startsWithHTTP(std::string_view url)
{
    std::string_view prefix = url.substr(0, 4);
    std::string lower(prefix.size(), '\0');
    std::transform(prefix.begin(), prefix.end(), lower.begin(),
        [](char c) { return static_cast<char>(tolower(static_cast<unsigned char>(c))); });
    return lower == "http";
}

} // namespace

ParsedURL::ParsedURL(const std::string& url)
    : url_(url.data(), url.size())
{
    parse();
}

void ParsedURL::parse()
{
    std::string_view url(url_.begin(), url_.size());
    if (!startsWithHTTP(url)) {
        parseNonFully();
        return;
    }

    http_parser_url parts;
    http_parser_url_init(&parts);
    valid_ = http_parser_parse_url(url.data(), url.size(), 0, &parts) == 0;
    if (!valid_)
        return;

    auto field = [&](http_parser_url_fields which) -> std::string_view {
        if (!(parts.field_set & (1 << which)))
            return {};
        return url.substr(parts.field_data[which].off, parts.field_data[which].len);
    };
    scheme_ = toHVString(field(UF_SCHEMA));
    path_ = toHVString(field(UF_PATH));
    query_ = toHVString(field(UF_QUERY));
    fragment_ = toHVString(field(UF_FRAGMENT));
    port_ = parts.port;

    std::string_view host = field(UF_HOST);
    if (parts.field_set & (1 << UF_HOST)) {
        size_t offset = parts.field_data[UF_HOST].off;
        // The parser reports an IPv6 literal without its brackets.
        if (offset > 0 && url[offset - 1] == '[' && offset + host.size() < url.size())
            host = url.substr(offset - 1, host.size() + 2);
    }
    host_ = toHVString(host);

    hostAndPort_ = host_;
    if (port_ != 0) {
        hostAndPort_.push_back(':');
        mossbank::toAppend(port_, &hostAndPort_);
    }
}

void ParsedURL::parseNonFully()
{
    std::string_view url(url_.begin(), url_.size());
    if (url.empty())
        return;

    size_t pathStart = std::min(url.find('/'), url.size());
    size_t queryStart = std::min(url.find('?'), url.size());
    size_t fragmentStart = std::min(url.find('#'), url.size());
    size_t pathEnd = std::min(queryStart, fragmentStart);

    hostAndPort_ = toHVString(url.substr(0, std::min(pathStart, pathEnd)));
    if (pathStart < pathEnd)
        path_ = toHVString(url.substr(pathStart, pathEnd - pathStart));
    if (queryStart < fragmentStart) {
        query_ = toHVString(url.substr(queryStart + 1, fragmentStart - queryStart - 1));
    } else if (queryStart != url.size()) {
        // A "?" after the "#".
        return;
    }
    if (fragmentStart != url.size())
        fragment_ = toHVString(url.substr(fragmentStart + 1));

    valid_ = parseAuthority();
}

bool ParsedURL::parseAuthority()
{
    std::string_view authority(hostAndPort_.begin(), hostAndPort_.size());
    size_t left = authority.find('[');
    size_t right = authority.find(']');
    size_t colon = authority.find(':', right == std::string_view::npos ? 0 : right);

    if (colon != std::string_view::npos) {
        try {
            port_ = mossbank::to<uint16_t>(authority.substr(colon + 1));
        } catch (...) {
            return false;
        }
    }

    if (left == std::string_view::npos && right == std::string_view::npos) {
        host_ = toHVString(authority.substr(0, colon));
        return true;
    }
    if (left != std::string_view::npos && right != std::string_view::npos && left < right) {
        host_ = toHVString(authority.substr(left, right - left + 1));
        return true;
    }
    return false;
}

const mossbank::hvstring& ParsedURL::hostNoBrackets() const
{
    if (!hasHostNoBrackets_) {
        std::string_view host(host_.begin(), host_.size());
        if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
            hostNoBrackets_ = toHVString(host.substr(1, host.size() - 2));
        else
            hostNoBrackets_ = host_;
        hasHostNoBrackets_ = true;
    }
    return hostNoBrackets_;
}

} // namespace halvora::quintar
