// NginxInteropTest.cpp: the HTTP client against a real nginx on loopback,
// over TCP and TLS.
#include "Tests/SocketTestSupport.h"
#include "Tests/Support/LoopbackServers.h"
#include "Tests/Support/NginxServer.h"
#include "Tests/Support/NginxTestClient.h"
#include "Tests/Support/TestCertificateAuthority.h"

#include "ti/quintar/httpclient/HTTPTransactionAdaptorFactory.h"
#include "ti/quintar/lib/http/HTTPException.h"
#include "ti/quintar/lib/http/HTTPMessage.h"
#include "ti/quintar/lib/http/codec/HTTP1xCodec.h"
#include "ti/quintar/lib/http/session/HTTPUpstreamSession.h"
#include "ti/quintar/lib/utils/ZlibStreamDecompressor.h"

#include <Testing/ScopedEnvironment.h>
#include <Testing/ScopedHostAddresses.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include <memory>

using halvora::quintar::CompressionType;
using halvora::quintar::ZlibStreamDecompressor;
using halvora::quintar::httpclient::BaseFilter;
using halvora::quintar::httpclient::Request;
using halvora::quintar::httpclient::RequestHandler;
using halvora::quintar::httpclient::RequestHandlerFactory;
using halvora::quintar::httpclient::Response;
using halvora::quintar::httpclient::ResponseHandler;
using halvora::quintar::httpclient::TransactionInfo;
using mossbank::EventBase;
using namespace torvane_test;

namespace {

std::string patternBytes(size_t size, unsigned seed)
{
    std::string data(size, '\0');
    uint32_t x = seed;
    for (size_t i = 0; i < size; ++i) {
        x = x * 1103515245 + 12345;
        data[i] = char(x >> 16);
    }
    return data;
}

std::string compressibleText(size_t lines)
{
    std::string text;
    for (size_t i = 0; i < lines; ++i)
        text += "line " + std::to_string(i) + " of a compressible body XX\n";
    return text;
}

std::string zlibCompress(const std::string& text)
{
    uLongf length = compressBound(text.size());
    std::string out(length, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(text.data()), text.size(), 6);
    out.resize(length);
    return out;
}

// Inflates a whole body in pieces of `piece` bytes; "<error>" on failure.
std::string inflate(const std::string& body, CompressionType type, size_t piece)
{
    ZlibStreamDecompressor decompressor(type);
    std::string out;
    for (size_t at = 0; at < body.size(); at += piece) {
        auto chain = decompressor.decompress(*bufferOf(body.substr(at, piece)));
        if (!chain)
            return "<error>";
        for (const mossbank::IOBuf* buf = chain.get();;) {
            out.append(reinterpret_cast<const char*>(buf->data()), buf->length());
            buf = buf->next();
            if (buf == chain.get())
                break;
        }
    }
    return out;
}

const std::string& smallText()
{
    static const std::string text = "hello from nginx\n";
    return text;
}
const std::string& largeBody()
{
    static const std::string body = patternBytes(6 * 1024 * 1024 + 123, 7);
    return body;
}
const std::string& gzipText()
{
    static const std::string text = compressibleText(20000);
    return text;
}

// Follows redirects by starting a new request through the next factory,
// as a client filter may.
class RedirectFilter : public BaseFilter {
public:
    RedirectFilter(ResponseHandler* downstream, RequestHandlerFactory& next, int limit)
        : BaseFilter(downstream)
        , next_(next)
        , limit_(limit)
    {
    }
    bool sendHeaders(Request& request) override
    {
        request_ = request;
        return upstream_->sendHeaders(request);
    }
    void onHeaders(Response& response) override
    {
        std::string location;
        response.headers.forEach([&](auto, const std::string& name, const std::string& value) {
            if (strcasecmp(name.c_str(), "Location") == 0)
                location = value;
        });
        if (response.statusCode >= 300 && response.statusCode < 400 && !location.empty() && followed < limit_) {
            location_ = location;
            return;
        }
        location_.clear();
        downstream_->onHeaders(response);
    }
    void onBody(std::unique_ptr<mossbank::IOBuf> body) override
    {
        if (location_.empty())
            BaseFilter::onBody(std::move(body));
    }
    void onEOM(const TransactionInfo& info, std::vector<halvora::quintar::TraceEvent>&& events) override
    {
        if (location_.empty()) {
            BaseFilter::onEOM(info, std::move(events));
            return;
        }
        ++followed;
        request_.url = location_;
        location_.clear();
        // The new adaptor becomes our upstream (setRequestHandler).
        next_.newHandler(this);
        Request request = request_;
        if (upstream_->sendHeaders(request))
            upstream_->sendEOM();
    }

