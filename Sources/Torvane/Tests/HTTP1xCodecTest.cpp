// HTTP1xCodec: requests and responses written byte for byte, responses and
// requests parsed whole, split and paused, malformed and truncated input.
#include <ti/quintar/lib/http/codec/HTTP1xCodec.h>

#include <Testing/HostileHTTPValues.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using halvora::quintar::ErrorCode;
using halvora::quintar::HTTP1xCodec;
using halvora::quintar::HTTPCodec;
using halvora::quintar::HTTPException;
using halvora::quintar::HTTPHeaders;
using halvora::quintar::HTTPHeaderSize;
using halvora::quintar::HTTPMessage;
using halvora::quintar::QuintarError;
using halvora::quintar::quintarErrorName;
using halvora::quintar::TransportDirection;
using mossbank::IOBuf;
using mossbank::IOBufQueue;
using Testing::HostileHTTPValue;
using Testing::HTTPPart;

namespace {

constexpr auto UP = TransportDirection::UPSTREAM;
constexpr auto DOWN = TransportDirection::DOWNSTREAM;

// A buffer holding exactly `text`. Its spare room is filled with bytes that
// no message may contain, so a parser that reads past the window changes
// the events.
std::unique_ptr<IOBuf> bufferOf(const std::string& text)
{
    auto buf = IOBuf::create(text.size() + 64);
    memcpy(buf->writableTail(), text.data(), text.size());
    buf->append(text.size());
    memset(buf->writableTail(), 0xff, buf->tailroom());
    return buf;
}

std::unique_ptr<IOBuf> chainOf(std::initializer_list<std::string> pieces)
{
    std::unique_ptr<IOBuf> head;
    for (const auto& piece : pieces) {
        auto buf = bufferOf(piece);
        if (!head)
            head = std::move(buf);
        else
            head->appendChain(std::move(buf));
    }
    return head;
}

std::string chainText(const IOBuf* head)
{
    std::string out;
    if (!head)
        return out;
    const IOBuf* current = head;
    do {
        out.append(reinterpret_cast<const char*>(current->data()), current->length());
        current = current->next();
    } while (current != head);
    return out;
}

std::string queueText(const IOBufQueue& queue)
{
    return chainText(queue.front());
}

std::string headerList(const HTTPHeaders& headers)
{
    std::string out = "[";
    headers.forEach([&](auto, const std::string& name, const std::string& value) {
        if (out.size() > 1)
            out += "|";
        out += name + ": " + value;
    });
    return out + "]";
}

size_t headerBlockLength(const std::string& message, size_t from = 0)
{
    return message.find("\r\n\r\n", from) + 4 - from;
}

// Records codec events as text lines. Body pieces that follow each other
// are joined, so the lines do not depend on how the input was split.
class Recorder : public HTTPCodec::Callback {
public:
    std::vector<std::string> events;
    std::vector<HTTPException> errors;
    HTTP1xCodec* codec {nullptr};
    // Pause the parser at every event (the driver resumes it).
    bool pauseAtEveryEvent {false};
    // Throw from the named event ("begin", "headers", "body", ...).
    std::string throwAt;
    // Run from onHeadersComplete.
    std::function<void()> onHeaders;

    void onMessageBegin(HTTPCodec::StreamID stream, HTTPMessage* msg) override
    {
        record("begin " + std::to_string(stream) + (msg ? "" : " null"), "begin");
    }

    void onHeadersComplete(HTTPCodec::StreamID stream, std::unique_ptr<HTTPMessage> msg) override
    {
        std::string line = "headers " + std::to_string(stream) + " ";
        if (codec->getTransportDirection() == UP) {
            line += std::to_string(msg->getStatusCode()) + " '" + msg->getStatusMessage() + "'";
        } else {
            line += msg->getMethodString() + " " + msg->getURL() + " path=" + msg->getPath()
                + " query=" + msg->getQueryString();
        }
        line += " " + msg->getVersionString() + " " + headerList(msg->getHeaders());
        line += " chunked=" + std::to_string(msg->isChunked()) + " upgraded=" + std::to_string(msg->isUpgraded());
        line += " size=" + std::to_string(msg->getIngressHeaderSize().uncompressed);
        if (onHeaders)
            onHeaders();
        record(line, "headers");
    }

    void onBody(HTTPCodec::StreamID stream, std::unique_ptr<IOBuf> chain) override
    {
        const std::string prefix = "body " + std::to_string(stream) + " ";
        if (!events.empty() && events.back().rfind(prefix, 0) == 0)
            events.back() += chainText(chain.get());
        else
            events.push_back(prefix + chainText(chain.get()));
        record("", "body");
    }

    void onChunkHeader(HTTPCodec::StreamID stream, size_t length) override
    {
        record("chunkHeader " + std::to_string(stream) + " " + std::to_string(length), "chunkHeader");
    }

    void onChunkComplete(HTTPCodec::StreamID stream) override
    {
        record("chunkComplete " + std::to_string(stream), "chunkComplete");
    }

    void onTrailersComplete(HTTPCodec::StreamID stream, std::unique_ptr<HTTPHeaders> trailers) override
    {
        record("trailers " + std::to_string(stream) + " " + headerList(*trailers), "trailers");
    }

    void onMessageComplete(HTTPCodec::StreamID stream, bool upgrade) override
    {
        record("complete " + std::to_string(stream) + " upgrade=" + std::to_string(upgrade), "complete");
    }

    void onError(HTTPCodec::StreamID stream, const HTTPException& error, bool newTxn) override
    {
        errors.push_back(error);
        events.push_back("error " + std::to_string(stream) + " " + quintarErrorName(error.getQuintarError()) + " "
            + std::to_string(error.getHttpStatusCode()) + " '" + error.what() + "'");
    }

private:
    void record(const std::string& line, const std::string& kind)
    {
        if (!line.empty())
            events.push_back(line);
        if (throwAt == kind)
            throw std::runtime_error("thrown from " + kind);
        if (pauseAtEveryEvent)
            codec->setParserPaused(true);
    }
};

// Plays the session's part on ingress: keeps unconsumed bytes and hands
// them over again, resuming a parser paused by the callback when asked to.
class Driver {
public:
    explicit Driver(TransportDirection direction)
        : codec(direction)
    {
        recorder.codec = &codec;
        codec.setCallback(&recorder);
    }

    void receive(const std::string& bytes)
    {
        pending_ += bytes;
        drain();
    }

    void eof()
    {
        resume();
        drain();
        codec.onIngressEOF();
    }

    HTTP1xCodec codec;
    Recorder recorder;
    bool resumeWhenPaused {false};

private:
    void resume()
    {
        if (resumeWhenPaused)
            codec.setParserPaused(false);
    }

    void drain()
    {
        // Bounded: every round consumes bytes or stops.
        while (!pending_.empty()) {
            size_t consumed = codec.onIngress(*bufferOf(pending_));
            if (consumed == 0 && resumeWhenPaused && recorder.errors.empty()) {
                resume();
                consumed = codec.onIngress(*bufferOf(pending_));
            }
            ASSERT_LE(consumed, pending_.size());
            if (consumed == 0)
                return;
            pending_.erase(0, consumed);
        }
    }

