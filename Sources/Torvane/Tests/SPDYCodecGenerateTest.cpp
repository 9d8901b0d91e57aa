// Frames the SPDY codec writes, checked byte for byte; header blocks are
// decompressed by the test's own zlib stream with its own dictionary.
#include <ti/quintar/lib/http/codec/SPDYCodec.h>

#include "SPDYTestSupport.h"

#include <Testing/HostileHTTPValues.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace halvora::quintar;
using namespace spdy_test;

namespace {

constexpr auto UP = TransportDirection::UPSTREAM;
constexpr auto DOWN = TransportDirection::DOWNSTREAM;

std::string hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        if (!out.empty())
            out.push_back(' ');
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

// Splits a SYN_STREAM or SYN_REPLY into its fixed part and its decoded
// name/value pairs.
struct DecodedFrame {
    std::string fixed;
    Pairs pairs;
    std::string block;
};

DecodedFrame decodeSynFrame(PeerDecompressor& peer, int major, const std::string& frame, size_t fixedSize)
{
    DecodedFrame decoded;
    EXPECT_GE(frame.size(), fixedSize);
    uint32_t length = static_cast<uint8_t>(frame[5]) << 16 | static_cast<uint8_t>(frame[6]) << 8
        | static_cast<uint8_t>(frame[7]);
    EXPECT_EQ(frame.size() - 8, length) << "the length field covers the payload";
    decoded.fixed = frame.substr(0, fixedSize);
    decoded.block = frame.substr(fixedSize);
    decoded.pairs = parseNameValueBlock(major, peer.decompress(decoded.block));
    return decoded;
}

HTTPMessage getRequest(bool secure = true)
{
    HTTPMessage msg;
    msg.setMethod("GET");
    msg.setURL("/a?b=1");
    msg.setSecure(secure);
    msg.getHeaders().add("Host", "example.com");
    msg.getHeaders().add("User-Agent", "test");
    msg.getHeaders().add("Connection", "keep-alive");
    msg.getHeaders().add("Keep-Alive", "300");
    msg.getHeaders().add("Transfer-Encoding", "chunked");
    msg.getHeaders().add("Upgrade", "x");
    msg.getHeaders().add("Proxy-Connection", "y");
    msg.getHeaders().add("TE", "trailers");
    msg.getHeaders().add("Trailer", "X-T");
    msg.getHeaders().add("Accept", "*/*");
    return msg;
}

} // namespace

TEST(SPDYCodecGenerateTest, PingsCarryTheSideParity)
{
    SPDYCodec client(UP, SPDY2);
    SPDYCodec server(DOWN, SPDY3);
    mossbank::IOBufQueue out;
    EXPECT_EQ(12u, client.generatePingRequest(out));
    EXPECT_EQ("80 02 00 06 00 00 00 04 00 00 00 01", hex(drain(out)));
    client.generatePingRequest(out);
    client.generatePingRequest(out);
    EXPECT_EQ(controlFrame(2, 6, 0, be32(3)) + controlFrame(2, 6, 0, be32(5)), drain(out));
    server.generatePingRequest(out);
    server.generatePingRequest(out);
    EXPECT_EQ(controlFrame(3, 6, 0, be32(2)) + controlFrame(3, 6, 0, be32(4)), drain(out));
    EXPECT_EQ(12u, server.generatePingReply(out, 0x1234567));
    EXPECT_EQ("80 03 00 06 00 00 00 04 01 23 45 67", hex(drain(out)));
}

