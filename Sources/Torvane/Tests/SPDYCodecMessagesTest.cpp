// SPDY name/value lists to HTTP messages and back.
#include <ti/quintar/lib/http/codec/SPDYCodec.h>
#include <ti/quintar/lib/http/codec/SPDYUtil.h>

#include "SPDYTestSupport.h"

#include <gtest/gtest.h>

using namespace halvora::quintar;
using namespace spdy_test;

namespace {

constexpr auto UP = TransportDirection::UPSTREAM;
constexpr auto DOWN = TransportDirection::DOWNSTREAM;

// Feeds one SYN_STREAM (downstream) or SYN_REPLY (upstream) carrying `pairs`.
void receive(CodecHarness& h, const Pairs& pairs)
{
    std::string block = h.block(pairs);
    if (h.codec.getTransportDirection() == DOWN)
        h.feeder.feed(synStreamFrame(h.major, 1, 0, 0, 0, block));
    else
        h.feeder.feed(synReplyFrame(h.major, 1, 0, block));
}

} // namespace

TEST(SPDYCodecMessagesTest, RequestFromSPDY3Pairs)
{
    CodecHarness h(DOWN, SPDY3);
    receive(h, { { ":method", "GET" }, { ":path", "/a?b=1" }, { ":scheme", "https" }, { ":host", "h" },
                   { ":version", "HTTP/1.1" }, { "user-agent", "u" } });
    ASSERT_EQ("begin 1, headers 1", h.callback.joined());
    const HTTPMessage& msg = *h.callback.messages[1];
    EXPECT_EQ("GET", msg.getMethodString());
    EXPECT_EQ("/a?b=1", msg.getURL());
    EXPECT_EQ("/a", msg.getPath());
    EXPECT_EQ("b=1", msg.getQueryString());
    EXPECT_TRUE(msg.isSecure());
    EXPECT_EQ("1.1", msg.getVersionString());
    EXPECT_EQ("h", msg.getHeaders().getSingleValue(HEADER_HOST));
    EXPECT_EQ("u", msg.getHeaders().getSingleValue(HEADER_USER_AGENT));
    EXPECT_EQ("gzip, deflate", msg.getHeaders().getSingleValue(HEADER_ACCEPT_ENCODING));
    EXPECT_EQ(3u, msg.getHeaders().size());
}

