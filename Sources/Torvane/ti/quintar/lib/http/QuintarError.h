// QuintarError.h: the HTTP library's error kinds.
#pragma once

#include <cstdint>

namespace halvora::quintar {

// Scoped: several kind names (Message, Connection, SSL) would clash with
// class names of the namespace. EOF is a C library macro, hence EOF_.
enum class QuintarError : uint32_t {
    None = 0,
    Message = 1,
    Connect = 2,
    ConnectTimeout = 3,
    Read = 4,
    Write = 5,
    Timeout = 6,
    Handshake = 7,
    NoServer = 8,
    MaxRedirects = 9,
    ResponseAction = 10,
    MaxConnects = 11,
    Dropped = 12,
    Connection = 13,
    ConnectionReset = 14,
    ParseHeader = 15,
    ParseBody = 16,
    EOF_ = 17,
    ClientRenegotiation = 18,
    Unknown = 19,
    BadDecompress = 20,
    SSL = 21,
    StreamAbort = 22,
    StreamUnacknowledged = 23,
    WriteTimeout = 24,
    AddressPrivate = 25,
    AddressFamilyNotSupported = 26,
    DNSNoResults = 27,
    MalformedInput = 28,
    UnsupportedExpectation = 29,
    MethodNotSupported = 30,
    UnsupportedScheme = 31,
    // The number of kinds.
    Max = 32,
};

/// The printed name of an error kind ("None", "Message", ...); "Max" for 32
/// and above.
const char* quintarErrorName(QuintarError error);

} // namespace halvora::quintar
