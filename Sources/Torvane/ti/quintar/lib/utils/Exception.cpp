// Exception.cpp
#include <ti/quintar/lib/utils/Exception.h>

namespace halvora::quintar {

Exception::Exception(std::string message)
    : msg_(std::move(message))
{
}

Exception::~Exception() = default;

const char* Exception::what() const noexcept
{
    return msg_.c_str();
}

} // namespace halvora::quintar
