// SPDYHeaderBlock.h: the pieces of a decoded SPDY header block and the
// entries of one to encode.
#pragma once

#include <ti/quintar/lib/http/HTTPHeaderCode.h>

#include <cstdint>
#include <deque>
#include <string>

namespace halvora {
namespace quintar {

/// A name or value of a decoded block. Points into the thread's header
/// buffer: valid only until the buffer's next use.
struct HeaderPiece {
    const char* str;
    uint32_t len;
    /// The piece came from splitting a zero-separated value.
    bool multiValued;

    std::string toString() const { return std::string(str, len); }
};

/// Names and values alternate; a deque so that pieces never move.
using HeaderPieceList = std::deque<HeaderPiece>;

/// An entry to encode; the strings must outlive the encoding.
struct NameValueRef {
    NameValueRef(HeaderCode code, const std::string& name, const std::string& value)
        : code(code)
        , name(&name)
        , value(&value)
    {
    }

    HeaderCode code;
    const std::string* name;
    const std::string* value;
};

} // namespace quintar
} // namespace halvora