TEST(SPDYCodecGenerateTest, ResetStatusPerVersion)
{
    struct Case {
        SPDYVersion version;
        ErrorCode status;
        uint32_t written;
    } cases[] = {
        { SPDY3, ErrorCode::NO_ERROR, 1 },
        { SPDY3, ErrorCode::CANCEL, 5 },
        { SPDY3, ErrorCode::STREAM_ALREADY_CLOSED, 9 },
        { SPDY3_1, ErrorCode::FRAME_TOO_LARGE, 11 },
        { SPDY2, ErrorCode::NO_ERROR, 1 },
        { SPDY2, ErrorCode::FLOW_CONTROL_ERROR, 7 },
        { SPDY2, ErrorCode::STREAM_IN_USE, 1 },
        { SPDY2, ErrorCode::STREAM_ALREADY_CLOSED, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.status));
        SPDYCodec codec(UP, c.version);
        mossbank::IOBufQueue out;
        EXPECT_EQ(16u, codec.generateRstStream(0x80000003, out, c.status));
        uint16_t cv = c.version == SPDY2 ? 2 : 3;
        // The stream id goes out as its low 32 bits, as given.
        EXPECT_EQ(hex(controlFrame(cv, 3, 0, be32(0x80000003) + be32(c.written))), hex(drain(out)));
        EXPECT_TRUE(codec.isReusable());
    }
}

TEST(SPDYCodecGenerateTest, GoawayOncePerSession)
{
    struct Case {
        SPDYVersion version;
        const char* bytes;
    } cases[] = {
        { SPDY2, "80 02 00 07 00 00 00 04 00 00 00 03" },
        { SPDY3, "80 03 00 07 00 00 00 08 00 00 00 03 00 00 00 06" },
        { SPDY3_1, "80 03 00 07 00 00 00 08 00 00 00 03 00 00 00 06" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        CodecHarness h(DOWN, c.version);
        Pairs request = h.major == 2 ? Pairs { { "method", "GET" }, { "url", "/" }, { "version", "HTTP/1.1" } }
                                     : Pairs { { ":method", "GET" }, { ":path", "/" } };
        h.feeder.feed(synStreamFrame(h.major, 3, 0, 0, 0x01, h.block(request)));
        ASSERT_EQ("begin 3, headers 3, eom 3", h.callback.joined());
        mossbank::IOBufQueue out;
        size_t expectedSize = c.version == SPDY2 ? 12 : 16;
        EXPECT_EQ(expectedSize, h.codec.generateRstStream(0, out, ErrorCode::INTERNAL_ERROR));
        EXPECT_EQ(c.bytes, hex(drain(out)));
        EXPECT_FALSE(h.codec.isReusable());
        EXPECT_EQ(0u, h.codec.generateRstStream(0, out, ErrorCode::INTERNAL_ERROR));
        EXPECT_TRUE(out.empty());
    }
}

TEST(SPDYCodecGenerateTest, SettingsLayoutPerVersion)
{
    SPDYCodec v3(UP, SPDY3);
    mossbank::IOBufQueue out;
    EXPECT_EQ(28u, v3.generateSettings(out));
    EXPECT_EQ("80 03 00 04 01 00 00 14 00 00 00 02 00 00 00 04 00 00 00 64 00 00 00 07 00 01 00 00", hex(drain(out)));

    // spdy/2 writes the id/flags word little-endian: id first.
    SPDYCodec v2(UP, SPDY2);
    v2.setEgressInitialWindowSize(0x01020304);
    v2.setMaxConcurrentIncomingStreams(10);
    EXPECT_EQ(28u, v2.generateSettings(out));
    EXPECT_EQ("80 02 00 04 01 00 00 14 00 00 00 02 04 00 00 00 00 00 00 0a 07 00 00 00 01 02 03 04", hex(drain(out)));
}

TEST(SPDYCodecGenerateTest, WindowUpdatesPerVersion)
{
    struct Case {
        SPDYVersion version;
        uint64_t stream;
        size_t size;
    } cases[] = {
        { SPDY2, 1, 0 },
        { SPDY3, 0, 0 },
        { SPDY3, 1, 16 },
        { SPDY3_1, 0, 16 },
        { SPDY3_1, 5, 16 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.version)) + "/" + std::to_string(c.stream));
        SPDYCodec codec(UP, c.version);
        mossbank::IOBufQueue out;
        EXPECT_EQ(c.size, codec.generateWindowUpdate(c.stream, 65536, out));
        std::string bytes = drain(out);
        std::string expected = c.size ? controlFrame(3, 9, 0, be32(static_cast<uint32_t>(c.stream)) + be32(65536)) : "";
        EXPECT_EQ(hex(expected), hex(bytes));
    }
}

