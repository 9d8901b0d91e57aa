// HTTP1xCodec.h: the HTTP/1.0 and HTTP/1.1 codec of one connection.
//
// Ingress is parsed with http-parser; egress is written by the codec itself
// into the session's write queue. One codec serves one direction: UPSTREAM
// (writes requests, parses responses) or DOWNSTREAM (parses requests, writes
// responses). Messages are numbered 1, 2, 3, ... as stream ids; a 1xx
// response and the final response after it share one id.
//
// The codec decides keep-alive, how an outgoing body is delimited
// (Content-Length, chunked, or connection close) and when the connection
// leaves HTTP (CONNECT tunnels, 101 upgrades); it writes the "Connection",
// "Date" and "Transfer-Encoding" headers itself.
//
// A message part that cannot go onto the wire as it stands (see
// EgressChecks.h) is refused before a byte of the message is written:
// generateHeader or generateTrailers throws an EGRESS HTTPException, nothing
// more of that message is written (the body, chunk and end-of-message calls
// write nothing), and the connection carries no further message (a later
// generateHeader throws too).
//
// One codec belongs to one session and runs on the thread of that session's
// event base. Calling onIngress from inside one of its own callbacks is a
// programming error and stops the process.
#pragma once

#include <ti/quintar/lib/http/codec/HTTPCodec.h>

#include <cstdint>
#include <memory>
#include <string>

struct http_parser;
struct http_parser_settings;

namespace halvora::quintar {

class HTTP1xCodec : public HTTPCodec {
public:
    explicit HTTP1xCodec(TransportDirection direction);
    ~HTTP1xCodec() override;

    HTTP1xCodec(const HTTP1xCodec&) = delete;
    HTTP1xCodec& operator=(const HTTP1xCodec&) = delete;

    /// Whether a negotiated protocol name is "http/1.0" or "http/1.1".
    static bool isHTTP1xProtocolName(const std::string& name);

    // HTTPCodec
    const std::string& getCodecProtocolString() const override;
    TransportDirection getTransportDirection() const override { return transportDirection_; }
    bool supportsStreamFlowControl() const override { return false; }
    bool supportsSessionFlowControl() const override { return false; }
    StreamID createStream() override;
    void setCallback(Callback* callback) override { callback_ = callback; }
    bool isBusy() const override;
    bool hasPartialTransaction() const override { return false; }
    void setParserPaused(bool paused) override;
    size_t onIngress(const mossbank::IOBuf& buf) override;
    void onIngressEOF() override;
    bool isReusable() const override;
    bool closesOnEgressComplete() const override { return egressUpgrade_; }
    bool supportsParallelRequests() const override { return false; }

    void generateHeader(StreamID stream, mossbank::IOBufQueue& writeBuf, const HTTPMessage& msg,
        StreamID assocTxn = NoTransaction, HTTPHeaderSize* size = nullptr) override;
    size_t generateBody(StreamID stream, mossbank::IOBufQueue& writeBuf, std::unique_ptr<mossbank::IOBuf> chain,
        bool eom) override;
    size_t generateChunkHeader(StreamID stream, mossbank::IOBufQueue& writeBuf, size_t length) override;
    size_t generateChunkTerminator(StreamID stream, mossbank::IOBufQueue& writeBuf) override;
    size_t generateTrailers(StreamID stream, mossbank::IOBufQueue& writeBuf, const HTTPHeaders& trailers) override;
    size_t generateEOM(StreamID stream, mossbank::IOBufQueue& writeBuf) override;
    size_t generateRstStream(StreamID stream, mossbank::IOBufQueue& writeBuf, ErrorCode code) override;

private:
    enum class HeaderParseState : uint8_t {
        Idle = 0,
        MessageBegun = 1,
        ParsingHeaderName = 2,
        ParsingHeaderValue = 3,
        HeadersComplete = 4,
        ParsingTrailerName = 5,
        ParsingTrailerValue = 6,
    };

    // Downstream: whether an HTTP/1.0 client asked to keep the connection.
    enum class KeepAliveRequested : uint8_t {
        Unset = 0,
        Enabled = 1,
        Disabled = 2,
    };

    static const http_parser_settings& parserSettings();