    static int followed;

private:
    RequestHandlerFactory& next_;
    int limit_;
    Request request_;
    std::string location_;
};
int RedirectFilter::followed = 0;

class RedirectFilterFactory : public RequestHandlerFactory {
public:
    RedirectFilterFactory(RequestHandlerFactory& next, int limit)
        : next_(next)
        , limit_(limit)
    {
    }
    RequestHandler* newHandler(ResponseHandler* downstream) override
    {
        return next_.newHandler(new RedirectFilter(downstream, next_, limit_));
    }

private:
    RequestHandlerFactory& next_;
    int limit_;
};

class NginxInteropTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!NginxServer::available())
            return;
        NginxServer::Options options;
        options.certificatePath = TestPki::shared().good().certificatePath;
        options.keyPath = TestPki::shared().good().keyPath;
        options.files = {
            { "small.txt", smallText() },
            { "large.bin", largeBody() },
            { "gzip/text.txt", gzipText() },
            { "deflate/text.txt", zlibCompress(gzipText()) },
            { "chunked/text.txt", gzipText() },
            { "close/small.txt", smallText() },
        };
        options.serverDirectives = R"(
    location /gzip/ { gzip on; gzip_types *; gzip_min_length 0; gzip_http_version 1.0; }
    location /deflate/ { default_type text/plain; add_header Content-Encoding deflate; }
    location /chunked/ { sub_filter 'XX' 'YY'; sub_filter_once off; sub_filter_types *; }
    location /close/ { keepalive_timeout 0; }
    location /upload/ { dav_methods PUT; create_full_put_path on; client_max_body_size 64m; }
    location = /echo { return 200 "$request_method $request_uri host=$http_host x=$http_x_test"; }
    location = /moved { return 301 /small.txt; }
    location = /found { return 302 /moved; }
    location = /loop { return 302 /loop; }
    location = /fail { return 500; }
    location = /drop { return 444; }
)";
        server_ = new NginxServer(options);
    }
    static void TearDownTestSuite()
    {
        delete server_;
        server_ = nullptr;
    }

    void SetUp() override
    {
        if (!NginxServer::available())
            GTEST_SKIP() << "nginx is not installed at " << NginxServer::kBinary;
    }

    std::string url(const std::string& path) const
    {
        bool tls = tls_;
        return std::string(tls ? "https" : "http") + "://localhost:"
            + std::to_string(tls ? server_->httpsPort() : server_->httpPort()) + path;
    }

    ResponseRecorder get(const std::string& path, const std::string& method = "GET",
        std::vector<std::pair<std::string, std::string>> headers = {}, const std::vector<std::string>& body = {})
    {
        Request request { method, url(path), {} };
        for (auto& [name, value] : headers)
            request.headers.add(name, value);
        ResponseRecorder recorder;
        fetch(factory, evb, recorder, request, body);
        EXPECT_TRUE(recorder.done) << path;
        return recorder;
    }

    static NginxServer* server_;
    bool tls_ { true };
    EventBase evb;
    TestAdaptorFactory factory { &evb, TestPki::shared().trustedCaPath() };
};
NginxServer* NginxInteropTest::server_ = nullptr;

// Each case runs over plain TCP and over TLS.
class NginxTransportTest : public NginxInteropTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        NginxInteropTest::SetUp();
        tls_ = GetParam();
    }
};

TEST_P(NginxTransportTest, StatusHeadersAndContentLength)
{
    auto r = get("/small.txt");
    EXPECT_EQ(r.log, (std::vector<std::string> { "headers 200", "body", "eom" }));
    EXPECT_EQ(r.response.statusMessage, "OK");
    EXPECT_EQ(r.header("Content-Length"), std::to_string(smallText().size()));
    EXPECT_TRUE(startsWith(r.header("Server"), "nginx"));
    EXPECT_EQ(r.body, smallText());
    EXPECT_EQ(r.info.protocol, TransactionInfo::kHTTP1x);
    EXPECT_EQ(r.info.bodyBytesReceived, smallText().size());
    EXPECT_EQ(r.traceEvents.size(), 2u);

    auto echo = get("/echo?a=1&b=two", "GET", { { "X-Test", "seen" } });
    EXPECT_EQ(echo.body, "GET /echo?a=1&b=two host=localhost x=seen");
}

