// TransportFactoryTest.cpp: plain and TLS connectors against loopback peers.
#include "ti/quintar/lib/transport/TAsyncSSLSocketTransportFactory.h"
#include "ti/quintar/lib/transport/TAsyncSocketFactory.h"
#include "ti/quintar/lib/transport/TAsyncSocketTransportFactory.h"

#include "Tests/LoopTestSupport.h"
#include "Tests/SocketTestSupport.h"
#include "Tests/Support/LoopbackServers.h"
#include "Tests/Support/TestCertificateAuthority.h"

#include "ti/quintar/lib/utils/Time.h"

#include <thrift/lib/cpp/async/TAsyncSSLSocket.h>
#include <thrift/lib/cpp/transport/SSLContext.h>

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>

using apache::thrift::async::TAsyncSSLSocketFactory;
using apache::thrift::async::TAsyncSocketFactory;
using apache::thrift::transport::SSLContext;
using apache::thrift::transport::TSocketAddress;
using halvora::quintar::AsyncTransportFactory;
using halvora::quintar::TAsyncSocketTransportFactory;
using halvora::quintar::TAsyncSSLSocketTransportFactory;
using halvora::quintar::TimePoint;
using halvora::quintar::TimeUtil;
using mossbank::EventBase;
using namespace torvane_test;

namespace {

std::string describeException(std::exception_ptr ex)
{
    try {
        std::rethrow_exception(ex);
    } catch (const TTransportException& e) {
        return std::string("transport ") + e.what();
    } catch (const std::invalid_argument& e) {
        return std::string("invalid_argument ") + e.what();
    } catch (const std::runtime_error& e) {
        return std::string("runtime_error ") + e.what();
    } catch (...) {
        return "other";
    }
}

// Records every notification of both callback interfaces in one log, so a
// test sees their order.
class ConnectLog : public AsyncTransportFactory::Callback, public TAsyncSSLSocketTransportFactory::SSLTransportCallbacks {
public:
    void connectSuccess(AsyncTransportFactory::TransportPtr&& transport) noexcept override
    {
        events.push_back("success");
        this->transport = std::move(transport);
    }
    void connectError(std::exception_ptr ex) noexcept override
    {
        events.push_back("error " + describeException(ex));
        error = ex;
    }
    void connectAttempt(const TSocketAddress& address) noexcept override
    {
        events.push_back("attempt " + address.describe());
    }
    bool verifyPeerCertificate(const std::string& host, const TSocketAddress& peer,
        X509_STORE_CTX* storeContext) override
    {
        events.push_back("verify " + host);
        peerAddress = peer;
        return SSLContext::verifyPeerCertificateChain(storeContext, host);
    }
    void nextProtocolNegotiated(const std::string& protocol) override
    {
        events.push_back("protocol '" + protocol + "'");
    }

    std::vector<std::string> events;
    AsyncTransportFactory::TransportPtr transport;
    std::exception_ptr error;
    TSocketAddress peerAddress;
};

// A clock that answers the scripted times in turn, then the last one.
class ScriptedTime : public TimeUtil {
public:
    explicit ScriptedTime(std::deque<int64_t> microseconds)
        : times_(std::move(microseconds))
    {
    }
    TimePoint now() const override
    {
        int64_t value = times_.front();
        if (times_.size() > 1)
            times_.pop_front();
        return TimePoint(std::chrono::microseconds(value));
    }

private:
    mutable std::deque<int64_t> times_;
};

// Runs a function once, after a delay, on the loop.
class CallLater : public mossbank::AsyncTimeout {
public:
    CallLater(EventBase* evb, std::chrono::milliseconds delay, std::function<void()> function)
        : AsyncTimeout(evb)
        , function_(std::move(function))
    {
        scheduleTimeout(delay);
    }
    void timeoutExpired() noexcept override { function_(); }

private:
    std::function<void()> function_;
};

// A TLS socket factory that, wrongly, makes plain sockets.
class PlainSocketsFactory : public TAsyncSSLSocketFactory {
public:
    using TAsyncSSLSocketFactory::TAsyncSSLSocketFactory;
    using TAsyncSSLSocketFactory::newSocket;
    TAsyncSocket::UniquePtr newSocket(int fd) override { return TAsyncSocketFactory::newSocket(fd); }
};

// A plain factory whose connector announces an attempt and then fails.
class AnnouncingFactory : public AsyncTransportFactory {
public:
    class Announcer : public Connector {
    public:
        Announcer(Callback* callback, TSocketAddress address)
            : callback_(callback)
            , address_(address)
        {
        }
        void connect(uint64_t) override
        {
            Callback* callback = callback_;
            TSocketAddress address = address_;
            delete this;
            callback->connectAttempt(address);
            callback->connectError(std::make_exception_ptr(std::runtime_error("refused by test")));
        }
        void cancel() override { delete this; }

