// TTransportException.cpp
#include "thrift/lib/cpp/transport/TTransportException.h"

#include <cstring>

namespace apache::thrift {

const char* TLibraryException::what() const noexcept
{
    if (message_.empty())
        return "Default TLibraryException.";
    return message_.c_str();
}

// glibc offers the GNU strerror_r under _GNU_SOURCE (which g++ defines); the
// overloads below accept either flavour so the XSI failure text stays reachable.
[[maybe_unused]] static std::string strerrorResult(int result, const char* buffer, int errnoValue)
{
    if (result == -1)
        return "XSI-compliant strerror_r() failed with errno = " + std::to_string(errnoValue);
    return buffer;
}

[[maybe_unused]] static std::string strerrorResult(const char* result, const char*, int)
{
    return result;
}

std::string errnoText(int errnoValue)
{
    char buffer[1024];
    buffer[0] = '\0';
    return strerrorResult(strerror_r(errnoValue, buffer, sizeof(buffer)), buffer, errnoValue);
}

namespace transport {

static std::string withErrno(const std::string& message, int errnoCopy)
{
    if (!errnoCopy)
        return message;
    return message + ": " + errnoText(errnoCopy);
}

TTransportException::TTransportException(TTransportExceptionType type, const std::string& message, int errnoCopy)
    : TLibraryException(withErrno(message, errnoCopy))
    , type_(type)
    , errno_(errnoCopy)
{
}

TTransportException::TTransportException(int type, const std::string& message, int errnoCopy)
    : TLibraryException(withErrno(message, errnoCopy))
    , type_(type)
    , errno_(errnoCopy)
{
}

const char* TTransportException::defaultText(int type) noexcept
{
    switch (type) {
    case UNKNOWN: return "TTransportException: Unknown transport exception";
    case NOT_OPEN: return "TTransportException: Transport not open";
    case ALREADY_OPEN: return "TTransportException: Transport already open";
    case TIMED_OUT: return "TTransportException: Timed out";
    case END_OF_FILE: return "TTransportException: End of file";
    case INTERRUPTED: return "TTransportException: Interrupted";
    case BAD_ARGS: return "TTransportException: Invalid arguments";
    case CORRUPTED_DATA: return "TTransportException: Corrupted Data";
    case INTERNAL_ERROR: return "TTransportException: Internal error";
    case NOT_SUPPORTED: return "TTransportException: Not supported";
    case INVALID_STATE: return "TTransportException: Invalid state";
    case INVALID_FRAME_SIZE: return "TTransportException: Invalid frame size";
    case SSL_ERROR: return "TTransportException: SSL error";
    case COULD_NOT_BIND: return "TTransportException: Could not bind";
    }
    return "TTransportException: (Invalid exception type)";
}

const char* TTransportException::what() const noexcept
{
    if (!message_.empty())
        return message_.c_str();
    return defaultText(type_);
}

} // namespace transport
} // namespace apache::thrift
