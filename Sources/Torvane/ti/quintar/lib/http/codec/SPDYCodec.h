// SPDYCodec.h: the HTTP codec for SPDY (spdy/2, spdy/3, spdy/3.1).
//
// One codec serves one connection: the session feeds it the bytes read
// (`onIngress`) and receives frames as callback events; it asks the codec to
// turn messages, bodies and session signals into frames appended to its
// write queue. Header blocks are zlib streams primed with the version's
// dictionary, one per direction for the life of the connection, so blocks
// are decoded in arrival order and encoded in sending order.
//
// Used only on the thread of the session's event base. Failures of incoming
// data never leave `onIngress` as exceptions: they end in `onError` as a
// stream error (the parser goes on) or a session error (everything offered
// counts as consumed; the session tears the connection down). A message
// with a part that cannot be written (see EgressChecks.h) makes
// generateHeader throw an EGRESS HTTPException before anything is written or
// compressed; its stream is never opened.
#pragma once

#include <ti/quintar/lib/http/codec/Cursor.h>
#include <ti/quintar/lib/http/codec/HTTPCodec.h>
#include <ti/quintar/lib/http/codec/SPDYHeaderBlock.h>
#include <ti/quintar/lib/http/codec/SPDYSettingsList.h>
#include <ti/quintar/lib/http/codec/SPDYVersionSettings.h>

#include <zlib.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace halvora {
namespace quintar {

class SPDYCodec : public HTTPCodec {
public:
    /// Key of the per-thread cache of prepared compression streams.
    struct DeflateConfiguration {
        SPDYVersion version;
        int compressionLevel;

        bool operator<(const DeflateConfiguration& other) const
        {
            if (version != other.version)
                return version < other.version;
            return compressionLevel < other.compressionLevel;
        }
    };

    /// A deflate stream with the dictionary set and an inflate stream, both
    /// initialised; codecs copy them and never use them directly.
    struct DeflateContext {
        DeflateContext(SPDYVersion version, int compressionLevel);
        ~DeflateContext();
        DeflateContext(const DeflateContext&) = delete;
        DeflateContext& operator=(const DeflateContext&) = delete;

        z_stream deflater;
        z_stream inflater;
    };

    /// An unknown `direction` stops the process.
    SPDYCodec(TransportDirection direction, SPDYVersion version, int compressionLevel = 0);
    ~SPDYCodec() override;
    SPDYCodec(const SPDYCodec&) = delete;
    SPDYCodec& operator=(const SPDYCodec&) = delete;

    /// This thread's prepared context for the configuration, made on first
    /// request.
    static const DeflateContext& getDeflateContext(SPDYVersion version, int compressionLevel);
    /// This thread's header buffer (capacity 0xffffff at creation), emptied.
    static mossbank::IOBuf& getHeaderBuffer();

    // HTTPCodec
    const std::string& getCodecProtocolString() const override;
    TransportDirection getTransportDirection() const override { return transportDirection_; }
    bool supportsStreamFlowControl() const override;
    bool supportsSessionFlowControl() const override;
    StreamID createStream() override;
    void setCallback(Callback* callback) override { callback_ = callback; }
    bool isBusy() const override { return false; }
    bool hasPartialTransaction() const override { return false; }
    void setParserPaused(bool paused) override {}
    size_t onIngress(const mossbank::IOBuf& buf) override;
    void onIngressEOF() override {}
    bool isReusable() const override { return !goawaySent_; }
    bool closesOnEgressComplete() const override { return false; }
    bool supportsParallelRequests() const override { return true; }

    void generateHeader(StreamID stream, mossbank::IOBufQueue& writeBuf, const HTTPMessage& msg,
        StreamID assocStream = NoTransaction, HTTPHeaderSize* size = nullptr) override;
    size_t generateBody(StreamID stream, mossbank::IOBufQueue& writeBuf, std::unique_ptr<mossbank::IOBuf> chain,
        bool eom) override;
    size_t generateChunkHeader(StreamID stream, mossbank::IOBufQueue& writeBuf, size_t length) override { return 0; }
    size_t generateChunkTerminator(StreamID stream, mossbank::IOBufQueue& writeBuf) override { return 0; }
    size_t generateTrailers(StreamID stream, mossbank::IOBufQueue& writeBuf, const HTTPHeaders& trailers) override
    {
        return 0;
    }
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

    // Header lists (messages to and from name/value pairs).

