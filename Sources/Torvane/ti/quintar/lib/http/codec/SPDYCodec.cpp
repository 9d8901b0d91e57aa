// SPDYCodec.cpp: construction, the ingress parser and the handling of
// incoming frames.
#include <ti/quintar/lib/http/codec/SPDYCodec.h>

#include <ti/quintar/lib/http/codec/SPDYConstants.h>
#include <ti/quintar/lib/http/codec/SPDYErrors.h>

#include <glog/logging.h>

#include <ios>

namespace halvora {
namespace quintar {

SPDYCodec::SPDYCodec(TransportDirection direction, SPDYVersion version, int compressionLevel)
    : transportDirection_(direction)
    , versionSettings_(getVersionSettings(version))
{
    switch (direction) {
    case TransportDirection::DOWNSTREAM:
    case TransportDirection::UPSTREAM:
        break;
    default:
        LOG(FATAL) << "Unknown transport direction.";
    }
    VLOG(4) << "creating SPDY/" << static_cast<int>(versionSettings_.majorVersion) << "."
            << static_cast<int>(versionSettings_.minorVersion) << " codec";

    // Copies of primed streams: no dictionary is set per connection.
    const DeflateContext& context = getDeflateContext(version, compressionLevel);
    int r = deflateCopy(&deflater_, const_cast<z_stream*>(&context.deflater));
    CHECK(r == Z_OK);
    r = inflateCopy(&inflater_, const_cast<z_stream*>(&context.inflater));
    CHECK(r == Z_OK);

    StreamID first = direction == TransportDirection::UPSTREAM ? 1 : 2;
    nextEgressStreamID_ = first;
    nextEgressPingID_ = first;
}

SPDYCodec::~SPDYCodec()
{
    deflateEnd(&deflater_);
    inflateEnd(&inflater_);
}

const std::string& SPDYCodec::getCodecProtocolString() const { return versionSettings_.protocolName; }

bool SPDYCodec::supportsStreamFlowControl() const { return versionSettings_.majorVersion >= 3; }

bool SPDYCodec::supportsSessionFlowControl() const
{
    return versionSettings_.majorVersion > 3
        || (versionSettings_.majorVersion == 3 && versionSettings_.minorVersion > 0);
}

HTTPCodec::StreamID SPDYCodec::createStream()
{
    StreamID stream = nextEgressStreamID_;
    nextEgressStreamID_ += 2;
    return stream;
}

size_t SPDYCodec::onIngress(const mossbank::IOBuf& buf)
{
    DCHECK(callback_ != nullptr) << "onIngress without a callback";
    currentIngressBuf_ = &buf;
    size_t total = static_cast<size_t>(buf.chainDataLength());
    size_t avail = total;
    try {
        parseIngress(buf, avail);
    } catch (const SPDYSessionFailed& ex) {
        reportSessionError(ex.statusCode);
        avail = 0;
    } catch (const std::exception& ex) {
        LOG(ERROR) << "caught exception ex=" << ex.what() << " version=" << version_
                   << " state=" << static_cast<int>(state_) << " length_=" << length_ << " ctl=" << ctl_
                   << " flags_=" << static_cast<int>(flags_) << " type=" << type_;
        reportSessionError(spdy::RST_PROTOCOL_ERROR);
        avail = 0;
    }
    currentIngressBuf_ = nullptr;
    return total - avail;
}

void SPDYCodec::parseIngress(const mossbank::IOBuf& buf, size_t& avail)
{
    Cursor cursor(&buf);
    while (true) {
        switch (state_) {
        case FrameState::FRAME_HEADER: {
            if (avail < spdy::kFrameHeaderSize)
                return;
            uint8_t first = cursor.peek().first[0];
            ctl_ = (first & 0x80) != 0;
            if (ctl_) {
                version_ = cursor.read<uint16_t>() & 0x7fff;
                type_ = cursor.read<uint16_t>();
                if (version_ != versionSettings_.majorVersion) {
                    LOG(ERROR) << "Invalid version=" << version_;
                    failSession(spdy::RST_PROTOCOL_ERROR);
                }
            } else {
                streamID_ = cursor.read<uint32_t>() & 0x7fffffff;
            }
            uint32_t word = cursor.read<uint32_t>();
            flags_ = static_cast<uint8_t>(word >> 24);
            length_ = word & 0xffffff;
            avail -= spdy::kFrameHeaderSize;
            frameStreamAborted_ = false;
            state_ = ctl_ ? FrameState::CTRL_FRAME_DATA : FrameState::DATA_FRAME_DATA;
            break;
        }
        case FrameState::CTRL_FRAME_DATA: {
            if (avail < length_) {
                VLOG(6) << "Need more data: length_=" << length_ << " avail=" << avail;
                return;
            }
            size_t availBefore = avail;
            uint32_t frameLength = length_;
            try {
                onControlFrame(cursor, avail);
            } catch (const SPDYStreamFailed& ex) {
                // Stream errors leave the connection usable: make sure the
                // frame's bytes are consumed whatever point it failed at.
                size_t used = availBefore - avail;
                if (used < frameLength) {
                    cursor.skip(frameLength - used);
                    avail -= frameLength - used;
                }
                length_ = 0;
                state_ = FrameState::FRAME_HEADER;
                reportStreamError(ex.streamID, ex.isNew, ex.statusCode, ex.what());
                break;
            }
            length_ = 0;
            state_ = FrameState::FRAME_HEADER;
            break;
        }
        case FrameState::DATA_FRAME_DATA: {
            if (avail == 0 && length_ != 0)
                return;
            size_t n = std::min<size_t>(length_, avail);
            auto chain = cursor.clone(n);
            avail -= n;
            length_ -= static_cast<uint32_t>(n);
            bool frameDone = length_ == 0;
            if (frameDone)
                state_ = FrameState::FRAME_HEADER;
            callback_->onBody(streamID_, std::move(chain));
            if (frameDone && (flags_ & spdy::DATA_FLAG_FIN) && !frameStreamAborted_)
                callback_->onMessageComplete(streamID_, false);
            break;
        }
        }
    }
}

void SPDYCodec::checkLength(uint64_t expected, const char* name)
{
    if (length_ == expected)
        return;
    LOG(ERROR) << name << ": invalid length " << length_ << " != " << expected;
    failSession(spdy::RST_PROTOCOL_ERROR);
}

void SPDYCodec::checkMinLength(uint64_t minimum, const char* name)
{
    if (length_ >= minimum)
        return;
    LOG(ERROR) << name << ": invalid length " << length_ << " < " << minimum;
    failSession(spdy::RST_PROTOCOL_ERROR);
}

void SPDYCodec::skipFrameBytes(Cursor& cursor, size_t& avail, uint32_t length)
{
    cursor.skip(length);
    avail -= length;
    length_ -= length;
}

void SPDYCodec::onControlFrame(Cursor& cursor, size_t& avail)
{
    const bool isSPDY2 = versionSettings_.majorVersion == 2;
    switch (type_) {
    case spdy::SYN_STREAM: {
        checkMinLength(10, "SYN_STREAM");
        uint32_t stream = cursor.read<uint32_t>() & 0x7fffffff;
        uint32_t assocStream = cursor.read<uint32_t>();
        auto priority = static_cast<int8_t>(cursor.read<uint8_t>() >> versionSettings_.priorityShift);
        cursor.read<uint8_t>(); // spdy/2: reserved; spdy/3: credential slot (unused)
        avail -= 10;
        length_ -= 10;
        HeaderPieceList headers;
        HTTPHeaderSize sizes;
        decodeHeaderBlock(stream, cursor, avail, headers, &sizes);
        checkLength(0, "SYN_STREAM");
        onSynStream(stream, assocStream, priority, headers, sizes);
        if ((flags_ & spdy::CTRL_FLAG_FIN) && !frameStreamAborted_)
            callback_->onMessageComplete(stream, false);
        return;
    }
    case spdy::SYN_REPLY: {
        checkMinLength(versionSettings_.synReplySize, "SYN_REPLY");
        uint32_t stream = cursor.read<uint32_t>() & 0x7fffffff;
        if (isSPDY2)
            cursor.skip(2);
        avail -= versionSettings_.synReplySize;
        length_ -= versionSettings_.synReplySize;
        HeaderPieceList headers;
        HTTPHeaderSize sizes;
        decodeHeaderBlock(stream, cursor, avail, headers, &sizes);
        checkLength(0, "SYN_REPLY");
        onSynReply(stream, headers, sizes);
        if ((flags_ & spdy::CTRL_FLAG_FIN) && !frameStreamAborted_)
            callback_->onMessageComplete(stream, false);
        return;
    }
    case spdy::RST_STREAM: {
        checkLength(8, "RST");
        uint32_t stream = cursor.read<uint32_t>() & 0x7fffffff;
        uint32_t status = cursor.read<uint32_t>();
        avail -= 8;
        length_ -= 8;
        VLOG(4) << "Got RST_STREAM, stream=" << stream << ", status=" << status;
        callback_->onAbort(stream);
        return;
    }
    case spdy::SETTINGS:
        onSettings(cursor, avail);
        return;
    case spdy::NOOP:
        VLOG(4) << "Noop received. Doing nothing.";
        checkLength(0, "NOOP");
        return;
    case spdy::PING: {
        checkLength(4, "PING");
        uint32_t uniqueID = cursor.read<uint32_t>();
        avail -= 4;
        length_ -= 4;
        onPing(uniqueID);
        return;
    }
    case spdy::GOAWAY: {
        checkLength(versionSettings_.goawaySize, "GOAWAY");
        uint32_t lastGoodStream = cursor.read<uint32_t>();
        uint32_t status = 0;
        if (version_ == 3)
            status = cursor.read<uint32_t>();
        avail -= versionSettings_.goawaySize;
        length_ -= versionSettings_.goawaySize;
        VLOG(4) << "Got GOAWAY, last_good_stream_id=" << lastGoodStream << ", status_code=" << status;
        callback_->onGoaway(lastGoodStream);
        return;
    }
    case spdy::HEADERS: {
        uint32_t fixedSize = isSPDY2 ? 6 : 4;
        checkMinLength(fixedSize, "HEADERS");
        uint32_t stream = cursor.read<uint32_t>() & 0x7fffffff;
        if (isSPDY2)
            cursor.skip(2);
        avail -= fixedSize;
        length_ -= fixedSize;
        HeaderPieceList headers;
        decodeHeaderBlock(stream, cursor, avail, headers, nullptr);
        checkLength(0, "HEADERS");
        VLOG(3) << "onHeaders is unimplemented.";
        if ((flags_ & spdy::CTRL_FLAG_FIN) && !frameStreamAborted_)
            callback_->onMessageComplete(stream, false);
        return;
    }
    case spdy::WINDOW_UPDATE: {
        checkLength(8, "WINDOW_UPDATE");
        uint32_t stream = cursor.read<uint32_t>() & 0x7fffffff;
        uint32_t delta = cursor.read<uint32_t>() & 0x7fffffff;
        avail -= 8;
        length_ -= 8;
        callback_->onWindowUpdate(stream, delta);
        return;
    }
    case spdy::CREDENTIAL:
        if (versionSettings_.majorVersion == 3 && versionSettings_.minorVersion == 0) {
            onCredential(cursor, avail);
            return;
        }
        VLOG(4) << "Skipping unsupported CREDENTIAL on spdy/3.1 stream";
        break;
    default:
        break;
    }
    VLOG(3) << "unimplemented control frame type " << type_ << " avail: " << avail << " frame length: " << length_;
    skipFrameBytes(cursor, avail, length_);
}

void SPDYCodec::onSettings(Cursor& cursor, size_t& avail)
{
    // The count must lie inside the frame: reading it from a shorter frame
    // would take bytes of the next one.
    checkMinLength(4, "SETTINGS");
    uint32_t count = cursor.read<uint32_t>();
    avail -= 4;
    length_ -= 4;
    checkLength(static_cast<uint64_t>(count) * 8, "SETTINGS");
    struct Entry {
        uint8_t flags;
        uint32_t id;
        uint32_t value;
    };
    std::vector<Entry> entries;
    entries.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t word = versionSettings_.majorVersion == 2 ? cursor.readLE<uint32_t>() : cursor.read<uint32_t>();
        uint32_t value = cursor.read<uint32_t>();
        entries.push_back({ static_cast<uint8_t>(word >> 24), word & 0xffffff, value });
    }
    avail -= length_;
    length_ = 0;
    VLOG(4) << "Got " << count << " settings with " << "version=" << version_ << " and flags=" << std::hex
            << static_cast<int>(flags_) << std::dec;
    for (const Entry& entry : entries) {
        if (entry.flags & spdy::ID_FLAG_SETTINGS_PERSISTED) {
            VLOG(2) << "Ignoring bogus persisted setting: " << entry.id;
            continue;
        }
        switch (entry.id) {
        case spdy::SETTINGS_MAX_CONCURRENT_STREAMS:
            ingressSettings_.setSetting(entry.id, entry.value, 0);
            callback_->onSettingsMaxConcurrentStreams(entry.value);
            break;
        case spdy::SETTINGS_INITIAL_WINDOW_SIZE:
            if (entry.value > 0x7fffffff) {
                LOG(ERROR) << "Received INITIAL_WINDOW_SIZE above the maximum: " << entry.value;
                failSession(spdy::RST_PROTOCOL_ERROR);
            }
            ingressSettings_.setSetting(entry.id, entry.value, 0);
            callback_->onSettingsInitialWindowSize(entry.value);
            break;
        case spdy::SETTINGS_UPLOAD_BANDWIDTH:
        case spdy::SETTINGS_DOWNLOAD_BANDWIDTH:
        case spdy::SETTINGS_CURRENT_CWND:
        case spdy::SETTINGS_DOWNLOAD_RETRANS_RATE:
        case spdy::SETTINGS_CLIENT_CERTIFICATE_VECTOR_SIZE:
            break;
        default:
            LOG(ERROR) << "Received unknown setting with ID=" << entry.id << ", value=" << entry.value
                       << ", and flags=" << std::hex << static_cast<int>(entry.flags) << std::dec;
            break;
        }
    }
}

void SPDYCodec::onCredential(Cursor& cursor, size_t& avail)
{
    checkMinLength(6, "CREDENTIAL");
    cursor.skip(2); // slot
    uint32_t proofLength = cursor.read<uint32_t>();
    avail -= 6;
    length_ -= 6;
    checkMinLength(static_cast<uint64_t>(proofLength) + 4, "CREDENTIAL");
    skipFrameBytes(cursor, avail, proofLength);
    uint32_t certificateLength = cursor.read<uint32_t>();
    avail -= 4;
    length_ -= 4;
    checkMinLength(certificateLength, "CREDENTIAL");
    skipFrameBytes(cursor, avail, certificateLength);
    checkLength(0, "CREDENTIAL");
}

void SPDYCodec::onSynStream(uint32_t stream, uint32_t assocStream, int8_t priority, const HeaderPieceList& headers,
    const HTTPHeaderSize& sizes)
{
    VLOG(4) << "Got SYN_STREAM, stream=" << stream << " pri=" << static_cast<int>(priority);
    if (goawaySent_) {
        VLOG(4) << "Dropping SYN_STREAM after goaway, stream=" << stream;
        frameStreamAborted_ = true;
        return;
    }
    bool odd = (stream & 1) == 1;
    bool peerParity = transportDirection_ == TransportDirection::DOWNSTREAM ? odd : !odd;
    if (stream == 0 || !peerParity || stream < lastTxnID_) {
        LOG(ERROR) << " invalid syn stream stream_id=" << stream << " lastTxnID_=" << lastTxnID_;
        failSession(spdy::RST_PROTOCOL_ERROR);
    }
    if (stream == lastTxnID_)
        throw SPDYStreamFailed(true, stream, spdy::RST_PROTOCOL_ERROR, "");
    if (callback_->numIncomingStreams() >= egressSettings_.getSetting(spdy::SETTINGS_MAX_CONCURRENT_STREAMS, spdy::kMaxConcurrentStreams))
        throw SPDYStreamFailed(true, stream, spdy::RST_REFUSED_STREAM, "");
    if (assocStream != 0 && !(flags_ & spdy::CTRL_FLAG_UNIDIRECTIONAL))
        throw SPDYStreamFailed(true, stream, spdy::RST_PROTOCOL_ERROR, "");
    lastTxnID_ = stream;
    onSynCommon(version_, stream, assocStream, headers, priority, sizes);
}

void SPDYCodec::onSynReply(uint32_t stream, const HeaderPieceList& headers, const HTTPHeaderSize& sizes)
{
    VLOG(4) << "Got SYN_REPLY, stream=" << stream;
    if (transportDirection_ != TransportDirection::UPSTREAM || (stream & 1) == 0)
        throw SPDYStreamFailed(true, stream, spdy::RST_PROTOCOL_ERROR, "");
    onSynCommon(version_, stream, 0, headers, -1, sizes);
}

void SPDYCodec::onSynCommon(uint16_t version, uint32_t stream, uint32_t assocStream, const HeaderPieceList& headers,
    int8_t priority, const HTTPHeaderSize& sizes)
{
    if (version != versionSettings_.majorVersion) {
        LOG(ERROR) << "Invalid version=" << version;
        failSession(spdy::RST_PROTOCOL_ERROR);
    }
    std::unique_ptr<HTTPMessage> message = parseHeaders(transportDirection_, stream, assocStream, headers);
    message->setIngressHeaderSize(sizes);
    message->setSPDYVersion(versionSettings_.majorVersion);
    message->setPriority(priority);
    if (assocStream != 0)
        callback_->onPushMessageBegin(stream, assocStream, message.get());
    else
        callback_->onMessageBegin(stream, message.get());
    callback_->onHeadersComplete(stream, std::move(message));
}

void SPDYCodec::onPing(uint32_t uniqueID)
{
    bool odd = (uniqueID & 1) == 1;
    bool ownParity = transportDirection_ == TransportDirection::UPSTREAM ? odd : !odd;
    if (!ownParity) {
        callback_->onPingRequest(uniqueID);
        return;
    }
    if (uniqueID < nextEgressPingID_) {
        callback_->onPingReply(uniqueID);
        return;
    }
    LOG(INFO) << "Received reply for pingID=" << uniqueID << " that was never sent";
}

void SPDYCodec::failUnknownStream(StreamID stream)
{
    reportStreamError(static_cast<uint32_t>(stream), true, spdy::RST_INVALID_STREAM, "");
}

void SPDYCodec::failSession(uint32_t status) { throw SPDYSessionFailed(status); }

void SPDYCodec::reportSessionError(uint32_t status)
{
    HTTPException error(HTTPException::INGRESS_AND_EGRESS,
        "SPDYCodec session error last_good_stream_id=" + std::to_string(lastTxnID_) + " status="
            + std::to_string(status));
    error.setQuintarError(QuintarError::ParseHeader);
    error.setHttpStatusCode(0);
    error.setCodecStatusCode(static_cast<ErrorCode>(status));
    if (currentIngressBuf_)
        error.setCurrentIngressBuf(currentIngressBuf_->clone());
    callback_->onError(NoTransaction, error, false);
}

void SPDYCodec::reportStreamError(uint32_t stream, bool isNew, uint32_t status, const std::string& text)
{
    HTTPException error(status >= 100 ? HTTPException::INGRESS : HTTPException::INGRESS_AND_EGRESS,
        "SPDYCodec stream error: txn=" + std::to_string(stream) + " status=" + std::to_string(status)
            + " exception: " + text);
    if (status >= 100) {
        error.setHttpStatusCode(status);
        error.setCodecStatusCode(ErrorCode::NONE);
    } else {
        error.setHttpStatusCode(0);
        error.setCodecStatusCode(static_cast<ErrorCode>(status));
    }
    error.setQuintarError(QuintarError::ParseHeader);
    if (partialMsg_)
        error.setPartialMsg(std::move(partialMsg_));
    if (currentIngressBuf_)
        error.setCurrentIngressBuf(currentIngressBuf_->clone());
    callback_->onError(stream, error, isNew);
}

} // namespace quintar
} // namespace halvora
