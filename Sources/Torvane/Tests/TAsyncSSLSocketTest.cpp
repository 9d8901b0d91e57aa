// TAsyncSSLSocketTest.cpp: the TLS socket against real TLS peers on loopback.
#include "thrift/lib/cpp/async/TAsyncSSLSocket.h"

#include "Tests/LoopTestSupport.h"
#include "Tests/SocketTestSupport.h"
#include "Tests/Support/LoopbackServers.h"
#include "Tests/Support/TestCertificateAuthority.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

using apache::thrift::async::TSSLException;
using apache::thrift::async::WriteFlags;
using apache::thrift::transport::SSLContext;
using apache::thrift::transport::TSocketAddress;
using mossbank::EventBase;
using namespace torvane_test;

namespace {

// Accepts or rejects the peer's chain; with a host name it asks the
// verification the project installs by default.
class HandshakeRecorder : public TAsyncSSLSocket::HandshakeCallback {
public:
    HandshakeRecorder(EventLog& log, std::string name = "handshake")
        : log_(log)
        , name_(std::move(name))
    {
    }
    bool handshakeVerify(TAsyncSSLSocket*, X509_STORE_CTX* storeContext) noexcept override
    {
        ++verifyCalls;
        if (hostName.empty())
            return acceptAll;
        return SSLContext::verifyPeerCertificateChain(storeContext, hostName);
    }
    void handshakeSuccess(TAsyncSSLSocket* socket) noexcept override
    {
        log_.push_back(name_ + " ok");
        if (onDone)
            onDone(socket);
    }
    void handshakeError(TAsyncSSLSocket* socket, const TTransportException& ex) noexcept override
    {
        error = ex;
        log_.push_back(name_ + " error " + describeError(ex));
        if (onDone)
            onDone(socket);
    }

    std::string hostName;
    bool acceptAll { true };
    int verifyCalls { 0 };
    TTransportException error;
    std::function<void(TAsyncSSLSocket*)> onDone;

private:
    EventLog& log_;
    std::string name_;
};

// A connected, non-blocking TCP descriptor to `address`.
int connectedDescriptor(const TSocketAddress& address)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_EQ(connect(fd, address.getAddress(), address.getActualSize()), 0);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

// Both ends of one loopback TCP connection, non-blocking.
std::pair<int, int> tcpPair()
{
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_in address;
    memset(&address, 0, sizeof(address));
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    listen(listener, 1);
    socklen_t length = sizeof(address);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    int server = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    close(listener);
    fcntl(client, F_SETFL, fcntl(client, F_GETFL) | O_NONBLOCK);
    fcntl(server, F_SETFL, fcntl(server, F_GETFL) | O_NONBLOCK);
    return { client, server };
}

class TAsyncSSLSocketTest : public ::testing::Test {
protected:
    TAsyncSSLSocketTest()
    {
        clientContext->loadTrustedCertificates(TestPki::shared().trustedCaPath().c_str());
        serverContext->loadCertificateChain(TestPki::shared().good().certificatePath.c_str());
        serverContext->loadPrivateKey(TestPki::shared().good().keyPath.c_str());
    }

    TAsyncSSLSocket::UniquePtr clientOver(int fd)
    {
        return TAsyncSSLSocket::UniquePtr(new TAsyncSSLSocket(clientContext, &evb, fd, false));
    }

    std::shared_ptr<SSLContext> clientContext = std::make_shared<SSLContext>();
    std::shared_ptr<SSLContext> serverContext = std::make_shared<SSLContext>();
    EventBase evb;
    Watchdog watchdog { &evb };
    EventLog log;
};

// Records the size of every record the socket hands to OpenSSL.
class RecordingSSLSocket : public TAsyncSSLSocket {
public:
    using TAsyncSSLSocket::TAsyncSSLSocket;
    int sslWrite(SSL* ssl, const void* buf, int n) override
    {
        writes.push_back(n);
        return TAsyncSSLSocket::sslWrite(ssl, buf, n);
    }
    std::vector<int> writes;
};

} // namespace

