// LoopbackServers.cpp
#include "Tests/Support/LoopbackServers.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

using apache::thrift::transport::TSocketAddress;

namespace torvane_test {

namespace {

constexpr int kIoTimeoutSeconds = 5;

void setIoTimeouts(int fd)
{
    struct timeval timeout = { kIoTimeoutSeconds, 0 };
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
}

int listenOn(int family, uint16_t port, int backlog)
{
    int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("socket failed");
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_storage storage {};
    socklen_t length;
    if (family == AF_INET6) {
        setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof(one));
        auto* address = reinterpret_cast<sockaddr_in6*>(&storage);
        address->sin6_family = AF_INET6;
        address->sin6_addr = in6addr_loopback;
        address->sin6_port = htons(port);
        length = sizeof(*address);
    } else {
        auto* address = reinterpret_cast<sockaddr_in*>(&storage);
        address->sin_family = AF_INET;
        address->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address->sin_port = htons(port);
        length = sizeof(*address);
    }
    if (bind(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0 || listen(fd, backlog) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

uint16_t localPort(int fd)
{
    sockaddr_storage storage {};
    socklen_t length = sizeof(storage);
    getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &length);
    if (storage.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port);
    return ntohs(reinterpret_cast<sockaddr_in*>(&storage)->sin_port);
}

int listenOnLoopback(int backlog, uint16_t* port)
{
    int fd = listenOn(AF_INET, 0, backlog);
    if (fd < 0)
        throw std::runtime_error("bind or listen failed");
    *port = localPort(fd);
    return fd;
}

TSocketAddress loopbackAddress(uint16_t port)
{
    TSocketAddress address;
    address.setFromIpPort("127.0.0.1", port);
    return address;
}

} // namespace

bool hasIPv6Loopback()
{
    static const bool has = [] {
        int fd = listenOn(AF_INET6, 0, 1);
        if (fd < 0)
            return false;
        close(fd);
        return true;
    }();
    return has;
}

std::vector<int> listenOnLoopbackAddresses(int backlog, uint16_t* port)
{
    // Ports come from the IPv4 side; another program may hold the same port
    // on ::1, so try a few.
    for (int attempt = 0; attempt < 20; ++attempt) {
        std::vector<int> fds { listenOnLoopback(backlog, port) };
        if (!hasIPv6Loopback())
            return fds;
        int v6 = listenOn(AF_INET6, *port, backlog);
        if (v6 >= 0) {
            fds.push_back(v6);
            return fds;
        }
        close(fds[0]);
    }
    throw std::runtime_error("no port free on both loopback addresses");
}

bool writeAll(int fd, const void* data, size_t length)
{
    const auto* cursor = static_cast<const char*>(data);
    while (length > 0) {
        ssize_t written = send(fd, cursor, length, MSG_NOSIGNAL);
        if (written <= 0) {
            if (written < 0 && errno == EINTR)
                continue;
            return false;
        }
        cursor += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

bool readExactly(int fd, void* data, size_t length)
{
    auto* cursor = static_cast<char*>(data);
    while (length > 0) {
        ssize_t got = recv(fd, cursor, length, 0);
        if (got <= 0) {
            if (got < 0 && errno == EINTR)
                continue;
            return false;
        }
        cursor += got;
        length -= static_cast<size_t>(got);
    }
    return true;
}

size_t drainUntilEof(int fd)
{
    char buffer[16384];
    size_t total = 0;
    for (;;) {
        ssize_t got = recv(fd, buffer, sizeof(buffer), 0);
        if (got <= 0) {
            if (got < 0 && errno == EINTR)
                continue;
            return total;
        }
        total += static_cast<size_t>(got);
    }
}

void echoUntilEof(int fd)
{
    char buffer[16384];
    for (;;) {
        ssize_t got = recv(fd, buffer, sizeof(buffer), 0);
        if (got <= 0) {
            if (got < 0 && errno == EINTR)
                continue;
            return;
        }
        if (!writeAll(fd, buffer, static_cast<size_t>(got)))
            return;
    }
}

void setResetOnClose(int fd)
{
    struct linger option = { 1, 0 };
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &option, sizeof(option));
}

LoopbackTcpServer::LoopbackTcpServer(Handler handler)
    : handler_(std::move(handler))
{
    listenFds_ = listenOnLoopbackAddresses(16, &port_);
    thread_ = std::thread([this] { run(); });
}

LoopbackTcpServer::~LoopbackTcpServer()
{
    stopping_ = true;
    thread_.join();
    for (int fd : listenFds_)
        close(fd);
}

TSocketAddress LoopbackTcpServer::address() const
{
    return loopbackAddress(port_);
}

void LoopbackTcpServer::run()
{
    // Writes to a vanished client must fail with EPIPE here, not end the
    // test program; SIGPIPE from a write goes to the writing thread.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);

    std::vector<pollfd> entries;
    for (int fd : listenFds_)
        entries.push_back({ fd, POLLIN, 0 });
    while (!stopping_) {
        if (poll(entries.data(), entries.size(), 20) <= 0)
            continue;
        for (const pollfd& entry : entries) {
            if (!(entry.revents & POLLIN))
                continue;
            int fd = accept4(entry.fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            setIoTimeouts(fd);
            handler_(fd);
            close(fd);
            ++handled_;
        }
    }
}

SaturatedListener::SaturatedListener()
{
    listenFd_ = listenOnLoopback(0, &port_);
    TSocketAddress address = loopbackAddress(port_);
    // Fill the accept queue until a connect no longer completes: from then
    // on the kernel drops further handshakes to this port.
    for (int i = 0; i < 16; ++i) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        fillers_.push_back(fd);
        int result = connect(fd, address.getAddress(), address.getActualSize());
        if (result == 0)
            continue;
        struct pollfd entry = { fd, POLLOUT, 0 };
        if (poll(&entry, 1, 200) == 0)
            return;
    }
    throw std::runtime_error("could not saturate the listener's accept queue");
}

SaturatedListener::~SaturatedListener()
{
    for (int fd : fillers_)
        close(fd);
    close(listenFd_);
}

TSocketAddress SaturatedListener::address() const
{
    return loopbackAddress(port_);
}

TSocketAddress closedPortAddress()
{
    uint16_t port = 0;
    int fd = listenOnLoopback(1, &port);
    close(fd);
    return loopbackAddress(port);
}

LoopbackTlsServer::LoopbackTlsServer(Options options)
    : options_(std::move(options))
{
    ctx_ = SSL_CTX_new(TLS_server_method());
    if (!ctx_ || SSL_CTX_use_certificate_chain_file(ctx_, options_.certificatePath.c_str()) != 1
        || SSL_CTX_use_PrivateKey_file(ctx_, options_.keyPath.c_str(), SSL_FILETYPE_PEM) != 1) {
        SSL_CTX_free(ctx_);
        throw std::runtime_error("test TLS server: cannot load its certificate");
    }
    if (!options_.nextProtocols.empty()) {
        for (const auto& protocol : options_.nextProtocols) {
            wireProtocols_ += static_cast<char>(protocol.size());
            wireProtocols_ += protocol;
        }
        SSL_CTX_set_max_proto_version(ctx_, TLS1_2_VERSION);
        SSL_CTX_set_next_protos_advertised_cb(ctx_, advertise, this);
    }
    server_ = std::make_unique<LoopbackTcpServer>([this](int fd) { serve(fd); });
}

LoopbackTlsServer::~LoopbackTlsServer()
{
    server_.reset();
    SSL_CTX_free(ctx_);
}

int LoopbackTlsServer::advertise(SSL*, const unsigned char** out, unsigned* outlen, void* arg)
{
    auto* self = static_cast<LoopbackTlsServer*>(arg);
    *out = reinterpret_cast<const unsigned char*>(self->wireProtocols_.data());
    *outlen = static_cast<unsigned>(self->wireProtocols_.size());
    return SSL_TLSEXT_ERR_OK;
}

std::string LoopbackTlsServer::lastNegotiatedProtocol() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return negotiated_;
}

void LoopbackTlsServer::serve(int fd)
{
    SSL* ssl = SSL_new(ctx_);
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) != 1) {
        ++failed_;
        ERR_clear_error();
        SSL_free(ssl);
        return;
    }
    ++succeeded_;
    const unsigned char* protocol = nullptr;
    unsigned length = 0;
    SSL_get0_next_proto_negotiated(ssl, &protocol, &length);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        negotiated_.assign(reinterpret_cast<const char*>(protocol), protocol ? length : 0);
    }
    if (!options_.greeting.empty())
        SSL_write(ssl, options_.greeting.data(), static_cast<int>(options_.greeting.size()));
    if (options_.closeWithoutNotify) {
        SSL_free(ssl);
        return;
    }
    char buffer[16384];
    for (;;) {
        int got = SSL_read(ssl, buffer, sizeof(buffer));
        if (got <= 0)
            break;
        if (SSL_write(ssl, buffer, got) != got)
            break;
    }
    SSL_shutdown(ssl);
    ERR_clear_error();
    SSL_free(ssl);
}

} // namespace torvane_test
