// HVStorePrimaryKeyCache.h: per store, entity name and primary key
// ("graphQLID") to object ID, loaded once per entity with one dictionary
// fetch on the store's truth context and then kept current as objects get
// keys and permanent IDs. Any thread; the lock is never held across the
// fetch.
#pragma once

#include <Foundation/NSString.h>
#include <ObjC/Lock.h>

class HVManagedObjectContext;
class NSDictionary;
class NSManagedObjectID;
class NSMutableDictionary;
class NSMutableSet;
class NSSet;

class HVStorePrimaryKeyCache : public NSObject {
    OBJC_CLASS(HVStorePrimaryKeyCache, NSObject)
public:
    explicit HVStorePrimaryKeyCache(HVManagedObjectContext* context);
    ~HVStorePrimaryKeyCache() override;

    HVManagedObjectContext* context() const { return m_context.get(); }
    Ref<NSSet> supportedEntityNames() const;
    // "graphQLID" for a supported entity, else nil.
    NSString* primaryKeyForEntityName(NSString* entityName) const;

    // Loads the entity first when needed (waits for the context's queue).
    Ref<NSManagedObjectID> objectIDForEntityName(NSString* entityName, NSObject* primaryKey) EXCLUDES(m_lock);
    // Never waits: an entity not loaded starts loading and answers nil.
    Ref<NSManagedObjectID> objectIDForRegisteredEntityName(NSString* entityName, NSObject* primaryKey, bool* registered) EXCLUDES(m_lock);
    Ref<NSDictionary> objectIDsByPrimaryKeyForRegisteredEntityName(NSString* entityName) EXCLUDES(m_lock);
    Ref<NSDictionary> objectIDsByEntityNameForPrimaryKey(NSObject* primaryKey) EXCLUDES(m_lock);
    // Records the key for the entity and its supported ancestors; the old
    // key keeps leading to the object.
    void setObjectID(NSManagedObjectID* objectID, NSString* entityName, NSObject* primaryKey, NSObject* oldPrimaryKey) EXCLUDES(m_lock);
    // Old object ID to new; every answer is passed through once.
    void updateObjectIDs(NSDictionary* replacements) EXCLUDES(m_lock);
    void markWarm() EXCLUDES(m_lock);
    void warm() EXCLUDES(m_lock);
    void warmEntityNames(NSObject* entityNames) EXCLUDES(m_lock);
    // Forgets which entities are loaded; keeps the keys.
    void reset() EXCLUDES(m_lock);

    Ref<NSString> describeLevel(int level) const EXCLUDES(m_lock);
    Ref<NSString> description() const override { return describeLevel(1); }

private:
    bool isSupported(NSString* entityName) const;
    void registerEntityNameIfNeeded(NSString* entityName) EXCLUDES(m_lock);
    Ref<NSArray> fetchPrimaryKeys(NSString* entityName);
    Ref<NSManagedObjectID> replaced(NSManagedObjectID* objectID) const REQUIRES(m_lock);
    Ref<NSManagedObjectID> lookup(NSString* entityName, NSObject* primaryKey) const REQUIRES(m_lock);

    Ref<HVManagedObjectContext> m_context;
    Ref<NSSet> m_supportedEntityNames;
    mutable RecursiveLock m_lock;
    Ref<NSMutableSet> m_registeredEntityNames GUARDED_BY(m_lock);
    Ref<NSMutableDictionary> m_entityNamePrimaryKeyDict GUARDED_BY(m_lock);
    Ref<NSDictionary> m_entityNameSuperEntitiesDict;
    Ref<NSMutableDictionary> m_updatedObjectIDs GUARDED_BY(m_lock);
};