TEST_F(TAsyncSSLSocketTest, CertificateChecksDecideTheHandshake)
{
    struct Case {
        const char* name;
        const TestCertificate& certificate;
        std::string hostName;
        bool succeeds;
    };
    const TestPki& pki = TestPki::shared();
    const Case cases[] = {
        { "good", pki.good(), "localhost", true },
        { "good by address", pki.good(), "127.0.0.1", true },
        { "expired", pki.expired(), "localhost", false },
        { "wrong host", pki.wrongHost(), "localhost", false },
        { "untrusted issuer", pki.untrusted(), "localhost", false },
        { "no host name to match", pki.good(), "", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        LoopbackTlsServer server({ c.certificate.certificatePath, c.certificate.keyPath, {}, {} });
        auto socket = clientOver(connectedDescriptor(server.address()));
        EXPECT_TRUE(socket->isConnecting()) << "connecting until the handshake completes";

        // Written before the handshake: it waits and goes out after it.
        ReadRecorder reader(log);
        WriteRecorder writer(log);
        socket->setReadCallback(&reader);
        socket->write(&writer, "hello", 5);
        uint32_t rawReceived = 0;
        reader.onData = [&] {
            rawReceived = socket->getRawBytesReceived();
            if (reader.data.size() == 5)
                socket->close();
        };

        HandshakeRecorder handshake(log);
        handshake.hostName = c.hostName;
        handshake.acceptAll = false;
        socket->sslConnect(&handshake, 5000, true);
        evb.loop();

        EXPECT_EQ(handshake.verifyCalls, 1);
        if (c.succeeds) {
            EXPECT_EQ(log, (EventLog { "handshake ok", "write ok", "read eof" }));
            EXPECT_EQ(reader.data, "hello");
            EXPECT_GT(rawReceived, 5u) << "records are larger than their data";
        } else {
            ASSERT_EQ(log.size(), 3u);
            EXPECT_EQ(handshake.error.getType(), TTransportException::SSL_ERROR);
            EXPECT_NE(std::string(handshake.error.what()).find("certificate verify failed"), std::string::npos)
                << handshake.error.what();
            EXPECT_TRUE(startsWith(log[1], "write error 0 8 socket closing after error")) << log[1];
            EXPECT_TRUE(startsWith(log[2], "read error 8 socket closing after error")) << log[2];
            EXPECT_EQ(socket->state(), TAsyncSocket::FAILED);
            EXPECT_EQ(socket->sslState(), TAsyncSSLSocket::SSL_FAILED);
            EXPECT_EQ(socket->getFd(), -1);
        }
        socket.reset();
        server.address(); // the server joins when it goes out of scope
    }
}

TEST_F(TAsyncSSLSocketTest, NegotiatesTheNextProtocolWithARealPeer)
{
    struct Case {
        std::vector<std::string> serverProtocols;
        std::vector<std::string> clientProtocols;
        std::string expected;
    };
    const Case cases[] = {
        { { "http/1.1", "spdy/3" }, { "spdy/3", "http/1.1" }, "http/1.1" },
        { { "spdy/2" }, { "spdy/3", "http/1.1" }, "spdy/3" },
        { { "spdy/3" }, {}, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        log.clear();
        const TestCertificate& good = TestPki::shared().good();
        LoopbackTlsServer server({ good.certificatePath, good.keyPath, c.serverProtocols, {} });
        auto context = std::make_shared<SSLContext>();
        if (!c.clientProtocols.empty()) {
            ASSERT_TRUE(context->setAdvertisedNextProtocols(c.clientProtocols));
        }
        TAsyncSSLSocket::UniquePtr socket(new TAsyncSSLSocket(context, &evb, connectedDescriptor(server.address()), false));
        HandshakeRecorder handshake(log);
        std::string protocol = "(not asked)";
        handshake.onDone = [&](TAsyncSSLSocket* s) {
            const unsigned char* name = nullptr;
            unsigned length = 0;
            s->getNegotiatedProtocol(&name, &length);
            protocol.assign(reinterpret_cast<const char*>(name), name ? length : 0);
            s->close();
        };
        socket->sslConnect(&handshake, 5000, false);
        evb.loop();

        EXPECT_EQ(log, (EventLog { "handshake ok" }));
        EXPECT_EQ(protocol, c.expected);
        socket.reset();
        auto start = std::chrono::steady_clock::now();
        while (server.connectionsHandled() == 0 && elapsedMs(start) < 5000)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(server.lastNegotiatedProtocol(), c.expected);
    }
}

TEST_F(TAsyncSSLSocketTest, ConnectRunsTcpAndHandshakeThenEchoes)
{
    const TestCertificate& good = TestPki::shared().good();
    LoopbackTlsServer server({ good.certificatePath, good.keyPath, {}, "greeting" });
    auto socket = TAsyncSSLSocket::newSocket(clientContext, &evb);
    ConnectRecorder connect(log);
    ReadRecorder reader(log);
    socket->connect(&connect, server.address(), 5000);
    EXPECT_TRUE(socket->isConnecting());
    socket->setReadCallback(&reader);
    std::string payload(100000, 'p');
    WriteRecorder writer(log);
    connect.onDone = [&] {
        EXPECT_FALSE(socket->isConnecting());
        socket->write(&writer, payload.data(), payload.size(), WriteFlags::EOR);
    };
    reader.onData = [&] {
        if (reader.data.size() == 8 + payload.size())
            socket->closeNow();
    };
    evb.loop();

    EXPECT_EQ(log, (EventLog { "connect ok", "write ok", "read eof" }));
    EXPECT_TRUE(reader.data == "greeting" + payload);
    EXPECT_EQ(socket->sslState(), TAsyncSSLSocket::SSL_CLOSED);
    EXPECT_EQ(socket->getAppBytesWritten(), payload.size());
    EXPECT_EQ(socket->getRawBytesWritten(), 0u) << "no connection object after close";
}

TEST_F(TAsyncSSLSocketTest, ConnectFailures)
{
    // Refused: the TCP error reaches the caller.
    auto refused = TAsyncSSLSocket::newSocket(clientContext, &evb);
    ConnectRecorder refusedConnect(log, "refused");
    refused->connect(&refusedConnect, closedPortAddress(), 1000);
    evb.loop();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(startsWith(log[0], "refused error 1 connect failed")) << log[0];

    // A peer that accepts and never answers: the one budget runs out in the handshake.
    Gate gate;
    LoopbackTcpServer silent([&](int) { gate.wait(); });
    auto socket = TAsyncSSLSocket::newSocket(clientContext, &evb);
    ConnectRecorder connect(log);
    auto start = std::chrono::steady_clock::now();
    socket->connect(&connect, silent.address(), 150);
    evb.loop();
    gate.open = true;
    EXPECT_GE(elapsedMs(start), 140);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1], "connect error 3 SSL connect timed out");
    EXPECT_EQ(socket->state(), TAsyncSocket::FAILED);
    EXPECT_EQ(socket->getFd(), -1);
}