TEST_P(NginxTransportTest, ReachedAtLocalhostWhicheverAddressComesFirst)
{
    if (!hasIPv6Loopback()) {
        // No server here can listen on ::1, whatever a resolver answers.
        RecordProperty("expected_skip", "no IPv6 loopback address");
        GTEST_SKIP() << "this machine has no IPv6 loopback address";
    }
    const std::vector<std::string> orders[] = { { "::1", "127.0.0.1" }, { "127.0.0.1", "::1" } };
    for (const auto& addresses : orders) {
        SCOPED_TRACE(addresses.front() + " first");
        Testing::ScopedHostAddresses hosts("localhost", addresses);
        auto r = get("/small.txt");
        EXPECT_EQ(r.body, smallText());
        EXPECT_EQ(r.info.peerAddress.getFamily(), addresses.front() == "::1" ? AF_INET6 : AF_INET);
    }
}

TEST_P(NginxTransportTest, HeadHasHeadersButNoBody)
{
    auto r = get("/small.txt", "HEAD");
    EXPECT_EQ(r.log, (std::vector<std::string> { "headers 200", "eom" }));
    EXPECT_EQ(r.header("Content-Length"), std::to_string(smallText().size()));
    EXPECT_TRUE(r.body.empty());
}

TEST_P(NginxTransportTest, LargeBodiesBothWays)
{
    auto r = get("/large.bin");
    EXPECT_EQ(r.log.back(), "eom");
    EXPECT_EQ(r.body.size(), largeBody().size());
    EXPECT_TRUE(r.body == largeBody());
    EXPECT_GT(r.bodyPieces, 1);

    // Uploaded in pieces handed over before the connection exists.
    const std::string upload = patternBytes(3 * 1024 * 1024 + 5, tls_ ? 11 : 13);
    std::vector<std::string> pieces;
    for (size_t at = 0; at < upload.size(); at += 256 * 1024)
        pieces.push_back(upload.substr(at, 256 * 1024));
    std::string path = std::string("/upload/") + (tls_ ? "tls" : "plain") + ".bin";
    auto put = get(path, "PUT", { { "Content-Length", std::to_string(upload.size()) } }, pieces);
    EXPECT_TRUE(put.response.statusCode == 201 || put.response.statusCode == 204) << put.response.statusCode;
    EXPECT_EQ(put.log.back(), "eom");
    EXPECT_EQ(put.info.bodyBytesSent, upload.size());
    auto back = get(path);
    EXPECT_TRUE(back.body == upload);
}

TEST_P(NginxTransportTest, ChunkedAndCompressedBodies)
{
    std::string expectedChunked = gzipText();
    for (size_t at; (at = expectedChunked.find("XX")) != std::string::npos;)
        expectedChunked.replace(at, 2, "YY");
    auto chunked = get("/chunked/text.txt");
    EXPECT_EQ(chunked.header("Transfer-Encoding"), "chunked");
    EXPECT_EQ(chunked.header("Content-Length"), "");
    EXPECT_TRUE(chunked.body == expectedChunked);

    auto gzip = get("/gzip/text.txt", "GET", { { "Accept-Encoding", "gzip" } });
    EXPECT_EQ(gzip.header("Content-Encoding"), "gzip");
    EXPECT_EQ(gzip.header("Transfer-Encoding"), "chunked");
    EXPECT_LT(gzip.body.size(), gzipText().size() / 4);
    for (size_t piece : { size_t(7), size_t(1000), gzip.body.size() }) {
        SCOPED_TRACE(piece);
        EXPECT_TRUE(inflate(gzip.body, CompressionType::GZIP, piece) == gzipText());
    }

    auto deflate = get("/deflate/text.txt");
    EXPECT_EQ(deflate.header("Content-Encoding"), "deflate");
    EXPECT_TRUE(inflate(deflate.body, CompressionType::DEFLATE, 4096) == gzipText());
}

TEST_P(NginxTransportTest, ConnectionCloseEndsTheMessage)
{
    auto serverCloses = get("/close/small.txt");
    EXPECT_EQ(serverCloses.header("Connection"), "close");
    EXPECT_EQ(serverCloses.log, (std::vector<std::string> { "headers 200", "body", "eom" }));
    EXPECT_EQ(serverCloses.body, smallText());

    auto clientCloses = get("/small.txt", "GET", { { "Connection", "close" } });
    EXPECT_EQ(clientCloses.header("Connection"), "close");
    EXPECT_EQ(clientCloses.body, smallText());
}

