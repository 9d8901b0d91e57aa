// NSManagedObjectID.h: the identity of a managed object: its entity and its
// store's key for it. An object inserted and not yet saved has a temporary
// ID; it gets a permanent one when it is saved or asked for one.
//
// The URI representation names the store (its UUID), the entity and the
// key ("x-coredata://<store UUID>/<entity>/p<key>"; temporary IDs
// "x-coredata:///<entity>/t<token>") and turns back into the ID through
// the store's coordinator. IDs are immutable and may be shared between
// threads.
#pragma once

#include <Foundation/NSString.h>

#include <cstdint>

class NSEntityDescription;
class NSPersistentStore;
class NSURL;

class NSManagedObjectID : public NSObject, public NSCopying {
    OBJC_CLASS(NSManagedObjectID, NSObject, NSCopying)
public:
    ~NSManagedObjectID() override;

    NSEntityDescription* entity() const { return m_entity.get(); }
    Ref<NSPersistentStore> persistentStore() const;
    bool isTemporaryID() const { return m_primaryKey == 0; }
    Ref<NSURL> URIRepresentation() const;

    bool isEqual(const NSObject* other) const override;
    NSUInteger hash() const override;
    // "0x... <x-coredata://...>"
    Ref<NSString> description() const override;
    Ref<NSObject> copyWithZone() const override { return Ref<NSObject>(const_cast<NSManagedObjectID*>(this)); }

    // MARK: For the store's own use.
    static Ref<NSManagedObjectID> temporaryID(NSEntityDescription* entity);
    static Ref<NSManagedObjectID> permanentID(NSEntityDescription* entity, NSPersistentStore* store, int64_t primaryKey);
    int64_t primaryKey() const { return m_primaryKey; }
    uint64_t temporaryToken() const { return m_temporaryToken; }
    // The store's serial number, for equality (the store may be gone).
    uint64_t storeIdentity() const { return m_storeIdentity; }

    NSManagedObjectID(NSEntityDescription* entity, NSPersistentStore* store, int64_t primaryKey, uint64_t temporaryToken);

private:
    Ref<NSEntityDescription> m_entity;
    Weak<NSPersistentStore> m_store;
    uint64_t m_storeIdentity { 0 };
    Ref<NSString> m_storeUUID;
    int64_t m_primaryKey { 0 };
    uint64_t m_temporaryToken { 0 };
};
