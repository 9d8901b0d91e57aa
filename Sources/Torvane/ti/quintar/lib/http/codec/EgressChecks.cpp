// EgressChecks.cpp: refusing message parts that cannot be written.
#include <ti/quintar/lib/http/codec/EgressChecks.h>

#include <ti/quintar/lib/http/HTTPException.h>
#include <ti/quintar/lib/http/HTTPHeaders.h>
#include <ti/quintar/lib/http/HTTPMessage.h>
#include <ti/quintar/lib/http/RFC2616.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace halvora::quintar {

[[noreturn]] static void refuse(const std::string& what)
{
    HTTPException exception(HTTPException::EGRESS, what);
    exception.setQuintarError(QuintarError::MalformedInput);
    throw exception;
}

// A name for the text of an error: printable ASCII as it is, other bytes
// as \xNN, at most 64 bytes of the name.
static std::string printableName(std::string_view name)
{
    constexpr size_t kLongest = 64;
    std::string out;
    for (char c : name.substr(0, kLongest)) {
        auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f && c != '\\') {
            out.push_back(c);
            continue;
        }
        char escaped[5];
        snprintf(escaped, sizeof escaped, "\\x%02x", byte);
        out += escaped;
    }
    if (name.size() > kLongest)
        out += "...";
    return out;
}

void checkEgressHeaders(const HTTPHeaders& headers)
{
    headers.forEach([](HeaderCode, const std::string& name, const std::string& value) {
        if (!RFC2616::isToken(name))
            refuse("Invalid header name \"" + printableName(name) + "\"");
        if (!RFC2616::isFieldValue(value))
            refuse("Invalid value of header \"" + name + "\"");
    });
}

void checkEgressMessage(const HTTPMessage& msg, bool isRequest)
{
    if (isRequest) {
        if (!RFC2616::isToken(msg.getMethodString()))
            refuse("Invalid method \"" + printableName(msg.getMethodString()) + "\"");
        if (!RFC2616::isRequestTarget(msg.getURL()))
            refuse("Invalid request target");
    } else if (!RFC2616::isFieldValue(msg.getStatusMessage())) {
        refuse("Invalid reason phrase");
    }
    checkEgressHeaders(msg.getHeaders());
}

} // namespace halvora::quintar
