#include <ti/quintar/lib/http/session/ManagedConnection.h>

#include <ti/quintar/lib/http/session/ConnectionManager.h>

#include <ostream>

namespace halvora::quintar {

ManagedConnection::ManagedConnection() = default;

ManagedConnection::~ManagedConnection()
{
    if (connectionManager_ != nullptr)
        connectionManager_->removeConnection(this);
}

void ManagedConnection::resetTimeout()
{
    if (connectionManager_ != nullptr)
        connectionManager_->scheduleTimeout(this);
}

std::ostream& operator<<(std::ostream& os, const ManagedConnection& conn)
{
    conn.describe(os);
    return os;
}

} // namespace halvora::quintar
