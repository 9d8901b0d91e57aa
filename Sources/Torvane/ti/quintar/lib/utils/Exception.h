// Exception.h: the root of the HTTP library's exception values.
#pragma once

#include <exception>
#include <string>

namespace halvora::quintar {

/// An exception with a message; `what()` gives the message.
class Exception : public std::exception {
public:
    explicit Exception(std::string message);
    ~Exception() override;

    const char* what() const noexcept override;

private:
    std::string msg_;
};

} // namespace halvora::quintar
