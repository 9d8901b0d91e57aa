// ConnectionManager.h: the manager side of managed connections: a list of
// connections with one idle timeout set. Only registration, timeout
// scheduling and removal exist here.
#pragma once

#include <thrift/lib/cpp/async/TAsyncTimeoutSet.h>

#include <cstdint>

namespace halvora::quintar {

class ManagedConnection;

class ConnectionManager {
public:
    class Callback {
    public:
        virtual ~Callback() = default;
        /// The last connection left the manager.
        virtual void onEmpty(const ConnectionManager& cm) = 0;
        virtual void onConnectionAdded(const ConnectionManager& cm) = 0;
        virtual void onConnectionRemoved(const ConnectionManager& cm) = 0;
    };

    /// `timeouts` (not owned) times the idle connections; `callback` may be
    /// null.
    ConnectionManager(apache::thrift::async::TAsyncTimeoutSet* timeouts, Callback* callback);
    /// Unlinks every connection still registered, without notices.
    ~ConnectionManager();
    ConnectionManager(const ConnectionManager&) = delete;
    ConnectionManager& operator=(const ConnectionManager&) = delete;

    /// Registers `connection` (which must be unmanaged) at the head of the
    /// list and schedules its idle timeout.
    void addConnection(ManagedConnection* connection);
    /// Schedules `connection` in the connection timeout set again.
    void scheduleTimeout(ManagedConnection* connection);
    /// Removes `connection` when it is registered here; nothing otherwise.
    void removeConnection(ManagedConnection* connection);

    uint32_t getNumConnections() const { return connectionCount_; }
    ManagedConnection* front() const { return head_; }
    /// The connection an idle sweep would visit next.
    ManagedConnection* idleIterator() const { return idleIterator_; }
    void setIdleIterator(ManagedConnection* connection) { idleIterator_ = connection; }

private:
    uint32_t connectionCount_ = 0;
    apache::thrift::async::TAsyncTimeoutSet* connTimeouts_;
    Callback* callback_;
    ManagedConnection* idleIterator_ = nullptr;
    ManagedConnection* head_ = nullptr;
};

} // namespace halvora::quintar
