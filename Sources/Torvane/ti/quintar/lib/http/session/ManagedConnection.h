// ManagedConnection.h: the base of every session, a connection that a
// connection manager may time out when idle, ask to shut down, or drop.
#pragma once

#include <thrift/lib/cpp/async/TAsyncTimeoutSet.h>
#include <thrift/lib/cpp/async/TDelayedDestruction.h>

#include <cstdint>
#include <iosfwd>

namespace halvora::quintar {

class ConnectionManager;

class ManagedConnection : public apache::thrift::async::TAsyncTimeoutSet::Callback,
                          public apache::thrift::TDelayedDestruction {
public:
    ManagedConnection();

    /// The idle (or stream) timeout fired.
    void timeoutExpired() noexcept override = 0;
    /// Prints the connection's description.
    virtual void describe(std::ostream& os) const = 0;
    virtual bool isBusy() const = 0;
    /// Starts an orderly shutdown.
    virtual void notifyPendingShutdown() = 0;
    /// Closes the connection at once.
    virtual void dropConnection() = 0;
    virtual void dumpConnectionState(uint8_t level) = 0;
    /// Restarts the idle interval in the manager's timeout set; nothing
    /// while the connection is unmanaged.
    virtual void resetTimeout();

    ConnectionManager* getConnectionManager() const { return connectionManager_; }

protected:
    /// Leaves the manager first, when there is one.
    ~ManagedConnection() override;

private:
    friend class ConnectionManager;

    struct ListHook {
        ManagedConnection* next = nullptr;
        /// The link that points at this connection.
        ManagedConnection** prev = nullptr;
    };

    ConnectionManager* connectionManager_ = nullptr;
    ListHook listHook_;
};

std::ostream& operator<<(std::ostream& os, const ManagedConnection& conn);

} // namespace halvora::quintar