TEST(SPDYCodecMessagesTest, RequestFromSPDY2Pairs)
{
    struct Case {
        const char* url;
        const char* host; // "" for none
    } cases[] = {
        { "http://h:8/x", "h:8" },
        { "http://h/x", "h" },
        { "/x", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        CodecHarness h(DOWN, SPDY2);
        receive(h, { { "method", "post" }, { "url", c.url }, { "version", "http/1.0" }, { "scheme", "http" },
                       { "host-like", "kept" } });
        ASSERT_EQ("begin 1, headers 1", h.callback.joined());
        const HTTPMessage& msg = *h.callback.messages[1];
        EXPECT_EQ("POST", msg.getMethodString());
        EXPECT_EQ(c.url, msg.getURL());
        EXPECT_EQ("1.0", msg.getVersionString());
        EXPECT_FALSE(msg.isSecure());
        EXPECT_EQ(c.host, msg.getHeaders().getSingleValue(HEADER_HOST));
        EXPECT_TRUE(msg.getHeaders().exists("host-like"));
    }
}

TEST(SPDYCodecMessagesTest, AcceptEncodingAlwaysOffersGzipAndDeflate)
{
    struct Case {
        std::vector<std::string> values;
        std::vector<std::string> expected;
    } cases[] = {
        { { "gzip" }, { "gzip, deflate" } },
        { { "deflate;q=0" }, { "deflate;q=0, gzip, deflate" } },
        { { "GZIP, deflate" }, { "GZIP, deflate" } },
        { { "gzip;q=0.0001, deflate" }, { "gzip;q=0.0001, deflate, gzip" } },
        { {}, { "gzip, deflate" } },
        { { "" }, { "", "gzip, deflate" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.values.empty() ? "absent" : c.values[0]);
        CodecHarness h(DOWN, SPDY3);
        Pairs pairs { { ":method", "GET" }, { ":path", "/" } };
        for (const auto& v : c.values)
            pairs.emplace_back("accept-encoding", v);
        receive(h, pairs);
        ASSERT_EQ("begin 1, headers 1", h.callback.joined());
        std::vector<std::string> seen;
        h.callback.messages[1]->getHeaders().forEach([&](HeaderCode code, const std::string&, const std::string& value) {
            if (code == HEADER_ACCEPT_ENCODING)
                seen.push_back(value);
        });
        EXPECT_EQ(c.expected, seen);
    }
}

TEST(SPDYCodecMessagesTest, ResponseStatusLine)
{
    struct Case {
        const char* status;
        int code; // 0: "Invalid status code"
        const char* message;
    } cases[] = {
        { "200 OK", 200, "OK" },
        { "200", 200, "" },
        { "404 Not Found", 404, "Not Found" },
        { "999 x", 999, "x" },
        { "99", 0, "" },
        { "1000", 0, "" },
        { "2x", 0, "" },
        { "", 0, "" },
        { " 200 OK", 0, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        CodecHarness h(UP, SPDY3);
        receive(h, { { ":status", c.status }, { ":version", "HTTP/1.1" } });
        if (c.code) {
            ASSERT_EQ("begin 1, headers 1", h.callback.joined());
            EXPECT_EQ(c.code, h.callback.messages[1]->getStatusCode());
            EXPECT_EQ(c.message, h.callback.messages[1]->getStatusMessage());
            continue;
        }
        ASSERT_EQ("error 1 new", h.callback.joined());
        const HTTPException& e = h.callback.errors[0];
        EXPECT_EQ(ErrorCode::PROTOCOL_ERROR, e.getCodecStatusCode()) << exceptionToString(e);
        EXPECT_NE(std::string::npos, std::string(e.what()).find("Invalid status code"));
        ASSERT_NE(nullptr, e.getPartialMsg());
        EXPECT_EQ(0, e.getPartialMsg()->getStatusCode());
    }
}

TEST(SPDYCodecMessagesTest, BadValuesAnnounceTheStreamAndAnswer400)
{
    struct Case {
        SPDYVersion version;
        Pairs pairs;
    } cases[] = {
        { SPDY3, { { ":method", "CONNECT" }, { ":path", "/" } } },
        { SPDY3, { { ":method", "GE T" }, { ":path", "/" } } },
        { SPDY3, { { ":method", "GET" }, { ":path", "/a b" } } },
        { SPDY3, { { ":method", "GET" }, { ":path", "/" }, { "x", "a\tb" } } },
        { SPDY3, { { ":method", "GET" }, { ":path", "/" }, { "x", "a\r\n" } } },
        { SPDY3, { { ":method", "GET" }, { ":path", "/" }, { "x(", "1" } } },
        { SPDY2, { { "method", "GET" }, { "url", "/\x7f" } } },
        { SPDY2, { { "method", "GET" }, { "url", "/" }, { "x", "a\x01" } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pairs.back().first + "=" + c.pairs.back().second);
        CodecHarness h(DOWN, c.version);
        receive(h, c.pairs);
        ASSERT_EQ("begin 1 null, error 1", h.callback.joined());
        const HTTPException& e = h.callback.errors[0];
        EXPECT_EQ(HTTPException::INGRESS, e.getDirection());
        EXPECT_EQ(400u, e.getHttpStatusCode());
        EXPECT_EQ(ErrorCode::NONE, e.getCodecStatusCode());
        EXPECT_EQ("SPDYCodec stream error: txn=1 status=400 exception: new=0 txnID=1 statusCode=400 message=Bad header value",
            std::string(e.what()));
        ASSERT_NE(nullptr, e.getPartialMsg());
        EXPECT_GE(e.getPartialMsg()->getHeaders().size(), 1u) << "the offending pair travels with the message";
    }
}

TEST(SPDYCodecMessagesTest, DuplicateHeadersFailTheStream)
{
    CodecHarness h(DOWN, SPDY3);
    receive(h, { { ":method", "GET" }, { ":path", "/" }, { "x", "1" }, { "x", "2" } });
    ASSERT_EQ("error 1 new", h.callback.joined());
    EXPECT_NE(std::string::npos, std::string(h.callback.errors[0].what()).find("Duplicate header value"));
    EXPECT_EQ(2u, h.callback.errors[0].getPartialMsg()->getHeaders().size());
}

TEST(SPDYCodecMessagesTest, StatusHeaderOnAServer)
{
    for (SPDYVersion version : { SPDY2, SPDY3 }) {
        CodecHarness h(DOWN, version);
        Pairs pairs = version == SPDY2 ? Pairs { { "method", "GET" }, { "url", "/" }, { "status", "200" } }
                                       : Pairs { { ":method", "GET" }, { ":path", "/" }, { ":status", "200" } };
        receive(h, pairs);
        ASSERT_EQ("begin 1, headers 1", h.callback.joined());
        EXPECT_EQ(version == SPDY2, h.callback.messages[1]->getHeaders().exists("Status"));
    }
}

TEST(SPDYCodecMessagesTest, RoundTripThroughTwoCodecs)
{
    for (SPDYVersion version : { SPDY2, SPDY3, SPDY3_1 }) {
        SCOPED_TRACE(static_cast<int>(version));
        SPDYCodec client(UP, version), server(DOWN, version);
        RecordingCallback clientEvents, serverEvents;
        client.setCallback(&clientEvents);
        server.setCallback(&serverEvents);
        mossbank::IOBufQueue wire;
        for (int i = 0; i < 3; ++i) {
            HTTPMessage request;
            request.setMethod("PUT");
            request.setURL("/p/" + std::to_string(i) + "?q=1");
            request.setSecure(true);
            request.getHeaders().add("Host", "example.org:8443");
            request.getHeaders().add("Cookie", "a=1");
            request.getHeaders().add("Cookie", "b=2");
            HTTPCodec::StreamID stream = client.createStream();
            client.generateHeader(stream, wire, request);
            client.generateBody(stream, wire, toIOBuf("body"), true);
            server.onIngress(*toIOBuf(drain(wire)));
            const HTTPMessage& got = *serverEvents.messages[stream];
            EXPECT_EQ("PUT", got.getMethodString());
            EXPECT_EQ(version == SPDY2 ? "https://example.org:8443/p/" + std::to_string(i) + "?q=1"
                                       : "/p/" + std::to_string(i) + "?q=1",
                got.getURL());
            EXPECT_TRUE(got.isSecure());
            EXPECT_EQ("example.org:8443", got.getHeaders().getSingleValue(HEADER_HOST));
            std::vector<std::string> cookies;
            got.getHeaders().forEach([&](HeaderCode code, const std::string&, const std::string& value) {
                if (code == HEADER_COOKIE)
                    cookies.push_back(value);
            });
            std::sort(cookies.begin(), cookies.end());
            EXPECT_EQ((std::vector<std::string> { "a=1", "b=2" }), cookies);
            EXPECT_EQ("body", serverEvents.bodies[stream]);

            HTTPMessage response;
            response.setStatusCode(201);
            response.setStatusMessage("Created");
            response.getHeaders().add("Content-Length", "0");
            server.generateHeader(stream, wire, response);
            server.generateEOM(stream, wire);
            clientEvents.events.clear();
            client.onIngress(*toIOBuf(drain(wire)));
            EXPECT_EQ("begin " + std::to_string(stream) + ", headers " + std::to_string(stream) + ", body "
                    + std::to_string(stream) + " 0, eom " + std::to_string(stream),
                clientEvents.joined());
            EXPECT_EQ(201, clientEvents.messages[stream]->getStatusCode());
            EXPECT_EQ("Created", clientEvents.messages[stream]->getStatusMessage());
            EXPECT_EQ("0", clientEvents.messages[stream]->getHeaders().getSingleValue(HEADER_CONTENT_LENGTH));
        }
        EXPECT_TRUE(std::none_of(serverEvents.events.begin(), serverEvents.events.end(),
            [](const std::string& e) { return e.rfind("error", 0) == 0; }))
            << serverEvents.joined();
    }
}

TEST(SPDYUtilTest, HeaderNames)
{
    struct Case {
        std::string name;
        bool valid;
    } cases[] = {
        { "content-type", true },
        { "x_y.z~!#$%&'*+-^`|", true },
        { "a b", true },
        { "0123456789", true },
        { "\x80\xff", true },
        { "Content-Type", false },
        { "a:b", false },
        { "a(b", false },
        { "a)b", false },
        { "a,b", false },
        { "a@b", false },
        { "a[b", false },
        { "a\\b", false },
        { "a]b", false },
        { "a{b", false },
        { "a\x7f", false },
        { "a\tb", false },
        { "a\"b", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.valid, SPDYUtil::validateHeaderName(c.name));
    }
}

TEST(SPDYUtilTest, HeaderValues)
{
    struct Case {
        std::string value;
        bool valid;
    } cases[] = {
        { "", true },
        { "text/html; charset=utf-8", true },
        { "a\r\n b", true },
        { "a\r\n\t\t b", true },
        { "\x80\xff", true },
        { "\"unbalanced", true },
        { "\"a\\\"b\"", true },
        { "a\tb", false },
        { "a\x7f", false },
        { "a\r", false },
        { "a\r\n", false },
        { "a\rb", false },
        { "a\r\nb", false },
        { "\"a\\", false },
        { "\"a\\\x01\"", false },
        { "a\\", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(c.valid, SPDYUtil::validateHeaderValue(c.value));
    }
}
