// RFC2616.h: small rules of HTTP/1.1 (bodies by method and status,
// quality-value lists, the text a message may carry).
#pragma once

#include <ti/quintar/lib/http/HTTPMethod.h>

#include <boost/optional.hpp>

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace halvora::quintar {

class HTTPHeaders;

namespace RFC2616 {

enum class BodyAllowed {
    ALLOWED = 0,
    UNSPECIFIED = 1,
    NOT_ALLOWED = 2,
};

/// Whether a request with this method may carry a body; no method stands for
/// a method the library does not know.
BodyAllowed isRequestBodyAllowed(boost::optional<HTTPMethod> method);

/// True for 1xx, 204 and 304.
bool statusForbidsBody(uint32_t status);

/// Whether Transfer-Encoding or Content-Length is present.
bool headersImplyBody(const HTTPHeaders& headers);

/// A token of a quality-value list (a view into the parsed text) and its
/// quality.
using TokenQPair = std::pair<std::string_view, double>;

/// Parses "token;q=0.5, token2" lists into `output`. Returns true only when
/// every piece was well formed and at least one token was found; malformed
/// pieces still add their token with quality 1.0 when it is not empty.
bool parseQualityValues(std::string_view text, std::vector<TokenQPair>& output);

/// A token, as methods and header names are: one or more letters, digits
/// or any of !#$%&'*+-.^_`|~.
bool isToken(std::string_view text);

/// Text a header value or a reason phrase may hold: tab, space, visible
/// characters and bytes of 0x80 and above. CR, LF, NUL, the other control
/// characters and DEL fail; so does a folded line.
bool isFieldValue(std::string_view text);

/// A request target a request line may carry: not empty, no space, no
/// control character, no DEL. Bytes of 0x80 and above pass.
bool isRequestTarget(std::string_view text);

} // namespace RFC2616
} // namespace halvora::quintar
