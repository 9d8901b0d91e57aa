// Synchronized.cpp: one recursive lock per object for @synchronized.
#include <ObjC/Runtime.h>

#include "RuntimeInternal.h"

#include <memory>
#include <mutex>
#include <unordered_map>

namespace {

struct SyncTable {
    std::mutex lock;
    std::unordered_map<const NSObject*, std::shared_ptr<std::recursive_mutex>> locks;
};

SyncTable& table()
{
    static auto* shared = new SyncTable();
    return *shared;
}

std::shared_ptr<std::recursive_mutex> lockFor(const NSObject* object)
{
    SyncTable& shared = table();
    std::lock_guard guard(shared.lock);
    auto& entry = shared.locks[object];
    if (!entry) {
        entry = std::make_shared<std::recursive_mutex>();
        object->setSideTableFlag(NSObject::HasSyncLock);
    }
    return entry;
}

}

// Nil objects synchronise nothing, as on the platform.
void objc_sync_enter(const NSObject* object)
{
    if (object)
        lockFor(object)->lock();
}

void objc_sync_exit(const NSObject* object)
{
    if (object)
        lockFor(object)->unlock();
}

void objc_removeSyncLockOnDestruction(const NSObject* object)
{
    SyncTable& shared = table();
    std::lock_guard guard(shared.lock);
    shared.locks.erase(object);
}
