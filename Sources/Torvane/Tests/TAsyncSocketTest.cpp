// TAsyncSocketTest.cpp: the plain socket against real peers on loopback.
#include "thrift/lib/cpp/async/TAsyncSocket.h"

#include "Tests/LoopTestSupport.h"
#include "Tests/SocketTestSupport.h"
#include "Tests/Support/LoopbackServers.h"
#include "mossbank/io/IOBuf.h"
#include "thrift/lib/cpp/ShutdownSocketSet.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

using apache::thrift::ShutdownSocketSet;
using apache::thrift::transport::TSocketAddress;
using mossbank::EventBase;
using mossbank::IOBuf;
using namespace torvane_test;

namespace {

class TAsyncSocketTest : public ::testing::Test {
protected:
    TAsyncSocket::UniquePtr newSocket() { return TAsyncSocket::newSocket(&evb); }

    EventBase evb;
    Watchdog watchdog { &evb };
    EventLog log;
};

std::string patternBytes(size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 31 + seed) & 0xff);
    return bytes;
}

std::unique_ptr<IOBuf> bufferWith(const std::string& bytes)
{
    auto buf = IOBuf::create(bytes.size());
    memcpy(buf->writableTail(), bytes.data(), bytes.size());
    buf->append(bytes.size());
    return buf;
}

} // namespace

TEST_F(TAsyncSocketTest, EchoesAChainWithEmptyBuffersOverLoopback)
{
    LoopbackTcpServer server(echoUntilEof);
    auto socket = newSocket();
    ConnectRecorder connect(log);
    socket->connect(&connect, server.address(), 2000);
    ReadRecorder reader(log);
    socket->setReadCallback(&reader);

    // Written while the connect may still be in progress: it waits in the queue.
    std::string first = patternBytes(300000, 1);
    std::string second = patternBytes(70000, 2);
    auto chain = bufferWith(first);
    chain->appendChain(IOBuf::create(16));
    chain->appendChain(bufferWith(second));
    chain->appendChain(IOBuf::create(16));
    WriteRecorder writer(log);
    socket->writeChain(&writer, std::move(chain));

    std::string expected = first + second;
    reader.onData = [&] {
        if (reader.data.size() == expected.size())
            socket->close();
    };
    evb.loop();

    EXPECT_EQ(log, (EventLog { "connect ok", "write ok", "read eof" }));
    EXPECT_TRUE(reader.data == expected);
    EXPECT_EQ(socket->getAppBytesWritten(), expected.size());
    EXPECT_EQ(socket->getAppBytesReceived(), expected.size());
    EXPECT_EQ(socket->state(), TAsyncSocket::CLOSED);
    EXPECT_EQ(socket->getFd(), -1);
}

TEST_F(TAsyncSocketTest, ConnectToAClosedPortIsRefused)
{
    auto socket = newSocket();
    ConnectRecorder connect(log);
    socket->connect(&connect, closedPortAddress());
    evb.loop();

    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(connect.error.getType(), TTransportException::NOT_OPEN);
    EXPECT_TRUE(startsWith(connect.error.what(), "connect failed")) << connect.error.what();
    EXPECT_EQ(connect.error.getErrno(), ECONNREFUSED);
    EXPECT_EQ(socket->state(), TAsyncSocket::FAILED);
    EXPECT_EQ(socket->getFd(), -1);
}

TEST_F(TAsyncSocketTest, ConnectTimeoutFailsEveryPendingCallback)
{
    SaturatedListener listener;
    auto socket = newSocket();
    ConnectRecorder connect(log);
    ReadRecorder reader(log);
    WriteRecorder writer(log);
    auto start = std::chrono::steady_clock::now();
    socket->connect(&connect, listener.address(), 100);
    ASSERT_EQ(socket->state(), TAsyncSocket::CONNECTING);
    EXPECT_TRUE(socket->isConnecting());
    socket->setReadCallback(&reader);
    socket->write(&writer, "queued", 6);
    evb.loop();

    EXPECT_GE(elapsedMs(start), 90);
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0], "connect error 3 connect timed out");
    std::string closing = "8 socket closing after error (peer=" + listener.address().describe()
        + ", local=<uninitialized address>)";
    EXPECT_EQ(log[1], "write error 0 " + closing);
    EXPECT_EQ(log[2], "read error " + closing);
    EXPECT_EQ(socket->state(), TAsyncSocket::FAILED);
}

