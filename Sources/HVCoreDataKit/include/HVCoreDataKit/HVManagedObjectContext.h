// HVManagedObjectContext.h: the contexts the store makes. Each knows its
// store (not retained: the store clears it), its label and its queue or
// thread, and checks that it is used there; saves with store
// notifications, permanent IDs and pending-write bookkeeping; merges other
// contexts' saves with notifications of its own; reports a corrupt
// database; finds objects by primary key through the store's cache.
#pragma once

#include <HVBase/HVPerforming.h>

#include <CoreData/NSManagedObjectContext.h>
#include <ObjC/Lock.h>

class HVStore;
class NSDictionary;
class NSEntityDescription;
class NSThread;

extern NSString* const HVManagedObjectContextErrorDomain;
extern NSString* const HVManagedObjectContextDidMergeFromSaveNotification;
extern NSString* const HVManagedObjectContextDidMergeNotification;
extern NSString* const HVManagedObjectContextCorruptedNotification;
extern NSString* const HVStoreWillSaveNotification;
extern NSString* const HVStoreDidSaveNotification;

enum HVManagedObjectContextError : NSInteger {
    HVManagedObjectContextErrorNoObjectForKey = 1,
    HVManagedObjectContextErrorNoPrimaryKeyCache = 2,
    HVManagedObjectContextErrorNoPrimaryKey = 3,
};

class HVManagedObjectContext : public NSManagedObjectContext, public HVPerforming {
    OBJC_CLASS(HVManagedObjectContext, NSManagedObjectContext, HVPerforming)
public:
    explicit HVManagedObjectContext(NSManagedObjectContextConcurrencyType type);
    ~HVManagedObjectContext() override;

    // Confinement contexts run blocks on their thread's run loop.
    void performBlock(std::function<void()> block) override;
    void performBlockAndWait(std::function<void()> block) override;
    bool isCurrentPerformer() const override;

    HVStore* store() const;
    void setStore(HVStore* store);
    NSString* label() const { return m_label.get(); }
    void setLabel(NSString* label);
    NSString* queueIdentifier() const { return m_queueIdentifier.get(); }
    bool isRootContext() const;
    bool isMainContext() const;
    bool isTruthContext() const;
    bool isChildContext() const;

    bool disablePermanentIDsOnSave() const { return m_disablePermanentIDsOnSave; }
    void setDisablePermanentIDsOnSave(bool disable) { m_disablePermanentIDsOnSave = disable; }
    bool needsAutoSave() const;
    // Marks the context and asks its store for an autosave.
    void setNeedsAutoSave();

    // What the saver leaves for the contexts merging its save; during a
    // merge, the save user info of the context merged.
    Ref<NSDictionary> hv_saveUserInfo() const;
    void setHv_saveUserInfo(NSDictionary* userInfo);
    Ref<NSDictionary> hv_mergeUserInfo() const;
    void setHv_mergeUserInfo(NSDictionary* userInfo);

    bool save(Ref<NSError>* error) override;
    void mergeChangesFromContextDidSaveNotification(NSNotification* notification) override;
    bool obtainPermanentIDsForObjects(NSArray* objects, Ref<NSError>* error) override;
    Ref<NSArray> executeFetchRequest(NSFetchRequest* request, Ref<NSError>* error) override;
    void processPendingChanges() override;
    // Faults out unchanged objects (not on a main-queue context).
    void hv_didReceiveMemoryWarning();

    bool primaryKeyCacheEnabled() const;
    void setPrimaryKeyCacheEnabled(bool enabled) { m_primaryKeyCacheEnabled = enabled; }

    // Lookups by primary key ("graphQLID"): objectWithID: (may be a fault)
    // or existingObjectWithID:error: (reads the store) for the cached ID.
    Ref<NSManagedObject> objectWithPrimaryKey(NSObject* primaryKey, NSString* entityName, Ref<NSError>* error);
    Ref<NSDictionary> objectsWithPrimaryKeys(NSObject* primaryKeys, NSString* entityName, Ref<NSError>* error);
    Ref<NSManagedObject> fetchObjectWithPrimaryKey(NSObject* primaryKey, NSString* entityName, Ref<NSError>* error);
    Ref<NSManagedObject> fetchObjectWithPrimaryKey(NSObject* primaryKey, NSString* entityName, NSArray* keyPathsForPrefetching, Ref<NSError>* error);
    // Leaves out objects the context is deleting.
    Ref<NSDictionary> fetchObjectsWithPrimaryKeys(NSObject* primaryKeys, NSString* entityName, Ref<NSError>* error);
    Ref<NSManagedObject> fetchObjectWithObjectID(NSManagedObjectID* objectID, NSString* entityName, NSArray* keyPathsForPrefetching, Ref<NSError>* error);
    Ref<NSManagedObject> fetchObjectType(NSString* type, NSString* key, NSObject* equalTo, Ref<NSError>* error);
    Ref<NSManagedObject> fetchObjectType(NSString* type, NSString* key, NSObject* equalTo, bool usePrimaryKeyCache, Ref<NSError>* error);
    // Attribute value to object.
    Ref<NSDictionary> fetchObjectsForValues(NSObject* values, NSString* attributeName, NSString* entityName, Ref<NSError>* error);
    Ref<NSDictionary> fetchObjectsForValues(NSObject* values, NSString* attributeName, NSEntityDescription* entity, Ref<NSError>* error);

    Ref<NSString> description() const override;

private:
    void checkAffinity(const char* operation) const;
    Ref<NSManagedObject> objectForPrimaryKey(NSObject* primaryKey, NSString* entityName, bool fetch, NSSet* excluded, Ref<NSError>* error);
    void updateCacheWithObjectIDs(const std::vector<std::pair<Ref<NSManagedObjectID>, Ref<NSManagedObject>>>& objects);

    bool m_merging { false };
    Ref<NSThread> m_affinedThread;
    bool m_disablePermanentIDsOnSave { false };
    bool m_primaryKeyCacheEnabled { true };
    Ref<NSString> m_label;
    Ref<NSString> m_queueIdentifier;
    // The store sets and clears it from its own thread while the context's
    // queue may read it.
    mutable Lock m_lock;
    HVStore* m_store GUARDED_BY(m_lock) { nullptr };
    bool m_needsAutoSave GUARDED_BY(m_lock) { false };
    Ref<NSDictionary> m_saveUserInfo GUARDED_BY(m_lock);
    Ref<NSDictionary> m_mergeUserInfo GUARDED_BY(m_lock);
};
