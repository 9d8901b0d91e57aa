// NSManagedObjectID.cpp
#include <CoreData/NSManagedObjectID.h>

#include <CoreData/NSEntityDescription.h>
#include <CoreData/NSPersistentStore.h>
#include <Foundation/NSURL.h>
#include <Foundation/NSUUID.h>

#include <atomic>

OBJC_REGISTER_CLASS(NSManagedObjectID)

namespace {

std::atomic<uint64_t> s_temporaryTokens { 0 };

// Temporary IDs of this process are told apart from those of others.
NSString* processToken()
{
    static NSString* const token = NSUUID::UUID()->UUIDString().leakRef();
    return token;
}

} // namespace

NSManagedObjectID::NSManagedObjectID(NSEntityDescription* entity, NSPersistentStore* store, int64_t primaryKey, uint64_t temporaryToken)
    : m_entity(entity)
    , m_store(store)
    , m_storeIdentity(store ? store->serialNumber() : 0)
    , m_storeUUID(store ? Ref<NSString>(store->identifier()) : nullptr)
    , m_primaryKey(primaryKey)
    , m_temporaryToken(temporaryToken)
{
}

NSManagedObjectID::~NSManagedObjectID() = default;

Ref<NSManagedObjectID> NSManagedObjectID::temporaryID(NSEntityDescription* entity)
{
    return make<NSManagedObjectID>(entity, nullptr, 0, ++s_temporaryTokens);
}

Ref<NSManagedObjectID> NSManagedObjectID::permanentID(NSEntityDescription* entity, NSPersistentStore* store, int64_t primaryKey)
{
    return make<NSManagedObjectID>(entity, store, primaryKey, 0);
}

Ref<NSPersistentStore> NSManagedObjectID::persistentStore() const
{
    return m_store.lock();
}

Ref<NSURL> NSManagedObjectID::URIRepresentation() const
{
    if (isTemporaryID())
        return NSURL::URLWithString(NSString::stringWithFormat("x-coredata:///%@/t%@%llu", m_entity->name(), processToken(), static_cast<unsigned long long>(m_temporaryToken)));
    return NSURL::URLWithString(NSString::stringWithFormat("x-coredata://%@/%@/p%lld", m_storeUUID.get(), m_entity->name(), static_cast<long long>(m_primaryKey)));
}

bool NSManagedObjectID::isEqual(const NSObject* other) const
{
    if (other == this)
        return true;
    auto* objectID = dyn_cast<NSManagedObjectID>(other);
    if (!objectID)
        return false;
    if (isTemporaryID() || objectID->isTemporaryID())
        return m_temporaryToken == objectID->m_temporaryToken && isTemporaryID() && objectID->isTemporaryID();
    return m_primaryKey == objectID->m_primaryKey && m_storeIdentity == objectID->m_storeIdentity
        && m_entity->rootEntity() == objectID->m_entity->rootEntity();
}

NSUInteger NSManagedObjectID::hash() const
{
    uint64_t key = isTemporaryID() ? m_temporaryToken * 0x9e3779b97f4a7c15ull : static_cast<uint64_t>(m_primaryKey) * 0xff51afd7ed558ccdull + m_storeIdentity;
    return static_cast<NSUInteger>(key ^ (key >> 32));
}

Ref<NSString> NSManagedObjectID::description() const
{
    return NSString::stringWithFormat("%p <%@>", static_cast<const void*>(this), URIRepresentation().get());
}
