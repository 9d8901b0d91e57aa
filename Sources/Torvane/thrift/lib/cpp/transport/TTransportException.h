// TTransportException.h: the error value of every socket-layer failure.
#pragma once

#include <exception>
#include <string>

namespace apache::thrift {

/// Root of the library's exception types.
class TException : public std::exception {
public:
    TException() = default;
    ~TException() override = default;
};

/// An exception that carries a message text. `what()` gives the text, or
/// "Default TLibraryException." when it is empty.
class TLibraryException : public TException {
public:
    TLibraryException() = default;
    explicit TLibraryException(std::string message)
        : message_(std::move(message))
    {
    }
    ~TLibraryException() override = default;

    const char* what() const noexcept override;

protected:
    std::string message_;
};

/// The system's text for an errno value, as strerror_r writes it.
std::string errnoText(int errnoValue);

namespace transport {

/// Kind, message and errno of a failure of connecting, reading, writing,
/// resolving or setting up TLS. Sockets hand it to their callbacks; address
/// and context operations throw it.
class TTransportException : public TLibraryException {
public:
    enum TTransportExceptionType : int {
        UNKNOWN = 0,
        NOT_OPEN = 1,
        ALREADY_OPEN = 2,
        TIMED_OUT = 3,
        END_OF_FILE = 4,
        INTERRUPTED = 5,
        BAD_ARGS = 6,
        CORRUPTED_DATA = 7,
        INTERNAL_ERROR = 8,
        NOT_SUPPORTED = 9,
        INVALID_STATE = 10,
        INVALID_FRAME_SIZE = 11,
        SSL_ERROR = 12,
        COULD_NOT_BIND = 13,
    };

    TTransportException() = default;
    explicit TTransportException(TTransportExceptionType type)
        : type_(type)
    {
    }
    explicit TTransportException(const std::string& message)
        : TLibraryException(message)
    {
    }
    /// With a non-zero errno the message becomes message + ": " + errno text.
    TTransportException(TTransportExceptionType type, const std::string& message, int errnoCopy = 0);
    /// The same for a kind given as a plain number (kinds outside 0..13 are kept).
    TTransportException(int type, const std::string& message, int errnoCopy);
    ~TTransportException() override = default;

    /// The message, or the kind's default text when the message is empty.
    const char* what() const noexcept override;

    TTransportExceptionType getType() const noexcept { return static_cast<TTransportExceptionType>(type_); }
    int getErrno() const noexcept { return errno_; }

private:
    static const char* defaultText(int type) noexcept;

    int type_ { UNKNOWN };
    int errno_ { 0 };
};

} // namespace transport
} // namespace apache::thrift
