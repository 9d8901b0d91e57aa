// LoopbackServers.h: real peers on loopback for the socket tests.
#pragma once

#include "thrift/lib/cpp/transport/TSocketAddress.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_st SSL;

namespace torvane_test {

/// Blocking helpers for server handlers; each gives up on error or timeout.
bool writeAll(int fd, const void* data, size_t length);
/// Reads until `length` bytes arrived; false on end of stream, error or timeout.
bool readExactly(int fd, void* data, size_t length);
/// Reads and discards until end of stream, error or timeout; returns the bytes read.
size_t drainUntilEof(int fd);
/// Sends back what it reads until end of stream.
void echoUntilEof(int fd);
/// Makes the next close of `fd` send a reset instead of an orderly end.
void setResetOnClose(int fd);

/// Whether this machine has the IPv6 loopback address ::1.
bool hasIPv6Loopback();
/// Listening sockets on 127.0.0.1 and, where the machine has it, on ::1, at
/// one port chosen by the system: a client given "localhost" finds the
/// listener whichever address its resolver answers first.
std::vector<int> listenOnLoopbackAddresses(int backlog, uint16_t* port);

/// A TCP listener on the loopback addresses (listenOnLoopbackAddresses) and a
/// thread that accepts connections and gives each, in turn, to `handler` with
/// blocking I/O whose every call times out after a few seconds; the server
/// closes the connection when the handler returns. Destruction stops and
/// joins the thread, so a test never outlives its peer.
class LoopbackTcpServer {
public:
    using Handler = std::function<void(int fd)>;

    explicit LoopbackTcpServer(Handler handler);
    ~LoopbackTcpServer();
    LoopbackTcpServer(const LoopbackTcpServer&) = delete;
    LoopbackTcpServer& operator=(const LoopbackTcpServer&) = delete;

    uint16_t port() const { return port_; }
    /// The listener on 127.0.0.1.
    apache::thrift::transport::TSocketAddress address() const;
    /// Connections whose handler has returned.
    int connectionsHandled() const { return handled_.load(); }

private:
    void run();

    std::vector<int> listenFds_;
    uint16_t port_ { 0 };
    Handler handler_;
    std::atomic<bool> stopping_ { false };
    std::atomic<int> handled_ { 0 };
    std::thread thread_;
};

/// A listener whose accept queue is full, so that further connects to it
/// stay in progress until they time out. Nothing is ever accepted.
class SaturatedListener {
public:
    SaturatedListener();
    ~SaturatedListener();
    SaturatedListener(const SaturatedListener&) = delete;
    SaturatedListener& operator=(const SaturatedListener&) = delete;

    apache::thrift::transport::TSocketAddress address() const;

private:
    int listenFd_ { -1 };
    uint16_t port_ { 0 };
    std::vector<int> fillers_;
};

/// An address on 127.0.0.1 where nothing listens (connects are refused).
apache::thrift::transport::TSocketAddress closedPortAddress();

/// A TLS server on loopback written directly on OpenSSL: accepts with the
/// given certificate chain and key, optionally offers next protocols (NPN,
/// which exists up to TLS 1.2 only, so the server is then capped at 1.2),
/// and echoes application data until the client closes.
class LoopbackTlsServer {
public:
    struct Options {
        std::string certificatePath;
        std::string keyPath;
        std::vector<std::string> nextProtocols;
        /// Bytes to send right after the handshake, before echoing.
        std::string greeting;
        /// After the greeting, drop the connection without a close notify.
        bool closeWithoutNotify { false };
    };

    explicit LoopbackTlsServer(Options options);
    ~LoopbackTlsServer();

    uint16_t port() const { return server_->port(); }
    apache::thrift::transport::TSocketAddress address() const { return server_->address(); }
    int handshakesSucceeded() const { return succeeded_.load(); }
    int handshakesFailed() const { return failed_.load(); }
    int connectionsHandled() const { return server_->connectionsHandled(); }
    /// What the client chose by NPN on the last connection ("" for none).
    std::string lastNegotiatedProtocol() const;

private:
    void serve(int fd);
    static int advertise(SSL* ssl, const unsigned char** out, unsigned* outlen, void* arg);

    Options options_;
    std::string wireProtocols_;
    SSL_CTX* ctx_ { nullptr };
    std::atomic<int> succeeded_ { 0 };
    std::atomic<int> failed_ { 0 };
    mutable std::mutex mutex_;
    std::string negotiated_;
    std::unique_ptr<LoopbackTcpServer> server_;
};

} // namespace torvane_test
