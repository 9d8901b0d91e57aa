// HTTPCodecFilter.h: filters between a session and its codec.
//
// PassThroughHTTPCodecFilter forwards every codec call toward the codec and
// every callback toward the session unchanged; concrete filters (message
// checks, flow control) derive from it and override what they change.
// HTTPCodecFilterChain is the head a session talks to; it owns the filters
// and the codec.
#pragma once

#include <ti/quintar/lib/http/codec/HTTPCodec.h>
#include <ti/quintar/lib/utils/FilterChain.h>

namespace halvora::quintar {

using HTTPCodecFilter = GenericFilter<HTTPCodec, HTTPCodec::Callback, &HTTPCodec::setCallback, true>;

class PassThroughHTTPCodecFilter : public HTTPCodecFilter {
public:
    explicit PassThroughHTTPCodecFilter(bool calls = true, bool callbacks = true)
        : HTTPCodecFilter(calls, callbacks)
    {
    }
    ~PassThroughHTTPCodecFilter() override;

    // Callbacks, forwarded toward the session.
    void onMessageBegin(StreamID stream, HTTPMessage* msg) override;
    void onPushMessageBegin(StreamID stream, StreamID assocStream, HTTPMessage* msg) override;
    void onHeadersComplete(StreamID stream, std::unique_ptr<HTTPMessage> msg) override;
    void onBody(StreamID stream, std::unique_ptr<mossbank::IOBuf> chain) override;
    void onChunkHeader(StreamID stream, size_t length) override;
    void onChunkComplete(StreamID stream) override;
    void onTrailersComplete(StreamID stream, std::unique_ptr<HTTPHeaders> trailers) override;
    void onMessageComplete(StreamID stream, bool upgrade) override;
    void onError(StreamID stream, const HTTPException& error, bool newTxn) override;
    void onAbort(StreamID stream) override;
    void onGoaway(uint64_t lastGoodStreamID) override;
    void onPingRequest(uint64_t uniqueID) override;
    void onPingReply(uint64_t uniqueID) override;
    void onWindowUpdate(StreamID stream, uint32_t amount) override;
    void onSettingsInitialWindowSize(uint32_t initialWindowSize) override;
    void onSettingsMaxConcurrentStreams(uint32_t maxStreams) override;
    uint32_t numOutgoingStreams() const override;
    uint32_t numIncomingStreams() const override;

    // Codec calls, forwarded toward the codec.
    const std::string& getCodecProtocolString() const override;
    TransportDirection getTransportDirection() const override;
    bool supportsStreamFlowControl() const override;
    bool supportsSessionFlowControl() const override;
    StreamID createStream() override;
    void setCallback(HTTPCodec::Callback* callback) override;
    bool isBusy() const override;
    bool hasPartialTransaction() const override;
    void setParserPaused(bool paused) override;
    size_t onIngress(const mossbank::IOBuf& buf) override;
    void onIngressEOF() override;
    bool isReusable() const override;
    bool closesOnEgressComplete() const override;
    bool supportsParallelRequests() const override;
    void generateHeader(StreamID stream, mossbank::IOBufQueue& writeBuf, const HTTPMessage& msg,
        StreamID assocStream = NoTransaction, HTTPHeaderSize* size = nullptr) override;
    size_t generateBody(StreamID stream, mossbank::IOBufQueue& writeBuf, std::unique_ptr<mossbank::IOBuf> chain,
        bool eom) override;
    size_t generateChunkHeader(StreamID stream, mossbank::IOBufQueue& writeBuf, size_t length) override;
    size_t generateChunkTerminator(StreamID stream, mossbank::IOBufQueue& writeBuf) override;
    size_t generateTrailers(StreamID stream, mossbank::IOBufQueue& writeBuf, const HTTPHeaders& trailers) override;
    size_t generateEOM(StreamID stream, mossbank::IOBufQueue& writeBuf) override;
    size_t generateRstStream(StreamID stream, mossbank::IOBufQueue& writeBuf, ErrorCode code) override;
    size_t generatePingRequest(mossbank::IOBufQueue& writeBuf) override;
    size_t generatePingReply(mossbank::IOBufQueue& writeBuf, uint64_t uniqueID) override;
    size_t generateSettings(mossbank::IOBufQueue& writeBuf) override;
    size_t generateWindowUpdate(StreamID stream, uint32_t delta, mossbank::IOBufQueue& writeBuf) override;
    void failUnknownStream(StreamID stream) override;
    void setEgressInitialWindowSize(uint32_t size) override;
    void setMaxConcurrentIncomingStreams(uint32_t maxStreams) override;
    uint32_t getIngressInitialWindowSize() const override;
};

/// The head of a session's filter chain; owns the filters and the codec.
using HTTPCodecFilterChain
    = FilterChain<HTTPCodec, HTTPCodec::Callback, PassThroughHTTPCodecFilter, &HTTPCodec::setCallback, true>;

} // namespace halvora::quintar