TEST(SPDYCodecGenerateTest, BodyAndEndOfMessage)
{
    SPDYCodec codec(UP, SPDY3);
    mossbank::IOBufQueue out;
    auto body = toIOBuf("hello");
    body->appendChain(toIOBuf("world"));
    const uint8_t* payload = body->data();
    EXPECT_EQ(10u, codec.generateBody(1, out, std::move(body), true));
    auto chain = out.move();
    EXPECT_EQ("00 00 00 01 01 00 00 0a", hex(toString(chain.get()).substr(0, 8)));
    EXPECT_EQ("helloworld", toString(chain.get()).substr(8));
    EXPECT_EQ(payload, chain->next()->data()) << "the body is not copied";

    EXPECT_EQ(0u, codec.generateBody(3, out, mossbank::IOBuf::create(0), true));
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(8u, codec.generateEOM(3, out));
    EXPECT_EQ("00 00 00 03 01 00 00 00", hex(drain(out)));
    EXPECT_EQ(4u, codec.generateBody(5, out, toIOBuf("abcd"), false));
    EXPECT_EQ("00 00 00 05 00 00 00 04 61 62 63 64", hex(drain(out)));
    EXPECT_EQ(0u, codec.generateChunkHeader(5, out, 10));
    EXPECT_EQ(0u, codec.generateChunkTerminator(5, out));
    EXPECT_EQ(0u, codec.generateTrailers(5, out, HTTPHeaders()));
    EXPECT_TRUE(out.empty());
}

TEST(SPDYCodecGenerateTest, RequestSynStreamPerVersion)
{
    struct Case {
        SPDYVersion version;
        Pairs expected;
    } cases[] = {
        { SPDY2,
            { { "method", "GET" }, { "scheme", "https" }, { "url", "https://example.com/a?b=1" },
                { "version", "HTTP/1.1" }, { "accept", "*/*" }, { "te", "trailers" }, { "trailer", "X-T" },
                { "user-agent", "test" } } },
        { SPDY3,
            { { ":host", "example.com" }, { ":method", "GET" }, { ":path", "/a?b=1" }, { ":scheme", "https" },
                { ":version", "HTTP/1.1" }, { "accept", "*/*" }, { "te", "trailers" }, { "trailer", "X-T" },
                { "user-agent", "test" } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.version));
        const int major = majorOf(c.version);
        SPDYCodec codec(UP, c.version);
        mossbank::IOBufQueue out;
        HTTPHeaderSize size;
        HTTPMessage msg = getRequest();
        msg.setPriority(1);
        codec.generateHeader(1, out, msg, HTTPCodec::NoTransaction, &size);
        std::string frame = drain(out);
        PeerDecompressor peer(major);
        DecodedFrame decoded = decodeSynFrame(peer, major, frame, 18);
        std::string fixed = controlFrame(static_cast<uint16_t>(major), 1, 0, be32(1) + be32(0), frame.size() - 8);
        fixed.push_back(static_cast<char>(1 << (major == 2 ? 6 : 5)));
        fixed.push_back('\0');
        EXPECT_EQ(hex(fixed), hex(decoded.fixed));
        EXPECT_TRUE(peer.didAskForDictionary);
        // The zlib header names the dictionary by its Adler-32.
        EXPECT_EQ(major == 2 ? "df a2 51 b2" : "e3 c6 a7 c2", hex(decoded.block.substr(2, 4)));
        Pairs pairs = decoded.pairs;
        EXPECT_EQ(c.expected, pairs) << "sorted by code and name, lower-cased, connection headers dropped";
        EXPECT_EQ(decoded.block.size(), size.compressed);
        EXPECT_EQ(nameValueBlock(major, c.expected).size(), size.uncompressed);

        // The next block continues the stream.
        codec.generateHeader(3, out, msg);
        decoded = decodeSynFrame(peer, major, drain(out), 18);
        EXPECT_FALSE(peer.didAskForDictionary);
        EXPECT_EQ(c.expected, decoded.pairs);
    }
}

