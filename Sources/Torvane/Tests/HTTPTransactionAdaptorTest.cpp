// HTTPTransactionAdaptorTest.cpp: the client adaptor against scripted HTTP
// and TLS peers on loopback.
#include "ti/quintar/httpclient/HTTPTransactionAdaptor.h"

#include "Tests/LoopTestSupport.h"
#include "Tests/SocketTestSupport.h"
#include "Tests/Support/LoopbackServers.h"
#include "Tests/Support/NginxTestClient.h"
#include "Tests/Support/TestCertificateAuthority.h"

#include "ti/quintar/httpclient/HTTPTransactionAdaptorFactory.h"
#include "ti/quintar/lib/transport/TAsyncSocketFactory.h"
#include "ti/quintar/lib/transport/TAsyncSocketTransportFactory.h"

#include <Testing/HostileHTTPValues.h>
#include <Testing/ScopedHostAddresses.h>

#include <gtest/gtest.h>

#include <mutex>

using halvora::quintar::httpclient::HTTPTransactionAdaptorFactory;
using halvora::quintar::httpclient::Request;
using halvora::quintar::httpclient::TransactionInfo;
using mossbank::EventBase;
using namespace torvane_test;

namespace {

// Reads one request (headers, then a Content-Length body); "" on failure.
std::string readRequest(int fd)
{
    std::string data;
    char c;
    while (data.find("\r\n\r\n") == std::string::npos) {
        if (!readExactly(fd, &c, 1))
            return data;
        data.push_back(c);
    }
    size_t at = data.find("Content-Length: ");
    if (at == std::string::npos)
        return data;
    size_t length = std::stoul(data.substr(at + 16));
    std::string body(length, '\0');
    if (length && !readExactly(fd, body.data(), length))
        return data;
    return data + body;
}

// Answers every connection with one scripted response after reading the
// request, and keeps the requests it read.
class ScriptedHttpServer {
public:
    explicit ScriptedHttpServer(std::string response)
        : response_(std::move(response))
    {
        server_ = std::make_unique<LoopbackTcpServer>([this](int fd) {
            std::string request = readRequest(fd);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                requests_.push_back(request);
            }
            if (gate)
                gate->wait();
            writeAll(fd, response_.data(), response_.size());
            drainUntilEof(fd);
        });
    }

    uint16_t port() const { return server_->port(); }
    std::string url(const std::string& path = "/") const { return "http://127.0.0.1:" + std::to_string(port()) + path; }
    std::vector<std::string> requests()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }
    int connectionsHandled() const { return server_->connectionsHandled(); }

    Gate* gate { nullptr };

private:
    std::string response_;
    std::mutex mutex_;
    std::vector<std::string> requests_;
    std::unique_ptr<LoopbackTcpServer> server_;
};

const char* kHelloResponse = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nX-Test: yes\r\n\r\nhello";

std::string requestLine(const std::string& request) { return request.substr(0, request.find("\r\n")); }

std::string requestHeader(const std::string& request, const std::string& name)
{
    std::string key = "\r\n" + name + ": ";
    size_t at = request.find(key);
    if (at == std::string::npos)
        return "<none>";
    size_t start = at + key.size();
    return request.substr(start, request.find("\r\n", start) - start);
}