    // http-parser callbacks; each runs inside http_parser_execute.
    static int onMessageBeginCB(http_parser* parser);
    static int onURLCB(http_parser* parser, const char* buf, size_t len);
    static int onReasonCB(http_parser* parser, const char* buf, size_t len);
    static int onHeaderFieldCB(http_parser* parser, const char* buf, size_t len);
    static int onHeaderValueCB(http_parser* parser, const char* buf, size_t len);
    static int onHeadersCompleteCB(http_parser* parser);
    static int onBodyCB(http_parser* parser, const char* buf, size_t len);
    static int onMessageCompleteCB(http_parser* parser);
    static int onChunkHeaderCB(http_parser* parser);
    static int onChunkCompleteCB(http_parser* parser);

    // Runs a callback's handler; an exception becomes a parse error and the
    // answer `failure` to the parser.
    template <class Handler>
    int runCallback(int failure, Handler&& handler);

    void onMessageBegin();
    void onURL(const char* buf, size_t len);
    void onReason(const char* buf, size_t len);
    void onHeaderField(const char* buf, size_t len);
    void onHeaderValue(const char* buf, size_t len);
    int onHeadersComplete();
    void deliverHeadersComplete();
    void onBody(const char* buf, size_t len);
    void onChunkHeader(uint64_t length);
    void onChunkComplete();
    void onMessageComplete();

    // Runs the parser over [data, data + len) until it consumed everything,
    // stopped on an error, or was paused by the session; returns the bytes
    // consumed.
    size_t runParser(const char* data, size_t len);
    void pushHeaderNameAndValue(HTTPHeaders& headers);
    void onParserError(const char* what = nullptr);

    void appendHeaderLine(mossbank::IOBufQueue& writeBuf, size_t& written, const std::string& name,
        const std::string& value);
    size_t appendChunkLength(mossbank::IOBufQueue& writeBuf, size_t length);
    // Runs an egress check; when it throws, the message is refused.
    template <class Check>
    void checkEgress(Check&& check);

    // Receiver of ingress events; not owned.
    Callback* callback_ {nullptr};
    StreamID ingressTxnID_ {0};
    StreamID egressTxnID_ {0};
    std::unique_ptr<http_parser> parser_;
    // The chain being parsed during onIngress; null otherwise.
    const mossbank::IOBuf* currentIngressBuf_ {nullptr};
    // The incoming message being built; handed over at headers complete.
    std::unique_ptr<HTTPMessage> msg_;
    std::unique_ptr<HTTPHeaders> trailers_;
    // The header name being parsed, once it had to be copied.
    std::string currentHeaderName_;
    // The header name while it lies in one piece of the current buffer.
    const char* currentHeaderNameBegin_ {nullptr};
    const char* currentHeaderNameEnd_ {nullptr};
    std::string currentHeaderValue_;
    std::string url_;
    std::string reason_;
    HTTPHeaderSize headerSize_;
    // Offset in the current onIngress buffer where the header block of the
    // current message starts (0 when it started in an earlier buffer).
    size_t headerBlockStart_ {0};
    HeaderParseState headerParseState_ {HeaderParseState::Idle};
    TransportDirection transportDirection_;
    KeepAliveRequested keepAliveRequested_ {KeepAliveRequested::Unset};

    bool parserActive_ : 1;
    bool pendingEOF_ : 1;
    bool parserPaused_ : 1;
    bool parserError_ : 1;
    bool requestPending_ : 1;
    bool responsePending_ : 1;
    bool egressChunked_ : 1;
    bool inChunk_ : 1;
    bool lastChunkWritten_ : 1;
    bool keepAlive_ : 1;
    bool connectRequest_ : 1;
    bool headRequest_ : 1;
    bool noResponseBody_ : 1;
    bool peerAcceptsChunked_ : 1;
    bool interimResponse_ : 1;
    bool lastIngressChunk_ : 1;
    bool ingressUpgrade_ : 1;
    bool ingressUpgradeComplete_ : 1;
    bool egressUpgrade_ : 1;
    bool headersComplete_ : 1;
    // The parser was paused by the codec itself to learn where a message
    // or its header block began or ended (see runParser).
    bool positionPauseMessageBegin_ : 1;
    bool positionPauseHeadersComplete_ : 1;
    // A part of the outgoing message was refused: nothing more of it goes out.
    bool egressRefused_ : 1;
};

} // namespace halvora::quintar
