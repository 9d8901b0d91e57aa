// SPDYVersionSettings.h: the SPDY versions and the constant row of
// per-version facts (header names, frame sizes, dictionary) shared by all
// codecs of a version.
#pragma once

#include <ti/quintar/lib/http/codec/Cursor.h>

#include <cstdint>
#include <string>

namespace halvora {
namespace quintar {

enum SPDYVersion : uint8_t {
    SPDY2 = 0,
    SPDY3 = 1,
    SPDY3_1 = 2,
};

/// Maps a negotiated protocol string ("spdy/3.1", "spdy/3", "spdy/2",
/// compared exactly) to its version. Any other string gives false and
/// leaves `version` untouched.
bool versionFromProtocolString(const std::string& protocol, SPDYVersion& version);

struct SPDYVersionSettings {
    using ParseSizeFunction = uint32_t (*)(Cursor&);
    using AppendSizeFunction = void (*)(uint8_t*&, uint32_t);

    std::string versionStr;
    std::string statusStr;
    std::string methodStr;
    std::string pathStr;
    std::string schemeStr;
    std::string hostStr;
    std::string protocolName;
    /// Reads a header-block length (pair count, name or value length).
    ParseSizeFunction parseSize;
    /// Writes a header-block length at the pointer and advances it.
    AppendSizeFunction appendSize;
    const unsigned char* dictionary;
    uint32_t dictionarySize;
    uint16_t controlVersion;
    uint16_t synReplySize;
    uint16_t nameValueSize;
    uint16_t goawaySize;
    uint8_t priorityShift;
    uint8_t majorVersion;
    uint8_t minorVersion;
};

/// The row of `version`, built once on first use. A version outside the
/// table stops the process.
const SPDYVersionSettings& getVersionSettings(SPDYVersion version);

} // namespace quintar
} // namespace halvora