TEST_F(TAsyncSocketTest, ResetByThePeerMidReadFailsTheRead)
{
    LoopbackTcpServer server([](int fd) {
        char request[4];
        if (!readExactly(fd, request, sizeof(request)))
            return;
        writeAll(fd, "partial", 7);
        setResetOnClose(fd);
    });
    auto socket = newSocket();
    ConnectRecorder connect(log);
    socket->connect(&connect, server.address(), 2000);
    ReadRecorder reader(log);
    socket->setReadCallback(&reader);
    WriteRecorder writer(log);
    socket->write(&writer, "ping", 4);
    evb.loop();

    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0], "connect ok");
    EXPECT_EQ(log[1], "write ok");
    EXPECT_EQ(reader.error.getType(), TTransportException::INTERNAL_ERROR);
    EXPECT_TRUE(startsWith(reader.error.what(), "recv() failed (peer=" + server.address().describe()))
        << reader.error.what();
    EXPECT_EQ(reader.error.getErrno(), ECONNRESET);
    EXPECT_EQ(std::string("partial").substr(0, reader.data.size()), reader.data);
    EXPECT_EQ(socket->state(), TAsyncSocket::FAILED);
}

TEST_F(TAsyncSocketTest, PeerClosingDuringAWriteFailsItWithoutSigpipe)
{
    LoopbackTcpServer server([](int fd) {
        char one;
        readExactly(fd, &one, 1);
        // Closing with unread data resets the connection.
    });
    auto socket = newSocket();
    ConnectRecorder connect(log);
    socket->connect(&connect, server.address(), 2000);
    std::string chunk = patternBytes(4 << 20, 3);
    WriteRecorder writer(log);
    int writes = 0;
    writer.onDone = [&] {
        if (log.back() == "write ok" && ++writes < 64)
            socket->write(&writer, chunk.data(), chunk.size());
    };
    socket->write(&writer, chunk.data(), chunk.size());
    evb.loop();

    ASSERT_GE(log.size(), 2u);
    EXPECT_TRUE(startsWith(log.back(), "write error ")) << log.back();
    EXPECT_EQ(writer.error.getType(), TTransportException::INTERNAL_ERROR);
    EXPECT_TRUE(startsWith(writer.error.what(), "writev")) << writer.error.what();
    EXPECT_TRUE(writer.error.getErrno() == EPIPE || writer.error.getErrno() == ECONNRESET) << writer.error.what();
    EXPECT_EQ(socket->state(), TAsyncSocket::FAILED);
}

TEST_F(TAsyncSocketTest, SendTimeoutFailsTheHeadWriteWithItsProgress)
{
    Gate gate;
    LoopbackTcpServer server([&](int) { gate.wait(); });
    auto socket = newSocket();
    ConnectRecorder connect(log);
    socket->connect(&connect, server.address(), 2000);
    socket->setSendTimeout(100);
    std::string big = patternBytes(64 << 20, 4);
    WriteRecorder head(log, "head");
    WriteRecorder next(log, "next");
    socket->write(&head, big.data(), big.size());
    socket->write(&next, "tail", 4);
    auto start = std::chrono::steady_clock::now();
    evb.loop();
    gate.open = true;

    EXPECT_GE(elapsedMs(start), 90);
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0], "connect ok");
    EXPECT_EQ(head.error.getType(), TTransportException::TIMED_OUT);
    EXPECT_STREQ(head.error.what(), "write timed out");
    EXPECT_GT(head.bytesWritten, 0u);
    EXPECT_LT(head.bytesWritten, big.size());
    EXPECT_TRUE(startsWith(log[2], "next error 0 8 socket closing after error")) << log[2];
}

TEST_F(TAsyncSocketTest, CloseNowWhileConnectingReportsInOrder)
{
    SaturatedListener listener;
    auto socket = newSocket();
    ConnectRecorder connect(log);
    ReadRecorder reader(log);
    WriteRecorder writer(log);
    socket->connect(&connect, listener.address());
    socket->setReadCallback(&reader);
    socket->write(&writer, "abc", 3);
    socket->closeNow();
    socket->closeNow();

    EXPECT_EQ(log, (EventLog { "connect error 4 socket closed locally", "write error 0 4 socket closed locally",
                       "read eof" }));
    EXPECT_EQ(socket->state(), TAsyncSocket::CLOSED);
    EXPECT_TRUE(socket->canDetach());
}

