// HTTPHeaderSize.h: the wire size of a header block.
#pragma once

#include <cstdint>

namespace halvora::quintar {

struct HTTPHeaderSize {
    // Bytes on the wire after compression; 0 for HTTP/1.x.
    uint32_t compressed {0};
    // Bytes before compression (HTTP/1.x: the start line and header lines).
    uint32_t uncompressed {0};
};

} // namespace halvora::quintar