TEST_F(TAsyncSSLSocketTest, PeerDroppingTheConnectionEndsTheStream)
{
    // Many servers close without a close notify: that reads as the end of
    // the stream, not as an error.
    const TestCertificate& good = TestPki::shared().good();
    LoopbackTlsServer server({ good.certificatePath, good.keyPath, {}, "bye", true });
    auto socket = clientOver(connectedDescriptor(server.address()));
    HandshakeRecorder handshake(log);
    ReadRecorder reader(log);
    socket->setReadCallback(&reader);
    socket->sslConnect(&handshake, 5000, false);
    evb.loop();
    EXPECT_EQ(log, (EventLog { "handshake ok", "read eof" }));
    EXPECT_EQ(reader.data, "bye");
}

TEST_F(TAsyncSSLSocketTest, HandshakeTimeoutAndLocalClose)
{
    Gate gate;
    LoopbackTcpServer silent([&](int) { gate.wait(); });

    auto timed = clientOver(connectedDescriptor(silent.address()));
    HandshakeRecorder timedHandshake(log, "timed");
    auto start = std::chrono::steady_clock::now();
    timed->sslConnect(&timedHandshake, 50, false);
    EXPECT_NE(timed->eventFlags() & 0x02, 0) << "waiting for the server hello";
    evb.loop();
    EXPECT_GE(elapsedMs(start), 45);
    EXPECT_EQ(log, (EventLog { "timed error 3 SSL connect timed out" }));
    EXPECT_EQ(timed->state(), TAsyncSocket::FAILED);
    EXPECT_EQ(timed->getFd(), -1);

    auto closed = clientOver(connectedDescriptor(silent.address()));
    HandshakeRecorder closedHandshake(log, "closed");
    closed->sslConnect(&closedHandshake, 0, false);
    closed->closeNow();
    gate.open = true;
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1], "closed error 4 SSL connection closed locally");
    EXPECT_EQ(closed->sslState(), TAsyncSSLSocket::SSL_CLOSED);
}