    std::string pending_;
};

HTTPMessage makeRequest(const std::string& method, const std::string& url, HTTPMessage::Version version,
    std::vector<std::pair<std::string, std::string>> headers = {})
{
    HTTPMessage msg;
    msg.setMethod(method);
    msg.setURL(url);
    msg.setHTTPVersion(version.first, version.second);
    for (auto& [name, value] : headers)
        msg.getHeaders().add(name, value);
    return msg;
}

HTTPMessage makeResponse(uint16_t status, const std::string& reason, HTTPMessage::Version version,
    std::vector<std::pair<std::string, std::string>> headers = {})
{
    HTTPMessage msg;
    msg.setStatusCode(status);
    msg.setStatusMessage(reason);
    msg.setHTTPVersion(version.first, version.second);
    for (auto& [name, value] : headers)
        msg.getHeaders().add(name, value);
    return msg;
}

void sendRequest(HTTP1xCodec& codec, const std::string& method)
{
    IOBufQueue out;
    codec.generateHeader(codec.createStream(), out, makeRequest(method, "/", {1, 1}));
    codec.generateEOM(1, out);
}

// The text with the value of a "Date" header replaced by "*".
std::string withoutDate(std::string text)
{
    const size_t at = text.find("\r\nDate: ");
    if (at == std::string::npos)
        return text;
    const size_t valueAt = at + 8;
    return text.replace(valueAt, text.find("\r\n", valueAt) - valueAt, "*");
}

// ---------------------------------------------------------------------------
// Egress

struct RequestCase {
    const char* name;
    const char* method;
    const char* url;
    HTTPMessage::Version version;
    std::vector<std::pair<std::string, std::string>> headers;
    bool chunked;
    bool wantsKeepAlive;
    const char* expectedHeader;
    const char* expectedBody; // for a body of "abc" and the end of message
    bool reusable;
};

TEST(HTTP1xCodecTest, WritesRequestsByteForByte)
{
    const RequestCase cases[] = {
        {"get", "GET", "/", {1, 1}, {{"Host", "example.com"}, {"Accept", "*/*"}}, false, true,
            "GET / HTTP/1.1\r\nHost: example.com\r\nAccept: */*\r\nConnection: keep-alive\r\n\r\n", "abc", true},
        {"post without length is chunked", "POST", "/up", {1, 1}, {{"Host", "h"}}, false, true,
            "POST /up HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\nConnection: keep-alive\r\n\r\n",
            "3\r\nabc\r\n0\r\n\r\n", true},
        {"post 1.0 without length closes", "POST", "/up", {1, 0}, {{"Host", "h"}}, false, true,
            "POST /up HTTP/1.0\r\nHost: h\r\nConnection: close\r\n\r\n", "abc", false},
        {"put without length is chunked", "PUT", "/f", {1, 1}, {}, false, true,
            "PUT /f HTTP/1.1\r\nTransfer-Encoding: chunked\r\nConnection: keep-alive\r\n\r\n",
            "3\r\nabc\r\n0\r\n\r\n", true},
        {"content length goes last, last one wins", "POST", "/u", {1, 1},
            {{"Content-Length", "9"}, {"content-type", "text/plain"}, {"Content-Length", "3"}}, false, true,
            "POST /u HTTP/1.1\r\nContent-Type: text/plain\r\nConnection: keep-alive\r\nContent-Length: 3\r\n\r\n",
            "abc", true},
        {"connection close in any case", "GET", "/", {1, 1}, {{"Connection", "Close"}}, false, true,
            "GET / HTTP/1.1\r\nConnection: close\r\n\r\n", "abc", false},
        {"connection list is not copied nor matched", "GET", "/", {1, 1}, {{"Connection", "close, foo"}}, false,
            true, "GET / HTTP/1.1\r\nConnection: keep-alive\r\n\r\n", "abc", true},
        {"other transfer codings are dropped", "GET", "/", {1, 1}, {{"Transfer-Encoding", "gzip"}}, false, true,
            "GET / HTTP/1.1\r\nConnection: keep-alive\r\n\r\n", "abc", true},
        {"version above 1.1 is written as 1.1", "GET", "/", {2, 0}, {}, false, true,
            "GET / HTTP/1.1\r\nConnection: keep-alive\r\n\r\n", "abc", true},
        {"version 0.9 closes", "GET", "/", {0, 9}, {}, false, true, "GET / HTTP/0.9\r\nConnection: close\r\n\r\n",
            "abc", false},
        {"sender does not want keep-alive", "GET", "/", {1, 1}, {}, false, false,
            "GET / HTTP/1.1\r\nConnection: close\r\n\r\n", "abc", false},
        {"upgrade header", "GET", "/ws", {1, 1}, {{"Upgrade", "websocket"}}, false, true,
            "GET /ws HTTP/1.1\r\nUpgrade: websocket\r\nConnection: upgrade\r\n\r\n", "abc", true},
        {"chunked with its header", "POST", "/", {1, 1}, {{"Transfer-Encoding", "chunked"}}, true, true,
            "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\nConnection: keep-alive\r\n\r\n",
            "3\r\nabc\r\n0\r\n\r\n", true},
        {"chunked without its header gets one", "POST", "/", {1, 1}, {}, true, true,
            "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\nConnection: keep-alive\r\n\r\n",
            "3\r\nabc\r\n0\r\n\r\n", true},
        {"chunked 1.0 is not framed", "POST", "/", {1, 0}, {{"Transfer-Encoding", "chunked"}}, true, true,
            "POST / HTTP/1.0\r\nConnection: close\r\n\r\n", "abc", false},
        {"connect", "CONNECT", "h:443", {1, 1}, {}, false, true,
            "CONNECT h:443 HTTP/1.1\r\nConnection: keep-alive\r\n\r\n", "abc", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HTTP1xCodec codec(UP);
        HTTPMessage msg = makeRequest(c.method, c.url, c.version, c.headers);
        msg.setChunked(c.chunked);
        msg.setWantsKeepAlive(c.wantsKeepAlive);
        IOBufQueue out;
        HTTPHeaderSize size;
        size.compressed = 7;
        const auto stream = codec.createStream();
        EXPECT_EQ(stream, 1u);
        codec.generateHeader(stream, out, msg, HTTPCodec::NoTransaction, &size);
        EXPECT_EQ(queueText(out), c.expectedHeader);
        EXPECT_EQ(size.uncompressed, strlen(c.expectedHeader));
        EXPECT_EQ(size.compressed, 0u);
        EXPECT_TRUE(codec.isBusy());

        IOBufQueue body;
        EXPECT_EQ(codec.generateBody(stream, body, bufferOf("abc"), true), strlen(c.expectedBody));
        EXPECT_EQ(queueText(body), c.expectedBody);
        EXPECT_EQ(codec.isReusable(), c.reusable);
        EXPECT_EQ(codec.closesOnEgressComplete(), std::string(c.method) == "CONNECT");
    }
}

struct ResponseCase {
    const char* name;
    const char* request;
    HTTPMessage response;
    const char* expectedHeader;
    const char* expectedBody; // for a body of "hello" and the end of message
    bool reusable;
};

TEST(HTTP1xCodecTest, WritesResponsesByteForByte)
{
    const ResponseCase cases[] = {
        {"length", "GET / HTTP/1.1\r\nHost: h\r\n\r\n", makeResponse(200, "OK", {1, 1}, {{"Content-Length", "5"}}),
            "HTTP/1.1 200 OK\r\nDate: *\r\nConnection: keep-alive\r\nContent-Length: 5\r\n\r\n", "hello", true},
        {"no length is chunked", "GET / HTTP/1.1\r\n\r\n", makeResponse(200, "OK", {1, 1}),
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nDate: *\r\nConnection: keep-alive\r\n\r\n",
            "5\r\nhello\r\n0\r\n\r\n", true},
        {"1.0 client without keep-alive", "GET / HTTP/1.0\r\n\r\n",
            makeResponse(200, "OK", {1, 0}, {{"Content-Length", "5"}}),
            "HTTP/1.0 200 OK\r\nDate: *\r\nConnection: close\r\nContent-Length: 5\r\n\r\n", "hello", false},
        {"1.0 client asking for keep-alive", "GET / HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n",
            makeResponse(200, "OK", {1, 0}, {{"Content-Length", "5"}}),
            "HTTP/1.0 200 OK\r\nDate: *\r\nConnection: keep-alive\r\nContent-Length: 5\r\n\r\n", "hello", true},
        {"1.0 keep-alive without length ends with the connection",
            "GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", makeResponse(200, "OK", {1, 0}),
            "HTTP/1.0 200 OK\r\nDate: *\r\nConnection: close\r\n\r\n", "hello", false},
        {"1.0 response to a 1.1 request closes", "GET / HTTP/1.1\r\n\r\n",
            makeResponse(200, "OK", {1, 0}, {{"Content-Length", "5"}}),
            "HTTP/1.0 200 OK\r\nDate: *\r\nConnection: close\r\nContent-Length: 5\r\n\r\n", "hello", false},
        {"head keeps its length", "HEAD / HTTP/1.1\r\n\r\n",
            makeResponse(200, "OK", {1, 1}, {{"Content-Length", "10"}}),
            "HTTP/1.1 200 OK\r\nDate: *\r\nConnection: keep-alive\r\nContent-Length: 10\r\n\r\n", "hello", true},
        {"head without length is not chunked", "HEAD / HTTP/1.1\r\n\r\n", makeResponse(200, "OK", {1, 1}),
            "HTTP/1.1 200 OK\r\nDate: *\r\nConnection: keep-alive\r\n\r\n", "hello", true},
        {"no content", "GET / HTTP/1.1\r\n\r\n", makeResponse(204, "No Content", {1, 1}),
            "HTTP/1.1 204 No Content\r\nDate: *\r\nConnection: keep-alive\r\n\r\n", "hello", true},
        {"own date is kept", "GET / HTTP/1.1\r\n\r\n",
            makeResponse(200, "OK", {1, 1}, {{"Date", "Thu, 01 Jan 1970 00:00:00 GMT"}, {"Content-Length", "5"}}),
            "HTTP/1.1 200 OK\r\nDate: Thu, 01 Jan 1970 00:00:00 GMT\r\nConnection: keep-alive\r\n"
            "Content-Length: 5\r\n\r\n",
            "hello", true},
        {"client closes", "GET / HTTP/1.1\r\nConnection: close\r\n\r\n",
            makeResponse(200, "OK", {1, 1}, {{"Content-Length", "5"}}),
            "HTTP/1.1 200 OK\r\nDate: *\r\nConnection: close\r\nContent-Length: 5\r\n\r\n", "hello", false},
        {"connect accepted", "CONNECT h:443 HTTP/1.1\r\n\r\n", makeResponse(200, "OK", {1, 1}),
            "HTTP/1.1 200 OK\r\nDate: *\r\nConnection: keep-alive\r\n\r\n", "hello", false},
        {"connect refused", "CONNECT h:443 HTTP/1.1\r\n\r\n", makeResponse(403, "Forbidden", {1, 1}),
            "HTTP/1.1 403 Forbidden\r\nDate: *\r\nConnection: close\r\n\r\n", "hello", false},
        {"switching protocols", "GET / HTTP/1.1\r\nUpgrade: x\r\n\r\n",
            makeResponse(101, "Switching Protocols", {1, 1}, {{"Upgrade", "x"}}),
            "HTTP/1.1 101 Switching Protocols\r\nUpgrade: x\r\nDate: *\r\nConnection: upgrade\r\n\r\n", "hello",
            false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Driver driver(DOWN);
        driver.receive(c.request);
        ASSERT_TRUE(driver.recorder.errors.empty());
        IOBufQueue out;
        HTTPHeaderSize size;
        driver.codec.generateHeader(1, out, c.response, HTTPCodec::NoTransaction, &size);
        const std::string text = queueText(out);
        EXPECT_EQ(strstr(c.expectedHeader, "Date: *") ? withoutDate(text) : text, c.expectedHeader);
        EXPECT_EQ(size.uncompressed, text.size());
        IOBufQueue body;
        driver.codec.generateBody(1, body, bufferOf("hello"), true);
        EXPECT_EQ(queueText(body), c.expectedBody);
        EXPECT_EQ(driver.codec.isReusable(), c.reusable);
    }
}

TEST(HTTP1xCodecTest, InterimResponseSharesTheStreamAndHasNoConnectionLine)
{
    Driver driver(DOWN);
    driver.receive("POST / HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 2\r\n\r\n");
    IOBufQueue out;
    driver.codec.generateHeader(1, out, makeResponse(100, "Continue", {1, 1}));
    EXPECT_EQ(withoutDate(queueText(out)), "HTTP/1.1 100 Continue\r\nDate: *\r\n\r\n");
    EXPECT_TRUE(driver.codec.isBusy());

    driver.receive("ok");
    IOBufQueue final;
    driver.codec.generateHeader(1, final, makeResponse(200, "OK", {1, 1}, {{"Content-Length", "0"}}));
    driver.codec.generateEOM(1, final);
    EXPECT_EQ(withoutDate(queueText(final)),
        "HTTP/1.1 200 OK\r\nDate: *\r\nConnection: keep-alive\r\nContent-Length: 0\r\n\r\n");
    EXPECT_FALSE(driver.codec.isBusy());
    EXPECT_TRUE(driver.codec.isReusable());

    // The next request and its response take stream 2.
    driver.receive("GET /next HTTP/1.1\r\n\r\n");
    EXPECT_EQ(driver.recorder.events.back(), "complete 2 upgrade=0");
    EXPECT_TRUE(driver.codec.isBusy());
}

TEST(HTTP1xCodecTest, FramesChunksAsAskedAndEndsTheBody)
{
    HTTP1xCodec codec(UP);
    IOBufQueue out;
    codec.generateHeader(codec.createStream(), out, makeRequest("POST", "/", {1, 1}));
    out.move();

    HTTPHeaders trailers;
    trailers.add("X-Checksum", "abc");
    trailers.add("x-other", "1");
    IOBufQueue body;
    EXPECT_EQ(codec.generateBody(1, body, chainOf({"hel", "lo"}), false), 10u);
    EXPECT_EQ(codec.generateBody(1, body, nullptr, false), 0u);
    EXPECT_EQ(codec.generateBody(1, body, bufferOf(""), true), 0u);
    EXPECT_EQ(codec.generateChunkHeader(1, body, 4096 + 11), 6u);
    EXPECT_EQ(codec.generateBody(1, body, bufferOf(std::string(4096 + 11, 'z')), false), 4096u + 11);
    EXPECT_EQ(codec.generateChunkTerminator(1, body), 2u);
    EXPECT_EQ(codec.generateChunkTerminator(1, body), 0u);
    EXPECT_EQ(codec.generateTrailers(1, body, trailers), 3u + 17 + 12);
    EXPECT_EQ(codec.generateEOM(1, body), 2u);
    EXPECT_EQ(queueText(body),
        "5\r\nhello\r\n100b\r\n" + std::string(4096 + 11, 'z') + "\r\n0\r\nX-Checksum: abc\r\nx-other: 1\r\n\r\n");
}

TEST(HTTP1xCodecTest, ChunkOperationsWriteNothingWithoutChunkedFraming)
{
    HTTP1xCodec codec(UP);
    IOBufQueue out;
    codec.generateHeader(codec.createStream(), out, makeRequest("POST", "/", {1, 1}, {{"Content-Length", "3"}}));
    IOBufQueue body;
    HTTPHeaders trailers;
    trailers.add("X-T", "1");
    EXPECT_EQ(codec.generateChunkHeader(1, body, 3), 0u);
    EXPECT_EQ(codec.generateBody(1, body, bufferOf("abc"), false), 3u);
    EXPECT_EQ(codec.generateChunkTerminator(1, body), 0u);
    EXPECT_EQ(codec.generateTrailers(1, body, trailers), 0u);
    EXPECT_EQ(codec.generateEOM(1, body), 0u);
    EXPECT_EQ(queueText(body), "abc");
}

TEST(HTTP1xCodecTest, HeaderLinesGoIntoTheQueueTail)
{
    HTTP1xCodec codec(UP);
    IOBufQueue out;
    const std::string longValue(5000, 'v');
    codec.generateHeader(codec.createStream(), out,
        makeRequest("GET", "/", {1, 1}, {{"A", "1"}, {"X-Long", longValue}, {"B", "2"}}));
    EXPECT_EQ(queueText(out),
        "GET / HTTP/1.1\r\nA: 1\r\nX-Long: " + longValue + "\r\nB: 2\r\nConnection: keep-alive\r\n\r\n");
    // Short lines share buffers; a line longer than a buffer gets its own.
    EXPECT_LE(out.front()->countChainElements(), 3u);
}

TEST(HTTP1xCodecTest, ResetClosesTheConnectionWithoutWriting)
{
    HTTP1xCodec codec(UP);
    IOBufQueue out;
    EXPECT_TRUE(codec.isReusable());
    EXPECT_EQ(codec.generateRstStream(1, out, ErrorCode::CANCEL), 0u);
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(codec.isReusable());
}

// A POST carrying `hostile` in its part; every other part is harmless.
HTTPMessage requestWith(const HostileHTTPValue& hostile)
{
    HTTPMessage msg = makeRequest(hostile.part == HTTPPart::Method ? hostile.text : "POST",
        hostile.part == HTTPPart::Target ? hostile.text : "/", {1, 1}, {{"Host", "h"}});
    if (hostile.part == HTTPPart::HeaderName)
        msg.getHeaders().add(hostile.text, "v");
    else if (hostile.part == HTTPPart::HeaderValue)
        msg.getHeaders().add("X-Value", hostile.text);
    return msg;
}

// Runs a write the codec must refuse, and checks that it wrote nothing.
template <class Write>
void expectRefused(Write&& write, const IOBufQueue& out)
{
    try {
        write();
        ADD_FAILURE() << "written: " << queueText(out);
    } catch (const HTTPException& e) {
        EXPECT_EQ(e.getDirection(), HTTPException::EGRESS);
        EXPECT_EQ(e.getQuintarError(), QuintarError::MalformedInput) << e.what();
    }
    EXPECT_TRUE(out.empty()) << queueText(out);
}

TEST(HTTP1xCodecTest, RefusesRequestsTheWireCannotCarry)
{
    for (const HostileHTTPValue& hostile : Testing::hostileHTTPValues()) {
        SCOPED_TRACE(hostile.label);
        HTTP1xCodec codec(UP);
        IOBufQueue out;
        const auto stream = codec.createStream();
        expectRefused([&] { codec.generateHeader(stream, out, requestWith(hostile)); }, out);

        // Nothing of the refused message follows, and no other message.
        EXPECT_EQ(codec.generateBody(stream, out, bufferOf("abc"), false), 0u);
        EXPECT_EQ(codec.generateEOM(stream, out), 0u);
        EXPECT_TRUE(out.empty()) << queueText(out);
        EXPECT_FALSE(codec.isReusable());
        expectRefused([&] { codec.generateHeader(codec.createStream(), out, makeRequest("GET", "/", {1, 1})); }, out);
    }
}

TEST(HTTP1xCodecTest, RefusesResponseFieldsAndTrailersTheWireCannotCarry)
{
    for (const HostileHTTPValue& hostile : Testing::hostileHTTPValues()) {
        if (hostile.part != HTTPPart::HeaderName && hostile.part != HTTPPart::HeaderValue)
            continue;
        SCOPED_TRACE(hostile.label);
        const bool isName = hostile.part == HTTPPart::HeaderName;
        HTTPHeaders fields;
        fields.add(isName ? hostile.text : "X-Value", isName ? "v" : hostile.text);

        Driver server(DOWN);
        server.receive("GET / HTTP/1.1\r\n\r\n");
        IOBufQueue out;
        HTTPMessage response = makeResponse(200, "OK", {1, 1});
        fields.copyTo(response.getHeaders());
        expectRefused([&] { server.codec.generateHeader(1, out, response); }, out);
        if (!isName) {
            Driver other(DOWN);
            other.receive("GET / HTTP/1.1\r\n\r\n");
            expectRefused([&] { other.codec.generateHeader(1, out, makeResponse(200, hostile.text, {1, 1})); }, out);
        }

        // A trailer block is refused before its zero chunk: the body never
        // looks complete to the peer.
        HTTP1xCodec client(UP);
        const auto stream = client.createStream();
        client.generateHeader(stream, out, makeRequest("POST", "/", {1, 1}));
        client.generateBody(stream, out, bufferOf("abc"), false);
        const std::string sent = queueText(out);
        EXPECT_THROW(client.generateTrailers(stream, out, fields), HTTPException);
        EXPECT_EQ(client.generateEOM(stream, out), 0u);
        EXPECT_EQ(queueText(out), sent);
        EXPECT_FALSE(client.isReusable());
    }
}

TEST(HTTP1xCodecTest, WritesEveryPartTheWireCanCarry)
{
    // Tabs, bytes of 0x80 and above, empty values, every token character
    // and the target forms all go out, and read back as they were.
    Driver server(DOWN);
    HTTP1xCodec client(UP);
    IOBufQueue wire;
    const std::vector<std::pair<std::string, std::string>> fields = {{"Host", "h"}, {"X-Tab", "a\tb"},
        {"X-Text", "caf\xc3\xa9 \xff"}, {"X-Empty", ""}, {"!#$%&'*+-.^_`|~09azAZ", "token name"}};
    for (const char* target : {"/caf\xc3\xa9?q=\"x\"", "*", "http://other:8080/p"}) {
        const auto stream = client.createStream();
        client.generateHeader(stream, wire, makeRequest("OPTIONS", target, {1, 1}, fields));
        client.generateEOM(stream, wire);
    }
    server.receive(queueText(wire));
    ASSERT_TRUE(server.recorder.errors.empty());
    const std::string headers = "[Host: h|X-Tab: a\tb|X-Text: caf\xc3\xa9 \xff|X-Empty: |!#$%&'*+-.^_`|~09azAZ: token name|"
                                "Connection: keep-alive]";
    const std::vector<std::string> heads = {server.recorder.events[1], server.recorder.events[4],
        server.recorder.events[7]};
    EXPECT_EQ(heads[0].rfind("headers 1 OPTIONS /caf\xc3\xa9?q=\"x\" path=/caf\xc3\xa9 query=q=\"x\" 1.1 " + headers, 0), 0u)
        << heads[0];
    EXPECT_EQ(heads[1].rfind("headers 2 OPTIONS * path= query= 1.1 " + headers, 0), 0u) << heads[1];
    EXPECT_EQ(heads[2].rfind("headers 3 OPTIONS http://other:8080/p path=/p query= 1.1 [X-Tab:", 0), 0u) << heads[2];
}

TEST(HTTP1xCodecTest, ProtocolNames)
{
    const std::pair<const char*, bool> cases[] = {
        {"http/1.1", true},
        {"http/1.0", true},
        {"HTTP/1.1", false},
        {"http/1.1 ", false},
        {"http/2.0", false},
        {"spdy/3", false},
        {"", false},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(HTTP1xCodec::isHTTP1xProtocolName(name), expected) << name;
    HTTP1xCodec codec(UP);
    EXPECT_EQ(codec.getCodecProtocolString(), "");
    EXPECT_FALSE(codec.supportsParallelRequests());
    EXPECT_FALSE(codec.supportsStreamFlowControl());
}

// ---------------------------------------------------------------------------
// Ingress

struct IngressCase {
    const char* name;
    TransportDirection direction;
    const char* sentMethod; // upstream: the request sent before, or null
    std::string input;
    bool eof;
    std::vector<std::string> expected;
    bool reusableAfter;
};

std::vector<IngressCase> ingressCases()
{
    std::vector<IngressCase> cases;
    {
        std::string in = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nx-thing: a b\r\n\r\nhello";
        cases.push_back({"content length", UP, "GET", in, false,
            {"begin 1",
                "headers 1 200 'OK' 1.1 [Content-Length: 5|x-thing: a b] chunked=0 upgraded=0 size="
                    + std::to_string(headerBlockLength(in)),
                "body 1 hello", "complete 1 upgrade=0"},
            true});
    }
    {
        std::string in = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                         "5;name=val\r\nhello\r\n6\r\n world\r\n0\r\nX-Trailer: t1\r\nX-Other: t2\r\n\r\n";
        cases.push_back({"chunked with extensions and trailers", UP, "GET", in, false,
            {"begin 1",
                "headers 1 200 'OK' 1.1 [Transfer-Encoding: chunked] chunked=1 upgraded=0 size="
                    + std::to_string(headerBlockLength(in)),
                "chunkHeader 1 5", "body 1 hello", "chunkComplete 1", "chunkHeader 1 6", "body 1  world",
                "chunkComplete 1", "trailers 1 [X-Trailer: t1|X-Other: t2]", "complete 1 upgrade=0"},
            true});
    }
    {
        std::string in = "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhi";
        cases.push_back({"interim response", UP, "POST", in, false,
            {"begin 1", "headers 1 100 'Continue' 1.1 [] chunked=0 upgraded=0 size=25", "complete 1 upgrade=0",
                "begin 1", "headers 1 200 'OK' 1.1 [Content-Length: 2] chunked=0 upgraded=0 size=38", "body 1 hi",
                "complete 1 upgrade=0"},
            true});
    }
    {
        std::string in = "HTTP/1.1 204 No Content\r\n\r\nHTTP/1.1 304 Not Modified\r\nContent-Length: 9\r\n\r\n"
                         "HTTP/1.1 404 Not Found\r\nContent-Length: 1\r\n\r\nx";
        cases.push_back({"statuses without body, pipelined", UP, nullptr, in, false,
            {"begin 1", "headers 1 204 'No Content' 1.1 [] chunked=0 upgraded=0 size=27", "complete 1 upgrade=0",
                "begin 2", "headers 2 304 'Not Modified' 1.1 [Content-Length: 9] chunked=0 upgraded=0 size=48",
                "complete 2 upgrade=0", "begin 3",
                "headers 3 404 'Not Found' 1.1 [Content-Length: 1] chunked=0 upgraded=0 size=45", "body 3 x",
                "complete 3 upgrade=0"},
            true});
    }
    {
        std::string in = "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabcHTTP/1.1 404 Not Found\r\n"
                         "Transfer-Encoding: chunked\r\n\r\n1\r\nz\r\n0\r\n\r\n";
        cases.push_back({"pipelined length and chunked", UP, nullptr, in, false,
            {"begin 1", "headers 1 200 'OK' 1.1 [Content-Length: 3] chunked=0 upgraded=0 size=38", "body 1 abc",
                "complete 1 upgrade=0", "begin 2",
                "headers 2 404 'Not Found' 1.1 [Transfer-Encoding: chunked] chunked=1 upgraded=0 size=54",
                "chunkHeader 2 1", "body 2 z", "chunkComplete 2", "complete 2 upgrade=0"},
            true});
    }
    cases.push_back({"chunk longer than 4 GiB", UP, "GET",
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n100000001\r\nab", false,
        {"begin 1", "headers 1 200 'OK' 1.1 [Transfer-Encoding: chunked] chunked=1 upgraded=0 size=47",
            "chunkHeader 1 4294967297", "body 1 ab"},
        true});
    cases.push_back({"body to end of input", UP, "GET", "HTTP/1.0 200 OK\r\nServer: s\r\n\r\nuntil the end", true,
        {"begin 1", "headers 1 200 'OK' 1.0 [Server: s] chunked=0 upgraded=0 size=30", "body 1 until the end",
            "complete 1 upgrade=0"},
        false});
    cases.push_back({"response to head", UP, "HEAD", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n", false,
        {"begin 1", "headers 1 200 'OK' 1.1 [Content-Length: 10] chunked=0 upgraded=0 size=39",
            "complete 1 upgrade=0"},
        true});
    cases.push_back({"switching protocols", UP, "GET",
        "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\nraw\r\n\r\nbytes", true,
        {"begin 1",
            "headers 1 101 'Switching Protocols' 1.1 [Upgrade: websocket|Connection: Upgrade] chunked=0 "
            "upgraded=1 size=77",
            "complete 1 upgrade=1", "body 1 raw\r\n\r\nbytes", "complete 1 upgrade=0"},
        false});
    cases.push_back({"connect tunnel", UP, "CONNECT", "HTTP/1.1 200 Connection established\r\n\r\nGET / HTTP/1.1",
        true,
        {"begin 1", "headers 1 200 'Connection established' 1.1 [] chunked=0 upgraded=1 size=39",
            "complete 1 upgrade=1", "body 1 GET / HTTP/1.1", "complete 1 upgrade=0"},
        false});
    cases.push_back({"closing response", UP, "GET", "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 0\r\n\r\n",
        false,
        {"begin 1", "headers 1 200 'OK' 1.1 [Connection: close|Content-Length: 0] chunked=0 upgraded=0 size=57",
            "complete 1 upgrade=0"},
        false});
    cases.push_back({"bare line feeds", UP, "GET", "HTTP/1.1 200 OK\nContent-Length: 1\n\nx", false,
        {"begin 1", "headers 1 200 'OK' 1.1 [Content-Length: 1] chunked=0 upgraded=0 size=35", "body 1 x",
            "complete 1 upgrade=0"},
        true});
    {
        std::string in = "\r\nGET /a?x=1 HTTP/1.1\r\nHost: h\r\n\r\n"
                         "POST http://other:8080/b?q HTTP/1.1\r\nHost: wrong\r\nContent-Length: 2\r\n\r\nok";
        cases.push_back({"pipelined requests", DOWN, nullptr, in, false,
            {"begin 1", "headers 1 GET /a?x=1 path=/a query=x=1 1.1 [Host: h] chunked=0 upgraded=0 size=32",
                "complete 1 upgrade=0", "begin 2",
                "headers 2 POST http://other:8080/b?q path=/b query=q 1.1 [Content-Length: 2|Host: other:8080] "
                "chunked=0 upgraded=0 size=71",
                "body 2 ok", "complete 2 upgrade=0"},
            true});
    }
    {
        // Only an absolute-form target replaces the client's Host.
        std::string in = "OPTIONS * HTTP/1.1\r\nHost: example.com\r\n\r\n"
                         "OPTIONS /p HTTP/1.1\r\nHost: example.com:8080\r\n\r\n";
        cases.push_back({"asterisk-form and origin-form targets", DOWN, nullptr, in, false,
            {"begin 1",
                "headers 1 OPTIONS * path= query= 1.1 [Host: example.com] chunked=0 upgraded=0 size="
                    + std::to_string(headerBlockLength(in)),
                "complete 1 upgrade=0", "begin 2",
                "headers 2 OPTIONS /p path=/p query= 1.1 [Host: example.com:8080] chunked=0 upgraded=0 size="
                    + std::to_string(headerBlockLength(in, headerBlockLength(in))),
                "complete 2 upgrade=0"},
            true});
    }
    cases.push_back({"connect request", DOWN, nullptr, "CONNECT h:443 HTTP/1.1\r\n\r\n\x16\x03\x01", true,
        {"begin 1", "headers 1 CONNECT h:443 path= query= 1.1 [Host: h:443] chunked=0 upgraded=1 size=26",
            "complete 1 upgrade=1", "body 1 \x16\x03\x01", "complete 1 upgrade=0"},
        false});
    cases.push_back({"chunked request with folded names", DOWN, nullptr,
        "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\nUser-Agent: t\r\n\r\n3\r\nabc\r\n0\r\n\r\n", false,
        {"begin 1", "headers 1 POST / path=/ query= 1.1 [Transfer-Encoding: chunked|User-Agent: t] chunked=1 "
                    "upgraded=0 size=62",
            "chunkHeader 1 3", "body 1 abc", "chunkComplete 1", "complete 1 upgrade=0"},
        true});
    return cases;
}

std::vector<std::string> runIngressCase(const IngressCase& c, const std::vector<size_t>& splits, bool pause,
    bool* reusable = nullptr)
{
    Driver driver(c.direction);
    driver.recorder.pauseAtEveryEvent = pause;
    driver.resumeWhenPaused = pause;
    if (c.sentMethod)
        sendRequest(driver.codec, c.sentMethod);
    size_t from = 0;
    for (size_t at : splits) {
        driver.receive(c.input.substr(from, at - from));
        from = at;
    }
    driver.receive(c.input.substr(from));
    if (c.eof)
        driver.eof();
    if (reusable)
        *reusable = driver.codec.isReusable();
    return driver.recorder.events;
}

TEST(HTTP1xCodecTest, ParsesMessages)
{
    for (const auto& c : ingressCases()) {
        SCOPED_TRACE(c.name);
        bool reusable = false;
        EXPECT_EQ(runIngressCase(c, {}, false, &reusable), c.expected);
        EXPECT_EQ(reusable, c.reusableAfter);
    }
}

TEST(HTTP1xCodecTest, SplittingInputAnywhereGivesTheSameEvents)
{
    for (const auto& c : ingressCases()) {
        SCOPED_TRACE(c.name);
        for (size_t at = 1; at < c.input.size(); ++at) {
            SCOPED_TRACE("split at " + std::to_string(at));
            ASSERT_EQ(runIngressCase(c, {at}, false), c.expected);
        }
        std::vector<size_t> everyByte;
        for (size_t at = 1; at < c.input.size(); ++at)
            everyByte.push_back(at);
        EXPECT_EQ(runIngressCase(c, everyByte, false), c.expected) << "byte by byte";
    }
}

TEST(HTTP1xCodecTest, PausingAtEveryEventGivesTheSameEvents)
{
    for (const auto& c : ingressCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runIngressCase(c, {}, true), c.expected);
        EXPECT_EQ(runIngressCase(c, {c.input.size() / 2}, true), c.expected);
    }
}

TEST(HTTP1xCodecTest, PausedParserConsumesNothingUntilResumed)
{
    Driver driver(UP);
    driver.recorder.onHeaders = [&] { driver.codec.setParserPaused(true); };
    const std::string in = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhi";
    auto buf = bufferOf(in);
    const size_t consumed = driver.codec.onIngress(*buf);
    EXPECT_LT(consumed, in.size());
    EXPECT_EQ(driver.codec.onIngress(*bufferOf(in.substr(consumed))), 0u);
    EXPECT_EQ(driver.recorder.events.size(), 2u);

    driver.recorder.onHeaders = nullptr;
    driver.codec.setParserPaused(false);
    EXPECT_EQ(driver.codec.onIngress(*bufferOf(in.substr(consumed))), in.size() - consumed);
    EXPECT_EQ(driver.recorder.events.back(), "complete 1 upgrade=0");
}

TEST(HTTP1xCodecTest, BodiesAreClonesOfTheIngressBuffer)
{
    HTTP1xCodec codec(UP);
    struct BodyKeeper : Recorder {
        std::unique_ptr<IOBuf> kept;
        void onBody(HTTPCodec::StreamID, std::unique_ptr<IOBuf> chain) override { kept = std::move(chain); }
    } keeper;
    keeper.codec = &codec;
    codec.setCallback(&keeper);
    auto buf = bufferOf("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nbody");
    codec.onIngress(*buf);
    ASSERT_TRUE(keeper.kept);
    EXPECT_EQ(chainText(keeper.kept.get()), "body");
    EXPECT_EQ(keeper.kept->data(), buf->tail() - 4);
    EXPECT_TRUE(buf->isShared());
}

TEST(HTTP1xCodecTest, OnlyTheFirstBufferOfAChainIsParsed)
{
    Driver driver(UP);
    auto chain = chainOf({"HTTP/1.1 200 OK\r\n", "Content-Length: 0\r\n\r\n"});
    EXPECT_EQ(driver.codec.onIngress(*chain), 17u);
    EXPECT_EQ(driver.recorder.events, std::vector<std::string> {"begin 1"});
}

// ---------------------------------------------------------------------------
// Errors

struct ErrorCase {
    const char* name;
    TransportDirection direction;
    std::string input;
    bool eof;
    QuintarError kind;
    std::string what;
    uint32_t httpStatus;
    HTTPCodec::StreamID stream;
    bool hasPartialMessage;
};

std::vector<ErrorCase> errorCases()
{
    const std::string big = "HTTP/1.1 200 OK\r\nX-Big: " + std::string(82000, 'a') + "\r\n\r\n";
    return {
        {"header block too large", UP, big, false, QuintarError::ParseHeader,
            "Error parsing message: too many header bytes seen; overflow detected", 0, 1, true},
        {"end of input in the body", UP, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nab", true, QuintarError::EOF_,
            "Error parsing message: stream ended at an unexpected time", 0, 1, false},
        {"end of input in the headers", UP, "HTTP/1.1 200 OK\r\nConte", true, QuintarError::EOF_,
            "Error parsing message: stream ended at an unexpected time", 0, 1, true},
        {"end of input in a request body", DOWN, "POST / HTTP/1.1\r\nContent-Length: 5\r\n\r\nab", true,
            QuintarError::EOF_, "Error parsing message: stream ended at an unexpected time", 400, 1, false},
        {"bad chunk size", UP, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", false,
            QuintarError::ParseBody, "Error parsing message: invalid character in chunk size header", 0, 1, false},
        {"huge chunk size", UP, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nfffffffffffffffff\r\n", false,
            QuintarError::ParseBody, "Error parsing message: invalid character in content-length header", 0, 1,
            false},
        {"bad status", UP, "HTTP/1.1 2x0 OK\r\n\r\n", false, QuintarError::ParseHeader,
            "Error parsing message: invalid HTTP status code", 0, 1, true},
        {"not http", UP, "XTTP/1.1 200 OK\r\n\r\n", false, QuintarError::ParseHeader,
            "Error parsing message: invalid constant string", 0, 0, false},
        {"bad version", UP, "HTTP/x.1 200 OK\r\n\r\n", false, QuintarError::ParseHeader,
            "Error parsing message: invalid HTTP version", 0, 1, true},
        {"separator in a header name", UP, "HTTP/1.1 200 OK\r\nBad(Name: x\r\n\r\n", false, QuintarError::ParseHeader,
            "Error parsing message: invalid character in header", 0, 1, true},
        {"length too large", UP, "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\n", false,
            QuintarError::ParseHeader, "Error parsing message: invalid character in content-length header", 0, 1,
            true},
        {"length and chunked", UP, "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nTransfer-Encoding: chunked\r\n\r\n",
            false, QuintarError::ParseHeader, "Error parsing message: unexpected content-length header", 0, 1,
            true},
        {"bad method", DOWN, "G@T / HTTP/1.1\r\n\r\n", false, QuintarError::ParseHeader,
            "Error parsing message: invalid HTTP method", 400, 1, true},
        {"bad url", DOWN, "GET /\x01 HTTP/1.1\r\n\r\n", false, QuintarError::ParseHeader,
            "Error parsing message: invalid URL", 400, 1, true},
        {"bad request line end", DOWN, "GET / HTTP/1.1\rX\n\r\n", false, QuintarError::ParseHeader,
            "Error parsing message: LF character expected", 400, 1, true},
    };
}

TEST(HTTP1xCodecTest, MalformedInputEndsInOneError)
{
    for (const auto& c : errorCases()) {
        SCOPED_TRACE(c.name);
        Driver driver(c.direction);
        driver.receive(c.input);
        if (c.eof)
            driver.eof();
        ASSERT_EQ(driver.recorder.errors.size(), 1u);
        const auto& error = driver.recorder.errors[0];
        EXPECT_EQ(error.getQuintarError(), c.kind);
        EXPECT_EQ(std::string(error.what()), c.what);
        EXPECT_EQ(error.getHttpStatusCode(), c.httpStatus);
        EXPECT_EQ(error.getDirection(), HTTPException::INGRESS);
        EXPECT_EQ(error.getPartialMsg() != nullptr, c.hasPartialMessage);
        EXPECT_EQ(error.getCurrentIngressBuf() != nullptr, !c.eof);
        EXPECT_EQ(driver.recorder.events.back().rfind("error " + std::to_string(c.stream) + " ", 0), 0u)
            << driver.recorder.events.back();

        // The codec is inert afterwards.
        const size_t before = driver.recorder.events.size();
        EXPECT_EQ(driver.codec.onIngress(*bufferOf("HTTP/1.1 200 OK\r\n\r\n")), 0u);
        driver.codec.setParserPaused(true);
        driver.codec.setParserPaused(false);
        driver.codec.onIngressEOF();
        EXPECT_EQ(driver.recorder.events.size(), before);
    }
}

TEST(HTTP1xCodecTest, ExceptionsFromCallbacksBecomeParseErrors)
{
    const std::pair<const char*, const char*> cases[] = {
        {"begin", "the on_message_begin callback failed"},
        {"headers", "the on_headers_complete callback failed"},
        {"body", "the on_body callback failed"},
        {"chunkHeader", "the on_chunk_header callback failed"},
        {"trailers", "the on_message_complete callback failed"},
        {"complete", "the on_message_complete callback failed"},
    };
    for (const auto& [at, failure] : cases) {
        SCOPED_TRACE(at);
        Driver driver(UP);
        driver.recorder.throwAt = at;
        driver.receive("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\nX-T: 1\r\n\r\n");
        ASSERT_EQ(driver.recorder.errors.size(), 2u);
        EXPECT_EQ(std::string(driver.recorder.errors[0].what()), std::string("thrown from ") + at);
        EXPECT_EQ(driver.recorder.errors[0].getQuintarError(), QuintarError::Unknown);
        EXPECT_EQ(std::string(driver.recorder.errors[1].what()), std::string("Error parsing message: ") + failure);
        EXPECT_EQ(driver.recorder.errors[1].getQuintarError(), QuintarError::Unknown);
        EXPECT_EQ(driver.codec.onIngress(*bufferOf("more")), 0u);
    }
}

// Checks that events of a run form whole messages in order: begin, headers,
// body pieces and chunks, trailers, complete; at most one error, last.
void expectWellFormed(const std::vector<std::string>& events)
{
    enum { Idle, Begun, InBody, Tunnel } state = Idle;
    for (size_t i = 0; i < events.size(); ++i) {
        const std::string& e = events[i];
        SCOPED_TRACE(e);
        const std::string kind = e.substr(0, e.find(' '));
        if (kind == "error") {
            EXPECT_EQ(i + 1, events.size()) << "events after an error";
            return;
        }
        if (kind == "begin") {
            EXPECT_EQ(state, Idle);
            state = Begun;
        } else if (kind == "headers") {
            EXPECT_EQ(state, Begun);
            state = InBody;
        } else if (kind == "body") {
            EXPECT_TRUE(state == InBody || state == Tunnel);
        } else if (kind == "chunkHeader" || kind == "chunkComplete" || kind == "trailers") {
            EXPECT_EQ(state, InBody);
        } else if (kind == "complete") {
            EXPECT_TRUE(state == InBody || state == Tunnel);
            state = e.find("upgrade=1") != std::string::npos ? Tunnel : Idle;
        } else {
            ADD_FAILURE() << "unknown event";
        }
    }
}

TEST(HTTP1xCodecTest, CorruptingAnyByteNeverBreaksTheEventOrder)
{
    const std::pair<TransportDirection, std::string> messages[] = {
        {UP, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nX-A: b\r\n\r\n4;e=1\r\nbody\r\n0\r\nX-T: t\r\n\r\n"
             "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc"},
        {DOWN, "POST /p?q HTTP/1.1\r\nHost: h\r\nContent-Length: 4\r\n\r\nbodyGET / HTTP/1.0\r\n\r\n"},
    };
    const char replacements[] = {'\0', '\r', '\n', ' ', ':', ';', 'x', '0', '\x7f', '\xff'};
    for (const auto& [direction, message] : messages) {
        for (size_t at = 0; at < message.size(); ++at) {
            for (char replacement : replacements) {
                if (message[at] == replacement)
                    continue;
                std::string corrupt = message;
                corrupt[at] = replacement;
                SCOPED_TRACE("byte " + std::to_string(at) + " = " + std::to_string(int(uint8_t(replacement))));
                Driver driver(direction);
                driver.receive(corrupt.substr(0, at + 1));
                driver.receive(corrupt.substr(at + 1));
                driver.eof();
                expectWellFormed(driver.recorder.events);
                EXPECT_LE(driver.recorder.errors.size(), 1u);
            }
        }
    }
}

TEST(HTTP1xCodecTest, TruncatedMessagesEndInAnEndOfInputError)
{
    const std::pair<TransportDirection, std::string> messages[] = {
        {UP, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"},
        {UP, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\nX-T: 1\r\n\r\n"},
        {DOWN, "PUT /x HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n"},
    };
    for (const auto& [direction, message] : messages) {
        for (size_t length = 1; length < message.size(); ++length) {
            SCOPED_TRACE(message.substr(0, length));
            Driver driver(direction);
            driver.receive(message.substr(0, length));
            EXPECT_TRUE(driver.recorder.errors.empty());
            driver.eof();
            ASSERT_EQ(driver.recorder.errors.size(), 1u);
            EXPECT_EQ(driver.recorder.errors[0].getQuintarError(), QuintarError::EOF_);
            EXPECT_EQ(driver.recorder.errors[0].getHttpStatusCode(), direction == DOWN ? 400u : 0u);
            expectWellFormed(driver.recorder.events);
        }
    }
}

// ---------------------------------------------------------------------------
// Both directions together

TEST(HTTP1xCodecTest, RequestsAndResponsesRoundTrip)
{
    Driver client(UP);
    Driver server(DOWN);

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        const std::string id = std::to_string(round);
        IOBufQueue wire;
        const auto stream = client.codec.createStream();
        client.codec.generateHeader(stream, wire, makeRequest("POST", "/r" + id, {1, 1}, {{"Host", "h"}}));
        client.codec.generateBody(stream, wire, bufferOf("part1"), false);
        HTTPHeaders trailers;
        trailers.add("X-Sum", id);
        client.codec.generateTrailers(stream, wire, trailers);
        client.codec.generateEOM(stream, wire);
        server.receive(queueText(wire));

        IOBufQueue back;
        server.codec.generateHeader(stream, back, makeResponse(200, "OK", {1, 1}));
        server.codec.generateBody(stream, back, bufferOf("reply" + id), true);
        client.receive(queueText(back));

        EXPECT_TRUE(client.recorder.errors.empty());
        EXPECT_TRUE(server.recorder.errors.empty());
        EXPECT_FALSE(client.codec.isBusy());
        EXPECT_FALSE(server.codec.isBusy());
        EXPECT_TRUE(client.codec.isReusable());
        EXPECT_TRUE(server.codec.isReusable());
    }
    const std::vector<std::string> serverSaw = {"begin 1",
        "headers 1 POST /r1 path=/r1 query= 1.1 [Host: h|Transfer-Encoding: chunked|Connection: keep-alive] chunked=1 "
        "upgraded=0 size=82",
        "chunkHeader 1 5", "body 1 part1", "chunkComplete 1", "trailers 1 [X-Sum: 1]", "complete 1 upgrade=0"};
    EXPECT_EQ(std::vector<std::string>(server.recorder.events.begin(), server.recorder.events.begin() + 7),
        serverSaw);
    EXPECT_EQ(server.recorder.events.back(), "complete 2 upgrade=0");
    EXPECT_EQ(client.recorder.events.back(), "complete 2 upgrade=0");
    EXPECT_NE(std::find(client.recorder.events.begin(), client.recorder.events.end(), "body 2 reply2"),
        client.recorder.events.end());
}

// ---------------------------------------------------------------------------
// Programming errors of the caller

TEST(HTTP1xCodecDeathTest, CallerContractIsChecked)
{
    EXPECT_DEATH(
        {
            Driver driver(UP);
            driver.recorder.onHeaders = [&] { driver.codec.onIngress(*bufferOf("x")); };
            driver.receive("HTTP/1.1 200 OK\r\n\r\n");
        },
        "Check failed: !parserActive_");
    EXPECT_DEATH(
        {
            HTTP1xCodec codec(UP);
            IOBufQueue out;
            codec.generateHeader(1, out, makeRequest("GET", "/", {1, 1}), 3);
        },
        "Check failed: assocTxn == 0 HTTP does not support pushed transactions, assocTxn=3");
    EXPECT_DEATH(
        {
            HTTP1xCodec codec(UP);
            IOBufQueue out;
            codec.generateChunkHeader(1, out, 0);
        },
        "Check failed: length use sendEOM");
    EXPECT_DEATH(
        {
            HTTP1xCodec codec(UP);
            IOBufQueue out;
            codec.generateHeader(1, out, makeRequest("POST", "/", {1, 1}));
            codec.generateChunkHeader(1, out, 4);
            codec.generateEOM(1, out);
        },
        "Check failed: !inChunk_");
}

} // namespace
