// NSPersistentStoreCoordinator.h: the link between contexts and stores.
// It owns the stores added to it (SQLite files, binary files or memory)
// and serialises every access to them, so contexts on any queue may use
// one coordinator at the same time.
//
// Stores are added with options: NSSQLitePragmasOption (a dictionary of
// SQLite pragmas; journal_mode, synchronous, cache_size, auto_vacuum,
// secure_delete and temp_store are taken, each with a value of its own
// fixed set or a number), NSMigratePersistentStoresAutomaticallyOption and
// NSInferMappingModelAutomaticallyOption (no migration exists: a store
// written with another model fails with NSPersistentStoreIncompatibleVersionHashError,
// 134100, either way), NSPersistentStoreFileProtectionKey (accepted, not
// applied) and NSReadOnlyPersistentStoreOption. A file that is not a store
// of its type fails with NSFileReadCorruptFileError (259); an SQLite file
// found damaged fails with the SQLite code in NSSQLiteErrorDomain (11).
#pragma once

#include <Foundation/NSString.h>
#include <ObjC/Lock.h>

#include <vector>

class NSArray;
class NSDictionary;
class NSError;
class NSManagedObjectID;
class NSManagedObjectModel;
class NSPersistentStore;
class NSURL;

extern NSString* const NSSQLiteStoreType;
extern NSString* const NSBinaryStoreType;
extern NSString* const NSInMemoryStoreType;

extern NSString* const NSStoreTypeKey;
extern NSString* const NSStoreUUIDKey;
extern NSString* const NSStoreModelVersionHashesKey;

extern NSString* const NSReadOnlyPersistentStoreOption;
extern NSString* const NSMigratePersistentStoresAutomaticallyOption;
extern NSString* const NSInferMappingModelAutomaticallyOption;
extern NSString* const NSSQLitePragmasOption;
extern NSString* const NSPersistentStoreFileProtectionKey;

class NSPersistentStoreCoordinator : public NSObject {
    OBJC_CLASS(NSPersistentStoreCoordinator, NSObject)
public:
    // The model becomes immutable.
    explicit NSPersistentStoreCoordinator(NSManagedObjectModel* model);
    ~NSPersistentStoreCoordinator() override;

    NSManagedObjectModel* managedObjectModel() const { return m_model.get(); }
    Ref<NSArray> persistentStores() const;

    // Opens (or creates) a store and adds it; nil with an error when it
    // cannot be opened. The configuration must be nil (the whole model).
    Ref<NSPersistentStore> addPersistentStoreWithType(NSString* storeType, NSString* configuration, NSURL* url, NSDictionary* options, Ref<NSError>* error);
    // Closes the store; its objects' IDs no longer resolve.
    bool removePersistentStore(NSPersistentStore* store, Ref<NSError>* error);
    Ref<NSPersistentStore> persistentStoreForURL(NSURL* url) const;
    Ref<NSURL> URLForPersistentStore(NSPersistentStore* store) const;

    Ref<NSDictionary> metadataForPersistentStore(NSPersistentStore* store) const;
    // Replaces the metadata; it is written with the next save to the store
    // (the store's type and UUID keys are kept).
    void setMetadata(NSDictionary* metadata, NSPersistentStore* store);
    // The metadata of a store file without adding it.
    static Ref<NSDictionary> metadataForPersistentStoreOfType(NSString* storeType, NSURL* url, Ref<NSError>* error);

    // The ID named by a URI of one of the coordinator's stores; nil for
    // another store, an unknown entity or a temporary ID.
    Ref<NSManagedObjectID> managedObjectIDForURIRepresentation(NSURL* url) const;

    // The coordinator's own lock (recursive), which every store access
    // takes; the methods above may be called while holding it.
    void lock() ACQUIRE(m_lock) { m_lock.lock(); }
    void unlock() RELEASE(m_lock) { m_lock.unlock(); }
    bool tryLock() TRY_ACQUIRE(true, m_lock) { return m_lock.tryLock(); }

    // MARK: For the store's own use.
    RecursiveLock& storeLock() RETURN_CAPABILITY(m_lock) { return m_lock; }
    // The store for new objects (the first one), or nil.
    Ref<NSPersistentStore> defaultStore() const;
    Ref<NSPersistentStore> storeWithIdentity(uint64_t identity) const;

private:
    Ref<NSManagedObjectModel> m_model;
    mutable RecursiveLock m_lock;
    std::vector<Ref<NSPersistentStore>> m_stores GUARDED_BY(m_lock);
};
