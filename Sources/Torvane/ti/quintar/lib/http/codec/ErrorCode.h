// ErrorCode.h: the codec status of a stream or connection abort, numbered as
// SPDY's RST_STREAM status codes.
#pragma once

#include <cstdint>

namespace halvora::quintar {

enum class ErrorCode : int32_t {
    // No status applies (an HTTPException without a codec status).
    NONE = -1,
    NO_ERROR = 0,
    PROTOCOL_ERROR = 1,
    INVALID_STREAM = 2,
    REFUSED_STREAM = 3,
    UNSUPPORTED_VERSION = 4,
    CANCEL = 5,
    INTERNAL_ERROR = 6,
    FLOW_CONTROL_ERROR = 7,
    STREAM_IN_USE = 8,
    STREAM_ALREADY_CLOSED = 9,
    INVALID_CREDENTIALS = 10,
    FRAME_TOO_LARGE = 11,
};

} // namespace halvora::quintar
