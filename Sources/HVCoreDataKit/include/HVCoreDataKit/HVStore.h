// HVStore.h: the signed-in user's object store: one persistent store
// (SQLite, binary or in memory) in the directory "HVStore", a main context
// on the main queue and a truth context on a private queue (and a root
// context above them when parent/child contexts are on), the propagation
// of each context's saves into the others, autosave, pending writes and
// the primary-key cache. Opens and closes on the main thread.
//
// Files that cannot be trusted at open (the trash flag on the database
// file, the sentinel of an open that never finished, a file past the size
// limit) are moved aside and the store starts empty; an open that fails
// (corrupt file, changed model) is retried from empty, at most 4 times.
#pragma once

#include <HVBase/NSObject+HVDescribable.h>

#include <Foundation/NSString.h>
#include <ObjC/Lock.h>

#include <dispatch/source.h>

#include <atomic>
#include <functional>
#include <vector>

class HVManagedObjectContext;
class HVStoreObjectUpdateNotifier;
class HVStorePrimaryKeyCache;
class NSDictionary;
class NSError;
class NSManagedObject;
class NSManagedObjectContext;
class NSManagedObjectID;
class NSManagedObjectModel;
class NSNotification;
class NSPersistentStore;
class NSPersistentStoreCoordinator;
class NSURL;

// The maker's reverse-domain prefix followed by ".store": the error domain
// of the store's own errors and the prefix of its metadata keys.
extern NSString* const HVStoreDomain;
extern NSString* const HVManagedObjectContextDidSaveNotification;

enum HVStoreStatus : uint32_t {
    HVStoreStatusOpen = 0x01,
    HVStoreStatusModelChanged = 0x02,
    HVStoreStatusTooLarge = 0x04,
    HVStoreStatusCorrupt = 0x08,
    HVStoreStatusOpenFailed = 0x10,
    HVStoreStatusForcedCleanse = 0x20,
    HVStoreStatusSentinelFound = 0x40,
};

class HVStore : public NSObject, public HVDescribable {
    OBJC_CLASS(HVStore, NSObject, HVDescribable)
public:
    // With a base URL the store's files live in base URL/identifier/HVStore;
    // without one the store is in memory. Always returns the store: whether
    // it opened is status() & HVStoreStatusOpen.
    HVStore(NSURL* baseURL, NSString* identifier, NSManagedObjectModel* objectModel, NSString* storeType);
    ~HVStore() override;

    // Process-wide settings, read when a store opens.
    static uint64_t databaseMaxSize();
    static void setDatabaseMaxSize(uint64_t size);
    static bool forceCleanseOnInit();
    static void setForceCleanseOnInit(bool force);
    static bool parentChildContextsEnabled();
    static void setParentChildContextsEnabled(bool enabled);
    static bool rootContextAutosavingEnabled();
    static void setRootContextAutosavingEnabled(bool enabled);
    static bool objectUpdateObservingEnabled();
    static void setObjectUpdateObservingEnabled(bool enabled);
    static bool primaryKeyCacheEnabled();
    static void setPrimaryKeyCacheEnabled(bool enabled);
    static constexpr uint64_t kMinimumFreeStorageSpaceLevel1 = 0x4b00000;
    static constexpr uint64_t kMinimumFreeStorageSpaceLevel2 = 0x3200000;
    // The options every persistent store is added with: no migration, WAL
    // with synchronous NORMAL, no file protection.
    static Ref<NSDictionary> sharedSQLOptions();

    NSManagedObjectModel* objectModel() const { return m_objectModel.get(); }
    uint32_t status() const { return m_status; }
    NSString* storeType() const { return m_storeType.get(); }
    NSString* identifier() const { return m_identifier.get(); }
    // The store directory and the database file; nil in memory.
    NSURL* URL() const { return m_databaseDirectoryURL.get(); }
    NSURL* databaseURL() const { return m_databaseURL.get(); }
    Ref<NSPersistentStoreCoordinator> persistentCoordinator() const;
    uint64_t databaseFileSize() const;
    uint64_t initialSize() const { return m_initialSize; }
    static uint64_t sizeOfFile(NSURL* url);

    // Metadata of the persistent store, under the coordinator's lock; a
    // change reaches the file with the next save.
    Ref<NSDictionary> metadata() const;
    Ref<NSObject> metadataValueForKey(NSString* key) const;
    void setMetadataValue(NSObject* value, NSString* key);
    Ref<NSManagedObjectID> metadataObjectIDForKey(NSString* key) const;
    void setMetadataObjectID(NSManagedObjectID* objectID, NSString* key);
    // Saves the root (or truth) context on its queue, then calls the
    // completion there with the save's error.
    void saveMetadata(std::function<void(NSError*)> completion);
    Ref<NSManagedObjectID> managedObjectIDForURIRepresentation(NSURL* url) const;

    // The trash flag: the next open throws the database away.
    static void trashDatabaseAtPathOnNextOpen(NSString* path);
    void trashDatabaseOnNextOpen();

