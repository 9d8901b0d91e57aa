// TAsyncSocketFactory.cpp: plain and TLS socket factories.
#include "ti/quintar/lib/transport/TAsyncSocketFactory.h"

#include <thrift/lib/cpp/async/TAsyncSSLSocket.h>
#include <thrift/lib/cpp/transport/SSLContext.h>

#include <glog/logging.h>

#include <stdexcept>

namespace apache::thrift::async {

TAsyncSocketFactory::TAsyncSocketFactory(mossbank::EventBase* eventBase)
    : eventBase_(eventBase)
{
    CHECK(eventBase_) << "'eventBase' Must be non NULL";
}

TAsyncSocketFactory::~TAsyncSocketFactory() = default;

TAsyncSocket::UniquePtr TAsyncSocketFactory::newSocket()
{
    return TAsyncSocket::UniquePtr(new TAsyncSocket(eventBase_));
}

TAsyncSocket::UniquePtr TAsyncSocketFactory::newSocket(int fd)
{
    return TAsyncSocket::UniquePtr(new TAsyncSocket(eventBase_, fd));
}

TAsyncSSLSocketFactory::TAsyncSSLSocketFactory(mossbank::EventBase* eventBase)
    : TAsyncSocketFactory(eventBase)
{
}

TAsyncSSLSocketFactory::~TAsyncSSLSocketFactory() = default;

TAsyncSocket::UniquePtr TAsyncSSLSocketFactory::newSocket()
{
    if (server_)
        throw std::logic_error("cannot create unconnected server socket");
    CHECK(sslContext_) << "'sslContext_' Must be non NULL";
    return TAsyncSocket::UniquePtr(new TAsyncSSLSocket(sslContext_, eventBase_));
}

TAsyncSocket::UniquePtr TAsyncSSLSocketFactory::newSocket(int fd)
{
    CHECK(sslContext_) << "'sslContext_' Must be non NULL";
    return TAsyncSocket::UniquePtr(new TAsyncSSLSocket(sslContext_, eventBase_, fd, server_));
}

} // namespace apache::thrift::async
