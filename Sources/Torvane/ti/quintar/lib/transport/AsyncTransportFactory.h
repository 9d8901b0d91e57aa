// AsyncTransportFactory.h: turns a host and its resolved addresses into a
// connector that connects once and reports a connected transport.
#pragma once

#include <thrift/lib/cpp/async/TAsyncTransport.h>
#include <thrift/lib/cpp/async/TDelayedDestruction.h>
#include <thrift/lib/cpp/transport/TSocketAddress.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace halvora::quintar {

/// Makes connectors on one event base; used on that event base's thread
/// only. A factory must outlive the connectors it made; it holds no state
/// per connection.
class AsyncTransportFactory {
public:
    using TransportPtr = std::unique_ptr<apache::thrift::async::TAsyncTransport,
        apache::thrift::TDelayedDestruction::Destructor>;

    /// Hears the outcome of one connector: exactly one of `connectSuccess`
    /// and `connectError`, unless the connector is cancelled. The connector
    /// is gone by the time either runs.
    class Callback {
    public:
        virtual ~Callback() = default;
        /// The connected transport; one left in the handle is destroyed
        /// after the call.
        virtual void connectSuccess(TransportPtr&& transport) noexcept = 0;
        virtual void connectError(std::exception_ptr ex) noexcept = 0;
        /// A connector is about to try `address`. Raised by no connector of
        /// this library; layered connectors pass it on unchanged.
        virtual void connectAttempt(const apache::thrift::transport::TSocketAddress& address) noexcept { }
    };

    /// One connect attempt. It owns itself and deletes itself after it
    /// reported, or inside `cancel`; the caller must not use it after either.
    class Connector {
    public:
        virtual ~Connector() = default;
        /// Starts the attempt; the whole attempt is bounded by `timeoutMs`.
        virtual void connect(uint64_t timeoutMs) = 0;
        /// Stops the attempt without reporting anything, and deletes the connector.
        virtual void cancel() = 0;
    };

    /// A new connector reporting to `callback` (not owned, must outlive the
    /// attempt). `host` is the name the addresses were resolved from.
    virtual Connector* newConnector(Callback* callback, const std::string& host,
        const std::vector<apache::thrift::transport::TSocketAddress>& addresses)
        = 0;

    virtual ~AsyncTransportFactory() = default;
};

} // namespace halvora::quintar