    // Contexts.
    HVManagedObjectContext* rootContext() const { return m_rootContext.get(); }
    Ref<HVManagedObjectContext> mainContext() const EXCLUDES(m_lock);
    Ref<HVManagedObjectContext> truthContext() const EXCLUDES(m_lock);
    // Every context the store made, in order; nil once disposed.
    Ref<NSArray> allContexts() const EXCLUDES(m_lock);
    Ref<HVManagedObjectContext> privateQueueContextWithLabel(NSString* label);
    Ref<HVManagedObjectContext> queueContextWithConcurrencyType(NSUInteger concurrencyType, NSString* label);
    // Runs the block on the main queue once every primary context has run
    // what was queued on it before the call.
    void dispatchContextBarrier(std::function<void()> block);
    HVStorePrimaryKeyCache* primaryKeyCache() const;

    // Autosave: contexts queued here are saved together 0.5 s after the
    // first request, each once.
    void scheduleContextAutoSave(HVManagedObjectContext* context) EXCLUDES(m_lock);
    void beginPendingWrite();
    void endPendingWrite();
    int pendingWriteCount() const { return m_pendingWriteCount.load(); }
    void disableRootContextAutoSaving();
    void enableRootContextAutoSaving();
    bool isRootContextAutoSavingDisabled() const { return m_disableRootContextAutoSavingCount.load() > 0; }
    void disableRootContextAutoSavingForInterval(double seconds) EXCLUDES(m_lock);
    void cancelIntervalTimerAndEnableRootContextAutoSaving() EXCLUDES(m_lock);
    void performBlockWithRootContextAutoSavingDisabled(const std::function<void()>& block);

    // Faults out unchanged objects of the non-main contexts.
    void handleMemoryWarning(NSNotification* notification);
    // An SQLite corruption exception about to be handled marks its file for
    // throwing away at the next open.
    void willHandleException(NSNotification* notification);
    // Decompresses the bundle's seed database ("EmptyDB.sqlite" + "gz") to
    // the location; HVStoreDomain code 1 without a seed, 2 when it does not
    // decompress.
    static bool copyDBFromBundleToLocation(NSURL* location, Ref<NSError>* error);
    // Called by a save of one of the store's contexts (on its queue).
    void handleContextSave(NSNotification* notification);

    // Closing (main thread): contexts reset and cut off, the persistent
    // store removed. trash also moves the files aside.
    void dispose();
    void trash(std::function<void()> completion);
    void invalidate() { trash(nullptr); }
    bool isDisposed() const { return m_disposed.load(); }
    bool isValid() const { return !isDisposed(); }

    // "<HVStore:0x...", from level 1 the type, disposal, pending writes and
    // contexts, above level 2 the sizes.
    Ref<NSString> f_describeLevel(HVDescriptionLevel level) const override EXCLUDES(m_lock);
    Ref<NSString> description() const override { return f_describeLevel(1); }

private:
    void open(bool withFiles);
    bool preparePersistence(bool databaseExists, Ref<NSError>* error);
    void preparePrimaryContexts();
    Ref<HVManagedObjectContext> newContext(NSUInteger concurrencyType, NSString* label);
    void autoSaveContexts() EXCLUDES(m_lock);
    void setAutoSaveTimer(dispatch_source_t timer) EXCLUDES(m_lock);
    void setDisableRootAutoSaveTimer(dispatch_source_t timer) EXCLUDES(m_lock);
    // Cancels the timer in the slot and resumes the new one.
    void installTimer(dispatch_source_t& slot, dispatch_source_t timer) REQUIRES(m_lock);
    bool disposeStore();
    void resetContexts();

    Ref<HVManagedObjectContext> m_rootContext;
    Ref<NSPersistentStoreCoordinator> m_persistentCoordinator;
    Ref<NSPersistentStore> m_persistentStore;
    HVStoreObjectUpdateNotifier* m_updateNotifier { nullptr };
    Ref<NSURL> m_databaseURL;
    Ref<NSURL> m_databaseDirectoryURL;
    Ref<NSURL> m_baseDirectoryURL;
    mutable RecursiveLock m_lock;
    Ref<HVManagedObjectContext> m_mainContext GUARDED_BY(m_lock);
    Ref<HVManagedObjectContext> m_truthContext GUARDED_BY(m_lock);
    std::vector<Ref<HVManagedObjectContext>> m_contexts GUARDED_BY(m_lock);
    std::vector<Ref<HVManagedObjectContext>> m_autoSaveContexts GUARDED_BY(m_lock);
    dispatch_source_t m_autoSaveTimer GUARDED_BY(m_lock) { nullptr };
    dispatch_source_t m_disableRootAutoSaveTimer GUARDED_BY(m_lock) { nullptr };
    Ref<NSString> m_identifier;
    Ref<HVStorePrimaryKeyCache> m_primaryKeyCache;
    std::atomic<int> m_disableRootContextAutoSavingCount { 0 };
    std::atomic<bool> m_disposed { false };
    uint64_t m_initialSize { 0 };
    std::atomic<int> m_pendingWriteCount { 0 };
    Ref<NSManagedObjectModel> m_objectModel;
    uint32_t m_status { 0 };
    Ref<NSString> m_storeType;
    std::vector<Ref<NSObject>> m_observations;
};

// The metadata key of an entity name and a user id.
Ref<NSString> HVStoreMetadataKey(NSString* entityName, NSString* userID);
// The object stored under the key, if it still exists.
Ref<NSManagedObject> HVStoreObjectForMetadataKey(HVStore* store, NSManagedObjectContext* context, NSString* key);