TEST(SPDYCodecGenerateTest, PriorityBits)
{
    struct Case {
        SPDYVersion version;
        int8_t priority;
        uint16_t recordedVersion;
        uint8_t firstByte;
    } cases[] = {
        { SPDY3, -1, 3, 0xe0 },
        { SPDY3, -1, 0, 0x60 },
        { SPDY3, 7, 0, 0xe0 },
        { SPDY3_1, 0, 0, 0x00 },
        { SPDY2, 3, 0, 0xc0 },
        { SPDY2, -1, 2, 0xc0 },
        { SPDY2, 5, 0, 0x40 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.priority) + "/" + std::to_string(c.recordedVersion));
        SPDYCodec codec(UP, c.version);
        HTTPMessage msg = getRequest();
        msg.setPriority(c.priority);
        msg.setSPDYVersion(c.recordedVersion);
        mossbank::IOBufQueue out;
        codec.generateHeader(1, out, msg);
        std::string frame = drain(out);
        EXPECT_EQ(c.firstByte, static_cast<uint8_t>(frame[16]));
        EXPECT_EQ(0, frame[17]);
        EXPECT_EQ(0, frame[4]) << "no FIN on SYN_STREAM";
    }
}

TEST(SPDYCodecGenerateTest, PushedStreamIsUnidirectional)
{
    SPDYCodec server(DOWN, SPDY3);
    HTTPMessage msg = getRequest();
    mossbank::IOBufQueue out;
    server.generateHeader(2, out, msg, 1);
    std::string frame = drain(out);
    EXPECT_EQ("80 03 00 01 02", hex(frame.substr(0, 5)));
    EXPECT_EQ(hex(be32(2) + be32(1)), hex(frame.substr(8, 8)));
}

TEST(SPDYCodecGenerateDeathTest, RequestOnAnEvenStreamStops)
{
    SPDYCodec codec(UP, SPDY3);
    HTTPMessage msg = getRequest();
    mossbank::IOBufQueue out;
    EXPECT_DEATH(codec.generateHeader(2, out, msg), "Invalid txn ids txn=2 assocTxn=0");
}

