// SPDYCodecGenerate.cpp: frames written by the SPDY codec.
#include <ti/quintar/lib/http/codec/SPDYCodec.h>

#include <ti/quintar/lib/http/codec/EgressChecks.h>
#include <ti/quintar/lib/http/codec/SPDYConstants.h>

#include <glog/logging.h>

#include <ios>

namespace halvora {
namespace quintar {

namespace {

// A buffer of exactly `size` bytes, written once through an appender that
// may not grow it.
class FixedFrame {
public:
    explicit FixedFrame(uint64_t size)
        : buf_(mossbank::IOBuf::create(size))
        , appender_(buf_.get(), 0)
    {
    }

    Appender& appender() { return appender_; }
    std::unique_ptr<mossbank::IOBuf> take() { return std::move(buf_); }

private:
    std::unique_ptr<mossbank::IOBuf> buf_;
    Appender appender_;
};

} // namespace

void SPDYCodec::appendControlHeader(uint8_t* out, uint16_t type, uint8_t flags, uint32_t length) const
{
    cursor_detail::toBigEndian(versionSettings_.controlVersion, out);
    cursor_detail::toBigEndian(type, out + 2);
    cursor_detail::toBigEndian(static_cast<uint32_t>(flags) << 24 | (length & 0xffffff), out + 4);
}

void SPDYCodec::generateHeader(StreamID stream, mossbank::IOBufQueue& writeBuf, const HTTPMessage& msg,
    StreamID assocStream, HTTPHeaderSize* size)
{
    const bool isRequest = transportDirection_ == TransportDirection::UPSTREAM || assocStream != NoTransaction;
    // Before the connection's compression context sees a byte of the block:
    // a block it compressed must go out, or the peer's context falls behind.
    checkEgressMessage(msg, isRequest);
    if (isRequest) {
        const StreamID txn = stream;
        const StreamID assocTxn = assocStream;
        CHECK((assocTxn == HTTPCodec::NoTransaction && (txn % 2 == 1)) || ((txn % 2 == 0) && (assocTxn % 2 == 1)))
            << "Invalid txn ids txn=" << txn << " assocTxn=" << assocTxn;
        constexpr uint32_t kHeadroom = 18;
        std::unique_ptr<mossbank::IOBuf> out;
        HTTPHeaderSize sizes;
        buildRequestHeaders(out, msg, kHeadroom, &sizes);
        // A negative priority counts from the lowest one of the version the
        // message was recorded with.
        int8_t priority = msg.getPriority();
        if (priority < 0)
            priority = static_cast<int8_t>(priority + (msg.getSPDYVersion() > 2 ? 8 : 4));
        auto priorityBits = static_cast<uint16_t>(static_cast<uint32_t>(static_cast<uint8_t>(priority))
            << (versionSettings_.priorityShift + 8));
        uint8_t* header = out->writableData();
        appendControlHeader(header, spdy::SYN_STREAM,
            assocTxn != NoTransaction ? spdy::CTRL_FLAG_UNIDIRECTIONAL : spdy::CTRL_FLAG_NONE, sizes.compressed + 10);
        cursor_detail::toBigEndian(static_cast<uint32_t>(txn), header + 8);
        cursor_detail::toBigEndian(static_cast<uint32_t>(assocTxn), header + 12);
        cursor_detail::toBigEndian(priorityBits, header + 16);
        writeBuf.appendChain(std::move(out));
        if (size)
            *size = sizes;
        return;
    }

    const uint32_t headroom = versionSettings_.synReplySize + 8u;
    std::unique_ptr<mossbank::IOBuf> out;
    HTTPHeaderSize sizes;
    buildResponseHeaders(out, msg, headroom, &sizes);
    uint8_t* header = out->writableData();
    appendControlHeader(header, spdy::SYN_REPLY, spdy::CTRL_FLAG_NONE, sizes.compressed + versionSettings_.synReplySize);
    cursor_detail::toBigEndian(static_cast<uint32_t>(stream), header + 8);
    if (versionSettings_.majorVersion == 2) {
        header[12] = 0;
        header[13] = 0;
    }
    writeBuf.appendChain(std::move(out));
    if (size)
        *size = sizes;
}

size_t SPDYCodec::generateDataFrameHeader(uint32_t stream, uint8_t flags, uint32_t length,
    mossbank::IOBufQueue& writeBuf)
{
    FixedFrame frame(spdy::kFrameHeaderSize);
    frame.appender().write<uint32_t>(stream);
    frame.appender().write<uint32_t>(static_cast<uint32_t>(flags) << 24 | length);
    writeBuf.appendChain(frame.take());
    return spdy::kFrameHeaderSize;
}

size_t SPDYCodec::generateBody(StreamID stream, mossbank::IOBufQueue& writeBuf,
    std::unique_ptr<mossbank::IOBuf> chain, bool eom)
{
    if (!chain)
        return 0;
    uint64_t len = chain->chainDataLength();
    if (len == 0)
        return 0;
    CHECK(len < (1 << 24));
    generateDataFrameHeader(static_cast<uint32_t>(stream), eom ? spdy::DATA_FLAG_FIN : spdy::DATA_FLAG_NONE,
        static_cast<uint32_t>(len), writeBuf);
    writeBuf.appendChain(std::move(chain));
    return static_cast<size_t>(len);
}

size_t SPDYCodec::generateEOM(StreamID stream, mossbank::IOBufQueue& writeBuf)
{
    VLOG(4) << "sending EOM for stream=" << stream;
    return generateDataFrameHeader(static_cast<uint32_t>(stream), spdy::DATA_FLAG_FIN, 0, writeBuf);
}

size_t SPDYCodec::generateRstStream(StreamID stream, mossbank::IOBufQueue& writeBuf, ErrorCode code)
{
    auto status = static_cast<int32_t>(code);
    VLOG(4) << "sending " << (stream != NoTransaction ? "rst_stream" : "goaway") << " for stream=" << stream
            << " with status " << status << " with last acknowledged txn=" << lastTxnID_;
    if (stream != NoTransaction) {
        // The frame being parsed, if any, must not end this stream's message.
        frameStreamAborted_ = true;
        if (status == 0 || (versionSettings_.majorVersion == 2 && status >= 8))
            status = spdy::RST_PROTOCOL_ERROR;
        FixedFrame frame(16);
        uint8_t header[8];
        appendControlHeader(header, spdy::RST_STREAM, 0, 8);
        frame.appender().push(header, sizeof(header));
        frame.appender().write<uint32_t>(static_cast<uint32_t>(stream));
        frame.appender().write<uint32_t>(static_cast<uint32_t>(status));
        writeBuf.appendChain(frame.take());
        return 16;
    }
    if (goawaySent_) {
        VLOG(4) << "already sent or received goaway for this session";
        return 0;
    }
    const uint32_t goawaySize = versionSettings_.goawaySize;
    FixedFrame frame(spdy::kFrameHeaderSize + goawaySize);
    uint8_t header[8];
    appendControlHeader(header, spdy::GOAWAY, 0, goawaySize);
    frame.appender().push(header, sizeof(header));
    frame.appender().write<uint32_t>(static_cast<uint32_t>(lastTxnID_));
    if (versionSettings_.majorVersion >= 3)
        frame.appender().write<uint32_t>(static_cast<uint32_t>(status));
    writeBuf.appendChain(frame.take());
    goawaySent_ = true;
    return spdy::kFrameHeaderSize + goawaySize;
}

size_t SPDYCodec::generatePing(uint32_t uniqueID, mossbank::IOBufQueue& writeBuf)
{
    FixedFrame frame(12);
    uint8_t header[8];
    appendControlHeader(header, spdy::PING, 0, 4);
    frame.appender().push(header, sizeof(header));
    frame.appender().write<uint32_t>(uniqueID);
    writeBuf.appendChain(frame.take());
    return 12;
}

size_t SPDYCodec::generatePingRequest(mossbank::IOBufQueue& writeBuf)
{
    uint64_t uniqueID = nextEgressPingID_;
    nextEgressPingID_ += 2;
    VLOG(4) << "Generating ping request with id=" << uniqueID;
    return generatePing(static_cast<uint32_t>(uniqueID), writeBuf);
}

size_t SPDYCodec::generatePingReply(mossbank::IOBufQueue& writeBuf, uint64_t uniqueID)
{
    VLOG(4) << "Generating ping reply with id=" << uniqueID;
    return generatePing(static_cast<uint32_t>(uniqueID), writeBuf);
}

size_t SPDYCodec::generateSettings(mossbank::IOBufQueue& writeBuf)
{
    const uint32_t count = egressSettings_.numSet();
    VLOG(4) << "generating " << count << " settings";
    const uint32_t length = 8 * count + 4;
    FixedFrame frame(spdy::kFrameHeaderSize + length);
    uint8_t header[8];
    appendControlHeader(header, spdy::SETTINGS, spdy::FLAG_SETTINGS_CLEAR_SETTINGS, length);
    frame.appender().push(header, sizeof(header));
    frame.appender().write<uint32_t>(count);
    for (const SPDYSetting& setting : egressSettings_.settings()) {
        if (!setting.isSet)
            continue;
        VLOG(5) << " writing setting with id=" << setting.id << ", flags=" << std::hex
                << static_cast<int>(setting.flags) << std::dec << ", value=" << setting.value;
        uint32_t word = static_cast<uint32_t>(setting.flags) << 24 | (setting.id & 0xffffff);
        // spdy/2 peers read the id/flags word in little-endian order.
        if (versionSettings_.majorVersion == 2)
            frame.appender().writeLE<uint32_t>(word);
        else
            frame.appender().write<uint32_t>(word);
        frame.appender().write<uint32_t>(setting.value);
    }
    writeBuf.appendChain(frame.take());
    return spdy::kFrameHeaderSize + length;
}

size_t SPDYCodec::generateWindowUpdate(StreamID stream, uint32_t delta, mossbank::IOBufQueue& writeBuf)
{
    if (versionSettings_.majorVersion < 3)
        return 0;
    if (stream == NoTransaction && !supportsSessionFlowControl())
        return 0;
    VLOG(4) << "generating window update for stream=" << stream << ": Processed " << delta << " bytes";
    FixedFrame frame(16);
    uint8_t header[8];
    appendControlHeader(header, spdy::WINDOW_UPDATE, 0, 8);
    frame.appender().push(header, sizeof(header));
    frame.appender().write<uint32_t>(static_cast<uint32_t>(stream));
    frame.appender().write<uint32_t>(delta);
    writeBuf.appendChain(frame.take());
    return 16;
}

void SPDYCodec::setEgressInitialWindowSize(uint32_t size)
{
    egressSettings_.setSetting(spdy::SETTINGS_INITIAL_WINDOW_SIZE, size, 0);
}

void SPDYCodec::setMaxConcurrentIncomingStreams(uint32_t maxStreams)
{
    egressSettings_.setSetting(spdy::SETTINGS_MAX_CONCURRENT_STREAMS, maxStreams, 0);
}

uint32_t SPDYCodec::getIngressInitialWindowSize() const
{
    return ingressSettings_.getSetting(spdy::SETTINGS_INITIAL_WINDOW_SIZE, spdy::kInitialWindow);
}

} // namespace quintar
} // namespace halvora
