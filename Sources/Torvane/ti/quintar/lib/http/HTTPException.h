// HTTPException.h: how HTTP-level failures travel through the library.
//
// Errors are handed to callbacks as values (`onError` of the codec callback,
// the transaction and its handler), never thrown across the loop. An
// exception says which direction failed, the library's error kind, and where
// they apply the codec status to send to the peer and the HTTP status to
// answer with. Codecs may attach the ingress bytes being parsed and the
// message as far as it was parsed.
#pragma once

#include <ti/quintar/lib/http/HTTPMessage.h>
#include <ti/quintar/lib/http/QuintarError.h>
#include <ti/quintar/lib/http/codec/ErrorCode.h>
#include <ti/quintar/lib/utils/Exception.h>

#include <mossbank/io/IOBuf.h>

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

namespace halvora::quintar {

class HTTPException : public Exception {
public:
    enum Direction : uint32_t {
        INGRESS = 0,
        EGRESS = 1,
        INGRESS_AND_EGRESS = 2,
    };

    explicit HTTPException(Direction direction, const std::string& message = std::string());
    /// Copies the attached ingress bytes and partial message too.
    HTTPException(const HTTPException& other);
    HTTPException(HTTPException&& other) noexcept;
    HTTPException& operator=(const HTTPException& other);
    HTTPException& operator=(HTTPException&& other) noexcept;
    ~HTTPException() override;

    Direction getDirection() const { return direction_; }

    void setQuintarError(QuintarError error) { quintarError_ = error; }
    QuintarError getQuintarError() const { return quintarError_; }

    void setHttpStatusCode(uint32_t status) { httpStatusCode_ = status; }
    uint32_t getHttpStatusCode() const { return httpStatusCode_; }
    bool hasHttpStatusCode() const { return httpStatusCode_ != 0; }

    void setCodecStatusCode(ErrorCode code) { codecStatusCode_ = code; }
    ErrorCode getCodecStatusCode() const { return codecStatusCode_; }
    bool hasCodecStatusCode() const { return codecStatusCode_ != ErrorCode::NONE; }

    uint32_t getErrno() const { return errno_; }

    void setCurrentIngressBuf(std::unique_ptr<mossbank::IOBuf> buf) { currentIngressBuf_ = std::move(buf); }
    /// Null when no ingress bytes are attached.
    const mossbank::IOBuf* getCurrentIngressBuf() const { return currentIngressBuf_.get(); }
    std::unique_ptr<mossbank::IOBuf> moveCurrentIngressBuf() { return std::move(currentIngressBuf_); }

    void setPartialMsg(std::unique_ptr<HTTPMessage> message) { partialMsg_ = std::move(message); }
    /// Null when no partial message is attached.
    const HTTPMessage* getPartialMsg() const { return partialMsg_.get(); }
    std::unique_ptr<HTTPMessage> movePartialMsg() { return std::move(partialMsg_); }

private:
    Direction direction_;
    QuintarError quintarError_ {QuintarError::None};
    uint32_t httpStatusCode_ {0};
    ErrorCode codecStatusCode_ {ErrorCode::NONE};
    uint32_t errno_ {0};
    std::unique_ptr<mossbank::IOBuf> currentIngressBuf_;
    std::unique_ptr<HTTPMessage> partialMsg_;
};

/// what="<message>", direction=<n>, quintarError=<name>,
/// codecStatusCode=<unsigned>, httpStatusCode=<n>
std::ostream& operator<<(std::ostream& os, const HTTPException& exception);
std::string exceptionToString(const HTTPException& exception);

} // namespace halvora::quintar
