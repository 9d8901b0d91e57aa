// TAsyncSocketFactory.h: makes plain and TLS socket objects on an event base.
#pragma once

#include <thrift/lib/cpp/async/TAsyncSocket.h>

#include <memory>

namespace mossbank {
class EventBase;
}

namespace apache::thrift::transport {
class SSLContext;
}

namespace apache::thrift::async {

/// Makes plain TCP sockets on one event base; used on its thread.
class TAsyncSocketFactory {
public:
    explicit TAsyncSocketFactory(mossbank::EventBase* eventBase);
    virtual ~TAsyncSocketFactory();
    TAsyncSocketFactory(const TAsyncSocketFactory&) = delete;
    TAsyncSocketFactory& operator=(const TAsyncSocketFactory&) = delete;

    /// A new unconnected socket.
    virtual TAsyncSocket::UniquePtr newSocket();
    /// A new socket over the connected descriptor `fd`, which it takes over.
    virtual TAsyncSocket::UniquePtr newSocket(int fd);

    mossbank::EventBase* eventBase() const { return eventBase_; }

protected:
    mossbank::EventBase* eventBase_;
};

/// Makes TLS sockets on one event base, all sharing one TLS context.
class TAsyncSSLSocketFactory : public TAsyncSocketFactory {
public:
    explicit TAsyncSSLSocketFactory(mossbank::EventBase* eventBase);
    ~TAsyncSSLSocketFactory() override;

    void setSSLContext(std::shared_ptr<transport::SSLContext> context) { sslContext_ = std::move(context); }
    const std::shared_ptr<transport::SSLContext>& sslContext() const { return sslContext_; }

    /// A new unconnected client TLS socket. Throws std::logic_error for a
    /// server factory. The TLS context must be set.
    TAsyncSocket::UniquePtr newSocket() override;
    /// A new TLS socket over the connected descriptor `fd`, client or
    /// server as the factory is. The TLS context must be set.
    TAsyncSocket::UniquePtr newSocket(int fd) override;

private:
    std::shared_ptr<transport::SSLContext> sslContext_;
    bool server_ { false };
};

} // namespace apache::thrift::async