TEST(SPDYCodecGenerateTest, ReplySynReplyPerVersion)
{
    for (SPDYVersion version : { SPDY2, SPDY3 }) {
        SCOPED_TRACE(static_cast<int>(version));
        const int major = majorOf(version);
        const size_t fixedSize = major == 2 ? 14 : 12;
        SPDYCodec codec(DOWN, version);
        PeerDecompressor peer(major);
        HTTPMessage msg;
        msg.setStatusCode(200);
        msg.setStatusMessage("OK");
        msg.getHeaders().add("Content-Type", "text/html");
        msg.getHeaders().add("Status", "dropped on spdy/2");
        msg.getHeaders().add("Version", "dropped on spdy/2");
        msg.getHeaders().add("X-Empty", "");
        mossbank::IOBufQueue out;
        codec.generateHeader(5, out, msg);
        DecodedFrame decoded = decodeSynFrame(peer, major, drain(out), fixedSize);
        std::string fixed = controlFrame(static_cast<uint16_t>(major), 2, 0,
            be32(5) + (major == 2 ? std::string(2, '\0') : std::string()), decoded.block.size() + fixedSize - 8);
        EXPECT_EQ(hex(fixed), hex(decoded.fixed));
        std::map<std::string, std::string> pairs(decoded.pairs.begin(), decoded.pairs.end());
        const std::string status = major == 2 ? "status" : ":status";
        const std::string versionName = major == 2 ? "version" : ":version";
        EXPECT_EQ("200 OK", pairs[status]);
        EXPECT_EQ("HTTP/1.1", pairs[versionName]);
        EXPECT_EQ("text/html", pairs["content-type"]);
        EXPECT_FALSE(pairs["date"].empty()) << "a Date header is added";
        if (major == 2) {
            EXPECT_EQ(4u, pairs.size()) << "Status, Version and the empty value dropped";
            EXPECT_EQ(0u, pairs.count("x-empty"));
        } else {
            EXPECT_EQ("dropped on spdy/2", pairs["status"]);
            EXPECT_EQ("", pairs["x-empty"]);
        }

        // A message with its own Date keeps it.
        HTTPMessage dated;
        dated.setStatusCode(404);
        dated.getHeaders().add("Date", "Tue, 01 Jan 2013 00:00:00 GMT");
        codec.generateHeader(7, out, dated);
        decoded = decodeSynFrame(peer, major, drain(out), fixedSize);
        pairs = std::map<std::string, std::string>(decoded.pairs.begin(), decoded.pairs.end());
        EXPECT_EQ("Tue, 01 Jan 2013 00:00:00 GMT", pairs["date"]);
        EXPECT_EQ("404", pairs[status]);
    }
}

TEST(SPDYCodecGenerateTest, RefusesHeaderBlocksTheWireCannotCarry)
{
    using Testing::HTTPPart;
    for (SPDYVersion version : { SPDY2, SPDY3 }) {
        const int major = majorOf(version);
        for (const Testing::HostileHTTPValue& hostile : Testing::hostileHTTPValues()) {
            SCOPED_TRACE(std::to_string(major) + ": " + hostile.label);
            HTTPMessage request;
            request.setMethod(hostile.part == HTTPPart::Method ? hostile.text : "GET");
            request.setURL(hostile.part == HTTPPart::Target ? hostile.text : "/a");
            request.getHeaders().add("Host", "example.com");
            HTTPMessage response;
            response.setStatusCode(200);
            if (hostile.part == HTTPPart::HeaderName) {
                request.getHeaders().add(hostile.text, "v");
                response.getHeaders().add(hostile.text, "v");
            } else if (hostile.part == HTTPPart::HeaderValue) {
                // A NUL would split the value into two on the peer.
                request.getHeaders().add("X-Value", hostile.text);
                response.setStatusMessage(hostile.text);
            }

            SPDYCodec client(UP, version);
            PeerDecompressor peer(major);
            mossbank::IOBufQueue out;
            try {
                client.generateHeader(1, out, request);
                ADD_FAILURE() << "written";
            } catch (const HTTPException& e) {
                EXPECT_EQ(HTTPException::EGRESS, e.getDirection());
                EXPECT_EQ(QuintarError::MalformedInput, e.getQuintarError()) << e.what();
            }
            EXPECT_TRUE(out.empty());
            // The compression context saw nothing of the refused block.
            client.generateHeader(3, out, getRequest());
            DecodedFrame next = decodeSynFrame(peer, major, drain(out), 18);
            EXPECT_TRUE(peer.didAskForDictionary);
            EXPECT_EQ(be32(3), next.fixed.substr(8, 4));
            EXPECT_NE(std::find(next.pairs.begin(), next.pairs.end(), std::make_pair(std::string("user-agent"), std::string("test"))),
                next.pairs.end());

            if (hostile.part == HTTPPart::HeaderName || hostile.part == HTTPPart::HeaderValue) {
                SPDYCodec server(DOWN, version);
                EXPECT_THROW(server.generateHeader(1, out, response), HTTPException);
                EXPECT_TRUE(out.empty());
            }
        }
    }
}