TEST_P(NginxTransportTest, RedirectsArriveAsIsOrAreFollowedByAFilter)
{
    auto plain = get("/found");
    EXPECT_EQ(plain.response.statusCode, 302);
    EXPECT_TRUE(plain.header("Location").ends_with("/moved")) << plain.header("Location");
    EXPECT_EQ(plain.log.back(), "eom");

    struct Case {
        const char* path;
        int limit;
        uint16_t status;
        int followed;
    };
    for (Case c : { Case { "/found", 5, 200, 2 }, Case { "/moved", 5, 200, 1 }, Case { "/loop", 3, 302, 3 },
             Case { "/found", 0, 302, 0 } }) {
        SCOPED_TRACE(std::string(c.path) + " limit " + std::to_string(c.limit));
        RedirectFilter::followed = 0;
        RedirectFilterFactory redirects(factory, c.limit);
        ResponseRecorder r;
        fetch(redirects, evb, r, Request { "GET", url(c.path), {} });
        EXPECT_EQ(r.log.back(), "eom");
        EXPECT_EQ(r.response.statusCode, c.status);
        EXPECT_EQ(RedirectFilter::followed, c.followed);
        if (c.status == 200) {
            EXPECT_EQ(r.body, smallText());
        }
    }
}

TEST_P(NginxTransportTest, ErrorsAndErrorStatuses)
{
    auto missing = get("/missing.txt");
    EXPECT_EQ(missing.response.statusCode, 404);
    EXPECT_EQ(missing.log.back(), "eom");
    auto failed = get("/fail");
    EXPECT_EQ(failed.response.statusCode, 500);
    EXPECT_EQ(failed.log.back(), "eom");

    // nginx closes the connection without any response.
    auto dropped = get("/drop");
    ASSERT_EQ(dropped.log.size(), 1u);
    EXPECT_TRUE(startsWith(dropped.log[0], "error")) << dropped.log[0];
    EXPECT_EQ(dropped.info.headersSent, 1);
    EXPECT_EQ(dropped.info.headersReceived, 0);
}

TEST_F(NginxInteropTest, TlsNeedsATrustedCertificateForTheName)
{    TestAdaptorFactory untrusting(&evb, "");
    ResponseRecorder r;
    fetch(untrusting, evb, r, Request { "GET", url("/small.txt"), {} });
    ASSERT_EQ(r.log.size(), 1u);
    EXPECT_TRUE(startsWith(r.log[0], "error")) << r.log[0];

    ResponseRecorder byAddress;
    fetch(factory, evb, byAddress,
        Request { "GET", "https://127.0.0.1:" + std::to_string(server_->httpsPort()) + "/small.txt", {} });
    EXPECT_EQ(byAddress.body, smallText());
}

TEST_F(NginxInteropTest, DefaultContextTrustsTheSystemAuthorities)
{
    // OpenSSL reads the system store's location from SSL_CERT_FILE when the
    // factory makes its context.
    Testing::ScopedEnvironment environment;
    environment.set("SSL_CERT_FILE", TestPki::shared().trustedCaPath().c_str());
    TestAdaptorFactory systemTrusting(&evb, "");
    ResponseRecorder r;
    fetch(systemTrusting, evb, r, Request { "GET", url("/small.txt"), {} });
    EXPECT_EQ(r.body, smallText());
}