    private:
        Callback* callback_;
        TSocketAddress address_;
    };
    Connector* newConnector(Callback* callback, const std::string&, const std::vector<TSocketAddress>& addresses) override
    {
        return new Announcer(callback, addresses.front());
    }
};

class TransportFactoryTest : public ::testing::Test {
protected:
    TransportFactoryTest()
    {
        plain.setSocketFactory(&socketFactory);
        clientContext->loadTrustedCertificates(TestPki::shared().trustedCaPath().c_str());
        clientContext->setAdvertisedNextProtocols({ "spdy/3.1", "spdy/3", "spdy/2", "http/1.1" });
        sslSocketFactory.setSSLContext(clientContext);
        secure.setTransportFactory(&plain);
        secure.setSocketFactory(&sslSocketFactory);
        secure.setTimeoutManager(&evb);
        secure.setTimeUtil(&timeUtil);
    }

    // Runs the loop until nothing is left to do (bounded by the watchdog).
    void runLoop()
    {
        Watchdog watchdog(&evb);
        evb.loop();
    }

    EventBase evb;
    TimeUtil timeUtil;
    TAsyncSocketFactory socketFactory { &evb };
    TAsyncSocketTransportFactory plain;
    std::shared_ptr<SSLContext> clientContext = std::make_shared<SSLContext>();
    TAsyncSSLSocketFactory sslSocketFactory { &evb };
    TAsyncSSLSocketTransportFactory secure;
};

TEST_F(TransportFactoryTest, PlainConnectorTriesOnlyTheFirstAddress)
{
    LoopbackTcpServer server([](int fd) { drainUntilEof(fd); });
    struct Case {
        const char* name;
        std::vector<TSocketAddress> addresses;
        bool succeeds;
    };
    Case cases[] = {
        { "first listens", { server.address(), closedPortAddress(), closedPortAddress() }, true },
        { "first refuses", { closedPortAddress(), server.address(), server.address() }, false },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectLog log;
        plain.newConnector(&log, "localhost", c.addresses)->connect(5000);
        runLoop();
        ASSERT_EQ(log.events.size(), 1u);
        if (!c.succeeds) {
            EXPECT_TRUE(startsWith(log.events[0], "error transport ")) << log.events[0];
            continue;
        }
        EXPECT_EQ(log.events[0], "success");
        auto* socket = dynamic_cast<TAsyncSocket*>(log.transport.get());
        ASSERT_NE(socket, nullptr);
        EXPECT_EQ(socket->state(), TAsyncSocket::ESTABLISHED);
        TSocketAddress peer;
        socket->getPeerAddress(&peer);
        EXPECT_EQ(peer, server.address());
    }
    // Only the successful case reached the server; the refused case never
    // fell back to it.
    auto start = std::chrono::steady_clock::now();
    while (server.connectionsHandled() < 1 && elapsedMs(start) < 5000)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(server.connectionsHandled(), 1);
}

TEST_F(TransportFactoryTest, ConnectorFailures)
{
    SaturatedListener saturated;
    struct Case {
        const char* name;
        AsyncTransportFactory* factory;
        std::vector<TSocketAddress> addresses;
        uint64_t timeoutMs;
        std::string expected;
    };
    secure.setVerifyCertificate(false);
    Case cases[] = {
        { "plain, no address", &plain, {}, 1000, "error invalid_argument not enough addresses to connect with" },
        { "TLS, no address", &secure, {}, 1000, "error invalid_argument not enough addresses to connect with" },
        { "plain, connect times out", &plain, { saturated.address() }, 100, "error transport " },
        { "TLS, connect times out", &secure, { saturated.address() }, 100, "error transport " },
        { "TLS, refused", &secure, { closedPortAddress() }, 1000, "error transport " },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectLog log;
        auto start = std::chrono::steady_clock::now();
        c.factory->newConnector(&log, "localhost", c.addresses)->connect(c.timeoutMs);
        runLoop();
        ASSERT_EQ(log.events.size(), 1u);
        EXPECT_TRUE(startsWith(log.events[0], c.expected)) << log.events[0];
        EXPECT_LT(elapsedMs(start), 3000);
        if (c.expected == "error transport ") {
            try {
                std::rethrow_exception(log.error);
            } catch (const TTransportException& ex) {
                if (c.timeoutMs == 100) {
                    EXPECT_EQ(ex.getType(), TTransportException::TIMED_OUT);
                }
            }
        }
    }
}

TEST_F(TransportFactoryTest, TlsConnectReportsVerificationThenProtocolThenSuccess)
{
    struct Case {
        const char* name;
        std::vector<std::string> serverProtocols;
        std::string expectedProtocol;
    };
    Case cases[] = {
        { "server offers spdy/3 and http/1.1", { "spdy/3", "http/1.1" }, "spdy/3" },
        { "server offers only http/1.1", { "http/1.1" }, "http/1.1" },
        { "server negotiates nothing", {}, "" },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackTlsServer server({ TestPki::shared().good().certificatePath, TestPki::shared().good().keyPath,
            c.serverProtocols, "", false });
        ConnectLog log;
        secure.newConnector(&log, "localhost", { server.address() }, &log)->connect(5000);
        runLoop();
        std::vector<std::string> expected { "verify localhost", "protocol '" + c.expectedProtocol + "'", "success" };
        EXPECT_EQ(log.events, expected);
        EXPECT_EQ(log.peerAddress, server.address());
        auto* socket = dynamic_cast<TAsyncSSLSocket*>(log.transport.get());
        ASSERT_NE(socket, nullptr);
        EXPECT_TRUE(socket->handshakeComplete());
    }
}

TEST_F(TransportFactoryTest, RefusedCertificateFailsTheConnectWithoutProtocol)
{
    struct Case {
        const char* name;
        TestCertificate certificate;
        std::string host;
    };
    Case cases[] = {
        { "certificate for another host", TestPki::shared().wrongHost(), "localhost" },
        { "untrusted authority", TestPki::shared().untrusted(), "localhost" },
        { "expired", TestPki::shared().expired(), "localhost" },
        { "good certificate, other name asked", TestPki::shared().good(), "example.org" },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackTlsServer server({ c.certificate.certificatePath, c.certificate.keyPath, { "http/1.1" }, "", false });
        ConnectLog log;
        secure.newConnector(&log, c.host, { server.address() }, &log)->connect(5000);
        runLoop();
        ASSERT_EQ(log.events.size(), 2u);
        EXPECT_EQ(log.events[0], "verify " + c.host);
        EXPECT_TRUE(startsWith(log.events[1], "error transport ")) << log.events[1];
        try {
            std::rethrow_exception(log.error);
        } catch (const TTransportException& ex) {
            EXPECT_EQ(ex.getType(), TTransportException::SSL_ERROR);
        }
    }
}

TEST_F(TransportFactoryTest, WithoutVerificationNoCallbacksAreNeeded)
{
    secure.setVerifyCertificate(false);
    LoopbackTlsServer server({ TestPki::shared().untrusted().certificatePath, TestPki::shared().untrusted().keyPath,
        { "http/1.1" }, "", false });
    ConnectLog log;
    secure.newConnector(&log, "localhost", { server.address() })->connect(5000);
    runLoop();
    EXPECT_EQ(log.events, std::vector<std::string> { "success" });
}

// The handshake gets whatever is left of the timeout after the TCP connect,
// measured on the factory's clock.
TEST_F(TransportFactoryTest, HandshakeTimeoutIsWhatTheTcpConnectLeft)
{
    struct Case {
        const char* name;
        int64_t connectTookMs;
        std::string expected;
        bool logsError;
    };
    Case cases[] = {
        { "50 ms left", 59950, "error runtime_error timed out during SSL handshaking", false },
        { "connect ends at the deadline", 60000, "error runtime_error timed out during SSL handshaking", false },
        { "connect ends after the deadline", 60001, "error runtime_error timed out", true },
    };
    // A peer that accepts TCP and never answers the handshake.
    LoopbackTcpServer silent([](int fd) { drainUntilEof(fd); });
    secure.setVerifyCertificate(false);
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int64_t start = 1'000'000'000'000;
        ScriptedTime clock({ start, start + c.connectTookMs * 1000 });
        secure.setTimeUtil(&clock);
        LogCapture errors;
        ConnectLog log;
        auto began = std::chrono::steady_clock::now();
        secure.newConnector(&log, "localhost", { silent.address() })->connect(60000);
        runLoop();
        EXPECT_LT(elapsedMs(began), 2000);
        EXPECT_EQ(log.events, std::vector<std::string> { c.expected });
        EXPECT_EQ(errors.contains("underlying transport factory didn't honor timeout"), c.logsError);
    }
    secure.setTimeUtil(&timeUtil);
}

