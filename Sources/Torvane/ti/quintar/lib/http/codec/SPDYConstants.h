// SPDYConstants.h: frame types, flags, setting ids and status codes of the
// SPDY wire format (spdy/2, spdy/3, spdy/3.1).
#pragma once

#include <cstdint>

namespace halvora {
namespace quintar {
namespace spdy {

/// Control frame types.
enum FrameType : uint16_t {
    SYN_STREAM = 1,
    SYN_REPLY = 2,
    RST_STREAM = 3,
    SETTINGS = 4,
    NOOP = 5,
    PING = 6,
    GOAWAY = 7,
    HEADERS = 8,
    WINDOW_UPDATE = 9,
    CREDENTIAL = 10,
};

/// Bytes of every frame header, control or data.
constexpr uint32_t kFrameHeaderSize = 8;
/// Largest payload the 24-bit length field expresses.
constexpr uint32_t kMaxFrameLength = 0xffffff;

// Frame flags.
constexpr uint8_t CTRL_FLAG_NONE = 0x00;
constexpr uint8_t CTRL_FLAG_FIN = 0x01;
constexpr uint8_t CTRL_FLAG_UNIDIRECTIONAL = 0x02;
constexpr uint8_t DATA_FLAG_NONE = 0x00;
constexpr uint8_t DATA_FLAG_FIN = 0x01;
/// SETTINGS frame flag: forget previously persisted settings.
constexpr uint8_t FLAG_SETTINGS_CLEAR_SETTINGS = 0x01;

// SETTINGS entry flags.
constexpr uint8_t ID_FLAG_SETTINGS_PERSIST_VALUE = 0x01;
constexpr uint8_t ID_FLAG_SETTINGS_PERSISTED = 0x02;

/// Setting ids.
enum SettingsId : uint32_t {
    SETTINGS_UPLOAD_BANDWIDTH = 1,
    SETTINGS_DOWNLOAD_BANDWIDTH = 2,
    SETTINGS_ROUND_TRIP_TIME = 3,
    SETTINGS_MAX_CONCURRENT_STREAMS = 4,
    SETTINGS_CURRENT_CWND = 5,
    SETTINGS_DOWNLOAD_RETRANS_RATE = 6,
    SETTINGS_INITIAL_WINDOW_SIZE = 7,
    SETTINGS_CLIENT_CERTIFICATE_VECTOR_SIZE = 8,
};

/// RST_STREAM status codes (spdy/3 adds 8 and above).
enum ResetStatusCode : uint32_t {
    RST_PROTOCOL_ERROR = 1,
    RST_INVALID_STREAM = 2,
    RST_REFUSED_STREAM = 3,
    RST_UNSUPPORTED_VERSION = 4,
    RST_CANCEL = 5,
    RST_INTERNAL_ERROR = 6,
    RST_FLOW_CONTROL_ERROR = 7,
    RST_STREAM_IN_USE = 8,
    RST_STREAM_ALREADY_CLOSED = 9,
    RST_INVALID_CREDENTIALS = 10,
    RST_FRAME_TOO_LARGE = 11,
};

/// GOAWAY status codes (spdy/3).
enum GoawayStatusCode : uint32_t {
    GOAWAY_OK = 0,
    GOAWAY_PROTOCOL_ERROR = 1,
    GOAWAY_INTERNAL_ERROR = 2,
};

/// Limits and defaults of the codec.
constexpr uint32_t kInitialWindow = 65536;
constexpr uint32_t kMaxConcurrentStreams = 100;
/// Largest total of header bytes that splitting zero-separated values may add.
constexpr uint32_t kMaxExpandedHeaderBytes = 81920;

} // namespace spdy
} // namespace quintar
} // namespace halvora
