// HTTP messages: kinds, methods, status, versions, keep-alive, header
// tokens, URL splitting and priorities.
#include <ti/quintar/lib/http/HTTPMessage.h>
#include <ti/quintar/lib/http/ParsedURL.h>

#include <gtest/gtest.h>

#include <boost/variant/get.hpp>

#include <cstdlib>
#include <ctime>
#include <string>

using namespace halvora::quintar;

namespace {

// Method results as text, so failures print readably.
[[maybe_unused]] std::string nameOf(boost::optional<HTTPMethod> method)
{
    return method ? methodToString(*method) : "none";
}

std::string text(const mossbank::hvstring& value)
{
    return std::string(value.begin(), value.end());
}

} // namespace

TEST(HTTPMessage, Defaults)
{
    TimePoint before = getCurrentTime();
    HTTPMessage msg;
    EXPECT_GE(msg.getStartTime(), before);
    EXPECT_LE(msg.getStartTime(), getCurrentTime());
    EXPECT_EQ(msg.getSeqNo(), -1);
    EXPECT_EQ(msg.getVersionString(), "1.0");
    EXPECT_EQ(msg.getHTTPVersion(), HTTPMessage::kHTTPVersion10);
    EXPECT_TRUE(msg.isHTTP10());
    EXPECT_TRUE(msg.wantsKeepAlive());
    EXPECT_FALSE(msg.isChunked());
    EXPECT_FALSE(msg.isUpgraded());
    EXPECT_FALSE(msg.isSecure());
    EXPECT_EQ(msg.getSPDYVersion(), 0);
    EXPECT_EQ(msg.getPriority(), 0);
    EXPECT_EQ(msg.getTrailers(), nullptr);
    EXPECT_EQ(msg.getHeaders().size(), 0u);
    EXPECT_EQ(msg.getIngressHeaderSize().compressed, 0u);
    EXPECT_EQ(msg.getIngressHeaderSize().uncompressed, 0u);
}

TEST(HTTPMessage, KnownAndCustomMethods)
{
    struct Case {
        const char* given;
        boost::optional<HTTPMethod> method;
        const char* methodString;
    } cases[] = {
        {"get", HTTPMethod::GET, "GET"},
        {"Connect", HTTPMethod::CONNECT, "CONNECT"},
        {"purge", boost::none, "PURGE"},
        {"m-Search", boost::none, "M-SEARCH"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        HTTPMessage msg;
        msg.setMethod(c.given);
        EXPECT_EQ(nameOf(msg.getMethod()), nameOf(c.method));
        EXPECT_EQ(msg.getMethodString(), c.methodString);
    }
    HTTPMessage none;
    EXPECT_FALSE(none.getMethod());
    EXPECT_EQ(none.getMethodString(), "");
}

TEST(HTTPMessage, KindIsFixedByFirstUse)
{
    HTTPMessage response;
    EXPECT_EQ(response.getStatusCode(), 0);
    EXPECT_THROW(response.setMethod("GET"), boost::bad_get);
    EXPECT_THROW(response.getPath(), boost::bad_get);
    EXPECT_THROW(response.setURL("/x"), boost::bad_get);

    HTTPMessage request;
    request.setMethod("POST");
    EXPECT_THROW(request.setStatusCode(200), boost::bad_get);
    EXPECT_THROW(request.getStatusMessage(), boost::bad_get);
    EXPECT_EQ(nameOf(request.getMethod()), "POST");
    try {
        request.getStatusCode();
        FAIL() << "no exception";
    } catch (const boost::bad_get& error) {
        EXPECT_STREQ(error.what(), "boost::bad_get: failed value get using boost::get");
    }
}

TEST(HTTPMessage, StatusAndVersionTextStayInStep)
{
    HTTPMessage msg;
    msg.setStatusCode(404);
    msg.setStatusMessage("Not Found");
    EXPECT_EQ(msg.getStatusCode(), 404);
    EXPECT_EQ(msg.getStatusCodeString(), "404");
    EXPECT_EQ(msg.getStatusMessage(), "Not Found");
    msg.setStatusCode(65535);
    EXPECT_EQ(msg.getStatusCodeString(), "65535");

    msg.setHTTPVersion(1, 1);
    EXPECT_EQ(msg.getVersionString(), "1.1");
    EXPECT_FALSE(msg.isHTTP10());
    msg.setHTTPVersion(255, 0);
    EXPECT_EQ(msg.getVersionString(), "255.0");
    msg.setHTTPVersion(1, 0);
    EXPECT_TRUE(msg.isHTTP10());
}

TEST(HTTPMessage, KeepAliveDecision)
{
    struct Case {
        uint8_t major;
        uint8_t minor;
        std::vector<const char*> connection;
        bool keepAlive;
    } cases[] = {
        {1, 0, {}, false},
        {1, 0, {"Keep-Alive"}, true},
        {1, 0, {"KEEP-ALIVE"}, true},
        {1, 0, {"keep-alive, close"}, false},
        {1, 0, {"keep-alive2"}, false},
        {1, 1, {}, true},
        {1, 1, {"foo, close"}, false},
        {1, 1, {"closed"}, true},
        {1, 1, {"upgrade", "Close"}, false},
        {2, 0, {}, true},
        {0, 9, {"keep-alive"}, false},
    };
    for (const auto& c : cases) {
        HTTPMessage msg;
        msg.setHTTPVersion(c.major, c.minor);
        std::string label = msg.getVersionString();
        for (const char* value : c.connection) {
            msg.getHeaders().add("Connection", value);
            label += std::string(" [") + value + "]";
        }
        SCOPED_TRACE(label);
        EXPECT_EQ(msg.decideKeepAlive(), c.keepAlive);
    }
}

TEST(HTTPMessage, HeaderTokensMustStandAlone)
{
    struct Case {
        const char* value;
        const char* token;
        bool caseSensitive;
        bool found;
    } cases[] = {
        {"close", "close", false, true},
        {"  close  , foo", "close", false, true},
        {"foo,\tclose", "close", false, true},
        {"foo,\r\n close\r\n", "close", false, true},
        {"enclose", "close", false, false},
        {"close-now", "close", false, false},
        {"x close", "close", false, false},
        {"enclose, close", "close", false, true},
        {"CLOSE", "close", false, true},
        {"CLOSE", "close", true, false},
        {"Close", "Close", true, true},
        {"", "close", false, false},
        {",,", "close", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.value) + " / " + c.token);
        HTTPMessage msg;
        msg.getHeaders().add("Connection", c.value);
        msg.getHeaders().add("X-Other", c.token);
        EXPECT_EQ(msg.hasHeaderToken(HEADER_CONNECTION, c.token, c.caseSensitive), c.found);
    }

    HTTPMessage several;
    several.getHeaders().add("Upgrade", "closed");
    several.getHeaders().add("Upgrade", "a, close");
    EXPECT_TRUE(several.hasHeaderToken(HEADER_UPGRADE, "close", false));
    EXPECT_FALSE(several.hasHeaderToken(HEADER_CONNECTION, "close", false));
}

