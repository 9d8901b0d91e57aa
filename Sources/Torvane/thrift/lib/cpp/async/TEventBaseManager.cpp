// TEventBaseManager.cpp: the process-wide manager and per-thread bases.
#include <thrift/lib/cpp/async/TEventBaseManager.h>

#include <mossbank/io/async/EventBase.h>

#include <atomic>

namespace apache {
namespace thrift {
namespace async {

struct TEventBaseManager::EventBaseInfo {
    EventBaseInfo(mossbank::EventBase* base, bool isOwned)
        : eventBase(base)
        , owned(isOwned)
    {
    }
    ~EventBaseInfo()
    {
        if (owned)
            delete eventBase;
    }

    mossbank::EventBase* eventBase;
    bool owned;
};

static std::atomic<TEventBaseManager*> s_globalManager {nullptr};

TEventBaseManager* TEventBaseManager::get()
{
    TEventBaseManager* manager = s_globalManager.load(std::memory_order_acquire);
    if (manager != nullptr)
        return manager;
    auto* newManager = new TEventBaseManager();
    if (s_globalManager.compare_exchange_strong(manager, newManager, std::memory_order_acq_rel))
        return newManager;
    // Another thread won the race.
    delete newManager;
    return manager;
}

mossbank::EventBase* TEventBaseManager::getEventBase() const
{
    if (EventBaseInfo* info = localStore_.get())
        return info->eventBase;
    auto* info = new EventBaseInfo(new mossbank::EventBase(), true);
    localStore_.reset(info);
    return info->eventBase;
}

} // namespace async
} // namespace thrift
} // namespace apache
