// HTTPCodec.h: the interface between an HTTP session and a wire protocol.
//
// A codec turns incoming bytes into message events for its Callback, and
// outgoing messages, bodies and control requests into bytes appended to a
// write buffer. The generate operations return the number of bytes they
// appended. A codec, its callback and the filter chain around it belong to
// the thread of the session's event base.
#pragma once

#include <ti/quintar/lib/http/HTTPException.h>
#include <ti/quintar/lib/http/HTTPHeaderSize.h>
#include <ti/quintar/lib/http/HTTPHeaders.h>
#include <ti/quintar/lib/http/HTTPMessage.h>
#include <ti/quintar/lib/http/codec/ErrorCode.h>
#include <ti/quintar/lib/http/codec/TransportDirection.h>

#include <mossbank/io/IOBuf.h>
#include <mossbank/io/IOBufQueue.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace halvora::quintar {

class HTTPCodec {
public:
    /// A stream (transaction) id: HTTP/1.x numbers the messages of a
    /// connection 1, 2, 3, ...; SPDY uses its stream ids.
    using StreamID = uint64_t;
    /// No stream; for generateRstStream, the whole connection.
    static constexpr StreamID NoTransaction = 0;

    /// Receives a codec's events. Arguments passed as unique_ptr are handed
    /// over to the callee.
    class Callback {
    public:
        virtual ~Callback() = default;

        /// `msg` is not handed over; it may be null on SPDY errors.
        virtual void onMessageBegin(StreamID stream, HTTPMessage* msg) = 0;
        virtual void onPushMessageBegin(StreamID stream, StreamID assocStream, HTTPMessage* msg) {}
        virtual void onHeadersComplete(StreamID stream, std::unique_ptr<HTTPMessage> msg) = 0;
        virtual void onBody(StreamID stream, std::unique_ptr<mossbank::IOBuf> chain) = 0;
        virtual void onChunkHeader(StreamID stream, size_t length) {}
        virtual void onChunkComplete(StreamID stream) {}
        virtual void onTrailersComplete(StreamID stream, std::unique_ptr<HTTPHeaders> trailers) = 0;
        /// `upgrade`: the connection carries another protocol after this
        /// message.
        virtual void onMessageComplete(StreamID stream, bool upgrade) = 0;
        virtual void onError(StreamID stream, const HTTPException& error, bool newTxn) = 0;
        virtual void onAbort(StreamID stream) {}
        virtual void onGoaway(uint64_t lastGoodStreamID) {}
        virtual void onPingRequest(uint64_t uniqueID) {}
        virtual void onPingReply(uint64_t uniqueID) {}
        virtual void onWindowUpdate(StreamID stream, uint32_t amount) {}
        virtual void onSettingsInitialWindowSize(uint32_t initialWindowSize) {}
        virtual void onSettingsMaxConcurrentStreams(uint32_t maxStreams) {}
        virtual uint32_t numOutgoingStreams() const { return 0; }
        virtual uint32_t numIncomingStreams() const { return 0; }
    };

    virtual ~HTTPCodec() = default;

    /// "spdy/2" or "spdy/3" for SPDY, empty for HTTP/1.x.
    virtual const std::string& getCodecProtocolString() const = 0;
    virtual TransportDirection getTransportDirection() const = 0;
    /// Per-stream flow-control windows.
    virtual bool supportsStreamFlowControl() const { return false; }
    /// A connection-wide flow-control window.
    virtual bool supportsSessionFlowControl() const { return false; }
    /// The id of a new outgoing stream.
    virtual StreamID createStream() = 0;
    /// `callback` may be null.
    virtual void setCallback(Callback* callback) = 0;
    /// In the middle of a message exchange.
    virtual bool isBusy() const = 0;
    /// A partly parsed incoming message is held.
    virtual bool hasPartialTransaction() const = 0;
    virtual void setParserPaused(bool paused) = 0;
    /// Returns the number of bytes consumed.
    virtual size_t onIngress(const mossbank::IOBuf& buf) = 0;
    virtual void onIngressEOF() = 0;
    /// New transactions may still be started.
    virtual bool isReusable() const = 0;
    /// The connection ends once the outgoing data is done, so the session
    /// need not wait for open transactions.
    virtual bool closesOnEgressComplete() const = 0;
    virtual bool supportsParallelRequests() const = 0;

    /// `size`, when not null, receives the encoded sizes. A message that
    /// cannot be written as it stands (EgressChecks.h) makes this throw an
    /// EGRESS HTTPException with nothing written; so does a trailer block
    /// for generateTrailers.
    virtual void generateHeader(StreamID stream, mossbank::IOBufQueue& writeBuf, const HTTPMessage& msg,
        StreamID assocStream = NoTransaction, HTTPHeaderSize* size = nullptr)
        = 0;
    virtual size_t generateBody(StreamID stream, mossbank::IOBufQueue& writeBuf,
        std::unique_ptr<mossbank::IOBuf> chain, bool eom)
        = 0;
    virtual size_t generateChunkHeader(StreamID stream, mossbank::IOBufQueue& writeBuf, size_t length) = 0;
    virtual size_t generateChunkTerminator(StreamID stream, mossbank::IOBufQueue& writeBuf) = 0;
    virtual size_t generateTrailers(StreamID stream, mossbank::IOBufQueue& writeBuf, const HTTPHeaders& trailers)
        = 0;
    virtual size_t generateEOM(StreamID stream, mossbank::IOBufQueue& writeBuf) = 0;
    /// `stream` NoTransaction addresses the whole connection.
    virtual size_t generateRstStream(StreamID stream, mossbank::IOBufQueue& writeBuf, ErrorCode code) = 0;
    virtual size_t generatePingRequest(mossbank::IOBufQueue& writeBuf) { return 0; }
    virtual size_t generatePingReply(mossbank::IOBufQueue& writeBuf, uint64_t uniqueID) { return 0; }
    virtual size_t generateSettings(mossbank::IOBufQueue& writeBuf) { return 0; }
    virtual size_t generateWindowUpdate(StreamID stream, uint32_t delta, mossbank::IOBufQueue& writeBuf)
    {
        return 0;
    }

    /// The session saw an ingress event for a stream it does not know.
    virtual void failUnknownStream(StreamID stream) {}
    /// The initial window to announce to the peer.
    virtual void setEgressInitialWindowSize(uint32_t size) {}
    /// The stream limit to announce to the peer.
    virtual void setMaxConcurrentIncomingStreams(uint32_t maxStreams) {}
    /// The peer's announced initial window.
    virtual uint32_t getIngressInitialWindowSize() const { return 0; }
};

} // namespace halvora::quintar
