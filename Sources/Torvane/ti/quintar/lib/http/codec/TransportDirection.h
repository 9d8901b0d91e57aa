// TransportDirection.h: which side of a connection a codec or session is.
#pragma once

#include <cstdint>

namespace halvora::quintar {

enum class TransportDirection : uint8_t {
    // The server side: reads requests, writes responses.
    DOWNSTREAM = 0,
    // The client side: writes requests, reads responses.
    UPSTREAM = 1,
};

} // namespace halvora::quintar
