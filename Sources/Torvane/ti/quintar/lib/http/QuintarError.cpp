// QuintarError.cpp: printed names of the error kinds.
#include <ti/quintar/lib/http/QuintarError.h>

#include <cstddef>

namespace halvora::quintar {

const char* quintarErrorName(QuintarError error)
{
    static constexpr const char* kNames[] = {
        "None",
        "Message",
        "Connect",
        "ConnectTimeout",
        "Read",
        "Write",
        "Timeout",
        "Handshake",
        "NoServer",
        "MaxRedirects",
        "ResponseAction",
        "MaxConnects",
        "Dropped",
        "Connection",
        "ConnectionReset",
        "ParseHeader",
        "ParseBody",
        "EOF",
        "ClientRenegotiation",
        "Unknown",
        "BadDecompress",
        "SSL",
        "StreamAbort",
        "StreamUnacknowledged",
        "WriteTimeout",
        "AddressPrivate",
        "AddressFamilyNotSupported",
        "DNSNoResults",
        "MalformedInput",
        "UnsupportedExpectation",
        "MethodNotSupported",
        "UnsupportedScheme",
    };
    static_assert(sizeof(kNames) / sizeof(kNames[0]) == static_cast<size_t>(QuintarError::Max));
    auto index = static_cast<uint32_t>(error);
    if (index >= static_cast<uint32_t>(QuintarError::Max))
        return "Max";
    return kNames[index];
}

} // namespace halvora::quintar
