// TAsyncSocketTransportFactory.cpp: the plain TCP connector.
#include "ti/quintar/lib/transport/TAsyncSocketTransportFactory.h"

#include "ti/quintar/lib/transport/TAsyncSocketFactory.h"

#include <thrift/lib/cpp/async/TAsyncSocket.h>
#include <thrift/lib/cpp/transport/TTransportException.h>

#include <glog/logging.h>

#include <climits>
#include <stdexcept>

namespace halvora::quintar {

using apache::thrift::async::TAsyncSocket;
using apache::thrift::transport::TSocketAddress;
using apache::thrift::transport::TTransportException;

namespace {

// Connects one socket to the first address; deletes itself once it reported
// or was cancelled.
class TAsyncSocketConnector : public AsyncTransportFactory::Connector, private TAsyncSocket::ConnectCallback {
public:
    TAsyncSocketConnector(AsyncTransportFactory::Callback* callback, TAsyncSocket::UniquePtr socket,
        const std::vector<TSocketAddress>& addresses)
        : callback_(callback)
        , socket_(std::move(socket))
        , addresses_(addresses)
    {
    }

    void connect(uint64_t timeoutMs) override
    {
        if (addresses_.empty()) {
            AsyncTransportFactory::Callback* callback = takeCallback();
            delete this;
            if (callback)
                callback->connectError(
                    std::make_exception_ptr(std::invalid_argument("not enough addresses to connect with")));
            return;
        }
        connecting_ = true;
        int timeout = timeoutMs > uint64_t(INT_MAX) ? INT_MAX : int(timeoutMs);
        // May report, and so delete this connector, before it returns.
        socket_->connect(this, addresses_.front(), timeout, TAsyncSocket::emptySocketOptions,
            TAsyncSocket::anyBindAddress());
    }

    void cancel() override
    {
        CHECK(socket_);
        callback_ = nullptr;
        TAsyncSocket::UniquePtr socket = std::move(socket_);
        if (connecting_) {
            // Closing reports the pending connect to connectError, which
            // deletes this connector.
            socket.reset();
            return;
        }
        socket.reset();
        delete this;
    }

private:
    ~TAsyncSocketConnector() override = default;

    AsyncTransportFactory::Callback* takeCallback()
    {
        AsyncTransportFactory::Callback* callback = callback_;
        callback_ = nullptr;
        return callback;
    }

    void connectSuccess() noexcept override
    {
        connecting_ = false;
        AsyncTransportFactory::Callback* callback = takeCallback();
        AsyncTransportFactory::TransportPtr transport(socket_.release());
        delete this;
        if (callback)
            callback->connectSuccess(std::move(transport));
    }

    void connectError(const TTransportException& ex) noexcept override
    {
        connecting_ = false;
        AsyncTransportFactory::Callback* callback = takeCallback();
        delete this;
        if (callback)
            callback->connectError(std::make_exception_ptr(ex));
    }

    AsyncTransportFactory::Callback* callback_;
    TAsyncSocket::UniquePtr socket_;
    std::vector<TSocketAddress> addresses_;
    bool connecting_ { false };
};

} // namespace

AsyncTransportFactory::Connector* TAsyncSocketTransportFactory::newConnector(Callback* callback,
    const std::string& host, const std::vector<TSocketAddress>& addresses)
{
    CHECK(socketFactory_) << "'socketFactory_' Must be non NULL";
    CHECK(callback) << "'cb' Must be non NULL";
    return new TAsyncSocketConnector(callback, socketFactory_->newSocket(), addresses);
}

} // namespace halvora::quintar