// Runs one request of a chosen HTTP version straight on an upstream
// session (the adaptor always speaks HTTP/1.1).
class SessionExchange : public halvora::quintar::HTTPTransactionHandler,
                        public halvora::quintar::AsyncTransportFactory::Callback,
                        public halvora::quintar::TAsyncSSLSocketTransportFactory::SSLTransportCallbacks {
public:
    SessionExchange(EventBase& evb, halvora::quintar::HTTPMessage request)
        : timeouts_(new apache::thrift::async::TAsyncTimeoutSet(&evb, std::chrono::milliseconds(60000)))
        , request_(std::move(request))
    {
    }

    void connectSuccess(halvora::quintar::AsyncTransportFactory::TransportPtr&& transport) noexcept override
    {
        apache::thrift::transport::TSocketAddress local, peer;
        transport->getLocalAddress(&local);
        transport->getPeerAddress(&peer);
        auto* session = new halvora::quintar::HTTPUpstreamSession(timeouts_.get(), std::move(transport), local, peer,
            std::make_unique<halvora::quintar::HTTP1xCodec>(halvora::quintar::TransportDirection::UPSTREAM),
            halvora::quintar::TransportInfo(), nullptr);
        session->newTransaction(this);
        session->drain();
    }
    void connectError(std::exception_ptr) noexcept override { log.push_back("connect error"); }
    bool verifyPeerCertificate(const std::string& host, const apache::thrift::transport::TSocketAddress&,
        X509_STORE_CTX* storeContext) override
    {
        return apache::thrift::transport::SSLContext::verifyPeerCertificateChain(storeContext, host);
    }
    void nextProtocolNegotiated(const std::string&) override { }

    void setTransaction(halvora::quintar::HTTPTransaction* txn) noexcept override
    {
        txn->sendHeaders(request_);
        txn->sendEOM();
    }
    void detachTransaction() noexcept override { log.push_back("detach"); }
    void onHeaders(std::unique_ptr<halvora::quintar::HTTPMessage> msg) noexcept override
    {
        log.push_back("headers " + std::to_string(msg->getStatusCode()));
        response = std::move(msg);
    }
    void onBody(std::unique_ptr<mossbank::IOBuf> chain) noexcept override
    {
        for (const mossbank::IOBuf* buf = chain.get();;) {
            body.append(reinterpret_cast<const char*>(buf->data()), buf->length());
            buf = buf->next();
            if (buf == chain.get())
                break;
        }
    }
    void onChunkHeader(size_t) noexcept override { ++chunks; }
    void onChunkComplete() noexcept override { }
    void onTrailers(std::unique_ptr<halvora::quintar::HTTPHeaders>) noexcept override { }
    void onEOM() noexcept override { log.push_back("eom"); }
    void onUpgrade(halvora::quintar::UpgradeProtocol) noexcept override { }
    void onError(const halvora::quintar::HTTPException& error) noexcept override
    {
        log.push_back("error " + halvora::quintar::exceptionToString(error));
    }
    void onEgressPaused() noexcept override { }
    void onEgressResumed() noexcept override { }
    void onPushedTransaction(halvora::quintar::HTTPTransaction*) noexcept override { }

    std::vector<std::string> log;
    std::unique_ptr<halvora::quintar::HTTPMessage> response;
    std::string body;
    int chunks { 0 };

private:
    apache::thrift::async::TAsyncTimeoutSet::UniquePtr timeouts_;
    halvora::quintar::HTTPMessage request_;
};

TEST_P(NginxTransportTest, Http10AndHttp11Responses)
{
    factory.initDefaults();
    struct Case {
        uint8_t minor;
        const char* path;
        bool chunkedExpected;
    };
    for (Case c : { Case { 0, "/gzip/text.txt", false }, Case { 1, "/gzip/text.txt", true },
             Case { 0, "/small.txt", false } }) {
        SCOPED_TRACE(std::string("HTTP/1.") + std::to_string(c.minor) + " " + c.path);
        halvora::quintar::HTTPMessage request;
        request.setHTTPVersion(1, c.minor);
        request.setMethod("GET");
        request.setURL(c.path);
        request.getHeaders().add("Host", "localhost");
        request.getHeaders().add("Accept-Encoding", "gzip");
        SessionExchange exchange(evb, request);
        apache::thrift::transport::TSocketAddress address;
        address.setFromIpPort("127.0.0.1", tls_ ? server_->httpsPort() : server_->httpPort());
        auto* connector = tls_ ? factory.secureTransportFactory()->newConnector(&exchange, "localhost", { address }, &exchange)
                               : factory.transportFactory()->newConnector(&exchange, "localhost", { address });
        connector->connect(10000);
        Watchdog watchdog(&evb);
        evb.loop();
        EXPECT_EQ(exchange.log, (std::vector<std::string> { "headers 200", "eom", "detach" }));
        ASSERT_TRUE(exchange.response);
        EXPECT_EQ(exchange.chunks > 0, c.chunkedExpected);
        std::string body = std::string(c.path) == "/small.txt" ? exchange.body
                                                               : inflate(exchange.body, CompressionType::GZIP, 4096);
        EXPECT_TRUE(body == (std::string(c.path) == "/small.txt" ? smallText() : gzipText()));
    }
}

INSTANTIATE_TEST_SUITE_P(Transports, NginxTransportTest, ::testing::Values(false, true),
    [](const auto& info) { return info.param ? "Tls" : "Tcp"; });

} // namespace