TEST(HTTPMessage, SetURLSplitsPathAndQuery)
{
    HTTPMessage msg;
    ParsedURL parsed = msg.setURL("http://example.com/a/b?x=1#frag");
    EXPECT_TRUE(parsed.valid());
    EXPECT_EQ(msg.getURL(), "http://example.com/a/b?x=1#frag");
    EXPECT_EQ(msg.getPath(), "/a/b");
    EXPECT_EQ(msg.getQueryString(), "x=1");

    // A malformed URL is stored, but path and query keep their values.
    parsed = msg.setURL("/p#f?q");
    EXPECT_FALSE(parsed.valid());
    EXPECT_EQ(msg.getURL(), "/p#f?q");
    EXPECT_EQ(msg.getPath(), "/a/b");
    EXPECT_EQ(msg.getQueryString(), "x=1");

    msg.setPath("/direct");
    msg.setQueryString("k=v");
    EXPECT_EQ(msg.getPath(), "/direct");
    EXPECT_EQ(msg.getQueryString(), "k=v");
}

TEST(ParsedURL, Splitting)
{
    struct Case {
        const char* url;
        bool valid;
        const char* scheme = "";
        const char* host = "";
        const char* hostNoBrackets = "";
        const char* hostAndPort = "";
        uint16_t port = 0;
        const char* path = "";
        const char* query = "";
        const char* fragment = "";
    } cases[] = {
        {"HTTP://h1:8080/a/b?x=1#top", true, "HTTP", "h1", "h1", "h1:8080", 8080, "/a/b", "x=1", "top"},
        {"https://[::1]:443/", true, "https", "[::1]", "::1", "[::1]:443", 443, "/", "", ""},
        {"https://[::1]/x", true, "https", "[::1]", "::1", "[::1]", 0, "/x", "", ""},
        {"http://example.com", true, "http", "example.com", "example.com", "example.com", 0, "", "", ""},
        {"/p?q#f", true, "", "", "", "", 0, "/p", "q", "f"},
        {"/p", true, "", "", "", "", 0, "/p", "", ""},
        {"/p?a?b", true, "", "", "", "", 0, "/p", "a?b", ""},
        {"?q", true, "", "", "", "", 0, "", "q", ""},
        {"#f", true, "", "", "", "", 0, "", "", "f"},
        {"host:80", true, "", "host", "host", "host:80", 80, "", "", ""},
        {"host: 80", true, "", "host", "host", "host: 80", 80, "", "", ""},
        {"host:0080/x", true, "", "host", "host", "host:0080", 80, "/x", "", ""},
        {"[::1]:8443", true, "", "[::1]", "::1", "[::1]:8443", 8443, "", "", ""},
        {"host", true, "", "host", "host", "host", 0, "", "", ""},
        {"/p#f?q", false},
        {"", false},
        {"host:99999", false},
        {"host:65536", false},
        {"host:80x", false},
        {"host:", false},
        {"[::1:80", false},
        {"::1]:80", false},
        {"]x[:80", false},
        {"ftp://host/x", false},
        {"http://", false},
        {"http://host:70000/", false},
        {"http:// space/", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        ParsedURL url(c.url);
        EXPECT_EQ(text(url.url()), c.url);
        ASSERT_EQ(url.valid(), c.valid);
        if (!c.valid)
            continue;
        EXPECT_EQ(text(url.scheme()), c.scheme);
        EXPECT_EQ(text(url.host()), c.host);
        EXPECT_EQ(text(url.hostNoBrackets()), c.hostNoBrackets);
        EXPECT_EQ(text(url.hostAndPort()), c.hostAndPort);
        EXPECT_EQ(url.port(), c.port);
        EXPECT_EQ(text(url.path()), c.path);
        EXPECT_EQ(text(url.query()), c.query);
        EXPECT_EQ(text(url.fragment()), c.fragment);
    }
}

TEST(HTTPMessage, NormalizedPriority)
{
    struct Case {
        int8_t priority;
        uint16_t spdyVersion;
        int8_t normalized;
    } cases[] = {
        {-1, 2, 3},
        {-1, 3, 7},
        {-1, 0, 3},
        {-4, 2, 0},
        {-8, 3, 0},
        {0, 3, 0},
        {5, 2, 5},
    };
    for (const auto& c : cases) {
        HTTPMessage msg;
        msg.setPriority(c.priority);
        msg.setSPDYVersion(c.spdyVersion);
        EXPECT_EQ(msg.getNormalizedPriority(), c.normalized) << int(c.priority) << " spdy/" << c.spdyVersion;
        EXPECT_EQ(msg.getPriority(), c.priority);
    }
}

TEST(HTTPMessage, CopyDuplicatesHeadersAndTrailers)
{
    HTTPMessage original;
    original.setMethod("PUT");
    original.setURL("/upload?id=3");
    original.getHeaders().add("X-Custom", "1");
    auto trailers = std::make_unique<HTTPHeaders>();
    trailers->add("X-Checksum", "abc");
    original.setTrailers(std::move(trailers));
    original.setChunked(true);
    original.setSecure(true);
    original.setSeqNo(4);

    HTTPMessage copy(original);
    original.getTrailers()->remove("X-Checksum");
    original.getHeaders().remove("X-Custom");
    ASSERT_NE(copy.getTrailers(), nullptr);
    EXPECT_TRUE(copy.getTrailers()->exists("x-checksum"));
    EXPECT_TRUE(copy.getHeaders().exists("x-custom"));
    EXPECT_EQ(nameOf(copy.getMethod()), "PUT");
    EXPECT_EQ(copy.getPath(), "/upload");
    EXPECT_EQ(copy.getQueryString(), "id=3");
    EXPECT_TRUE(copy.isChunked());
    EXPECT_TRUE(copy.isSecure());
    EXPECT_TRUE(copy.wantsKeepAlive());
    EXPECT_EQ(copy.getSeqNo(), 4);

    HTTPMessage moved(std::move(copy));
    EXPECT_EQ(moved.getPath(), "/upload");
    EXPECT_TRUE(moved.getTrailers()->exists("X-Checksum"));
}

TEST(HTTPMessage, DateHeaderFormat)
{
    // For example "Sun, 06 Nov 1994 08:49:37 GMT".
    std::string date = HTTPMessage::formatDateHeader();
    ASSERT_EQ(date.size(), 29u) << date;
    struct tm parsed {};
    const char* end = strptime(date.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &parsed);
    ASSERT_NE(end, nullptr) << date;
    EXPECT_EQ(*end, '\0') << date;
    time_t now = time(nullptr);
    EXPECT_LE(std::abs(static_cast<long>(timegm(&parsed) - now)), 5L) << date;
}