TEST_F(TAsyncSSLSocketTest, HandshakeCalledInTheWrongState)
{
    Gate gate;
    LoopbackTcpServer silent([&](int) { gate.wait(); });
    const std::string invalid = "10 sslAccept() called with socket in invalid state";

    // A second sslConnect while the first is pending fails both.
    auto socket = clientOver(connectedDescriptor(silent.address()));
    HandshakeRecorder first(log, "first");
    HandshakeRecorder second(log, "second");
    socket->sslConnect(&first, 0, false);
    socket->sslConnect(&second, 0, false);
    EXPECT_EQ(log, (EventLog { "second error " + invalid, "first error " + invalid }));
    EXPECT_EQ(socket->state(), TAsyncSocket::FAILED);

    // sslAccept on a client socket, sslConnect on a server socket.
    log.clear();
    auto client = clientOver(connectedDescriptor(silent.address()));
    HandshakeRecorder accept(log, "accept");
    client->sslAccept(&accept);
    auto [one, other] = tcpPair();
    close(other);
    TAsyncSSLSocket::UniquePtr server(new TAsyncSSLSocket(serverContext, &evb, one, true));
    HandshakeRecorder connect(log, "connect");
    server->sslConnect(&connect);
    EXPECT_EQ(log, (EventLog { "accept error " + invalid, "connect error " + invalid }));

    // A server socket cannot write before its handshake.
    log.clear();
    auto [serverFd, clientFd] = tcpPair();
    TAsyncSSLSocket::UniquePtr early(new TAsyncSSLSocket(serverContext, &evb, serverFd, true));
    WriteRecorder writer(log);
    early->write(&writer, "early", 5);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(startsWith(log[0], "write error 0 8 writev failed (peer=")) << log[0];
    EXPECT_EQ(writer.error.getErrno(), static_cast<int>(TAsyncSSLSocket::kErrorWriteBeforeHandshake));
    EXPECT_EQ(early->state(), TAsyncSocket::FAILED);
    close(clientFd);
    gate.open = true;
}

TEST_F(TAsyncSSLSocketTest, ServerSideHandshakeCombinesSmallWrites)
{
    auto [clientFd, serverFd] = tcpPair();
    TAsyncSSLSocket::UniquePtr server(new TAsyncSSLSocket(serverContext, &evb, serverFd, true));
    auto* recording = new RecordingSSLSocket(clientContext, &evb, clientFd, false);
    TAsyncSSLSocket::UniquePtr client(recording);

    HandshakeRecorder serverHandshake(log, "server");
    HandshakeRecorder clientHandshake(log, "client");
    server->sslAccept(&serverHandshake, 5000);
    client->sslConnect(&clientHandshake, 5000, true);
    ReadRecorder serverReader(log, "server read");
    server->setReadCallback(&serverReader);

    struct Case {
        std::vector<size_t> sizes;
        std::vector<int> records;
    };
    const Case cases[] = {
        { { 100, 200, 5000 }, { 1500, 3800 } },
        { { 1499, 10 }, { 1500, 9 } },
        { { 1000 }, { 1000 } },
        { { 0, 700, 0 }, { 700 } },
    };
    // Writes queued during the handshake point into these until they complete.
    std::vector<std::vector<std::string>> payloads;
    std::string expected;
    std::vector<std::unique_ptr<WriteRecorder>> writers;
    for (const auto& c : cases) {
        payloads.emplace_back();
        for (size_t size : c.sizes) {
            payloads.back().push_back(std::string(size, static_cast<char>('a' + expected.size() % 26)));
            expected += payloads.back().back();
        }
    }
    for (const auto& group : payloads) {
        std::vector<iovec> vectors;
        for (const auto& p : group)
            vectors.push_back({ const_cast<char*>(p.data()), p.size() });
        writers.push_back(std::make_unique<WriteRecorder>(log, "write"));
        client->writev(writers.back().get(), vectors.data(), vectors.size());
    }
    serverReader.onData = [&] {
        if (serverReader.data.size() == expected.size()) {
            server->close();
            client->close();
        }
    };
    evb.loop();

    EXPECT_EQ(clientHandshake.verifyCalls, 1);
    EXPECT_TRUE(serverReader.data == expected);
    std::vector<int> expectedRecords;
    for (const auto& c : cases)
        expectedRecords.insert(expectedRecords.end(), c.records.begin(), c.records.end());
    EXPECT_EQ(recording->writes, expectedRecords);
    ASSERT_GE(log.size(), 6u);
    EXPECT_EQ(std::count(log.begin(), log.end(), "write ok"), 4);
}

