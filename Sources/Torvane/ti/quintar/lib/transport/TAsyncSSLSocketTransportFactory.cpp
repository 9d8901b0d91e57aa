// TAsyncSSLSocketTransportFactory.cpp: the TLS connector.
#include "ti/quintar/lib/transport/TAsyncSSLSocketTransportFactory.h"

#include "ti/quintar/lib/transport/TAsyncSocketFactory.h"
#include "ti/quintar/lib/utils/Time.h"

#include <mossbank/io/async/AsyncTimeout.h>
#include <thrift/lib/cpp/async/TAsyncSSLSocket.h>
#include <thrift/lib/cpp/transport/SSLContext.h>
#include <thrift/lib/cpp/transport/TTransportException.h>

#include <glog/logging.h>

#include <chrono>
#include <stdexcept>
#include <unistd.h>

namespace halvora::quintar {

using apache::thrift::async::TAsyncSocket;
using apache::thrift::async::TAsyncSSLSocket;
using apache::thrift::async::TAsyncSSLSocketFactory;
using apache::thrift::transport::SSLContext;
using apache::thrift::transport::TSocketAddress;
using apache::thrift::transport::TTransportException;

namespace {

int64_t nowMicroseconds(TimeUtil* timeUtil)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(timeUtil->now().time_since_epoch()).count();
}

// Three phases: TCP connecting (connector_ set), handshaking (socket_ set,
// own timeout scheduled), done (deleted). Deletes itself after it reported
// or was cancelled.
class SSLConnector : public AsyncTransportFactory::Connector,
                     private AsyncTransportFactory::Callback,
                     private mossbank::AsyncTimeout,
                     private TAsyncSSLSocket::HandshakeCallback {
public:
    SSLConnector(mossbank::TimeoutManager* timeoutManager, AsyncTransportFactory* transportFactory,
        TAsyncSSLSocketFactory* socketFactory, TimeUtil* timeUtil, AsyncTransportFactory::Callback* callbacks,
        TAsyncSSLSocketTransportFactory::SSLTransportCallbacks* sslCallbacks, bool verifyCertificate,
        const std::string& host, const std::vector<TSocketAddress>& addresses)
        : AsyncTimeout(checkedTimeoutManager(timeoutManager))
        , transportFactory_(transportFactory)
        , socketFactory_(socketFactory)
        , timeUtil_(timeUtil)
        , callbacks_(callbacks)
        , sslCallbacks_(sslCallbacks)
        , verifyCertificate_(verifyCertificate)
        , host_(host)
        , addresses_(addresses)
    {
        CHECK(transportFactory_) << "'transportFactory' Must be non NULL";
        CHECK(socketFactory_) << "'socketFactory' Must be non NULL";
        CHECK(timeUtil_) << "'timeUtil' Must be non NULL";
        CHECK(callbacks_) << "'callbacks' Must be non NULL";
        CHECK(sslCallbacks_ || !verifyCertificate_) << "Cannot verify certificates without an SSLTransportCallbacks instance";
    }

    void connect(uint64_t timeoutMs) override
    {
        deadline_ = nowMicroseconds(timeUtil_) + int64_t(timeoutMs) * 1000;
        connector_ = transportFactory_->newConnector(this, host_, addresses_);
        // The plain connector may report, and this connector go, before
        // connect returns.
        connector_->connect(timeoutMs);
    }

    void cancel() override
    {
        callbacks_ = nullptr;
        if (connector_) {
            AsyncTransportFactory::Connector* connector = connector_;
            connector_ = nullptr;
            connector->cancel();
        }
        delete this;
    }

private:
    static mossbank::TimeoutManager* checkedTimeoutManager(mossbank::TimeoutManager* manager)
    {
        CHECK(manager) << "'timeoutManager' Must be non NULL";
        return manager;
    }

    ~SSLConnector() override
    {
        CHECK(!connector_);
        CHECK(!callbacks_);
        // Closing a socket still handshaking reports "SSL connection closed
        // locally" to handshakeError, which finds no callbacks.
        socket_.reset();
    }

    void fail(std::exception_ptr ex) { connectError(ex); }

    // Plain connector: TCP is up; move the descriptor into a TLS socket.
    void connectSuccess(AsyncTransportFactory::TransportPtr&& transport) noexcept override
    {
        CHECK(callbacks_);
        connector_ = nullptr;

        auto* plain = dynamic_cast<TAsyncSocket*>(transport.get());
        if (!plain) {
            fail(std::make_exception_ptr(std::runtime_error("cannot get FD from underlying transport")));
            return;
        }
        // The plain socket is destroyed by our caller without closing it.
        int fd = plain->detachFd();
        TAsyncSocket::UniquePtr socket;
        try {
            socket = socketFactory_->newSocket(fd);
        } catch (...) {
            ::close(fd);
            fail(std::current_exception());
            return;
        }
        if (!socket) {
            ::close(fd);
            fail(std::make_exception_ptr(
                std::runtime_error("underlying socket factory not returning TAsyncSSLSocket instances")));
            return;
        }
        auto* tls = dynamic_cast<TAsyncSSLSocket*>(socket.get());
        if (!tls) {
            // Destroying the plain socket closes the descriptor.
            socket.reset();
            fail(std::make_exception_ptr(
                std::runtime_error("underlying socket factory not returning TAsyncSSLSocket instances")));
            return;
        }
        socket_.reset(tls);
        (void)socket.release();

        int64_t now = nowMicroseconds(timeUtil_);
        if (deadline_ < now) {
            LOG(ERROR) << "underlying transport factory didn't honor timeout";
            fail(std::make_exception_ptr(std::runtime_error("timed out")));
            return;
        }
        scheduleTimeout(std::chrono::milliseconds((deadline_ - now) / 1000));
        // The socket's own handshake timeout stays off: ours covers it.
        socket_->sslConnect(this, 0, verifyCertificate_);
    }

    // Plain connector's failure and every failure of this connector.
    void connectError(std::exception_ptr ex) noexcept override
    {
        connector_ = nullptr;
        if (!callbacks_)
            return;
        AsyncTransportFactory::Callback* callbacks = callbacks_;
        callbacks_ = nullptr;
        delete this;
        callbacks->connectError(ex);
    }

    void connectAttempt(const TSocketAddress& address) noexcept override
    {
        if (callbacks_)
            callbacks_->connectAttempt(address);
    }

    bool handshakeVerify(TAsyncSSLSocket* socket, X509_STORE_CTX* storeContext) noexcept override
    {
        CHECK(callbacks_);
        if (!sslCallbacks_) {
            // Asked although this connector does not verify (the context's
            // verify hook stays once any socket verified): check properly.
            return SSLContext::verifyPeerCertificateChain(storeContext, host_);
        }
        TSocketAddress peer;
        try {
            socket->getPeerAddress(&peer);
        } catch (const std::exception& ex) {
            LOG(WARNING) << "cannot read the peer address during the handshake: " << ex.what();
        }
        return sslCallbacks_->verifyPeerCertificate(host_, peer, storeContext);
    }

    void handshakeSuccess(TAsyncSSLSocket* socket) noexcept override
    {
        CHECK(socket_.get() == socket) << "socket_.get() == sock";
        CHECK(callbacks_);
        cancelTimeout();
        if (sslCallbacks_) {
            const unsigned char* name = nullptr;
            unsigned length = 0;
            if (socket_->tryGetNegotiatedProtocol(&name, &length)) {
                sslCallbacks_->nextProtocolNegotiated(
                    name ? std::string(reinterpret_cast<const char*>(name), length) : std::string());
            }
        }
        AsyncTransportFactory::Callback* callbacks = callbacks_;
        callbacks_ = nullptr;
        AsyncTransportFactory::TransportPtr transport(socket_.release());
        delete this;
        callbacks->connectSuccess(std::move(transport));
    }

    void handshakeError(TAsyncSSLSocket*, const TTransportException& ex) noexcept override
    {
        connectError(std::make_exception_ptr(ex));
    }

    void timeoutExpired() noexcept override
    {
        CHECK(callbacks_);
        fail(std::make_exception_ptr(std::runtime_error("timed out during SSL handshaking")));
    }

    AsyncTransportFactory* transportFactory_;
    TAsyncSSLSocketFactory* socketFactory_;
    TimeUtil* timeUtil_;
    AsyncTransportFactory::Callback* callbacks_;
    TAsyncSSLSocketTransportFactory::SSLTransportCallbacks* sslCallbacks_;
    AsyncTransportFactory::Connector* connector_ { nullptr };
    bool verifyCertificate_;
    std::string host_;
    std::vector<TSocketAddress> addresses_;
    TAsyncSSLSocket::UniquePtr socket_;
    int64_t deadline_ { 0 };
};

} // namespace

AsyncTransportFactory::Connector* TAsyncSSLSocketTransportFactory::newConnector(Callback* callback,
    const std::string& host, const std::vector<TSocketAddress>& addresses)
{
    return newConnector(callback, host, addresses, nullptr);
}

AsyncTransportFactory::Connector* TAsyncSSLSocketTransportFactory::newConnector(Callback* callback,
    const std::string& host, const std::vector<TSocketAddress>& addresses, SSLTransportCallbacks* sslCallbacks)
{
    return new SSLConnector(timeoutManager_, transportFactory_, socketFactory_, timeUtil_, callback, sslCallbacks,
        verifyCertificate_, host, addresses);
}

} // namespace halvora::quintar
