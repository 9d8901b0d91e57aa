// HTTPException.cpp
#include <ti/quintar/lib/http/HTTPException.h>

#include <ostream>
#include <sstream>

namespace halvora::quintar {

HTTPException::HTTPException(Direction direction, const std::string& message)
    : Exception(message)
    , direction_(direction)
{
}

HTTPException::HTTPException(const HTTPException& other)
    : Exception(other)
    , direction_(other.direction_)
    , quintarError_(other.quintarError_)
    , httpStatusCode_(other.httpStatusCode_)
    , codecStatusCode_(other.codecStatusCode_)
    , errno_(other.errno_)
    , currentIngressBuf_(other.currentIngressBuf_ ? other.currentIngressBuf_->clone() : nullptr)
    , partialMsg_(other.partialMsg_ ? std::make_unique<HTTPMessage>(*other.partialMsg_) : nullptr)
{
}

HTTPException::HTTPException(HTTPException&& other) noexcept = default;

HTTPException& HTTPException::operator=(const HTTPException& other)
{
    if (this != &other)
        *this = HTTPException(other);
    return *this;
}

HTTPException& HTTPException::operator=(HTTPException&& other) noexcept = default;

HTTPException::~HTTPException() = default;

std::ostream& operator<<(std::ostream& os, const HTTPException& exception)
{
    os << "what=\"" << exception.what() << "\", direction=" << static_cast<int32_t>(exception.getDirection())
       << ", quintarError=" << quintarErrorName(exception.getQuintarError())
       << ", codecStatusCode=" << static_cast<uint32_t>(exception.getCodecStatusCode())
       << ", httpStatusCode=" << exception.getHttpStatusCode();
    return os;
}

std::string exceptionToString(const HTTPException& exception)
{
    std::ostringstream out;
    out << exception;
    return out.str();
}

} // namespace halvora::quintar