TEST_F(TAsyncSSLSocketTest, DeliversDataAlreadyInsideOpenSSL)
{
    HandshakeRecorder serverHandshake(log, "server");
    HandshakeRecorder clientHandshake(log, "client");
    ReadRecorder first(log, "first");
    ReadRecorder second(log, "second");
    WriteRecorder writer(log);
    std::string record(40, 'r');

    auto [clientFd, serverFd] = tcpPair();
    TAsyncSSLSocket::UniquePtr server(new TAsyncSSLSocket(serverContext, &evb, serverFd, true));
    auto client = clientOver(clientFd);
    // A server socket writes only after its handshake.
    serverHandshake.onDone = [&](TAsyncSSLSocket*) { server->write(&writer, record.data(), record.size()); };
    server->sslAccept(&serverHandshake);
    client->sslConnect(&clientHandshake);

    // The first reader takes 10 bytes of the 40-byte record and leaves.
    first.bufferSize = 10;
    first.onData = [&] { client->setReadCallback(nullptr); };
    client->setReadCallback(&first);
    evb.loop();
    ASSERT_EQ(first.data, std::string(10, 'r'));

    // The other 30 bytes produce no readiness event: installing a reader delivers them.
    client->setReadCallback(&second);
    EXPECT_EQ(second.data, std::string(30, 'r'));

    // End-of-record tracking needs a connection and keeps its state when switched on twice.
    client->setEorTracking(true);
    client->setEorTracking(true);
    client->setEorTracking(false);
    client->closeNow();
    server->closeNow();
    try {
        client->setEorTracking(true);
        ADD_FAILURE() << "no exception";
    } catch (const TTransportException& ex) {
        EXPECT_EQ(ex.getType(), TTransportException::INVALID_STATE);
        EXPECT_STREQ(ex.what(), "setting EOR tracking without an initialized BIO");
    }
}

TEST_F(TAsyncSSLSocketTest, DestroyFromInsideHandshakeCallbacks)
{
    const TestPki& pki = TestPki::shared();
    for (const TestCertificate* certificate : { &pki.good(), &pki.untrusted() }) {
        log.clear();
        LoopbackTlsServer server({ certificate->certificatePath, certificate->keyPath, {}, {} });
        TAsyncSSLSocket* socket = new TAsyncSSLSocket(clientContext, &evb, connectedDescriptor(server.address()), false);
        HandshakeRecorder handshake(log);
        handshake.hostName = "localhost";
        handshake.onDone = [](TAsyncSSLSocket* s) { s->destroy(); };
        ReadRecorder reader(log);
        socket->setReadCallback(&reader);
        socket->sslConnect(&handshake, 5000, true);
        evb.loop();
        ASSERT_EQ(log.size(), 2u);
        if (certificate == &pki.good()) {
            EXPECT_EQ(log[0], "handshake ok");
            EXPECT_EQ(log[1], "read eof");
        } else {
            EXPECT_TRUE(startsWith(log[0], "handshake error 12 ")) << log[0];
            EXPECT_TRUE(startsWith(log[1], "read error 8 socket closing after error")) << log[1];
        }
    }
}