TEST_F(TransportFactoryTest, CancelReportsNothingAndClosesTheSocket)
{
    SaturatedListener saturated;
    LoopbackTcpServer silent([](int fd) { drainUntilEof(fd); });
    secure.setVerifyCertificate(false);
    struct Case {
        const char* name;
        AsyncTransportFactory* factory;
        TSocketAddress address;
        int runFirstMs;
    };
    Case cases[] = {
        { "plain, during the TCP connect", &plain, saturated.address(), 20 },
        { "plain, before connect", &plain, saturated.address(), -1 },
        { "TLS, during the TCP connect", &secure, saturated.address(), 20 },
        { "TLS, during the handshake", &secure, silent.address(), 200 },
        { "TLS, before connect", &secure, silent.address(), -1 },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectLog log;
        auto* connector = c.factory->newConnector(&log, "localhost", { c.address });
        if (c.runFirstMs < 0) {
            connector->cancel();
        } else {
            connector->connect(5000);
            CallLater cancel(&evb, std::chrono::milliseconds(c.runFirstMs), [&] { connector->cancel(); });
            runLoop();
        }
        EXPECT_TRUE(log.events.empty());
    }
    // The cancelled handshake closed its connection: the silent peer saw
    // the end of the stream.
    auto start = std::chrono::steady_clock::now();
    while (silent.connectionsHandled() < 1 && elapsedMs(start) < 5000)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(silent.connectionsHandled(), 1);
}

