// RFC2616.cpp: body rules, quality-value lists and message text.
#include <ti/quintar/lib/http/RFC2616.h>

#include <ti/quintar/lib/http/HTTPHeaders.h>

#include <mossbank/Conv.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <stdexcept>

namespace halvora::quintar::RFC2616 {

BodyAllowed isRequestBodyAllowed(boost::optional<HTTPMethod> method)
{
    if (!method)
        return BodyAllowed::UNSPECIFIED;
    switch (*method) {
    case HTTPMethod::TRACE:
        return BodyAllowed::NOT_ALLOWED;
    case HTTPMethod::OPTIONS:
    case HTTPMethod::POST:
    case HTTPMethod::PUT:
    case HTTPMethod::CONNECT:
        return BodyAllowed::ALLOWED;
    case HTTPMethod::GET:
    case HTTPMethod::DELETE:
    case HTTPMethod::HEAD:
        return BodyAllowed::UNSPECIFIED;
    }
    return BodyAllowed::UNSPECIFIED;
}

bool statusForbidsBody(uint32_t status)
{
    return (status >= 100 && status < 200) || status == 204 || status == 304;
}

bool headersImplyBody(const HTTPHeaders& headers)
{
    return headers.existsByCode(HEADER_TRANSFER_ENCODING) || headers.existsByCode(HEADER_CONTENT_LENGTH);
}

bool parseQualityValues(std::string_view text, std::vector<TokenQPair>& output)
{
    bool success = true;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t comma = text.find(',', pos);
        if (comma == std::string_view::npos)
            comma = text.size();
        std::string_view piece = text.substr(pos, comma - pos);
        pos = comma + 1;
        if (piece.empty())
            continue;

        double quality = 1.0;
        std::string_view token = piece;
        size_t semicolon = piece.find(';');
        if (semicolon != std::string_view::npos) {
            token = piece.substr(0, semicolon);
            size_t q = piece.find("q=", semicolon);
            if (q == std::string_view::npos) {
                success = false;
            } else {
                try {
                    // Only the number is read; what follows it is ignored.
                    mossbank::CharRange value(piece.substr(q + 2));
                    quality = mossbank::to<double>(&value);
                } catch (const std::range_error&) {
                    success = false;
                    quality = 1.0;
                }
            }
        }

        while (!token.empty() && isspace(static_cast<unsigned char>(token.front())))
            token.remove_prefix(1);
        if (token.empty()) {
            success = false;
            continue;
        }
        output.emplace_back(token, quality);
    }
    return success && !output.empty();
}

static bool isTokenCharacter(unsigned char c)
{
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
        return true;
    return c && strchr("!#$%&'*+-.^_`|~", c);
}

bool isToken(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return isTokenCharacter(static_cast<unsigned char>(c)); });
}

bool isFieldValue(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return byte == '\t' || (byte >= 0x20 && byte != 0x7f);
    });
}

bool isRequestTarget(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return byte > 0x20 && byte != 0x7f;
    });
}

} // namespace halvora::quintar::RFC2616
