// The SPDY codec's ingress: frames written by hand, header blocks compressed
// by the test's own zlib stream, errors as the codec reports them.
#include <ti/quintar/lib/http/codec/SPDYCodec.h>

#include "SPDYTestSupport.h"

#include <gtest/gtest.h>

using namespace halvora::quintar;
using namespace spdy_test;

namespace {

constexpr auto UP = TransportDirection::UPSTREAM;
constexpr auto DOWN = TransportDirection::DOWNSTREAM;
const SPDYVersion kVersions[] = { SPDY2, SPDY3, SPDY3_1 };

std::string versionName(SPDYVersion v)
{
    return v == SPDY2 ? "spdy/2" : v == SPDY3 ? "spdy/3" : "spdy/3.1";
}

Pairs responsePairs(int major)
{
    if (major == 2)
        return { { "status", "200 OK" }, { "version", "HTTP/1.1" }, { "content-type", "text/plain" } };
    return { { ":status", "200 OK" }, { ":version", "HTTP/1.1" }, { "content-type", "text/plain" } };
}

void expectSessionError(const RecordingCallback& cb, uint64_t lastGood = 0)
{
    ASSERT_FALSE(cb.errors.empty()) << cb.joined();
    const HTTPException& e = cb.errors.back();
    EXPECT_EQ("error 0", cb.events.back());
    EXPECT_EQ("SPDYCodec session error last_good_stream_id=" + std::to_string(lastGood) + " status=1",
        std::string(e.what()));
    EXPECT_EQ(HTTPException::INGRESS_AND_EGRESS, e.getDirection());
    EXPECT_EQ(QuintarError::ParseHeader, e.getQuintarError());
    EXPECT_EQ(ErrorCode::PROTOCOL_ERROR, e.getCodecStatusCode());
    EXPECT_EQ(0u, e.getHttpStatusCode());
    EXPECT_NE(nullptr, e.getCurrentIngressBuf());
}

} // namespace

