// HostileHTTPValues.h: one table of request parts that cannot go onto an
// HTTP/1.x wire as they stand, shared by the tests of every request writer
// (the HTTP/1.x and SPDY codecs, the client adaptor, URL loading).
#pragma once

#include <string>
#include <vector>

namespace Testing {

// The part of a request a hostile text stands in.
enum class HTTPPart {
    Method,
    Target, // the path and query of the request line
    HeaderName,
    HeaderValue,
};

struct HostileHTTPValue {
    const char* label;
    HTTPPart part;
    std::string text;
    // A folded line (CR LF, then a space or tab): the one line break a
    // header value set on a URL request may hold.
    bool isFold { false };
};

inline const std::vector<HostileHTTPValue>& hostileHTTPValues()
{
    using namespace std::string_literals;
    static const std::vector<HostileHTTPValue> values {
        { "CR in a value", HTTPPart::HeaderValue, "a\rb" },
        { "LF in a value", HTTPPart::HeaderValue, "a\nb" },
        { "CR LF starting a header", HTTPPart::HeaderValue, "v\r\nX-Injected: 1" },
        { "CR LF CR LF starting a request", HTTPPart::HeaderValue, "v\r\n\r\nGET /smuggled HTTP/1.1" },
        { "trailing CR LF", HTTPPart::HeaderValue, "v\r\n" },
        { "folded line", HTTPPart::HeaderValue, "a\r\n b", true },
        { "NUL in a value", HTTPPart::HeaderValue, "a\0b"s },
        { "control character in a value", HTTPPart::HeaderValue, "a\x01z" },
        { "escape in a value", HTTPPart::HeaderValue, "a\x1b[0m" },
        { "DEL in a value", HTTPPart::HeaderValue, "a\x7f" },
        { "CR LF in a name", HTTPPart::HeaderName, "X-A\r\nX-Injected" },
        { "colon in a name", HTTPPart::HeaderName, "X-A: 1\r\nX-Injected" },
        { "space in a name", HTTPPart::HeaderName, "X A" },
        { "separator in a name", HTTPPart::HeaderName, "X(A)" },
        { "NUL in a name", HTTPPart::HeaderName, "X\0A"s },
        { "tab in a name", HTTPPart::HeaderName, "X\tA" },
        { "non-ASCII name", HTTPPart::HeaderName, "X-\xc3\xa9" },
        { "empty name", HTTPPart::HeaderName, "" },
        { "space in a method", HTTPPart::Method, "GET /x HTTP/1.1\r\nX-Injected: 1\r\n\r\nGET" },
        { "CR LF in a method", HTTPPart::Method, "GET\r\nX-Injected:" },
        { "separator in a method", HTTPPart::Method, "GE(T)" },
        { "space in a target", HTTPPart::Target, "/foo bar/" },
        { "CR LF in a target", HTTPPart::Target, "/a\r\nX-Injected: 1" },
        { "tab in a target", HTTPPart::Target, "/a\tb" },
        { "NUL in a target", HTTPPart::Target, "/a\0b"s },
        { "DEL in a target", HTTPPart::Target, "/a\x7f" },
    };
    return values;
}

}
