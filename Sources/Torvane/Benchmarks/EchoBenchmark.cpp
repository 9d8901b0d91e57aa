// EchoBenchmark.cpp: an echo over loopback through the event base and the
// asynchronous socket, next to the same exchange written directly on
// libevent's buffered events. Both clients talk to the same blocking echo
// peer on 127.0.0.1; each round trip sends one message and waits for all of
// it to come back. Small messages give round trips per second, large ones
// bytes per second.
#include "mossbank/io/async/EventBase.h"
#include "thrift/lib/cpp/async/TAsyncSocket.h"
#include "thrift/lib/cpp/transport/TSocketAddress.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <event2/buffer.h>
#include <event2/bufferevent.h>
#include <event2/event.h>
#include <glog/logging.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using apache::thrift::async::TAsyncSocket;
using apache::thrift::async::TAsyncTransport;
using apache::thrift::transport::TSocketAddress;
using apache::thrift::transport::TTransportException;

namespace {

// Round trips per benchmark iteration, by message size.
int64_t tripsPerBatch(size_t messageSize)
{
    return messageSize <= 4096 ? 1000 : 32;
}

// Echoes one connection at a time on 127.0.0.1 until destroyed.
class EchoPeer {
public:
    EchoPeer()
    {
        listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        struct sockaddr_in address;
        memset(&address, 0, sizeof(address));
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        CHECK_EQ(bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        CHECK_EQ(listen(listenFd_, 4), 0);
        socklen_t length = sizeof(address);
        getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { run(); });
    }

    ~EchoPeer()
    {
        stopping_ = true;
        thread_.join();
        close(listenFd_);
    }

    uint16_t port() const { return port_; }

private:
    void run()
    {
        std::string buffer(256 * 1024, '\0');
        while (!stopping_) {
            struct pollfd entry = { listenFd_, POLLIN, 0 };
            if (poll(&entry, 1, 50) <= 0)
                continue;
            int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            int one = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
            for (;;) {
                ssize_t got = recv(fd, buffer.data(), buffer.size(), 0);
                if (got <= 0)
                    break;
                if (!sendAll(fd, buffer.data(), static_cast<size_t>(got)))
                    break;
            }
            close(fd);
        }
    }

    static bool sendAll(int fd, const char* data, size_t length)
    {
        while (length > 0) {
            ssize_t sent = send(fd, data, length, MSG_NOSIGNAL);
            if (sent <= 0)
                return false;
            data += sent;
            length -= static_cast<size_t>(sent);
        }
        return true;
    }

    int listenFd_ { -1 };
    uint16_t port_ { 0 };
    std::atomic<bool> stopping_ { false };
    std::thread thread_;
};

// The exchange through mossbank::EventBase and TAsyncSocket.
class AsyncSocketClient : public TAsyncTransport::ReadCallback,
                          public TAsyncTransport::WriteCallback,
                          public TAsyncSocket::ConnectCallback {
public:
    AsyncSocketClient(uint16_t port, size_t messageSize)
        : message_(messageSize, 'm')
        , buffer_(256 * 1024, '\0')
    {
        TSocketAddress address;
        address.setFromIpPort("127.0.0.1", port);
        socket_ = TAsyncSocket::newSocket(&evb_);
        socket_->connect(this, address, 5000);
        evb_.loop();
        CHECK(connected_) << "echo client could not connect";
    }

    ~AsyncSocketClient() override { socket_.reset(); }

    void roundTrips(int64_t count)
    {
        remaining_ = count;
        sendMessage();
        socket_->setReadCallback(this);
        evb_.loop();
        CHECK_EQ(remaining_, 0) << "echo exchange ended early";
    }

    void connectSuccess() noexcept override { connected_ = true; }
    void connectError(const TTransportException& ex) noexcept override { LOG(ERROR) << ex.what(); }

    void getReadBuffer(void** buf, size_t* len) override
    {
        *buf = buffer_.data();
        *len = buffer_.size();
    }
    void readDataAvailable(size_t len) noexcept override
    {
        received_ += len;
        if (received_ < message_.size())
            return;
        received_ = 0;
        if (--remaining_ == 0) {
            socket_->setReadCallback(nullptr);
            return;
        }
        sendMessage();
    }
    void readEOF() noexcept override { LOG(FATAL) << "echo peer closed"; }
    void readError(const TTransportException& ex) noexcept override { LOG(FATAL) << ex.what(); }
    void writeSuccess() noexcept override { }
    void writeError(uint32_t, const TTransportException& ex) noexcept override { LOG(FATAL) << ex.what(); }

private:
    void sendMessage() { socket_->write(this, message_.data(), message_.size()); }

    mossbank::EventBase evb_;
    TAsyncSocket::UniquePtr socket_;
    std::string message_;
    std::string buffer_;
    bool connected_ { false };
    size_t received_ { 0 };
    int64_t remaining_ { 0 };
};

// The same exchange written directly on libevent's buffered events.
class BufferEventClient {
public:
    BufferEventClient(uint16_t port, size_t messageSize)
        : message_(messageSize, 'm')
        , buffer_(256 * 1024, '\0')
    {
        base_ = event_base_new();
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        struct sockaddr_in address;
        memset(&address, 0, sizeof(address));
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        CHECK_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        evutil_make_socket_nonblocking(fd);
        bev_ = bufferevent_socket_new(base_, fd, BEV_OPT_CLOSE_ON_FREE);
        bufferevent_setcb(bev_, onRead, nullptr, onEvent, this);
        // libevent reads and writes at most 16 KiB per callback by default;
        // give it the same room as the socket's read buffer.
        bufferevent_set_max_single_read(bev_, buffer_.size());
        bufferevent_set_max_single_write(bev_, buffer_.size());
    }

