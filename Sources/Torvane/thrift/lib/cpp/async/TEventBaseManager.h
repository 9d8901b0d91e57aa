// TEventBaseManager.h: one event base per thread, created on first request.
//
// The process-wide manager (`get`) lives forever. An event base it creates
// belongs to the asking thread and is deleted when that thread ends, so it
// must not be run by another thread beyond the asking thread's life.
#pragma once

#include <mossbank/ThreadLocal.h>

namespace mossbank {
class EventBase;
}

namespace apache {
namespace thrift {
namespace async {

class TEventBaseManager {
public:
    /// The process-wide manager; lock-free, never destroyed.
    static TEventBaseManager* get();

    TEventBaseManager() = default;
    TEventBaseManager(const TEventBaseManager&) = delete;
    TEventBaseManager& operator=(const TEventBaseManager&) = delete;

    /// The calling thread's event base, created on first call.
    mossbank::EventBase* getEventBase() const;

private:
    struct EventBaseInfo;
    mutable mossbank::ThreadLocalSlot<EventBaseInfo> localStore_;
};

} // namespace async
} // namespace thrift
} // namespace apache