class HTTPTransactionAdaptorTest : public ::testing::Test {
protected:
    void waitForConnections(ScriptedHttpServer& server, int count)
    {
        auto start = std::chrono::steady_clock::now();
        while (server.connectionsHandled() < count && elapsedMs(start) < 5000)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    EventBase evb;
    TestAdaptorFactory factory { &evb, TestPki::shared().trustedCaPath() };
};

TEST_F(HTTPTransactionAdaptorTest, DeliversTheResponseWithCountsAndTraceEvents)
{
    ScriptedHttpServer server(kHelloResponse);
    ResponseRecorder recorder;
    fetch(factory, evb, recorder, Request { "GET", server.url("/index"), {} });

    EXPECT_EQ(recorder.log, (std::vector<std::string> { "headers 200", "body", "eom" }));
    EXPECT_EQ(recorder.response.statusMessage, "OK");
    EXPECT_EQ(recorder.header("X-Test"), "yes");
    EXPECT_EQ(recorder.body, "hello");
    const TransactionInfo& info = recorder.info;
    EXPECT_EQ(info.protocol, TransactionInfo::kHTTP1x);
    EXPECT_EQ(info.connected, 1);
    EXPECT_EQ(info.newConnection, 1);
    EXPECT_EQ(info.headersSent, 1);
    EXPECT_EQ(info.headersReceived, 1);
    EXPECT_EQ(info.peerAddress.getPort(), server.port());
    EXPECT_GT(info.headerBytesSent, 0u);
    EXPECT_GT(info.headerBytesReceived, 0u);
    EXPECT_EQ(info.bodyBytesReceived, 5u);
    EXPECT_EQ(info.bodyBytesSent, 0u);

    ASSERT_EQ(recorder.traceEvents.size(), 2u);
    EXPECT_EQ(recorder.traceEvents[0].getName(), "dns_resolution");
    EXPECT_EQ(recorder.traceEvents[1].getName(), "transport_connect");
    EXPECT_LT(recorder.traceEvents[0].getID(), recorder.traceEvents[1].getID());
    for (const auto& event : recorder.traceEvents) {
        SCOPED_TRACE(event.getName());
        EXPECT_EQ(event.getParentID(), 0u);
        EXPECT_GT(event.getStartTime().time_since_epoch().count(), 0);
        EXPECT_GE(event.getEndTime(), event.getStartTime());
        EXPECT_TRUE(event.getMetaData().empty());
    }
}

TEST_F(HTTPTransactionAdaptorTest, BuildsTheRequestTargetAndHost)
{
    ScriptedHttpServer server(kHelloResponse);
    std::string authority = "127.0.0.1:" + std::to_string(server.port());
    struct Case {
        std::string url;
        std::string hostHeader; // given by the request; "" for none
        std::string expectedLine;
        std::string expectedHost;
    };
    Case cases[] = {
        { "http://" + authority + "/a/b?x=1&y=2#frag", "", "GET /a/b?x=1&y=2 HTTP/1.1", "127.0.0.1" },
        { "http://" + authority + "?a=1", "", "GET /?a=1 HTTP/1.1", "127.0.0.1" },
        { "http://" + authority, "", "GET / HTTP/1.1", "127.0.0.1" },
        { "HTTP://" + authority + "/caps", "", "GET /caps HTTP/1.1", "127.0.0.1" },
        { "http://" + authority + "/own", "example.org:8080", "GET /own HTTP/1.1", "example.org:8080" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        Request request { "GET", c.url, {} };
        if (!c.hostHeader.empty())
            request.headers.add("Host", c.hostHeader);
        ResponseRecorder recorder;
        fetch(factory, evb, recorder, request);
        EXPECT_EQ(recorder.log.back(), "eom");
        ASSERT_FALSE(server.requests().empty());
        std::string seen = server.requests().back();
        EXPECT_EQ(requestLine(seen), c.expectedLine);
        EXPECT_EQ(requestHeader(seen, "Host"), c.expectedHost);
        EXPECT_EQ(seen.find("Host:"), seen.rfind("Host:")) << "one Host header";
    }
}

TEST_F(HTTPTransactionAdaptorTest, BodyGivenBeforeTheConnectionGoesOutInOrder)
{
    ScriptedHttpServer server(kHelloResponse);
    Request request { "POST", server.url("/upload"), {} };
    request.headers.add("Content-Length", "11");
    ResponseRecorder recorder;
    // All calls happen before the loop runs, so before the connect ends.
    fetch(factory, evb, recorder, request, { "one ", "two ", "six" });
    EXPECT_EQ(recorder.log.back(), "eom");
    ASSERT_EQ(server.requests().size(), 1u);
    std::string seen = server.requests()[0];
    EXPECT_EQ(requestLine(seen), "POST /upload HTTP/1.1");
    EXPECT_EQ(seen.substr(seen.find("\r\n\r\n") + 4), "one two six");
    EXPECT_EQ(recorder.info.bodyBytesSent, 11u);
}

TEST_F(HTTPTransactionAdaptorTest, ErrorsFoundBeforeConnectingComeFromSendHeaders)
{
    struct Case {
        std::string url;
        std::string method;
        bool sendHeadersAnswer;
        std::string error;
        std::vector<std::string> events;
    };
    std::string refused = "http://127.0.0.1:" + std::to_string(closedPortAddress().getPort()) + "/";
    Case cases[] = {
        { "", "GET", false, "invalid uri: ", {} },
        // Only http and https URLs parse as absolute; "ftp:" is then a host
        // with an empty port.
        { "ftp://127.0.0.1/file", "GET", false, "invalid uri: ftp://127.0.0.1/file", {} },
        { "/relative?q", "GET", false, "unsupported scheme: ", {} },
        { "HTTPX://127.0.0.1/", "GET", false, "unsupported scheme: httpx", {} },
        { "http://host.invalid/", "GET", false, "std::exception", {} },
        { refused, "GET", true, "", { "dns_resolution", "transport_connect" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        ResponseRecorder recorder;
        factory.newHandler(&recorder);
        Request request { c.method, c.url, {} };
        bool answer = recorder.requestHandler->sendHeaders(request);
        EXPECT_EQ(answer, c.sendHeadersAnswer);
        if (!answer) {
            // Reported inside the call.
            ASSERT_TRUE(recorder.done);
            EXPECT_EQ(recorder.log, std::vector<std::string> { "error " + c.error });
        }
        Watchdog watchdog(&evb);
        evb.loop();
        ASSERT_TRUE(recorder.done);
        ASSERT_EQ(recorder.log.size(), 1u);
        EXPECT_TRUE(startsWith(recorder.log[0], "error")) << recorder.log[0];
        std::vector<std::string> names;
        for (const auto& event : recorder.traceEvents)
            names.push_back(event.getName());
        EXPECT_EQ(names, c.events);
        EXPECT_EQ(recorder.info.headersSent, 0);
    }
}

TEST_F(HTTPTransactionAdaptorTest, RequestPartsTheWireCannotCarryAreRefusedBeforeConnecting)
{
    using Testing::HTTPPart;
    ScriptedHttpServer server(kHelloResponse);
    for (const Testing::HostileHTTPValue& hostile : Testing::hostileHTTPValues()) {
        SCOPED_TRACE(hostile.label);
        Request request { "GET", server.url("/"), {} };
        std::string error;
        switch (hostile.part) {
        case HTTPPart::Method:
            request.method = hostile.text;
            error = "error Invalid method";
            break;
        case HTTPPart::Target:
            request.url = server.url(hostile.text);
            error = "error invalid uri: ";
            break;
        case HTTPPart::HeaderName:
            request.headers.add(hostile.text, "v");
            error = "error Invalid header name";
            break;
        case HTTPPart::HeaderValue:
            request.headers.add("X-Value", hostile.text);
            error = "error Invalid value of header \"X-Value\"";
            break;
        }
        ResponseRecorder recorder;
        factory.newHandler(&recorder);
        EXPECT_FALSE(recorder.requestHandler->sendHeaders(request));
        ASSERT_TRUE(recorder.done);
        ASSERT_EQ(recorder.log.size(), 1u);
        // A target the URL parser takes is refused by the writer's rule.
        EXPECT_TRUE(startsWith(recorder.log[0], error) || (hostile.part == HTTPPart::Target && recorder.log[0] == "error Invalid request target"))
            << recorder.log[0];
        EXPECT_TRUE(recorder.traceEvents.empty());
        EXPECT_EQ(recorder.info.headersSent, 0);
    }
    Watchdog watchdog(&evb);
    evb.loop();
    EXPECT_EQ(server.connectionsHandled(), 0);
}

TEST_F(HTTPTransactionAdaptorTest, RequestWithoutMethodIsRefusedAfterConnecting)
{
    ScriptedHttpServer server(kHelloResponse);
    LogCapture errors;
    ResponseRecorder recorder;
    fetch(factory, evb, recorder, Request { "", server.url("/"), {} });
    EXPECT_EQ(recorder.log, std::vector<std::string> { "error bad request" });
    EXPECT_TRUE(errors.contains("messageFromRequest() failed"));
    ASSERT_EQ(recorder.traceEvents.size(), 2u);
    EXPECT_EQ(recorder.info.connected, 1);
    EXPECT_EQ(recorder.info.headersSent, 0);
    // The connection went without a request on it.
    waitForConnections(server, 1);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0], "");
}

TEST_F(HTTPTransactionAdaptorTest, CancelStopsTheExchangeAndReportsNothing)
{
    struct Case {
        const char* name;
        bool afterHeaders;
    };
    for (Case c : { Case { "while connecting", false }, Case { "after the response headers", true } }) {
        SCOPED_TRACE(c.name);
        SaturatedListener saturated;
        ScriptedHttpServer server("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial");
        ResponseRecorder recorder;
        factory.newHandler(&recorder);
        std::string url = c.afterHeaders ? server.url("/")
                                         : "http://127.0.0.1:" + std::to_string(saturated.address().getPort()) + "/";
        Request request { "GET", url, {} };
        ASSERT_TRUE(recorder.requestHandler->sendHeaders(request));
        recorder.requestHandler->sendEOM();
        if (c.afterHeaders) {
            auto* handler = recorder.requestHandler;
            recorder.onBodyHook = [&] { handler->cancel(); };
            Watchdog watchdog(&evb);
            evb.loop();
            EXPECT_EQ(recorder.log, (std::vector<std::string> { "headers 200", "body" }));
            waitForConnections(server, 1);
            EXPECT_EQ(server.connectionsHandled(), 1) << "the connection was closed";
        } else {
            recorder.requestHandler->cancel();
            Watchdog watchdog(&evb);
            evb.loop();
            EXPECT_TRUE(recorder.log.empty());
        }
        EXPECT_FALSE(recorder.done);
    }
}

TEST_F(HTTPTransactionAdaptorTest, NegotiatedProtocolSelectsTheCodec)
{
    struct Case {
        std::vector<std::string> offered;
        std::string expected; // log of the exchange
        uint8_t protocol;
        size_t events;
    };
    Case cases[] = {
        { { "http/1.0" }, "eom", TransactionInfo::kHTTP1x, 2 },
        { { "http/1.1" }, "eom", TransactionInfo::kHTTP1x, 2 },
        { {}, "eom", TransactionInfo::kHTTP1x, 2 },
        // The echoing peer sends our own SPDY frames back, which a client
        // refuses; the error shows a SPDY codec was in use (3.1 calls itself
        // spdy/3).
        { { "spdy/3.1" }, "error", TransactionInfo::kSPDY3, 2 },
        { { "spdy/2" }, "error", TransactionInfo::kSPDY2, 2 },
        { { "h2" }, "error Unknown NPN protocol: h2", TransactionInfo::kNoTransaction, 3 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offered.empty() ? "none" : c.offered[0]);
        LoopbackTlsServer server({ TestPki::shared().good().certificatePath, TestPki::shared().good().keyPath, c.offered,
            c.protocol == TransactionInfo::kHTTP1x ? kHelloResponse : "", false });
        TestAdaptorFactory tlsFactory(&evb, TestPki::shared().trustedCaPath());
        tlsFactory.advertised = c.offered;
        ResponseRecorder recorder;
        fetch(tlsFactory, evb, recorder,
            Request { "GET", "HTTPS://localhost:" + std::to_string(server.port()) + "/", {} });
        ASSERT_TRUE(recorder.done);
        EXPECT_TRUE(startsWith(recorder.log.back(), c.expected)) << recorder.log.back();
        EXPECT_EQ(recorder.info.protocol, c.protocol);
        EXPECT_EQ(recorder.traceEvents.size(), c.events);
        if (c.protocol == TransactionInfo::kHTTP1x) {
            EXPECT_EQ(recorder.body, "hello");
        }
    }
}

TEST_F(HTTPTransactionAdaptorTest, LocalhostIsReachedWhicheverAddressTheResolverAnswersFirst)
{
    // A standard Debian machine answers "localhost" with ::1 first, others
    // with 127.0.0.1 alone. The client connects to the first answer only, so
    // the test servers listen on both.
    if (!hasIPv6Loopback()) {
        // No server here can listen on ::1, whatever a resolver answers.
        RecordProperty("expected_skip", "no IPv6 loopback address");
        GTEST_SKIP() << "this machine has no IPv6 loopback address";
    }
    ScriptedHttpServer plain(kHelloResponse);
    LoopbackTlsServer secure({ TestPki::shared().good().certificatePath, TestPki::shared().good().keyPath, {},
        kHelloResponse, false });
    struct Case {
        const char* name;
        std::vector<std::string> addresses;
        sa_family_t family;
    };
    const Case cases[] = {
        { "127.0.0.1 alone", { "127.0.0.1" }, AF_INET },
        { "::1 first", { "::1", "127.0.0.1" }, AF_INET6 },
        { "127.0.0.1 first", { "127.0.0.1", "::1" }, AF_INET },
    };
    for (const Case& c : cases) {
        Testing::ScopedHostAddresses hosts("localhost", c.addresses);
        for (bool tls : { false, true }) {
            SCOPED_TRACE(std::string(c.name) + (tls ? ", TLS" : ", plain"));
            std::string url = std::string(tls ? "https" : "http") + "://localhost:"
                + std::to_string(tls ? secure.port() : plain.port()) + "/";
            ResponseRecorder recorder;
            fetch(factory, evb, recorder, Request { "GET", url, {} });
            ASSERT_FALSE(recorder.log.empty());
            EXPECT_EQ(recorder.log.back(), "eom");
            EXPECT_EQ(recorder.body, "hello");
            EXPECT_EQ(recorder.info.peerAddress.getFamily(), c.family);
        }
    }
}

TEST_F(HTTPTransactionAdaptorTest, CertificatesAreCheckedByTheDelegate)
{
    // Without a delegate every certificate is refused.
    {
        apache::thrift::async::TAsyncSocketFactory sockets(&evb);
        halvora::quintar::TAsyncSocketTransportFactory plain;
        plain.setSocketFactory(&sockets);
        auto context = std::make_shared<apache::thrift::transport::SSLContext>();
        context->loadTrustedCertificates(TestPki::shared().trustedCaPath().c_str());
        apache::thrift::async::TAsyncSSLSocketFactory sslSockets(&evb);
        sslSockets.setSSLContext(context);
        halvora::quintar::TimeUtil timeUtil;
        halvora::quintar::TAsyncSSLSocketTransportFactory secure;
        secure.setSocketFactory(&sslSockets);
        secure.setTimeoutManager(&evb);
        secure.setTimeUtil(&timeUtil);
        HTTPTransactionAdaptorFactory bare(&evb);
        bare.setTransportFactory(&plain);
        bare.setSecureTransportFactory(&secure);

        LoopbackTlsServer server({ TestPki::shared().good().certificatePath, TestPki::shared().good().keyPath, {},
            kHelloResponse, false });
        LogCapture errors;
        ResponseRecorder recorder;
        fetch(bare, evb, recorder, Request { "GET", "https://localhost:" + std::to_string(server.port()) + "/", {} });
        ASSERT_EQ(recorder.log.size(), 1u);
        EXPECT_TRUE(startsWith(recorder.log[0], "error")) << recorder.log[0];
        EXPECT_TRUE(errors.contains("Callback delegate should not be null"));
    }
    // The default delegate verifies the chain and the host name.
    struct Case {
        const char* name;
        TestCertificate certificate;
        std::string host;
        bool accepted;
    };
    Case cases[] = {
        { "good", TestPki::shared().good(), "localhost", true },
        { "good, by address", TestPki::shared().good(), "127.0.0.1", true },
        { "other host's certificate", TestPki::shared().wrongHost(), "localhost", false },
        { "untrusted", TestPki::shared().untrusted(), "localhost", false },
        { "expired", TestPki::shared().expired(), "localhost", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackTlsServer server({ c.certificate.certificatePath, c.certificate.keyPath, {}, kHelloResponse, false });
        ResponseRecorder recorder;
        fetch(factory, evb, recorder,
            Request { "GET", "https://" + c.host + ":" + std::to_string(server.port()) + "/", {} });
        EXPECT_EQ(recorder.log.back() == "eom", c.accepted) << recorder.log.back();
    }
}

} // namespace