TEST_F(TAsyncSocketTest, SecondConnectFailsTheSocket)
{
    SaturatedListener listener;
    auto socket = newSocket();
    ConnectRecorder first(log, "first");
    ReadRecorder reader(log);
    WriteRecorder writer(log);
    socket->connect(&first, listener.address());
    socket->setReadCallback(&reader);
    socket->write(&writer, "abc", 3);

    ConnectRecorder second(log, "second");
    socket->connect(&second, listener.address());
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0], "second error 2 connect() called with socket in invalid state");
    std::string closing = "8 socket closing after error (peer=" + listener.address().describe();
    EXPECT_TRUE(startsWith(log[1], "first error " + closing)) << log[1];
    EXPECT_TRUE(startsWith(log[2], "write error 0 " + closing)) << log[2];
    EXPECT_TRUE(startsWith(log[3], "read error " + closing)) << log[3];
    EXPECT_EQ(socket->state(), TAsyncSocket::FAILED);

    // On a failed socket only the new callback hears.
    ConnectRecorder third(log, "third");
    socket->connect(&third, listener.address());
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[4], "third error 2 connect() called with socket in invalid state");
}

TEST_F(TAsyncSocketTest, CloseSendsQueuedWritesFirst)
{
    Gate gate;
    std::atomic<size_t> received { 0 };
    LoopbackTcpServer server([&](int fd) {
        gate.wait();
        received = drainUntilEof(fd);
    });
    auto socket = newSocket();
    ConnectRecorder connect(log);
    socket->connect(&connect, server.address(), 2000);
    ReadRecorder reader(log);
    socket->setReadCallback(&reader);
    std::string big = patternBytes(16 << 20, 5);
    WriteRecorder writer(log);
    writer.onDone = [&] { EXPECT_EQ(socket->state(), TAsyncSocket::CLOSED); };
    socket->write(&writer, big.data(), big.size());
    // Close on the first loop pass, with the write queued behind the peer
    // that does not read yet.
    evb.runFunctionInLoop([&] {
        socket->close();
        EXPECT_EQ(log.back(), "read eof") << "readEOF comes at once";
        EXPECT_TRUE(socket->state() == TAsyncSocket::ESTABLISHED || socket->state() == TAsyncSocket::CONNECTING);
        gate.open = true;
    });
    evb.loop();

    // The connect may complete before or after the close.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log.back(), "write ok");
    EXPECT_EQ(socket->state(), TAsyncSocket::CLOSED);
    EXPECT_EQ(socket->getFd(), -1);
    // The peer sees every byte and then the end of the stream.
    auto start = std::chrono::steady_clock::now();
    while (received.load() == 0 && elapsedMs(start) < 5000)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(received.load(), big.size());
}

TEST_F(TAsyncSocketTest, ShutdownWriteHalfClosesAndRefusesLaterWrites)
{
    std::atomic<size_t> received { 0 };
    LoopbackTcpServer server([&](int fd) {
        received = drainUntilEof(fd);
        writeAll(fd, "bye", 3);
    });
    auto socket = newSocket();
    ConnectRecorder connect(log);
    ReadRecorder reader(log);
    bool writeDoneInsideCall = false;
    connect.onDone = [&] {
        WriteRecorder* immediate = new WriteRecorder(log, "hello");
        socket->write(immediate, "hello", 5);
        // Accepted whole by the system: reported before write returns, and
        // nothing is registered for writing.
        writeDoneInsideCall = log.back() == "hello ok";
        EXPECT_EQ(socket->eventFlags() & 0x04, 0);
        delete immediate;
    };
    socket->connect(&connect, server.address(), 2000);
    socket->setReadCallback(&reader);
    // Shut right away: while connecting this is carried out once connected.
    socket->shutdownWrite();
    evb.loop();

    EXPECT_EQ(received.load(), 0u);
    EXPECT_FALSE(writeDoneInsideCall) << "the sending side was already shut";
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[0], "connect ok");
    EXPECT_TRUE(startsWith(log[1], "hello error 0 1 write() called with socket in invalid state (peer=")) << log[1];
    EXPECT_TRUE(startsWith(log[2], "read error 8 socket closing after error")) << log[2];
}

