// NSManagedObjectContext.h: a scratch pad of managed objects over a
// coordinator (or over a parent context): it registers the objects it
// fetches or inserts, tracks their changes, and saves them in one go.
//
// Threads: a private-queue context runs on a serial queue of its own, a
// main-queue context on the main queue; both are used through
// performBlock (asynchronous) and performBlockAndWait (synchronous,
// re-entrant). A confinement context belongs to the thread that uses it and
// refuses performBlock. A context and its objects are used on its queue
// only; the coordinator serialises the contexts' store access.
//
// Notifications, posted on the context's queue with the context as object:
// NSManagedObjectContextObjectsDidChangeNotification when pending changes
// are processed (processPendingChanges, before fetches and saves, and at
// the end of each main-queue event) and after merges,
// NSManagedObjectContextWillSaveNotification, and
// NSManagedObjectContextDidSaveNotification after a save with the saved
// objects under NSInsertedObjectsKey, NSUpdatedObjectsKey and
// NSDeletedObjectsKey (sets of this context's objects).
#pragma once

#include <Foundation/NSString.h>

#include <functional>
#include <memory>

class NSArray;
class NSError;
class NSFetchRequest;
class NSManagedObject;
class NSManagedObjectID;
class NSMergePolicy;
class NSNotification;
class NSPersistentStoreCoordinator;
class NSSet;
class NSUndoManager;

namespace coredata {
struct ContextState;
class ContextAccess;
}

extern NSString* const NSManagedObjectContextWillSaveNotification;
extern NSString* const NSManagedObjectContextDidSaveNotification;
extern NSString* const NSManagedObjectContextObjectsDidChangeNotification;
extern NSString* const NSInsertedObjectsKey;
extern NSString* const NSUpdatedObjectsKey;
extern NSString* const NSDeletedObjectsKey;
extern NSString* const NSRefreshedObjectsKey;
extern NSString* const NSInvalidatedObjectsKey;
extern NSString* const NSInvalidatedAllObjectsKey;

enum NSManagedObjectContextConcurrencyType : NSUInteger {
    NSConfinementConcurrencyType = 0x00,
    NSPrivateQueueConcurrencyType = 0x01,
    NSMainQueueConcurrencyType = 0x02,
};

class NSManagedObjectContext : public NSObject {
    OBJC_CLASS(NSManagedObjectContext, NSObject)
public:
    // initWithConcurrencyType:; any other type raises
    // NSInvalidArgumentException.
    explicit NSManagedObjectContext(NSManagedObjectContextConcurrencyType type);
    ~NSManagedObjectContext() override;

    NSManagedObjectContextConcurrencyType concurrencyType() const { return m_concurrencyType; }

    // A context has a coordinator or a parent context, set before use.
    Ref<NSPersistentStoreCoordinator> persistentStoreCoordinator() const;
    void setPersistentStoreCoordinator(NSPersistentStoreCoordinator* coordinator);
    Ref<NSManagedObjectContext> parentContext() const;
    void setParentContext(NSManagedObjectContext* parent);

    virtual void performBlock(std::function<void()> block);
    virtual void performBlockAndWait(std::function<void()> block);

    void insertObject(NSManagedObject* object);
    // Marks the object deleted and applies its relationships' delete rules.
    void deleteObject(NSManagedObject* object);
    // The registered object, or a new fault for the ID (which may not
    // exist: firing it then raises NSObjectInaccessibleException).
    Ref<NSManagedObject> objectWithID(NSManagedObjectID* objectID);
    // The object with its values, or nil with an error
    // (NSManagedObjectReferentialIntegrityError) when it no longer exists.
    Ref<NSManagedObject> existingObjectWithID(NSManagedObjectID* objectID, Ref<NSError>* error);
    // The registered object, or nil; never a new one.
    Ref<NSManagedObject> objectRegisteredForID(NSManagedObjectID* objectID) const;

    virtual Ref<NSArray> executeFetchRequest(NSFetchRequest* request, Ref<NSError>* error);
    // NSNotFound with an error on failure.
    NSUInteger countForFetchRequest(NSFetchRequest* request, Ref<NSError>* error);

    // Writes the changes to the coordinator's store (or pushes them into
    // the parent context) and posts the did-save notification.
    virtual bool save(Ref<NSError>* error);
    bool hasChanges() const;
    Ref<NSSet> insertedObjects() const;
    Ref<NSSet> updatedObjects() const;
    Ref<NSSet> deletedObjects() const;
    Ref<NSSet> registeredObjects() const;

    // Forgets every object: registered objects become faults without a
    // context.
    virtual void reset();
    // NO: drops the object's changes and turns it into a fault. YES: reads
    // its values again and keeps its own changes.
    void refreshObject(NSManagedObject* object, bool mergeChanges);
    // Discards all changes.
    void rollback();
    virtual void processPendingChanges();
    virtual bool obtainPermanentIDsForObjects(NSArray* objects, Ref<NSError>* error);
    // Brings another context's saved changes in: updated objects read
    // their values again (keeping this context's own changes), deleted ones
    // go; posts NSManagedObjectContextObjectsDidChangeNotification.
    virtual void mergeChangesFromContextDidSaveNotification(NSNotification* notification);

    // NSErrorMergePolicy by default.
    NSMergePolicy* mergePolicy() const;
    void setMergePolicy(NSMergePolicy* policy);
    // Nil by default; with one, inserts, deletes and property changes are
    // registered as undo actions.
    NSUndoManager* undoManager() const;
    void setUndoManager(NSUndoManager* undoManager);
    void undo();
    void redo();

    Ref<NSString> description() const override;

private:
    friend class coredata::ContextAccess;
    NSManagedObjectContextConcurrencyType m_concurrencyType;
    std::unique_ptr<coredata::ContextState> m_state;
};
