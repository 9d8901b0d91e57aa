// TAsyncSocketTransportFactory.h: connectors for plain TCP connections.
#pragma once

#include "ti/quintar/lib/transport/AsyncTransportFactory.h"

namespace apache::thrift::async {
class TAsyncSocketFactory;
}

namespace halvora::quintar {

/// Connects plain TCP sockets made by a socket factory. Every connector
/// tries the first address of its list only.
class TAsyncSocketTransportFactory : public AsyncTransportFactory {
public:
    TAsyncSocketTransportFactory() = default;

    /// Not owned; must outlive the factory's connectors.
    void setSocketFactory(apache::thrift::async::TAsyncSocketFactory* factory) { socketFactory_ = factory; }
    apache::thrift::async::TAsyncSocketFactory* socketFactory() const { return socketFactory_; }

    /// The socket factory and `callback` must be set; `host` is not used.
    Connector* newConnector(Callback* callback, const std::string& host,
        const std::vector<apache::thrift::transport::TSocketAddress>& addresses) override;

private:
    apache::thrift::async::TAsyncSocketFactory* socketFactory_ { nullptr };
};

} // namespace halvora::quintar