TEST_F(TAsyncSocketTest, HalfCloseByThePeerKeepsWriting)
{
    LoopbackTcpServer server([](int fd) {
        writeAll(fd, "bye", 3);
        shutdown(fd, SHUT_WR);
        echoUntilEof(fd);
    });
    auto socket = newSocket();
    ConnectRecorder connect(log);
    ReadRecorder reader(log);
    WriteRecorder writer(log);
    bool writeDoneInsideCall = false;
    socket->connect(&connect, server.address(), 2000);
    socket->setReadCallback(&reader);
    reader.onDone = [&] {
        // End of stream leaves the sending side open.
        socket->write(&writer, "after", 5);
        writeDoneInsideCall = log.back() == "write ok";
        // A read callback after the end of stream fails the socket.
        ReadRecorder late(log, "late");
        socket->setReadCallback(&late);
    };
    evb.loop();

    EXPECT_EQ(reader.data, "bye");
    EXPECT_TRUE(writeDoneInsideCall);
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[1], "read eof");
    EXPECT_EQ(log[3], "late error 1 setReadCallback() called with socket in invalid state");
    EXPECT_EQ(socket->state(), TAsyncSocket::FAILED);
}

TEST_F(TAsyncSocketTest, CloseWithResetResetsThePeer)
{
    std::atomic<int> peerErrno { 0 };
    LoopbackTcpServer server([&](int fd) {
        char byte;
        ssize_t got = recv(fd, &byte, 1, 0);
        peerErrno = got < 0 ? errno : -1;
    });
    auto socket = newSocket();
    ConnectRecorder connect(log);
    connect.onDone = [&] { socket->closeWithReset(); };
    socket->connect(&connect, server.address(), 2000);
    evb.loop();
    auto start = std::chrono::steady_clock::now();
    while (server.connectionsHandled() == 0 && elapsedMs(start) < 5000)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(peerErrno.load(), ECONNRESET);
    EXPECT_EQ(socket->state(), TAsyncSocket::CLOSED);
}

TEST_F(TAsyncSocketTest, DetachFdLeavesTheDescriptorOpen)
{
    LoopbackTcpServer server(echoUntilEof);
    auto socket = newSocket();
    ConnectRecorder connect(log);
    ReadRecorder reader(log);
    int fd = -1;
    connect.onDone = [&] { evb.runFunctionInLoop([&] { fd = socket->detachFd(); }); };
    socket->connect(&connect, server.address(), 2000);
    socket->setReadCallback(&reader);
    evb.loop();

    EXPECT_EQ(log, (EventLog { "connect ok", "read eof" }));
    EXPECT_EQ(socket->state(), TAsyncSocket::CLOSED);
    EXPECT_EQ(socket->getFd(), -1);
    ASSERT_NE(fcntl(fd, F_GETFD), -1);
    int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    ASSERT_TRUE(writeAll(fd, "x", 1));
    char echoed = 0;
    ASSERT_TRUE(readExactly(fd, &echoed, 1));
    EXPECT_EQ(echoed, 'x');
    close(fd);
}

TEST_F(TAsyncSocketTest, DestroyFromInsideCallbacks)
{
    // Destroyed by its connect callback during the failure, and by its write
    // callback while the read side is still installed: the guards keep the
    // object alive until the dispatching call returns (the sanitizer checks).
    TAsyncSocket* refused = TAsyncSocket::newSocket(&evb).release();
    ConnectRecorder refusedConnect(log, "refused");
    refusedConnect.onDone = [&] { refused->destroy(); };
    refused->connect(&refusedConnect, closedPortAddress());

    LoopbackTcpServer server(echoUntilEof);
    TAsyncSocket* echo = TAsyncSocket::newSocket(&evb).release();
    ConnectRecorder echoConnect(log, "echo");
    ReadRecorder reader(log);
    WriteRecorder writer(log);
    writer.onDone = [&] { echo->destroy(); };
    echo->connect(&echoConnect, server.address(), 2000);
    echo->setReadCallback(&reader);
    echo->write(&writer, "data", 4);
    evb.loop();

    ASSERT_EQ(log.size(), 4u);
    EXPECT_TRUE(startsWith(log[0], "refused error 1 connect failed")) << log[0];
    EXPECT_EQ(log[1], "echo ok");
    EXPECT_EQ(log[2], "write ok");
    EXPECT_EQ(log[3], "read eof") << "destroy closes, so the reader hears last";
}

