// HTTPMethod.h: the request methods the library knows by name.
#pragma once

#include <boost/optional.hpp>

#include <cstdint>
#include <string>

namespace halvora::quintar {

enum class HTTPMethod : uint8_t {
    GET = 0,
    POST = 1,
    OPTIONS = 2,
    DELETE = 3,
    HEAD = 4,
    CONNECT = 5,
    PUT = 6,
    TRACE = 7,
};

/// The known method whose name equals `method` ignoring case; none for any
/// other text.
boost::optional<HTTPMethod> methodFromString(const std::string& method);

/// The canonical (upper-case) name of a known method.
const std::string& methodToString(HTTPMethod method);

} // namespace halvora::quintar
