// HTTP1xCodec.cpp: parsing with http-parser, writing HTTP/1.x text.
#include <ti/quintar/lib/http/codec/HTTP1xCodec.h>

#include <ti/quintar/lib/http/RFC2616.h>
#include <ti/quintar/lib/http/codec/EgressChecks.h>

#include <glog/logging.h>
#include <http_parser.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

using mossbank::IOBuf;
using mossbank::IOBufQueue;

namespace halvora::quintar {

namespace {

// The least room a new buffer for outgoing header lines gets.
constexpr uint64_t kHeaderLineAllocationSize = 2000;

bool equalsIgnoringCase(const std::string& value, const char* text)
{
    return value.size() == strlen(text) && strncasecmp(value.data(), text, value.size()) == 0;
}

http_errno parserErrno(const http_parser& parser)
{
    return static_cast<http_errno>(parser.http_errno);
}

bool isRunningError(http_errno error)
{
    return error != HPE_OK && error != HPE_PAUSED;
}

} // namespace

// The parser calls back with the codec as user data. Its callbacks give no
// position for message begin and headers complete, so at both the codec
// pauses the parser (see runParser) and learns the position from the count
// of consumed bytes; that is how the header block size is measured exactly,
// even when a header block spans several buffers or follows another message
// in the same buffer.
static HTTP1xCodec& codecOf(http_parser* parser)
{
    return *static_cast<HTTP1xCodec*>(parser->data);
}

HTTP1xCodec::HTTP1xCodec(TransportDirection direction)
    : parser_(std::make_unique<http_parser>())
    , transportDirection_(direction)
    , parserActive_(false)
    , pendingEOF_(false)
    , parserPaused_(false)
    , parserError_(false)
    , requestPending_(false)
    , responsePending_(false)
    , egressChunked_(false)
    , inChunk_(false)
    , lastChunkWritten_(false)
    , keepAlive_(true)
    , connectRequest_(false)
    , headRequest_(false)
    , noResponseBody_(false)
    , peerAcceptsChunked_(false)
    , interimResponse_(false)
    , lastIngressChunk_(false)
    , ingressUpgrade_(false)
    , ingressUpgradeComplete_(false)
    , egressUpgrade_(false)
    , headersComplete_(false)
    , positionPauseMessageBegin_(false)
    , positionPauseHeadersComplete_(false)
    , egressRefused_(false)
{
    http_parser_init(parser_.get(), direction == TransportDirection::UPSTREAM ? HTTP_RESPONSE : HTTP_REQUEST);
    parser_->data = this;
}

HTTP1xCodec::~HTTP1xCodec() = default;

bool HTTP1xCodec::isHTTP1xProtocolName(const std::string& name)
{
    return name.size() == 8 && (name == "http/1.0" || name == "http/1.1");
}

const std::string& HTTP1xCodec::getCodecProtocolString() const
{
    static const std::string empty;
    return empty;
}

HTTPCodec::StreamID HTTP1xCodec::createStream()
{
    if (transportDirection_ == TransportDirection::DOWNSTREAM)
        return ++ingressTxnID_;
    return ++egressTxnID_;
}

bool HTTP1xCodec::isBusy() const
{
    return requestPending_ || responsePending_ || ingressUpgrade_ || egressUpgrade_;
}

bool HTTP1xCodec::isReusable() const
{
    return keepAlive_ && !ingressUpgrade_ && !egressUpgrade_;
}

void HTTP1xCodec::setParserPaused(bool paused)
{
    if (paused == parserPaused_ || parserError_)
        return;
    const http_errno error = parserErrno(*parser_);
    if (paused) {
        if (error == HPE_OK)
            http_parser_pause(parser_.get(), 1);
    } else if (error == HPE_PAUSED) {
        http_parser_pause(parser_.get(), 0);
    }
    parserPaused_ = paused;
}

// Ingress

size_t HTTP1xCodec::onIngress(const IOBuf& buf)
{
    if (parserError_)
        return 0;
    if (ingressUpgradeComplete_) {
        // Tunnel bytes pass through unparsed.
        callback_->onBody(ingressTxnID_, buf.clone());
        return buf.chainDataLength();
    }
    CHECK(!parserActive_);

    parserActive_ = true;
    currentIngressBuf_ = &buf;
    // The session hands its read buffers over one at a time: parse the
    // first buffer of the chain.
    const size_t consumed = runParser(reinterpret_cast<const char*>(buf.data()), buf.length());
    if (!headersComplete_ && headerParseState_ != HeaderParseState::Idle) {
        // The header block continues in the next buffer.
        headerSize_.uncompressed += static_cast<uint32_t>(consumed - headerBlockStart_);
    }
    headerBlockStart_ = 0;
    parserActive_ = false;

    if (isRunningError(parserErrno(*parser_))) {
        parserError_ = true;
        onParserError();
    }
    if (currentHeaderName_.empty() && currentHeaderNameBegin_ != currentHeaderNameEnd_) {
        // The buffer the name points into is about to be released.
        currentHeaderName_.assign(currentHeaderNameBegin_, currentHeaderNameEnd_);
        currentHeaderNameBegin_ = currentHeaderNameEnd_ = nullptr;
    }
    currentIngressBuf_ = nullptr;
    if (pendingEOF_) {
        onIngressEOF();
        pendingEOF_ = false;
    }
    return consumed;
}

size_t HTTP1xCodec::runParser(const char* data, size_t len)
{
    size_t consumed = 0;
    for (;;) {
        consumed += http_parser_execute(parser_.get(), &parserSettings(), data + consumed, len - consumed);
        const bool atMessageBegin = positionPauseMessageBegin_;
        const bool atHeadersComplete = positionPauseHeadersComplete_;
        if (!atMessageBegin && !atHeadersComplete)
            return consumed;
        positionPauseMessageBegin_ = positionPauseHeadersComplete_ = false;
        // Lift the codec's own pause; one the session asked for stays.
        if (!parserPaused_ && parserErrno(*parser_) == HPE_PAUSED)
            http_parser_pause(parser_.get(), 0);
        if (atMessageBegin) {
            // Paused right after the first byte of the message.
            headerBlockStart_ = consumed - 1;
        } else {
            // Paused on the last byte of the header block, not yet consumed.
            headerSize_.uncompressed += static_cast<uint32_t>(consumed + 1 - headerBlockStart_);
            headerBlockStart_ = 0;
            deliverHeadersComplete();
        }
        if (parserPaused_ || isRunningError(parserErrno(*parser_)) || consumed == len)
            return consumed;
    }
}

void HTTP1xCodec::onIngressEOF()
{
    if (parserError_)
        return;
    if (parserActive_) {
        pendingEOF_ = true;
        return;
    }
    if (ingressUpgradeComplete_) {
        // The end of the tunnel.
        callback_->onMessageComplete(ingressTxnID_, false);
        return;
    }
    parserActive_ = true;
    // A zero-length run tells the parser that the input ended.
    const size_t result = http_parser_execute(parser_.get(), &parserSettings(), nullptr, 0);
    parserActive_ = false;
    if (result != 0 || isRunningError(parserErrno(*parser_))) {
        parserError_ = true;
        onParserError();
    }
}

static QuintarError errorKindForParserError(http_errno error, bool inBody)
{
    switch (error) {
    case HPE_INVALID_EOF_STATE:
        return QuintarError::EOF_;
    case HPE_HEADER_OVERFLOW:
    case HPE_INVALID_CONSTANT:
    case HPE_INVALID_VERSION:
    case HPE_INVALID_STATUS:
    case HPE_INVALID_METHOD:
    case HPE_INVALID_URL:
    case HPE_INVALID_HOST:
    case HPE_INVALID_PORT:
    case HPE_INVALID_PATH:
    case HPE_INVALID_QUERY_STRING:
    case HPE_INVALID_FRAGMENT:
    case HPE_LF_EXPECTED:
    case HPE_INVALID_HEADER_TOKEN:
    case HPE_UNEXPECTED_CONTENT_LENGTH:
    case HPE_INVALID_TRANSFER_ENCODING:
        return QuintarError::ParseHeader;
    case HPE_INVALID_CONTENT_LENGTH:
        // This parser reports a chunk size that overflows as a bad content
        // length; in the body that is what it means.
        return inBody ? QuintarError::ParseBody : QuintarError::ParseHeader;
    case HPE_INVALID_CHUNK_SIZE:
        return QuintarError::ParseBody;
    default:
        return QuintarError::Unknown;
    }
}

void HTTP1xCodec::onParserError(const char* what)
{
    lastIngressChunk_ = false;
    const http_errno error = parserErrno(*parser_);
    std::string message = what ? std::string(what) : std::string("Error parsing message: ") + http_errno_description(error);
    HTTPException exception(HTTPException::INGRESS, message);
    if (msg_)
        exception.setPartialMsg(std::move(msg_));
    if (currentIngressBuf_)
        exception.setCurrentIngressBuf(currentIngressBuf_->clone());
    if (transportDirection_ == TransportDirection::DOWNSTREAM && egressTxnID_ < ingressTxnID_)
        exception.setHttpStatusCode(400);
    const bool inBody = headersComplete_ && headerParseState_ == HeaderParseState::HeadersComplete;
    exception.setQuintarError(errorKindForParserError(error, inBody));
    callback_->onError(ingressTxnID_, exception, false);
}

// Parser callbacks. An exception thrown while handling one becomes a parse
// error with its text, and the parser is told that the callback failed.
template <class Handler>
int HTTP1xCodec::runCallback(int failure, Handler&& handler)
{
    try {
        handler();
        return 0;
    } catch (const std::exception& e) {
        onParserError(e.what());
        return failure;
    }
}

int HTTP1xCodec::onMessageBeginCB(http_parser* parser)
{
    HTTP1xCodec& codec = codecOf(parser);
    if (codec.runCallback(1, [&] { codec.onMessageBegin(); }) != 0)
        return 1;
    // Pause to learn where the message began (runParser).
    codec.positionPauseMessageBegin_ = true;
    if (parserErrno(*parser) == HPE_OK)
        http_parser_pause(parser, 1);
    return 0;
}

int HTTP1xCodec::onURLCB(http_parser* parser, const char* buf, size_t len)
{
    HTTP1xCodec& codec = codecOf(parser);
    return codec.runCallback(1, [&] { codec.onURL(buf, len); });
}

int HTTP1xCodec::onReasonCB(http_parser* parser, const char* buf, size_t len)
{
    HTTP1xCodec& codec = codecOf(parser);
    return codec.runCallback(1, [&] { codec.onReason(buf, len); });
}

int HTTP1xCodec::onHeaderFieldCB(http_parser* parser, const char* buf, size_t len)
{
    HTTP1xCodec& codec = codecOf(parser);
    return codec.runCallback(1, [&] { codec.onHeaderField(buf, len); });
}

int HTTP1xCodec::onHeaderValueCB(http_parser* parser, const char* buf, size_t len)
{
    HTTP1xCodec& codec = codecOf(parser);
    return codec.runCallback(1, [&] { codec.onHeaderValue(buf, len); });
}

int HTTP1xCodec::onHeadersCompleteCB(http_parser* parser)
{
    HTTP1xCodec& codec = codecOf(parser);
    int answer = 0;
    // 1 and 2 mean "skip the body" to the parser; 3 is a failure.
    if (codec.runCallback(3, [&] { answer = codec.onHeadersComplete(); }) != 0)
        return 3;
    // Pause on the last byte of the header block; runParser measures the
    // block and then delivers the headers.
    codec.positionPauseHeadersComplete_ = true;
    if (parserErrno(*parser) == HPE_OK)
        http_parser_pause(parser, 1);
    return answer;
}

int HTTP1xCodec::onBodyCB(http_parser* parser, const char* buf, size_t len)
{
    HTTP1xCodec& codec = codecOf(parser);
    return codec.runCallback(1, [&] { codec.onBody(buf, len); });
}

int HTTP1xCodec::onMessageCompleteCB(http_parser* parser)
{
    HTTP1xCodec& codec = codecOf(parser);
    return codec.runCallback(1, [&] { codec.onMessageComplete(); });
}

int HTTP1xCodec::onChunkHeaderCB(http_parser* parser)
{
    HTTP1xCodec& codec = codecOf(parser);
    // The parser gives the chunk length in content_length.
    return codec.runCallback(1, [&] { codec.onChunkHeader(parser->content_length); });
}

int HTTP1xCodec::onChunkCompleteCB(http_parser* parser)
{
    HTTP1xCodec& codec = codecOf(parser);
    return codec.runCallback(1, [&] { codec.onChunkComplete(); });
}

const http_parser_settings& HTTP1xCodec::parserSettings()
{
    static const http_parser_settings settings = [] {
        http_parser_settings s;
        http_parser_settings_init(&s);
        s.on_message_begin = onMessageBeginCB;
        s.on_url = onURLCB;
        // This parser calls the reason phrase "status".
        s.on_status = onReasonCB;
        s.on_header_field = onHeaderFieldCB;
        s.on_header_value = onHeaderValueCB;
        s.on_headers_complete = onHeadersCompleteCB;
        s.on_body = onBodyCB;
        s.on_message_complete = onMessageCompleteCB;
        // The chunk length is in the parser's content_length.
        s.on_chunk_header = onChunkHeaderCB;
        s.on_chunk_complete = onChunkCompleteCB;
        return s;
    }();
    return settings;
}

void HTTP1xCodec::onMessageBegin()
{
    headersComplete_ = false;
    headerSize_.uncompressed = 0;
    headerParseState_ = HeaderParseState::MessageBegun;
    msg_ = std::make_unique<HTTPMessage>();
    trailers_.reset();
    if (transportDirection_ == TransportDirection::DOWNSTREAM) {
        requestPending_ = true;
        responsePending_ = true;
        ++ingressTxnID_;
    } else if (!interimResponse_) {
        // A final response after a 1xx belongs to the same stream.
        ++ingressTxnID_;
    }
    interimResponse_ = false;
    callback_->onMessageBegin(ingressTxnID_, msg_.get());
}

void HTTP1xCodec::onURL(const char* buf, size_t len)
{
    url_.append(buf, len);
}

void HTTP1xCodec::onReason(const char* buf, size_t len)
{
    reason_.append(buf, len);
}

void HTTP1xCodec::pushHeaderNameAndValue(HTTPHeaders& headers)
{
    if (!currentHeaderName_.empty()) {
        headers.add(currentHeaderName_, std::move(currentHeaderValue_));
        currentHeaderName_.clear();
    } else {
        headers.add(currentHeaderNameBegin_, static_cast<size_t>(currentHeaderNameEnd_ - currentHeaderNameBegin_),
            std::move(currentHeaderValue_));
    }
    currentHeaderNameBegin_ = currentHeaderNameEnd_ = nullptr;
    currentHeaderValue_.clear();
}

void HTTP1xCodec::onHeaderField(const char* buf, size_t len)
{
    if (headerParseState_ == HeaderParseState::ParsingTrailerValue) {
        if (!trailers_)
            trailers_ = std::make_unique<HTTPHeaders>();
        pushHeaderNameAndValue(*trailers_);
    } else if (headerParseState_ == HeaderParseState::ParsingHeaderValue) {
        pushHeaderNameAndValue(msg_->getHeaders());
    }

    if (headerParseState_ != HeaderParseState::ParsingHeaderName
        && headerParseState_ != HeaderParseState::ParsingTrailerName) {
        // A new name starts.
        currentHeaderNameBegin_ = buf;
        currentHeaderNameEnd_ = buf + len;
        headerParseState_ = headerParseState_ < HeaderParseState::HeadersComplete
            ? HeaderParseState::ParsingHeaderName
            : HeaderParseState::ParsingTrailerName;
        return;
    }

    // The name continues.
    if (!currentHeaderName_.empty()) {
        currentHeaderName_.append(buf, len);
        return;
    }
    if (buf == currentHeaderNameEnd_) {
        currentHeaderNameEnd_ += len;
        return;
    }
    currentHeaderName_.assign(currentHeaderNameBegin_, currentHeaderNameEnd_);
    currentHeaderName_.append(buf, len);
    currentHeaderNameBegin_ = currentHeaderNameEnd_ = nullptr;
}

void HTTP1xCodec::onHeaderValue(const char* buf, size_t len)
{
    switch (headerParseState_) {
    case HeaderParseState::MessageBegun:
    case HeaderParseState::ParsingHeaderName:
    case HeaderParseState::ParsingHeaderValue:
        headerParseState_ = HeaderParseState::ParsingHeaderValue;
        break;
    case HeaderParseState::Idle:
    case HeaderParseState::HeadersComplete:
    case HeaderParseState::ParsingTrailerName:
    case HeaderParseState::ParsingTrailerValue:
        headerParseState_ = HeaderParseState::ParsingTrailerValue;
        break;
    }
    currentHeaderValue_.append(buf, len);
}

int HTTP1xCodec::onHeadersComplete()
{
    const http_parser& parser = *parser_;
    if (headerParseState_ == HeaderParseState::ParsingHeaderValue)
        pushHeaderNameAndValue(msg_->getHeaders());

    msg_->setHTTPVersion(static_cast<uint8_t>(parser.http_major), static_cast<uint8_t>(parser.http_minor));
    msg_->setChunked((parser.flags & F_CHUNKED) != 0);

    const bool downstream = transportDirection_ == TransportDirection::DOWNSTREAM;
    const uint16_t status = downstream ? 0 : static_cast<uint16_t>(parser.status_code);
    if (!downstream) {
        msg_->setStatusCode(status);
        msg_->setStatusMessage(std::move(reason_));
        reason_.clear();
    } else {
        const auto method = static_cast<http_method>(parser.method);
        msg_->setMethod(http_method_str(method));
        connectRequest_ = method == HTTP_CONNECT;
        headRequest_ = method == HTTP_HEAD;
        const ParsedURL url = msg_->setURL(std::move(url_));
        url_.clear();
        // An absolute-form target and the authority of a CONNECT name the
        // host; origin-form and asterisk-form ("*") targets leave the Host
        // header as the client sent it.
        const bool targetNamesHost = !url.scheme().empty() || connectRequest_;
        if (targetNamesHost && url.valid() && !url.host().empty()) {
            std::string hostAndPort(url.hostAndPort().data(), url.hostAndPort().size());
            VLOG(4) << "Adding inferred host header: " << hostAndPort;
            msg_->getHeaders().removeByCode(HEADER_HOST);
            msg_->getHeaders().addByCode(HEADER_HOST, std::move(hostAndPort));
        }
        peerAcceptsChunked_ = parser.http_major == 1 && parser.http_minor != 0;
    }

    if (!downstream) {
        if (connectRequest_ && status >= 200 && status <= 299) {
            ingressUpgrade_ = true;
        } else if (status == 101) {
            ingressUpgrade_ = true;
            egressUpgrade_ = true;
        }
    } else if (connectRequest_) {
        ingressUpgrade_ = true;
    }
    msg_->setUpgraded(ingressUpgrade_);

    headerParseState_ = HeaderParseState::HeadersComplete;

    const bool keepAlive = msg_->decideKeepAlive();
    if (!keepAlive)
        keepAlive_ = false;
    if (downstream) {
        keepAliveRequested_ = keepAlive && msg_->isHTTP10() && keepAliveRequested_ != KeepAliveRequested::Disabled
            ? KeepAliveRequested::Enabled
            : KeepAliveRequested::Disabled;
    }

    int answer = 0;
    if (!downstream) {
        interimResponse_ = status >= 100 && status <= 199;
        if (noResponseBody_ || RFC2616::statusForbidsBody(status))
            answer = 1; // the response has no body
    }
    headersComplete_ = true;
    return answer;
}

void HTTP1xCodec::deliverHeadersComplete()
{
    msg_->setIngressHeaderSize(headerSize_);
    try {
        callback_->onHeadersComplete(ingressTxnID_, std::move(msg_));
    } catch (const std::exception& e) {
        onParserError(e.what());
        // As if the parser's headers-complete callback had failed.
        parser_->http_errno = HPE_CB_headers_complete;
    }
}

void HTTP1xCodec::onBody(const char* buf, size_t len)
{
    CHECK(currentIngressBuf_ != nullptr);
    // A clone narrowed to the piece; no bytes are copied. The parser runs
    // over the chain's first buffer only, so the piece lies in it.
    auto clone = currentIngressBuf_->cloneOne();
    clone->trimStart(static_cast<uint64_t>(reinterpret_cast<const uint8_t*>(buf) - clone->data()));
    clone->trimEnd(clone->length() - len);
    callback_->onBody(ingressTxnID_, std::move(clone));
}

void HTTP1xCodec::onChunkHeader(uint64_t length)
{
    if (length == 0) {
        VLOG(5) << "Suppressed onChunkHeader callback for final zero length chunk";
        lastIngressChunk_ = true;
        return;
    }
    callback_->onChunkHeader(ingressTxnID_, static_cast<size_t>(length));
}

void HTTP1xCodec::onChunkComplete()
{
    if (lastIngressChunk_) {
        lastIngressChunk_ = false;
        return;
    }
    callback_->onChunkComplete(ingressTxnID_);
}

void HTTP1xCodec::onMessageComplete()
{
    if (headerParseState_ == HeaderParseState::ParsingTrailerValue) {
        if (!trailers_)
            trailers_ = std::make_unique<HTTPHeaders>();
        pushHeaderNameAndValue(*trailers_);
    }
    headerParseState_ = HeaderParseState::Idle;
    if (trailers_)
        callback_->onTrailersComplete(ingressTxnID_, std::move(trailers_));
    if (transportDirection_ == TransportDirection::DOWNSTREAM)
        requestPending_ = false;
    else
        responsePending_ = interimResponse_; // a 1xx leaves the exchange open
    callback_->onMessageComplete(ingressTxnID_, ingressUpgrade_);
    if (ingressUpgrade_) {
        // From here on incoming bytes are tunnel data (onIngress).
        ingressUpgradeComplete_ = true;
        setParserPaused(true);
    }
}

// Egress

void HTTP1xCodec::appendHeaderLine(IOBufQueue& writeBuf, size_t& written, const std::string& name,
    const std::string& value)
{
    const size_t lineLength = name.size() + 2 + value.size() + 2;
    auto* out = static_cast<char*>(
        writeBuf.preallocate(lineLength, std::max<uint64_t>(kHeaderLineAllocationSize, lineLength)).first);
    memcpy(out, name.data(), name.size());
    out += name.size();
    memcpy(out, ": ", 2);
    out += 2;
    memcpy(out, value.data(), value.size());
    out += value.size();
    memcpy(out, "\r\n", 2);
    writeBuf.postallocate(lineLength);
    written += lineLength;
}

size_t HTTP1xCodec::appendChunkLength(IOBufQueue& writeBuf, size_t length)
{
    char chunkLenBuf[32];
    const int rc = snprintf(chunkLenBuf, sizeof(chunkLenBuf), "%zx\r\n", length);
    CHECK(rc > 0);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-compare"
    CHECK(rc < sizeof(chunkLenBuf));
#pragma GCC diagnostic pop
    writeBuf.appendBytes(chunkLenBuf, static_cast<size_t>(rc));
    return static_cast<size_t>(rc);
}

template <class Check>
void HTTP1xCodec::checkEgress(Check&& check)
{
    try {
        check();
    } catch (const HTTPException&) {
        // Whatever the caller sends next belongs to a message the peer must
        // never see complete; and another message cannot follow in order.
        egressRefused_ = true;
        keepAlive_ = false;
        throw;
    }
}

void HTTP1xCodec::generateHeader(StreamID stream, IOBufQueue& writeBuf, const HTTPMessage& msg, StreamID assocTxn,
    HTTPHeaderSize* size)
{
    CHECK(assocTxn == 0) << "HTTP does not support pushed transactions, assocTxn=" << assocTxn;
    const bool downstream = transportDirection_ == TransportDirection::DOWNSTREAM;
    if (egressRefused_) {
        // The bytes of the refused message would be missing before this one.
        HTTPException exception(HTTPException::EGRESS, "An earlier message on this connection was refused");
        exception.setQuintarError(QuintarError::MalformedInput);
        throw exception;
    }
    checkEgress([&] { checkEgressMessage(msg, !downstream); });
    boost::optional<HTTPMethod> method;
    if (!downstream)
        method = msg.getMethod();
    if (!downstream) {
        requestPending_ = true;
        responsePending_ = true;
        connectRequest_ = method == HTTPMethod::CONNECT;
        headRequest_ = method == HTTPMethod::HEAD;
        noResponseBody_ = connectRequest_ || headRequest_;
        if (connectRequest_)
            egressUpgrade_ = true;
    } else {
        const uint16_t status = msg.getStatusCode();
        const StreamID expected = interimResponse_ ? egressTxnID_ : egressTxnID_ + 1;
        if (stream != expected || stream > ingressTxnID_)
            LOG(ERROR) << "Out of order, duplicate or premature HTTP response";
        if (!interimResponse_)
            ++egressTxnID_;
        interimResponse_ = status >= 100 && status <= 199;
        noResponseBody_ = connectRequest_ || headRequest_ || RFC2616::statusForbidsBody(status);
        if (connectRequest_ && status >= 200 && status <= 299) {
            egressUpgrade_ = true;
        } else if (status == 101) {
            ingressUpgrade_ = true;
            egressUpgrade_ = true;
        } else if (ingressUpgrade_ && connectRequest_) {
            // A refused CONNECT: the tunnel never opens.
            ingressUpgrade_ = false;
            keepAlive_ = false;
        }
    }
    egressChunked_ = msg.isChunked() && !egressUpgrade_;
    lastChunkWritten_ = false;

    HTTPMessage::Version version = msg.getHTTPVersion();
    if (version > HTTPMessage::kHTTPVersion11)
        version = HTTPMessage::kHTTPVersion11;

    size_t written = 0;
    std::string firstLine;
    if (!downstream) {
        firstLine.append(msg.getMethodString()).append(" ").append(msg.getURL()).append(" HTTP/");
        firstLine.append(std::to_string(version.first)).append(".").append(std::to_string(version.second));
        peerAcceptsChunked_ = version.first == 1 && version.second != 0;
    } else {
        firstLine.append("HTTP/").append(std::to_string(version.first)).append(".");
        firstLine.append(std::to_string(version.second)).append(" ");
        firstLine.append(std::to_string(msg.getStatusCode())).append(" ").append(msg.getStatusMessage());
    }

    if (keepAlive_) {
        if (!msg.wantsKeepAlive() || version.first == 0)
            keepAlive_ = false;
        else if (downstream && version == HTTPMessage::kHTTPVersion10
            && keepAliveRequested_ != KeepAliveRequested::Enabled)
            keepAlive_ = false;
    }

    egressChunked_ = egressChunked_ && peerAcceptsChunked_;
    firstLine.append("\r\n");
    writeBuf.appendBytes(firstLine.data(), firstLine.size());
    written += firstLine.size();

    const std::string* contentLength = nullptr;
    bool sawChunkedTransferEncoding = false;
    bool hasUpgradeHeader = false;
    bool hasDateHeader = false;
    msg.getHeaders().forEach([&](HeaderCode code, const std::string& name, const std::string& value) {
        if (code == HEADER_CONTENT_LENGTH) {
            contentLength = &value; // written last; the last one wins
            return;
        }
        if (code == HEADER_CONNECTION) {
            // The codec writes its own Connection header.
            if (equalsIgnoringCase(value, "close"))
                keepAlive_ = false;
            return;
        }
        if (code == HEADER_TRANSFER_ENCODING && !sawChunkedTransferEncoding) {
            if (equalsIgnoringCase(value, "chunked")) {
                sawChunkedTransferEncoding = true;
                if (peerAcceptsChunked_)
                    appendHeaderLine(writeBuf, written, name, value);
            }
            return;
        }
        if (code == HEADER_UPGRADE)
            hasUpgradeHeader = true;
        else if (code == HEADER_DATE)
            hasDateHeader = true;
        appendHeaderLine(writeBuf, written, name, value);
    });

    bool framingNeeded;
    if (!downstream) {
        // Requests whose method carries a body get framed; PUT as well as
        // POST, or a PUT body without Content-Length would be lost on the
        // server.
        framingNeeded = method == HTTPMethod::POST || method == HTTPMethod::PUT || egressChunked_;
    } else {
        framingNeeded = keepAlive_ && !noResponseBody_ && !egressUpgrade_;
    }
    egressChunked_ = egressChunked_ && sawChunkedTransferEncoding;
    if (framingNeeded && !egressChunked_ && !contentLength) {
        if (!sawChunkedTransferEncoding && peerAcceptsChunked_) {
            static const std::string kTransferEncoding = "Transfer-Encoding";
            static const std::string kChunked = "chunked";
            appendHeaderLine(writeBuf, written, kTransferEncoding, kChunked);
            egressChunked_ = true;
        } else {
            // The body then ends with the connection.
            keepAlive_ = false;
        }
    }

    if (downstream && !hasDateHeader) {
        static const std::string kDate = "Date";
        appendHeaderLine(writeBuf, written, kDate, HTTPMessage::formatDateHeader());
    }

    static const std::string kConnection = "Connection";
    if (hasUpgradeHeader) {
        static const std::string kUpgrade = "upgrade";
        appendHeaderLine(writeBuf, written, kConnection, kUpgrade);
    } else if (!(downstream && interimResponse_)) {
        static const std::string kKeepAlive = "keep-alive";
        static const std::string kClose = "close";
        appendHeaderLine(writeBuf, written, kConnection, keepAlive_ ? kKeepAlive : kClose);
    }

    if (contentLength) {
        static const std::string kContentLength = "Content-Length";
        appendHeaderLine(writeBuf, written, kContentLength, *contentLength);
    }

    writeBuf.appendBytes("\r\n", 2);
    written += 2;
    if (size) {
        size->compressed = 0;
        size->uncompressed = static_cast<uint32_t>(written);
    }
}

size_t HTTP1xCodec::generateBody(StreamID stream, IOBufQueue& writeBuf, std::unique_ptr<IOBuf> chain, bool eom)
{
    if (!chain || egressRefused_)
        return 0;
    const size_t length = chain->chainDataLength();
    if (length == 0)
        return 0;

    size_t written = 0;
    if (egressChunked_ && !inChunk_) {
        written += appendChunkLength(writeBuf, length);
        writeBuf.appendChain(std::move(chain));
        writeBuf.appendBytes("\r\n", 2);
        written += length + 2;
    } else {
        writeBuf.appendChain(std::move(chain));
        written += length;
    }
    if (eom)
        written += generateEOM(stream, writeBuf);
    return written;
}

size_t HTTP1xCodec::generateChunkHeader(StreamID stream, IOBufQueue& writeBuf, size_t length)
{
    CHECK(length) << "use sendEOM to terminate the message using the standard zero-length chunk. "
                     "Don't send zero-length chunks using this API.";
    if (!egressChunked_ || egressRefused_)
        return 0;
    CHECK(!inChunk_);
    inChunk_ = true;
    return appendChunkLength(writeBuf, length);
}

size_t HTTP1xCodec::generateChunkTerminator(StreamID stream, IOBufQueue& writeBuf)
{
    if (!egressChunked_ || !inChunk_ || egressRefused_)
        return 0;
    inChunk_ = false;
    writeBuf.appendBytes("\r\n", 2);
    return 2;
}

size_t HTTP1xCodec::generateTrailers(StreamID stream, IOBufQueue& writeBuf, const HTTPHeaders& trailers)
{
    if (!egressChunked_ || egressRefused_)
        return 0;
    CHECK(!inChunk_);
    checkEgress([&] { checkEgressHeaders(trailers); });
    writeBuf.appendBytes("0\r\n", 3);
    lastChunkWritten_ = true;
    size_t written = 3;
    trailers.forEach([&](HeaderCode, const std::string& name, const std::string& value) {
        appendHeaderLine(writeBuf, written, name, value);
    });
    return written;
}

size_t HTTP1xCodec::generateEOM(StreamID stream, IOBufQueue& writeBuf)
{
    if (egressRefused_)
        return 0;
    size_t written = 0;
    if (egressChunked_) {
        CHECK(!inChunk_);
        if (!lastChunkWritten_) {
            lastChunkWritten_ = true;
            writeBuf.appendBytes("0\r\n", 3);
            written += 3;
        }
        writeBuf.appendBytes("\r\n", 2);
        written += 2;
    }
    if (transportDirection_ == TransportDirection::UPSTREAM)
        requestPending_ = false;
    else
        responsePending_ = false;
    return written;
}

size_t HTTP1xCodec::generateRstStream(StreamID stream, IOBufQueue& writeBuf, ErrorCode code)
{
    // Nothing more can be sent on this connection.
    keepAlive_ = false;
    return 0;
}

} // namespace halvora::quintar
