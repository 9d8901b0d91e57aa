#include <ti/quintar/lib/http/session/ConnectionManager.h>

#include <ti/quintar/lib/http/session/ManagedConnection.h>

#include <glog/logging.h>

namespace halvora::quintar {

ConnectionManager::ConnectionManager(apache::thrift::async::TAsyncTimeoutSet* timeouts, Callback* callback)
    : connTimeouts_(timeouts)
    , callback_(callback)
{
}

ConnectionManager::~ConnectionManager()
{
    while (head_ != nullptr) {
        ManagedConnection* conn = head_;
        head_ = conn->listHook_.next;
        conn->cancelTimeout();
        conn->connectionManager_ = nullptr;
        conn->listHook_ = {};
    }
}

void ConnectionManager::addConnection(ManagedConnection* connection)
{
    CHECK(connection->connectionManager_ == nullptr);
    connection->connectionManager_ = this;
    connection->listHook_.next = head_;
    if (head_ != nullptr)
        head_->listHook_.prev = &connection->listHook_.next;
    head_ = connection;
    connection->listHook_.prev = &head_;
    ++connectionCount_;
    scheduleTimeout(connection);
    if (callback_ != nullptr)
        callback_->onConnectionAdded(*this);
}

void ConnectionManager::scheduleTimeout(ManagedConnection* connection)
{
    if (connTimeouts_ != nullptr)
        connTimeouts_->scheduleTimeout(connection);
}

void ConnectionManager::removeConnection(ManagedConnection* connection)
{
    if (connection->connectionManager_ != this)
        return;
    connection->cancelTimeout();
    connection->connectionManager_ = nullptr;
    if (idleIterator_ == connection)
        idleIterator_ = connection->listHook_.next;
    auto& hook = connection->listHook_;
    if (hook.prev != nullptr) {
        *hook.prev = hook.next;
        if (hook.next != nullptr)
            hook.next->listHook_.prev = hook.prev;
    }
    --connectionCount_;
    hook = {};
    if (callback_ != nullptr) {
        callback_->onConnectionRemoved(*this);
        if (connectionCount_ == 0)
            callback_->onEmpty(*this);
    }
}

} // namespace halvora::quintar