namespace {

// A read callback whose buffer is broken in the given way.
class BadBufferReader : public ReadRecorder {
public:
    enum Mode { Empty, NullPointer, ThrowsStd, ThrowsTransport, ThrowsOther };
    BadBufferReader(EventLog& log, Mode mode)
        : ReadRecorder(log)
        , mode_(mode)
    {
    }
    void getReadBuffer(void** buf, size_t* len) override
    {
        ReadRecorder::getReadBuffer(buf, len);
        switch (mode_) {
        case Empty:
            *len = 0;
            return;
        case NullPointer:
            *buf = nullptr;
            return;
        case ThrowsStd:
            throw std::runtime_error("no memory today");
        case ThrowsTransport:
            throw TTransportException(TTransportException::CORRUPTED_DATA, "custom");
        case ThrowsOther:
            throw 42;
        }
    }

private:
    Mode mode_;
};

} // namespace

TEST_F(TAsyncSocketTest, BrokenReadBuffersFailTheRead)
{
    struct Case {
        BadBufferReader::Mode mode;
        const char* expected;
    };
    const Case cases[] = {
        { BadBufferReader::Empty, "read error 6 ReadCallback::getReadBuffer() returned empty buffer" },
        { BadBufferReader::NullPointer, "read error 6 ReadCallback::getReadBuffer() returned empty buffer" },
        { BadBufferReader::ThrowsStd, "read error 6 ReadCallback::getReadBuffer() threw exception: no memory today" },
        { BadBufferReader::ThrowsTransport, "read error 7 custom" },
        { BadBufferReader::ThrowsOther, "read error 6 ReadCallback::getReadBuffer() threw non-exception type" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        log.clear();
        LoopbackTcpServer server([](int fd) {
            writeAll(fd, "data", 4);
            drainUntilEof(fd);
        });
        auto socket = newSocket();
        ConnectRecorder connect(log);
        BadBufferReader reader(log, c.mode);
        socket->connect(&connect, server.address(), 2000);
        socket->setReadCallback(&reader);
        evb.loop();
        EXPECT_EQ(log, (EventLog { "connect ok", c.expected }));
        EXPECT_EQ(socket->state(), TAsyncSocket::FAILED);
    }
}

TEST_F(TAsyncSocketTest, CallsInTheWrongStateReportThroughTheirCallback)
{
    auto initial = newSocket();
    EXPECT_EQ(initial->setNoDelay(true), EINVAL);
    WriteRecorder writer(log);
    initial->write(&writer, "x", 1);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0],
        "write error 0 1 write() called with socket in invalid state (peer=<uninitialized address>, "
        "local=<uninitialized address>)");
    EXPECT_EQ(initial->state(), TAsyncSocket::FAILED);

    auto unconnected = newSocket();
    ReadRecorder reader(log);
    unconnected->setReadCallback(&reader);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1], "read error 1 setReadCallback() called with socket in invalid state");
    EXPECT_EQ(unconnected->getReadCallback(), nullptr);

    // Removing a callback that is not there is fine in any state.
    unconnected->setReadCallback(nullptr);
    EXPECT_EQ(log.size(), 2u);

    // After a local close only the caller's callback hears; the socket stays CLOSED.
    auto closed = newSocket();
    closed->closeNow();
    WriteRecorder late(log, "late");
    closed->write(&late, "x", 1);
    ASSERT_EQ(log.size(), 3u);
    EXPECT_TRUE(startsWith(log[2], "late error 0 1 write() called with socket in invalid state")) << log[2];
    EXPECT_EQ(closed->state(), TAsyncSocket::CLOSED);
}

