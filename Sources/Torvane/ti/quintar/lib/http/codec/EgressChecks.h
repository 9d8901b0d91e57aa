// EgressChecks.h: what a codec checks of a message before it writes a byte
// of it. Every part must go onto the wire as it stands: nothing a caller
// passes may end a line, a header block or a request early.
#pragma once

namespace halvora::quintar {

class HTTPHeaders;
class HTTPMessage;

/// Throws an EGRESS HTTPException with QuintarError::MalformedInput when a
/// part of `msg` cannot be written: for a request, a method that is not a
/// token or a URL that is not a request target; for a response, a reason
/// phrase that is not field text; for both, a header name that is not a
/// token or a value that is not field text (see RFC2616.h). The exception's
/// text names the part (and the header), never a value.
void checkEgressMessage(const HTTPMessage& msg, bool isRequest);

/// The same check for the fields of a trailer block.
void checkEgressHeaders(const HTTPHeaders& headers);

} // namespace halvora::quintar