TEST(SPDYCodecTest, AnswersFlowControlAndProtocolQueries)
{
    struct Case {
        SPDYVersion version;
        bool stream, session;
        const char* protocol;
    } cases[] = {
        { SPDY2, false, false, "spdy/2" },
        { SPDY3, true, false, "spdy/3" },
        { SPDY3_1, true, true, "spdy/3" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(versionName(c.version));
        SPDYCodec codec(UP, c.version);
        EXPECT_EQ(c.stream, codec.supportsStreamFlowControl());
        EXPECT_EQ(c.session, codec.supportsSessionFlowControl());
        EXPECT_EQ(c.protocol, codec.getCodecProtocolString());
        EXPECT_TRUE(codec.supportsParallelRequests());
        EXPECT_TRUE(codec.isReusable());
        EXPECT_FALSE(codec.isBusy());
        EXPECT_EQ(65536u, codec.getIngressInitialWindowSize());
        EXPECT_EQ(1u, codec.createStream());
        EXPECT_EQ(3u, codec.createStream());
        SPDYCodec server(DOWN, c.version);
        EXPECT_EQ(2u, server.createStream());
        EXPECT_EQ(4u, server.createStream());
    }
}

TEST(SPDYCodecTest, ParsesReplyBodyAndEndPerVersion)
{
    for (SPDYVersion version : kVersions) {
        SCOPED_TRACE(versionName(version));
        CodecHarness h(UP, version);
        std::string raw = nameValueBlock(h.major, responsePairs(h.major));
        std::string block = h.peer.compress(raw);
        std::string bytes = synReplyFrame(h.major, 1, 0, block) + dataFrame(1, 0, "hello ")
            + dataFrame(1, 0x01, "world");
        EXPECT_EQ(bytes.size(), h.feeder.feed(bytes));
        EXPECT_EQ("begin 1, headers 1, body 1 6, body 1 5, eom 1", h.callback.joined());
        const HTTPMessage& msg = *h.callback.messages[1];
        EXPECT_EQ(200, msg.getStatusCode());
        EXPECT_EQ("OK", msg.getStatusMessage());
        EXPECT_EQ("1.1", msg.getVersionString());
        EXPECT_EQ("text/plain", msg.getHeaders().getSingleValue(HEADER_CONTENT_TYPE));
        EXPECT_EQ(1u, msg.getHeaders().size());
        EXPECT_EQ(h.major, msg.getSPDYVersion());
        EXPECT_EQ(-1, msg.getPriority());
        EXPECT_EQ(block.size(), msg.getIngressHeaderSize().compressed);
        EXPECT_EQ(raw.size(), msg.getIngressHeaderSize().uncompressed);
        EXPECT_EQ("hello world", h.callback.bodies[1]);

        // The next block continues the same zlib stream (no dictionary
        // request); a reply carrying FIN ends its message at once.
        h.callback.events.clear();
        bytes = synReplyFrame(h.major, 3, 0x01, h.block(responsePairs(h.major)));
        EXPECT_EQ(bytes.size(), h.feeder.feed(bytes));
        EXPECT_EQ("begin 3, headers 3, eom 3", h.callback.joined());
    }
}

TEST(SPDYCodecTest, WaitsForCompleteFramesAndSplitsDataAsItArrives)
{
    CodecHarness h(UP, SPDY3);
    // Fewer than 8 bytes: nothing consumed.
    std::string reply = synReplyFrame(3, 1, 0, h.block(responsePairs(3)));
    EXPECT_EQ(0u, h.codec.onIngress(*toIOBuf(reply.substr(0, 7))));
    // A partial control frame: only its header is consumed.
    auto chain = toIOBuf(reply.substr(0, reply.size() - 1));
    EXPECT_EQ(8u, h.codec.onIngress(*chain));
    EXPECT_TRUE(h.callback.events.empty());
    EXPECT_EQ(reply.size() - 8, h.codec.onIngress(*toIOBuf(reply.substr(8))));
    EXPECT_EQ("begin 1, headers 1", h.callback.joined());

    // A data frame in three reads: three bodies, then the end.
    h.callback.events.clear();
    std::string data = dataFrame(1, 0x01, "abcdefghij");
    h.feeder.feed(data.substr(0, 11));
    h.feeder.feed(data.substr(11, 4));
    h.feeder.feed(data.substr(15));
    EXPECT_EQ("body 1 3, body 1 4, body 1 3, eom 1", h.callback.joined());

    // An empty data frame with FIN: an empty body, then the end.
    h.callback.events.clear();
    EXPECT_EQ(8u, h.feeder.feed(dataFrame(1, 0x01, "")));
    EXPECT_EQ("body 1 0, eom 1", h.callback.joined());

    // A control frame of the largest length is waited for, not rejected.
    h.callback.events.clear();
    std::string huge = controlFrame(3, 99, 0, std::string(100, 'x'), 0xffffff);
    EXPECT_EQ(8u, h.codec.onIngress(*toIOBuf(huge)));
    EXPECT_TRUE(h.callback.events.empty());
}

TEST(SPDYCodecTest, DataSharesTheInputBuffers)
{
    CodecHarness h(UP, SPDY3);
    auto input = toIOBuf(dataFrame(1, 0, "payload"));
    struct Keeper : RecordingCallback {
        void onBody(HTTPCodec::StreamID, std::unique_ptr<mossbank::IOBuf> chain) override { kept = std::move(chain); }
        std::unique_ptr<mossbank::IOBuf> kept;
    } keeper;
    h.codec.setCallback(&keeper);
    h.codec.onIngress(*input);
    ASSERT_TRUE(keeper.kept);
    EXPECT_EQ(input->data() + 8, keeper.kept->data());
}

TEST(SPDYCodecTest, ControlFramesPerVersion)
{
    for (SPDYVersion version : kVersions) {
        SCOPED_TRACE(versionName(version));
        const bool v2 = version == SPDY2;
        const auto cv = static_cast<uint16_t>(v2 ? 2 : 3);
        CodecHarness h(UP, version);
        std::string settingsPayload = be32(3);
        // MAX_CONCURRENT_STREAMS 50, INITIAL_WINDOW_SIZE 1000, and a
        // persisted entry that is ignored. spdy/2 writes the id word
        // little-endian.
        auto entry = [&](uint32_t id, uint8_t flags, uint32_t value) {
            uint32_t word = static_cast<uint32_t>(flags) << 24 | id;
            std::string e;
            if (v2) {
                for (int i = 0; i < 4; ++i)
                    e.push_back(static_cast<char>(word >> (8 * i)));
            } else {
                e = be32(word);
            }
            return e + be32(value);
        };
        settingsPayload += entry(4, 0, 50) + entry(7, 0, 1000) + entry(4, 0x02, 7);
        std::string bytes = controlFrame(cv, 4, 0x01, settingsPayload)
            + controlFrame(cv, 3, 0, be32(0x80000005) + be32(5)) // RST_STREAM, reserved bit set
            + controlFrame(cv, 6, 0, be32(2)) // ping request (server's parity)
            + controlFrame(cv, 6, 0, be32(7)) // reply to a ping never sent: dropped
            + controlFrame(cv, 7, 0, v2 ? be32(9) : be32(9) + be32(1))
            + controlFrame(cv, 9, 0, be32(0x80000001) + be32(0x80000400))
            + controlFrame(cv, 99, 0, "ignored") // unknown type: skipped
            + controlFrame(cv, 10, 0, "") // CREDENTIAL (spdy/3.0: must fail its length check)
            ;
        // An empty CREDENTIAL fails spdy/3.0's length check; on the other
        // versions it is an unknown frame and skipped.
        if (version != SPDY3)
            bytes += controlFrame(cv, 6, 0, be32(4));
        if (v2)
            bytes += controlFrame(cv, 5, 0, "");
        EXPECT_EQ(bytes.size(), h.feeder.feed(bytes));
        std::string expected = "maxstreams 50, initwindow 1000, abort 5, ping 2, goaway 9, window 1 1024";
        if (version == SPDY3)
            expected += ", error 0";
        else
            expected += ", ping 4";
        EXPECT_EQ(expected, h.callback.joined());
        EXPECT_EQ(1000u, h.codec.getIngressInitialWindowSize());
        EXPECT_EQ(50u, h.codec.ingressSettings().getSetting(4, 0));
    }
}

TEST(SPDYCodecTest, CredentialIsSkippedOnSPDY3)
{
    CodecHarness h(UP, SPDY3);
    std::string payload = std::string("\x00\x01", 2) + be32(3) + "prf" + be32(4) + "cert";
    std::string bytes = controlFrame(3, 10, 0, payload) + controlFrame(3, 6, 0, be32(2));
    EXPECT_EQ(bytes.size(), h.feeder.feed(bytes));
    EXPECT_EQ("ping 2", h.callback.joined());

    // A proof length running past the frame fails the session.
    CodecHarness bad(UP, SPDY3);
    bytes = controlFrame(3, 10, 0, std::string("\x00\x01", 2) + be32(0xfffffffe) + "x");
    EXPECT_EQ(bytes.size(), bad.feeder.feed(bytes));
    expectSessionError(bad.callback);
}

TEST(SPDYCodecTest, PingParity)
{
    SPDYCodec client(UP, SPDY3);
    SPDYCodec server(DOWN, SPDY3);
    RecordingCallback clientEvents, serverEvents;
    client.setCallback(&clientEvents);
    server.setCallback(&serverEvents);
    mossbank::IOBufQueue out;
    client.generatePingRequest(out); // 1
    client.generatePingRequest(out); // 3
    server.onIngress(*toIOBuf(drain(out)));
    EXPECT_EQ("ping 1, ping 3", serverEvents.joined());
    server.generatePingReply(out, 3);
    server.generatePingReply(out, 5); // never sent by the client
    server.generatePingRequest(out); // 2
    client.onIngress(*toIOBuf(drain(out)));
    EXPECT_EQ("pong 3, ping 2", clientEvents.joined());
}

TEST(SPDYCodecTest, MalformedFramesFailTheSession)
{
    struct Case {
        const char* what;
        TransportDirection direction;
        SPDYVersion version;
        std::string bytes;
    } cases[] = {
        { "version 3 on spdy/2", UP, SPDY2, controlFrame(3, 6, 0, be32(2)) },
        { "version 2 on spdy/3.1", UP, SPDY3_1, controlFrame(2, 6, 0, be32(2)) },
        { "RST_STREAM of 7 bytes", UP, SPDY3, controlFrame(3, 3, 0, be32(1) + "abc") },
        { "PING of 5 bytes", UP, SPDY3, controlFrame(3, 6, 0, be32(1) + "x") },
        { "GOAWAY of spdy/3 with 4 bytes", UP, SPDY3, controlFrame(3, 7, 0, be32(1)) },
        { "GOAWAY of spdy/2 with 8 bytes", UP, SPDY2, controlFrame(2, 7, 0, be32(1) + be32(0)) },
        { "WINDOW_UPDATE of 4 bytes", UP, SPDY3, controlFrame(3, 9, 0, be32(1)) },
        { "NOOP with a payload", UP, SPDY2, controlFrame(2, 5, 0, "x") },
        { "SETTINGS with 2 entries in 19 bytes", UP, SPDY3, controlFrame(3, 4, 0, be32(2) + std::string(15, '\0')) },
        { "SETTINGS without a count", UP, SPDY3, controlFrame(3, 4, 0, "") + controlFrame(3, 6, 0, be32(2)) },
        // The count's byte total does not fit 32 bits.
        { "SETTINGS count overflowing", UP, SPDY3, controlFrame(3, 4, 0, be32(0x20000000)) },
        { "INITIAL_WINDOW_SIZE above 2^31-1", UP, SPDY3, controlFrame(3, 4, 0, be32(1) + be32(7) + be32(0x80000000)) },
        { "SYN_STREAM shorter than 10", DOWN, SPDY3, controlFrame(3, 1, 0, be32(1) + be32(0)) },
        { "SYN_REPLY shorter than its fixed part", UP, SPDY2, controlFrame(2, 2, 0, be32(1)) },
        { "HEADERS shorter than its fixed part", UP, SPDY2, controlFrame(2, 8, 0, be32(1)) },
        { "header block that is not zlib", UP, SPDY3, synReplyFrame(3, 1, 0, "not a zlib stream") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SPDYCodec codec(c.direction, c.version);
        RecordingCallback cb;
        codec.setCallback(&cb);
        // Everything offered counts as consumed after a session error.
        std::string input = c.bytes + dataFrame(1, 0, "trailing");
        EXPECT_EQ(input.size(), codec.onIngress(*toIOBuf(input)));
        EXPECT_EQ(1u, cb.events.size()) << cb.joined();
        expectSessionError(cb);
        EXPECT_EQ(input, toString(cb.errors.back().getCurrentIngressBuf()));
    }
}

TEST(SPDYCodecTest, HeaderBlockDecompressionFailuresFailTheSession)
{
    for (SPDYVersion version : kVersions) {
        SCOPED_TRACE(versionName(version));
        const int major = majorOf(version);
        // Compressed with the other version's dictionary.
        PeerCompressor wrong(major, Z_DEFAULT_COMPRESSION, dictionaryFor(major == 2 ? 3 : 2));
        CodecHarness h(UP, version);
        std::string bytes = synReplyFrame(major, 1, 0, wrong.compress(nameValueBlock(major, responsePairs(major))));
        EXPECT_EQ(bytes.size(), h.feeder.feed(bytes));
        expectSessionError(h.callback);

        // A block whose list claims more pairs than it holds.
        CodecHarness t(UP, version);
        std::string raw = nameValueBlock(major, responsePairs(major));
        raw[major == 2 ? 1 : 3] = 9;
        bytes = synReplyFrame(major, 1, 0, t.peer.compress(raw));
        EXPECT_EQ(bytes.size(), t.feeder.feed(bytes));
        expectSessionError(t.callback);
    }
}

TEST(SPDYCodecTest, OversizedDecompressedBlockFailsStreamAndSession)
{
    CodecHarness h(UP, SPDY3);
    std::string raw = nameValueBlock(3, { { "x", std::string(0x1000000, 'a') } });
    std::string bytes = synReplyFrame(3, 1, 0, h.peer.compress(raw));
    EXPECT_EQ(bytes.size(), h.feeder.feed(bytes));
    EXPECT_EQ("error 1 new, error 0", h.callback.joined());
    EXPECT_EQ(ErrorCode::FRAME_TOO_LARGE, h.callback.errors[0].getCodecStatusCode());
    expectSessionError(h.callback);
}

TEST(SPDYCodecTest, SynStreamIdRules)
{
    struct Case {
        const char* what;
        TransportDirection direction;
        std::vector<std::pair<uint32_t, uint32_t>> streams; // id, associated id
        uint8_t flags;
        std::string expected;
    } cases[] = {
        { "client stream on a server", DOWN, { { 1, 0 } }, 0, "begin 1, headers 1" },
        { "push on a client", UP, { { 2, 1 } }, 0x02, "push 2 1, headers 2" },
        { "push without UNIDIRECTIONAL", UP, { { 2, 1 } }, 0, "error 2 new" },
        { "odd id on a client", UP, { { 3, 0 } }, 0x02, "error 0" },
        { "even id on a server", DOWN, { { 2, 0 } }, 0, "error 0" },
        { "stream 0", DOWN, { { 0, 0 } }, 0, "error 0" },
        { "duplicate stream", DOWN, { { 5, 0 }, { 5, 0 }, { 7, 0 } }, 0,
            "begin 5, headers 5, error 5 new, begin 7, headers 7" },
        { "stream below the last", DOWN, { { 5, 0 }, { 3, 0 } }, 0, "begin 5, headers 5, error 0" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CodecHarness h(c.direction, SPDY3);
        std::string bytes;
        for (auto [id, assoc] : c.streams) {
            Pairs pairs = c.direction == UP
                ? Pairs { { ":status", "200" }, { ":version", "HTTP/1.1" } }
                : Pairs { { ":method", "GET" }, { ":path", "/" }, { ":version", "HTTP/1.1" } };
            bytes += synStreamFrame(3, id, assoc, 0, c.flags, h.block(pairs));
        }
        EXPECT_EQ(bytes.size(), h.feeder.feed(bytes));
        EXPECT_EQ(c.expected, h.callback.joined());
        if (c.expected.find("error 0") != std::string::npos)
            expectSessionError(h.callback, c.streams.size() > 1 ? 5 : 0);
        if (c.expected.find("error 5 new") != std::string::npos || c.expected.find("error 2 new") != std::string::npos) {
            const HTTPException& e = h.callback.errors[0];
            EXPECT_EQ(HTTPException::INGRESS_AND_EGRESS, e.getDirection());
            EXPECT_EQ(ErrorCode::PROTOCOL_ERROR, e.getCodecStatusCode());
            uint32_t id = c.streams.back().first == 7 ? 5 : 2;
            std::string ids = std::to_string(id);
            EXPECT_EQ("SPDYCodec stream error: txn=" + ids + " status=1 exception: new=1 txnID=" + ids
                    + " statusCode=1 message=",
                std::string(e.what()));
        }
    }
}

TEST(SPDYCodecTest, RefusesStreamsBeyondTheAdvertisedLimit)
{
    CodecHarness h(DOWN, SPDY3);
    h.codec.setMaxConcurrentIncomingStreams(2);
    h.callback.incomingStreams = 2;
    std::string bytes = synStreamFrame(3, 1, 0, 0, 0x01, h.block({ { ":method", "GET" }, { ":path", "/" } }));
    h.feeder.feed(bytes);
    EXPECT_EQ("error 1 new", h.callback.joined()) << "no end of message after a failed SYN_STREAM";
    EXPECT_EQ(ErrorCode::REFUSED_STREAM, h.callback.errors[0].getCodecStatusCode());
    // The header block was consumed: the zlib streams stay in step.
    h.callback.incomingStreams = 1;
    h.callback.events.clear();
    h.feeder.feed(synStreamFrame(3, 3, 0, 0, 0x01, h.block({ { ":method", "GET" }, { ":path", "/b" } })));
    EXPECT_EQ("begin 3, headers 3, eom 3", h.callback.joined());
    EXPECT_EQ("/b", h.callback.messages[3]->getURL());
}

TEST(SPDYCodecTest, RepliesOnlyOnOddStreamsOfAClient)
{
    struct Case {
        TransportDirection direction;
        uint32_t stream;
        const char* expected;
    } cases[] = {
        { UP, 1, "begin 1, headers 1, eom 1" },
        { UP, 2, "error 2 new" },
        { UP, 0, "error 0 new" },
        { DOWN, 1, "error 1 new" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.stream));
        CodecHarness h(c.direction, SPDY3);
        h.feeder.feed(synReplyFrame(3, c.stream, 0x01, h.block(responsePairs(3))));
        EXPECT_EQ(c.expected, h.callback.joined());
    }
}

TEST(SPDYCodecTest, HeaderBlockListErrorsFailOneStream)
{
    struct Case {
        const char* what;
        Pairs pairs;
        const char* text;
    } cases[] = {
        { "empty name", { { "", "x" } }, "empty header name" },
        { "upper-case name", { { "Content-Type", "x" } }, "Invalid header value" },
        { "name byte 0x80", { { "a\x80", "x" } }, "Invalid header value" },
        { "name byte 0x7f", { { "a\x7f", "x" } }, "Invalid header value" },
        { "trailing zero", { { "x", std::string("a\0", 2) } }, "Empty value" },
        { "two zeros", { { "x", std::string("a\0\0b", 4) } }, "Empty value" },
        { "leading zero", { { "x", std::string("\0a", 2) } }, "Empty value" },
        { "expansion over 80 KiB",
            { { "x", std::string(100, 'a') + std::string(1, '\0') + std::string(41000, 'b') + std::string(1, '\0')
                        + std::string(41000, 'c') } },
            "Expanded headers too large" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (uint16_t type : { 2, 8 }) {
            CodecHarness h(UP, SPDY3);
            Pairs pairs = responsePairs(3);
            pairs.insert(pairs.end(), c.pairs.begin(), c.pairs.end());
            std::string block = h.block(pairs);
            std::string bytes = type == 2 ? synReplyFrame(3, 1, 0x01, block) : headersFrame(3, 1, 0x01, block);
            bytes += dataFrame(1, 0x01, "x");
            EXPECT_EQ(bytes.size(), h.feeder.feed(bytes));
            // HEADERS belongs to a known stream: its error is not new.
            EXPECT_EQ(type == 2 ? "error 1 new, body 1 1, eom 1" : "error 1, body 1 1, eom 1", h.callback.joined());
            ASSERT_EQ(1u, h.callback.errors.size());
            EXPECT_NE(std::string::npos, std::string(h.callback.errors[0].what()).find(std::string("message=") + c.text));
        }
    }
}

TEST(SPDYCodecTest, ZeroSeparatedValuesBecomeSeparateHeaders)
{
    CodecHarness h(UP, SPDY3);
    Pairs pairs = responsePairs(3);
    pairs.emplace_back("x", std::string("a\0b", 3));
    pairs.emplace_back("set-cookie", std::string("c=1\0d=2\0e=3", 11));
    pairs.emplace_back("empty", "");
    h.feeder.feed(synReplyFrame(3, 1, 0, h.block(pairs)));
    ASSERT_EQ("begin 1, headers 1", h.callback.joined());
    std::vector<std::string> seen;
    h.callback.messages[1]->getHeaders().forEach(
        [&](HeaderCode, const std::string& name, const std::string& value) { seen.push_back(name + "=" + value); });
    std::vector<std::string> expected { "Content-Type=text/plain", "x=a", "Set-Cookie=c=1", "empty=", "x=b",
        "Set-Cookie=d=2", "Set-Cookie=e=3" };
    EXPECT_EQ(expected, seen);
}

TEST(SPDYCodecTest, EmptyHeadersFrameConsumesOnlyItsFixedPart)
{
    for (SPDYVersion version : kVersions) {
        SCOPED_TRACE(versionName(version));
        CodecHarness h(UP, version);
        std::string bytes = headersFrame(h.major, 1, 0x01, "") + controlFrame(h.major, 6, 0, be32(2));
        EXPECT_EQ(bytes.size(), h.feeder.feed(bytes));
        EXPECT_EQ("eom 1, ping 2", h.callback.joined());
    }
}

TEST(SPDYCodecTest, AfterGoawayNewStreamsAreDropped)
{
    CodecHarness h(DOWN, SPDY3);
    h.feeder.feed(synStreamFrame(3, 1, 0, 0, 0x01, h.block({ { ":method", "GET" }, { ":path", "/" } })));
    mossbank::IOBufQueue out;
    EXPECT_EQ(16u, h.codec.generateRstStream(0, out, ErrorCode::NO_ERROR));
    EXPECT_FALSE(h.codec.isReusable());
    h.callback.events.clear();
    h.feeder.feed(synStreamFrame(3, 3, 0, 0, 0x01, h.block({ { ":method", "GET" }, { ":path", "/" } }))
        + dataFrame(1, 0x01, "z"));
    EXPECT_EQ("body 1 1, eom 1", h.callback.joined());
}

TEST(SPDYCodecTest, ResetDuringHeadersSuppressesTheEnd)
{
    CodecHarness h(DOWN, SPDY3);
    struct Resetter : RecordingCallback {
        void onHeadersComplete(HTTPCodec::StreamID stream, std::unique_ptr<HTTPMessage> msg) override
        {
            RecordingCallback::onHeadersComplete(stream, std::move(msg));
            mossbank::IOBufQueue out;
            codec->generateRstStream(stream, out, ErrorCode::CANCEL);
        }
        SPDYCodec* codec = nullptr;
    } resetter;
    resetter.codec = &h.codec;
    h.codec.setCallback(&resetter);
    h.feeder.feed(synStreamFrame(3, 1, 0, 0, 0x01, h.block({ { ":method", "GET" }, { ":path", "/" } })));
    EXPECT_EQ("begin 1, headers 1", resetter.joined());
}

TEST(SPDYCodecTest, FailUnknownStreamReportsInvalidStream)
{
    CodecHarness h(UP, SPDY3);
    h.codec.failUnknownStream(7);
    ASSERT_EQ("error 7 new", h.callback.joined());
    const HTTPException& e = h.callback.errors[0];
    EXPECT_EQ("SPDYCodec stream error: txn=7 status=2 exception: ", std::string(e.what()));
    EXPECT_EQ(ErrorCode::INVALID_STREAM, e.getCodecStatusCode());
    EXPECT_EQ(nullptr, e.getCurrentIngressBuf());
}

TEST(SPDYCodecTest, ByteAtATimeGivesTheSameEvents)
{
    for (SPDYVersion version : kVersions) {
        SCOPED_TRACE(versionName(version));
        const int major = majorOf(version);
        auto conversation = [&](PeerCompressor& peer) {
            // Blocks compressed in sending order.
            std::string reply = peer.compress(nameValueBlock(major, responsePairs(major)));
            std::string headers = peer.compress(nameValueBlock(major, { { "a", "b" } }));
            return controlFrame(static_cast<uint16_t>(major), 4, 0, be32(0)) + synReplyFrame(major, 1, 0, reply)
                + dataFrame(1, 0, "abc") + headersFrame(major, 1, 0, headers)
                + controlFrame(static_cast<uint16_t>(major), 6, 0, be32(2)) + dataFrame(1, 0x01, "");
        };
        CodecHarness whole(UP, version), pieces(UP, version);
        whole.feeder.feed(conversation(whole.peer));
        pieces.feeder.feedInPieces(conversation(pieces.peer), 1);
        EXPECT_EQ("begin 1, headers 1, body 1 3, ping 2, body 1 0, eom 1", whole.callback.joined());
        // Byte by byte, the data frame arrives in three single-byte bodies.
        EXPECT_EQ("begin 1, headers 1, body 1 1, body 1 1, body 1 1, ping 2, body 1 0, eom 1",
            pieces.callback.joined());
    }
}

// Every truncation and every single-byte corruption of a valid conversation
// must end in events or errors, never in a crash or a read past the input
// (AddressSanitizer watches the reads).
TEST(SPDYCodecTest, TruncationAndCorruptionSweep)
{
    for (SPDYVersion version : kVersions) {
        SCOPED_TRACE(versionName(version));
        const int major = majorOf(version);
        const auto cv = static_cast<uint16_t>(major);
        PeerCompressor peer(major);
        std::string reply = peer.compress(nameValueBlock(major, responsePairs(major)));
        std::string push = peer.compress(nameValueBlock(major, { { "x", "y" } }));
        std::string headers = peer.compress(nameValueBlock(major, { { "a", std::string("b\0c", 3) } }));
        // INITIAL_WINDOW_SIZE 1000; spdy/2's id word is little-endian.
        std::string windowEntry = (major == 2 ? std::string("\x07\0\0\0", 4) : be32(7)) + be32(1000);
        std::string bytes = controlFrame(cv, 4, 0, be32(1) + windowEntry) + synReplyFrame(major, 1, 0, reply)
            + synStreamFrame(major, 2, 1, 1, 0x02, push) + dataFrame(1, 0, "hello") + headersFrame(major, 1, 0, headers)
            + controlFrame(cv, 9, 0, be32(1) + be32(100)) + controlFrame(cv, 6, 0, be32(2))
            + controlFrame(cv, 3, 0, be32(2) + be32(5)) + controlFrame(cv, 7, 0, major == 2 ? be32(2) : be32(2) + be32(0))
            + dataFrame(1, 0x01, "");
        for (size_t cut = 0; cut <= bytes.size(); ++cut) {
            SPDYCodec codec(UP, version);
            RecordingCallback cb;
            codec.setCallback(&cb);
            auto input = toIOBuf(bytes.substr(0, cut));
            size_t consumed = codec.onIngress(*input);
            ASSERT_LE(consumed, cut);
            if (cut == bytes.size()) {
                ASSERT_EQ(cut, consumed) << cb.joined();
                ASSERT_EQ("initwindow 1000, begin 1, headers 1, push 2 1, headers 2, body 1 5, window 1 100, ping 2, "
                          "abort 2, goaway 2, body 1 0, eom 1",
                    cb.joined());
            }
        }
        const uint8_t flips[] = { 0xff, 0x80, 0x01 };
        for (size_t pos = 0; pos < bytes.size(); ++pos) {
            for (uint8_t flip : flips) {
                std::string corrupt = bytes;
                corrupt[pos] = static_cast<char>(corrupt[pos] ^ flip);
                SPDYCodec codec(UP, version);
                RecordingCallback cb;
                codec.setCallback(&cb);
                Feeder feeder(codec);
                // Split in two reads so that partial frames are exercised too.
                feeder.feed(corrupt.substr(0, pos));
                feeder.feed(corrupt.substr(pos));
            }
        }
    }
}