TEST(ShutdownSocketSet, TracksRegisteredDescriptors)
{
    ShutdownSocketSet set(1024);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    set.add(fds[0]);
    EXPECT_EQ(set.state(fds[0]), ShutdownSocketSet::IN_USE);
    set.remove(fds[0]);
    EXPECT_EQ(set.state(fds[0]), ShutdownSocketSet::FREE);
    set.add(fds[0]);
    EXPECT_EQ(set.close(fds[0]), 0);
    EXPECT_EQ(set.state(fds[0]), ShutdownSocketSet::FREE);
    EXPECT_EQ(fcntl(fds[0], F_GETFD), -1) << "closed";

    // Outside the capacity the set only closes.
    ShutdownSocketSet tiny(1);
    tiny.add(fds[1]);
    EXPECT_EQ(tiny.close(fds[1]), 0);
    EXPECT_EQ(fcntl(fds[1], F_GETFD), -1);
}

TEST_F(TAsyncSocketTest, SocketRegistersItsDescriptorInAShutdownSet)
{
    ShutdownSocketSet set(65536);
    LoopbackTcpServer server(echoUntilEof);
    auto socket = newSocket();
    socket->setShutdownSocketSet(&set);
    ConnectRecorder connect(log);
    socket->connect(&connect, server.address(), 2000);
    while (log.empty())
        evb.loop();
    int fd = socket->getFd();
    ASSERT_GE(fd, 0);
    EXPECT_EQ(set.state(fd), ShutdownSocketSet::IN_USE);
    socket->closeNow();
    EXPECT_EQ(set.state(fd), ShutdownSocketSet::FREE);
}

TEST_F(TAsyncSocketTest, BindsAndSetsOptionsBeforeConnecting)
{
    LoopbackTcpServer server(echoUntilEof);
    auto socket = newSocket();
    ConnectRecorder connect(log);
    TSocketAddress bindAddress;
    bindAddress.setFromIpPort("127.0.0.1", 0);
    TAsyncSocket::SocketOptionMap options { { { SOL_SOCKET, SO_KEEPALIVE }, 1 } };
    socket->connect(&connect, server.address(), 2000, options, bindAddress);
    ASSERT_GE(socket->getFd(), 0);
    int keepAlive = 0;
    socklen_t length = sizeof(keepAlive);
    getsockopt(socket->getFd(), SOL_SOCKET, SO_KEEPALIVE, &keepAlive, &length);
    EXPECT_EQ(keepAlive, 1);
    int reuse = 0;
    getsockopt(socket->getFd(), SOL_SOCKET, SO_REUSEADDR, &reuse, &length);
    EXPECT_EQ(reuse, 1) << "set because a bind address was given";
    evb.loop();
    EXPECT_EQ(log, (EventLog { "connect ok" }));
    TSocketAddress local;
    socket->getLocalAddress(&local);
    char text[64];
    local.getAddressString(text, sizeof(text));
    EXPECT_STREQ(text, "127.0.0.1");
    TSocketAddress peer;
    socket->getPeerAddress(&peer);
    EXPECT_TRUE(peer == server.address());
}

TEST_F(TAsyncSocketTest, MovesToAnotherEventBase)
{
    LoopbackTcpServer server(echoUntilEof);
    auto socket = newSocket();
    ConnectRecorder connect(log);
    socket->connect(&connect, server.address(), 2000);
    evb.loop();
    ASSERT_EQ(log, (EventLog { "connect ok" }));
    ASSERT_TRUE(socket->canDetach());
    socket->detachEventBase();
    EXPECT_EQ(socket->getEventBase(), nullptr);
    EXPECT_FALSE(socket->isUsable()) << "no event base";

    // The other base runs on its own thread, as a real hand-over would.
    std::thread other([&] {
        EventBase otherBase;
        Watchdog otherWatchdog(&otherBase);
        socket->attachEventBase(&otherBase);
        ReadRecorder reader(log);
        WriteRecorder writer(log);
        reader.onData = [&] {
            if (reader.data == "moved")
                socket->closeNow();
        };
        socket->setReadCallback(&reader);
        socket->write(&writer, "moved", 5);
        otherBase.loop();
        EXPECT_EQ(reader.data, "moved");
        socket->detachEventBase();
    });
    other.join();
    EXPECT_EQ(log, (EventLog { "connect ok", "write ok", "read eof" }));
    socket->attachEventBase(&evb);
}