    /// The list of an outgoing request, compressed into `out` with
    /// `headroom` free bytes in front.
    void buildRequestHeaders(std::unique_ptr<mossbank::IOBuf>& out, const HTTPMessage& message, uint32_t headroom,
        HTTPHeaderSize* sizes);
    void buildResponseHeaders(std::unique_ptr<mossbank::IOBuf>& out, const HTTPMessage& message, uint32_t headroom,
        HTTPHeaderSize* sizes);
    /// The message of an incoming SYN_STREAM or SYN_REPLY; throws
    /// SPDYStreamFailed for a bad list.
    std::unique_ptr<HTTPMessage> parseHeaders(TransportDirection direction, StreamID stream, StreamID assocStream,
        const HeaderPieceList& pieces);

    // Header blocks.

    /// Decompresses the block filling the rest of the current control frame
    /// (`length_` bytes) into `pieces`; consumes them from `cursor` and
    /// `avail`. Returns the compressed bytes consumed.
    size_t decodeHeaderBlock(StreamID stream, Cursor& cursor, size_t& avail, HeaderPieceList& pieces,
        HTTPHeaderSize* sizes);
    /// Sorts, serialises and compresses `refs` into a new buffer with
    /// `headroom` free bytes in front of the data.
    void encodeHeaderBlock(std::unique_ptr<mossbank::IOBuf>& out, std::vector<NameValueRef>& refs, uint32_t headroom,
        HTTPHeaderSize* sizes);

    const SPDYVersionSettings& versionSettings() const { return versionSettings_; }
    const SettingsList& ingressSettings() const { return ingressSettings_; }
    const SettingsList& egressSettings() const { return egressSettings_; }

private:
    enum class FrameState : uint8_t {
        FRAME_HEADER,
        CTRL_FRAME_DATA,
        DATA_FRAME_DATA,
    };

    void parseIngress(const mossbank::IOBuf& buf, size_t& avail);
    void onControlFrame(Cursor& cursor, size_t& avail);
    void onSynStream(uint32_t stream, uint32_t assocStream, int8_t priority, const HeaderPieceList& headers,
        const HTTPHeaderSize& sizes);
    void onSynReply(uint32_t stream, const HeaderPieceList& headers, const HTTPHeaderSize& sizes);
    void onSynCommon(uint16_t version, uint32_t stream, uint32_t assocStream, const HeaderPieceList& headers,
        int8_t priority, const HTTPHeaderSize& sizes);
    void onSettings(Cursor& cursor, size_t& avail);
    void onPing(uint32_t uniqueID);
    void onCredential(Cursor& cursor, size_t& avail);
    void checkLength(uint64_t expected, const char* name);
    void checkMinLength(uint64_t minimum, const char* name);
    /// Skips `length` bytes of the frame in progress.
    void skipFrameBytes(Cursor& cursor, size_t& avail, uint32_t length);

    [[noreturn]] void failSession(uint32_t status);
    void reportSessionError(uint32_t status);
    void reportStreamError(uint32_t stream, bool isNew, uint32_t status, const std::string& text);

    void appendControlHeader(uint8_t* out, uint16_t type, uint8_t flags, uint32_t length) const;
    size_t generateDataFrameHeader(uint32_t stream, uint8_t flags, uint32_t length, mossbank::IOBufQueue& writeBuf);
    size_t generatePing(uint32_t uniqueID, mossbank::IOBufQueue& writeBuf);
    void addCommonHeaders(std::vector<NameValueRef>& refs, const HTTPMessage& message, std::string& versionValue);

    Callback* callback_ = nullptr;
    TransportDirection transportDirection_;
    z_stream deflater_;
    z_stream inflater_;
    StreamID nextEgressStreamID_;
    uint64_t nextEgressPingID_;
    StreamID lastTxnID_ = 0;
    const SPDYVersionSettings& versionSettings_;
    uint32_t maxFrameLength_ = 0xffffff;
    bool goawaySent_ = false;
    SettingsList ingressSettings_;
    SettingsList egressSettings_;

    FrameState state_ = FrameState::FRAME_HEADER;
    bool ctl_ = false;
    uint16_t version_ = 0;
    uint16_t type_ = 0xffff;
    uint32_t streamID_ = 0;
    uint32_t length_ = 0;
    uint8_t flags_ = 0;
    bool frameStreamAborted_ = false;

    const mossbank::IOBuf* currentIngressBuf_ = nullptr;
    std::unique_ptr<HTTPMessage> partialMsg_;
};

} // namespace quintar
} // namespace halvora
