// SPDYUtil.h: text checks applied to incoming SPDY header names and values.
#pragma once

#include <string_view>

namespace halvora {
namespace quintar {

struct SPDYUtil {
    /// Token characters, space, digits and lower-case letters; bytes of 0x80
    /// and above pass. Upper case, controls and separators fail.
    static bool validateHeaderName(std::string_view name);
    /// Printable text with CR LF folding; controls (tab included) and 0x7f
    /// fail, as does a value ending in CR, CR LF or a pending escape inside
    /// a quoted section.
    static bool validateHeaderValue(std::string_view value);
};

} // namespace quintar
} // namespace halvora