TEST(SPDYCodecGenerateTest, EncodingJoinsValuesOfOneName)
{
    SPDYCodec codec(UP, SPDY3);
    PeerDecompressor peer(3);
    std::string b("b"), a("a"), xa("X-A"), xaLower("x-a"), one("1"), two("2"), three("3");
    std::vector<NameValueRef> refs { { HEADER_OTHER, b, one }, { HEADER_OTHER, a, two }, { HEADER_OTHER, b, three },
        { HEADER_OTHER, xa, one }, { HEADER_OTHER, xaLower, two } };
    std::unique_ptr<mossbank::IOBuf> out;
    HTTPHeaderSize size;
    codec.encodeHeaderBlock(out, refs, 10, &size);
    std::string bytes = toString(out.get());
    EXPECT_EQ(std::string(10, '\0'), bytes.substr(0, 10)) << "headroom in front of the block";
    Pairs pairs = parseNameValueBlock(3, peer.decompress(bytes.substr(10)));
    ASSERT_EQ(4u, pairs.size());
    // Names that differ in case are separate pairs (sorted "X-A" < "a").
    EXPECT_EQ((std::pair<std::string, std::string>("x-a", "1")), pairs[0]);
    EXPECT_EQ((std::pair<std::string, std::string>("a", "2")), pairs[1]);
    EXPECT_EQ("b", pairs[2].first);
    EXPECT_TRUE(pairs[2].second == std::string("1\0" "3", 3) || pairs[2].second == std::string("3\0" "1", 3));
    EXPECT_EQ((std::pair<std::string, std::string>("x-a", "2")), pairs[3]);
}

TEST(SPDYCodecGenerateTest, LargeAndIncompressibleBlocksFitTheBound)
{
    std::mt19937 random(7);
    for (int level : { 0, 1, 9 }) {
        SCOPED_TRACE(level);
        SPDYCodec sender(UP, SPDY3, level);
        SPDYCodec receiver(DOWN, SPDY3);
        RecordingCallback cb;
        receiver.setCallback(&cb);
        for (size_t length : { 0ul, 1ul, 100ul, 1000ul, 4096ul, 65535ul, 70000ul }) {
            SCOPED_TRACE(length);
            std::string value(length, '\0');
            for (char& ch : value)
                ch = static_cast<char>(0x21 + random() % 90);
            HTTPMessage msg = getRequest();
            msg.getHeaders().add("X-Noise", value);
            mossbank::IOBufQueue out;
            HTTPCodec::StreamID stream = sender.createStream();
            sender.generateHeader(stream, out, msg);
            cb.events.clear();
            receiver.onIngress(*toIOBuf(drain(out)));
            ASSERT_EQ("begin " + std::to_string(stream) + ", headers " + std::to_string(stream), cb.joined());
            if (length > 0) {
                EXPECT_EQ(value, cb.messages[stream]->getHeaders().getSingleValue(HEADER_OTHER));
            }
        }
    }
}

TEST(SPDYCodecGenerateTest, SharedContextsIndependentStreams)
{
    const auto& context = SPDYCodec::getDeflateContext(SPDY3, 0);
    EXPECT_EQ(&context, &SPDYCodec::getDeflateContext(SPDY3, 0));
    EXPECT_NE(&context, &SPDYCodec::getDeflateContext(SPDY3, 1));
    EXPECT_NE(&context, &SPDYCodec::getDeflateContext(SPDY2, 0));

    // Two codecs of one configuration: each starts a fresh primed stream.
    SPDYCodec first(UP, SPDY3), second(UP, SPDY3);
    HTTPMessage msg = getRequest();
    mossbank::IOBufQueue out;
    first.generateHeader(1, out, msg);
    std::string a = drain(out);
    first.generateHeader(3, out, msg);
    std::string later = drain(out);
    second.generateHeader(1, out, msg);
    EXPECT_EQ(a, drain(out));
    EXPECT_NE(a.size(), later.size()) << "a continued stream refers back to the first block";
}