TEST_F(TransportFactoryTest, TlsConnectorChecksWhatItGetsFromItsCollaborators)
{
    LoopbackTcpServer silent([](int fd) { drainUntilEof(fd); });
    secure.setVerifyCertificate(false);

    PlainSocketsFactory wrongSockets(&evb);
    wrongSockets.setSSLContext(clientContext);
    secure.setSocketFactory(&wrongSockets);
    ConnectLog log;
    secure.newConnector(&log, "localhost", { silent.address() })->connect(5000);
    runLoop();
    EXPECT_EQ(log.events,
        std::vector<std::string> { "error runtime_error underlying socket factory not returning TAsyncSSLSocket instances" });
    secure.setSocketFactory(&sslSocketFactory);

    // The third notification travels through the TLS connector unchanged.
    AnnouncingFactory announcing;
    secure.setTransportFactory(&announcing);
    ConnectLog announced;
    TSocketAddress address = closedPortAddress();
    secure.newConnector(&announced, "localhost", { address })->connect(5000);
    runLoop();
    EXPECT_EQ(announced.events,
        (std::vector<std::string> { "attempt " + address.describe(), "error runtime_error refused by test" }));
    secure.setTransportFactory(&plain);
}

TEST_F(TransportFactoryTest, SocketFactoriesMakeSocketsOfTheirKind)
{
    auto unconnected = socketFactory.newSocket();
    EXPECT_EQ(unconnected->state(), TAsyncSocket::INITIAL);
    EXPECT_EQ(dynamic_cast<TAsyncSSLSocket*>(unconnected.get()), nullptr);

    auto tls = sslSocketFactory.newSocket();
    auto* tlsSocket = dynamic_cast<TAsyncSSLSocket*>(tls.get());
    ASSERT_NE(tlsSocket, nullptr);
    EXPECT_EQ(tlsSocket->sslContext(), clientContext);

    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    auto over = sslSocketFactory.newSocket(fds[0]);
    EXPECT_EQ(over->state(), TAsyncSocket::ESTABLISHED);
    EXPECT_EQ(over->getFd(), fds[0]);
    EXPECT_NE(dynamic_cast<TAsyncSSLSocket*>(over.get()), nullptr);
    over.reset();
    close(fds[1]);
}

TEST(TransportFactoryDeathTest, MissingCollaboratorsAreFatal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EventBase evb;
    ConnectLog log;
    TAsyncSocketTransportFactory plain;
    EXPECT_DEATH(plain.newConnector(&log, "localhost", {}), "'socketFactory_' Must be non NULL");
    TAsyncSocketFactory sockets(&evb);
    plain.setSocketFactory(&sockets);
    EXPECT_DEATH(plain.newConnector(nullptr, "localhost", {}), "'cb' Must be non NULL");

    TimeUtil timeUtil;
    TAsyncSSLSocketFactory sslSockets(&evb);
    TAsyncSSLSocketTransportFactory secure;
    secure.setTransportFactory(&plain);
    secure.setSocketFactory(&sslSockets);
    secure.setTimeUtil(&timeUtil);
    EXPECT_DEATH(secure.newConnector(&log, "localhost", {}, &log), "'timeoutManager' Must be non NULL");
    secure.setTimeoutManager(&evb);
    EXPECT_DEATH(secure.newConnector(&log, "localhost", {}),
        "Cannot verify certificates without an SSLTransportCallbacks instance");
}

} // namespace
