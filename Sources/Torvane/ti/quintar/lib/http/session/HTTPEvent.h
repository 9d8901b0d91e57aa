// HTTPEvent.h: one ingress event held back by a transaction while its
// ingress is paused.
#pragma once

#include <ti/quintar/lib/http/HTTPHeaders.h>
#include <ti/quintar/lib/http/HTTPMessage.h>
#include <ti/quintar/lib/utils/Exception.h>

#include <mossbank/io/IOBuf.h>

#include <glog/logging.h>

#include <cstdint>
#include <iosfwd>
#include <memory>

namespace halvora::quintar {

/// The protocol a connection carries after an upgrading message.
enum class UpgradeProtocol : uint8_t {
    TCP = 0,
};

class HTTPEvent {
public:
    enum class Type : uint8_t {
        MESSAGE_BEGIN = 0,
        HEADERS_COMPLETE = 1,
        BODY = 2,
        CHUNK_HEADER = 3,
        CHUNK_COMPLETE = 4,
        TRAILERS_COMPLETE = 5,
        MESSAGE_COMPLETE = 6,
        UPGRADE = 7,
    };

    /// An event without payload (CHUNK_COMPLETE, MESSAGE_COMPLETE).
    HTTPEvent(uint64_t streamID, Type event)
        : streamID_(streamID)
        , event_(event)
    {
    }
    HTTPEvent(uint64_t streamID, std::unique_ptr<HTTPMessage> headers)
        : headers_(std::move(headers))
        , streamID_(streamID)
        , event_(Type::HEADERS_COMPLETE)
    {
    }
    HTTPEvent(uint64_t streamID, std::unique_ptr<mossbank::IOBuf> body)
        : body_(std::move(body))
        , streamID_(streamID)
        , event_(Type::BODY)
    {
    }
    HTTPEvent(uint64_t streamID, std::unique_ptr<HTTPHeaders> trailers)
        : trailers_(std::move(trailers))
        , streamID_(streamID)
        , event_(Type::TRAILERS_COMPLETE)
    {
    }
    /// A CHUNK_HEADER event.
    HTTPEvent(uint64_t streamID, uint32_t length)
        : streamID_(streamID)
        , length_(length)
        , event_(Type::CHUNK_HEADER)
    {
    }
    HTTPEvent(uint64_t streamID, UpgradeProtocol protocol)
        : streamID_(streamID)
        , event_(Type::UPGRADE)
        , protocol_(protocol)
    {
    }

    Type getEvent() const { return event_; }
    uint64_t getStreamID() const { return streamID_; }
    uint32_t getChunkLength() const
    {
        CHECK(event_ == Type::CHUNK_HEADER);
        return length_;
    }
    UpgradeProtocol getUpgradeProtocol() const { return protocol_; }
    bool isUpgrade() const { return upgrade_; }
    std::unique_ptr<HTTPMessage> getHeaders() { return std::move(headers_); }
    std::unique_ptr<mossbank::IOBuf> getBody() { return std::move(body_); }
    std::unique_ptr<HTTPHeaders> getTrailers() { return std::move(trailers_); }

private:
    // Members are destroyed in reverse: error, trailers, body, headers.
    std::unique_ptr<HTTPMessage> headers_;
    std::unique_ptr<mossbank::IOBuf> body_;
    std::unique_ptr<HTTPHeaders> trailers_;
    std::unique_ptr<Exception> error_;
    uint64_t streamID_;
    uint32_t length_ = 0;
    Type event_;
    bool upgrade_ = false;
    UpgradeProtocol protocol_ = UpgradeProtocol::TCP;
};

/// The event type's name ("headers_complete", ...); nothing for other values.
std::ostream& operator<<(std::ostream& os, HTTPEvent::Type type);

} // namespace halvora::quintar