    ~BufferEventClient()
    {
        bufferevent_free(bev_);
        event_base_free(base_);
    }

    void roundTrips(int64_t count)
    {
        remaining_ = count;
        bufferevent_write(bev_, message_.data(), message_.size());
        bufferevent_enable(bev_, EV_READ);
        event_base_dispatch(base_);
        CHECK_EQ(remaining_, 0) << "echo exchange ended early";
    }

private:
    static void onRead(struct bufferevent* bev, void* arg)
    {
        auto* self = static_cast<BufferEventClient*>(arg);
        struct evbuffer* input = bufferevent_get_input(bev);
        // Copy out, as the socket's read callback receives its bytes.
        for (;;) {
            int got = evbuffer_remove(input, self->buffer_.data(), self->buffer_.size());
            if (got <= 0)
                break;
            self->received_ += static_cast<size_t>(got);
        }
        while (self->received_ >= self->message_.size()) {
            self->received_ -= self->message_.size();
            if (--self->remaining_ == 0) {
                bufferevent_disable(bev, EV_READ);
                return;
            }
            bufferevent_write(bev, self->message_.data(), self->message_.size());
        }
    }

    static void onEvent(struct bufferevent*, short events, void*)
    {
        LOG(FATAL) << "echo connection event " << events;
    }

    struct event_base* base_ { nullptr };
    struct bufferevent* bev_ { nullptr };
    std::string message_;
    std::string buffer_;
    size_t received_ { 0 };
    int64_t remaining_ { 0 };
};

template <class Client>
void echoBenchmark(benchmark::State& state)
{
    size_t messageSize = static_cast<size_t>(state.range(0));
    int64_t batch = tripsPerBatch(messageSize);
    EchoPeer peer;
    Client client(peer.port(), messageSize);
    client.roundTrips(batch); // warm up the connection
    for (auto _ : state)
        client.roundTrips(batch);
    state.SetItemsProcessed(state.iterations() * batch);
    state.SetBytesProcessed(state.iterations() * batch * static_cast<int64_t>(messageSize));
    state.counters["round_trips_per_second"]
        = benchmark::Counter(static_cast<double>(state.iterations() * batch), benchmark::Counter::kIsRate);
}

void BM_EchoTAsyncSocket(benchmark::State& state)
{
    echoBenchmark<AsyncSocketClient>(state);
}

void BM_EchoLibeventBufferEvent(benchmark::State& state)
{
    echoBenchmark<BufferEventClient>(state);
}

} // namespace

// Rates are per wall-clock second: the peer's work counts.
BENCHMARK(BM_EchoTAsyncSocket)->Arg(64)->Arg(64 * 1024)->Unit(benchmark::kMicrosecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_EchoLibeventBufferEvent)
    ->Arg(64)
    ->Arg(64 * 1024)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(1.0)
    ->UseRealTime();

BENCHMARK_MAIN();
