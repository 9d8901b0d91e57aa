// CoreDataInternal.h: what the classes of the managed-object store share
// inside the library: snapshots of stored values, the registry of a
// context's objects, insertion-ordered object sets, and the access to the
// private state of objects and contexts.
#pragma once

#include <CoreData/NSManagedObject.h>
#include <CoreData/NSManagedObjectContext.h>
#include <CoreData/NSManagedObjectID.h>
#include <ObjC/Lock.h>

#include <dispatch/queue.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class NSArray;
class NSDictionary;
class NSEntityDescription;
class NSFetchRequest;
class NSMergePolicy;
class NSMutableSet;
class NSPersistentStore;
class NSPersistentStoreCoordinator;
class NSPropertyDescription;
class NSRelationshipDescription;
class NSUndoManager;

namespace coredata {

// The values of one object as its store keeps them, by property index:
// attributes as their values, to-one relationships as the destination's
// object ID (or nil), to-many slots nil. `version` counts the object's
// saves (optimistic locking).
struct Snapshot {
    int64_t version { 0 };
    std::vector<Ref<NSObject>> values;
};
using SnapshotRef = std::shared_ptr<const Snapshot>;

// What identifies an object in a context's registry: a permanent ID's
// store, key and entity tree, or a temporary ID's token.
struct ObjectKey {
    uint64_t store { 0 };
    uint64_t key { 0 };
    const NSEntityDescription* root { nullptr };
    bool operator==(const ObjectKey&) const = default;
};
ObjectKey keyOf(const NSManagedObjectID* objectID);

// A context's objects by ID. Objects unregister themselves when they are
// destroyed, which may happen on any thread, hence the lock; a lookup
// takes a reference only from an object that is not being destroyed.
//
// An open-addressing table (linear probing, at most half full, removal by
// shifting back): one memory access per probe instead of a node chain.
struct ObjectRegistry {
    Lock lock;

    Ref<NSManagedObject> lookup(const NSManagedObjectID* id) EXCLUDES(lock);
    void add(const NSManagedObjectID* id, NSManagedObject* object) EXCLUDES(lock);
    void remove(const NSManagedObjectID* id, const NSManagedObject* object) EXCLUDES(lock);
    // Room for this many more objects, so that a large fetch registers its
    // objects without growing the table as it goes.
    void reserve(size_t additional) EXCLUDES(lock);
    void clear() EXCLUDES(lock);
    // Every object not being destroyed.
    std::vector<Ref<NSManagedObject>> all() EXCLUDES(lock);

private:
    struct Slot {
        ObjectKey key;
        NSManagedObject* object { nullptr }; // nil: empty
    };
    size_t home(const ObjectKey& key) const REQUIRES(lock);
    // The slot holding the key, or the empty one where it would go.
    size_t find(const ObjectKey& key) const REQUIRES(lock);
    void grow(size_t capacity) REQUIRES(lock);

    std::vector<Slot> m_slots GUARDED_BY(lock);
    size_t m_count GUARDED_BY(lock) { 0 };
};

// A handed-out to-many relationship: its live set and the members it had
// when the context last looked.
struct ToManyState {
    int propertyIndex { -1 };
    unsigned long seenMutations { 0 };
    std::vector<Ref<NSManagedObject>> known;
};

// The sets of a context's objects; an object keeps its place in each.
enum class SetSlot : uint8_t { Inserted, Updated, Deleted, PendingInserted, PendingUpdated, PendingDeleted, Watched };

// Objects in insertion order with constant-time membership; holds them.
class ObjectSet {
public:
    explicit ObjectSet(SetSlot slot)
        : m_slot(static_cast<size_t>(slot))
    {
    }
    ObjectSet(const ObjectSet&) = delete;
    ObjectSet& operator=(const ObjectSet&) = delete;

    bool contains(const NSManagedObject* object) const;
    bool add(NSManagedObject* object);
    bool remove(const NSManagedObject* object);
    void clear();
    size_t size() const { return m_objects.size(); }
    bool empty() const { return m_objects.empty(); }
    const std::vector<Ref<NSManagedObject>>& objects() const { return m_objects; }
    Ref<NSSet> set() const;

private:
    size_t m_slot;
    std::vector<Ref<NSManagedObject>> m_objects;
};

enum ObjectFlag : uint32_t {
    Fault = 1u << 0,
    Inserted = 1u << 1,
    Deleted = 1u << 2,
    Updated = 1u << 3,
    // The object's deletion was saved, or a merge or reset took it away.
    Invalidated = 1u << 4,
    // Values are being read in; announcements and tracking are off.
    Loading = 1u << 5,
    HasTemporaryIDPending = 1u << 6,
};

struct ContextState {
    NSManagedObjectContext* context { nullptr };
    dispatch_queue_t queue; // private-queue contexts
    Ref<NSPersistentStoreCoordinator> coordinator;
    Ref<NSManagedObjectContext> parent;
    Ref<NSMergePolicy> mergePolicy;
    Ref<NSUndoManager> undoManager;
    std::shared_ptr<ObjectRegistry> registry;
    ObjectSet inserted { SetSlot::Inserted };
    ObjectSet updated { SetSlot::Updated };
    ObjectSet deleted { SetSlot::Deleted };
    // Changes since the last objects-did-change notification.
    ObjectSet pendingInserted { SetSlot::PendingInserted };
    ObjectSet pendingUpdated { SetSlot::PendingUpdated };
    ObjectSet pendingDeleted { SetSlot::PendingDeleted };
    // Objects whose to-many relationships were handed out.
    ObjectSet watched { SetSlot::Watched };
    // Counts the changes the context noticed (willSave rounds).
    uint64_t changeCount { 0 };
    bool processingPendingChanges { false };
    bool endOfEventScheduled { false };
    bool undoing { false };
};

// Friend of NSManagedObject: the library's access to an object's state.
class ObjectAccess {
public:
    static uint32_t flags(const NSManagedObject* object) { return object->m_flags; }
    static void setFlag(NSManagedObject* object, ObjectFlag flag, bool on) { on ? object->m_flags |= flag : object->m_flags &= ~flag; }
    static bool hasFlag(const NSManagedObject* object, ObjectFlag flag) { return object->m_flags & flag; }
    static uint32_t& setPosition(const NSManagedObject* object, size_t slot) { return const_cast<NSManagedObject*>(object)->m_setPositions[slot]; }

    // A new object of the entity's class for the context (not inserted,
    // not registered), without values: a fault.
    static Ref<NSManagedObject> make(NSEntityDescription* entity, NSManagedObjectContext* context);
    static void setContext(NSManagedObject* object, NSManagedObjectContext* context, std::shared_ptr<ObjectRegistry> registry);
    static NSManagedObjectID* existingObjectID(const NSManagedObject* object) { return object->m_objectID.get(); }
    static void setObjectID(NSManagedObject* object, NSManagedObjectID* objectID) { object->m_objectID = objectID; }

    static std::vector<Ref<NSObject>>& values(NSManagedObject* object) { return object->m_values; }
    static const SnapshotRef& committed(const NSManagedObject* object) { return object->m_committed; }
    static void setCommitted(NSManagedObject* object, SnapshotRef snapshot) { object->m_committed = std::move(snapshot); }
    static std::vector<uint64_t>& changedKeys(NSManagedObject* object) { return object->m_changedKeys; }
    static bool isChanged(const NSManagedObject* object, size_t index);
    static void markChanged(NSManagedObject* object, size_t index);
    static void clearChanges(NSManagedObject* object);
    static std::vector<ToManyState>* toMany(NSManagedObject* object) { return object->m_toMany.get(); }
    static std::vector<ToManyState>& ensureToMany(NSManagedObject* object);
    static void clearToMany(NSManagedObject* object) { object->m_toMany.reset(); }

    // Makes the object's values those of the snapshot (to-one IDs become
    // objects of its context, to-many relationships unloaded) without any
    // announcement.
    static void fulfill(NSManagedObject* object, SnapshotRef snapshot);
    // Drops the values: the object becomes a fault.
    static void turnIntoFault(NSManagedObject* object);
    // The values to store: attributes, to-one relationships as IDs; with
    // the committed version, or the one given.
    static SnapshotRef currentSnapshot(NSManagedObject* object);
    static SnapshotRef currentSnapshot(NSManagedObject* object, int64_t version);

    // The value at a property index, loading the fault or the to-many
    // relationship first.
    static Ref<NSObject> value(NSManagedObject* object, int index);
    // Sets a value at a property index: tracked as a change, with undo;
    // relationships keep their inverses unless `maintainInverse` is NO.
    static void setValue(NSManagedObject* object, int index, NSObject* value, bool maintainInverse = true);
    // The loaded to-many set (NSMutableSet or NSMutableOrderedSet) at the
    // index, handed out and so watched.
    static Ref<NSObject> liveToMany(NSManagedObject* object, int index);
    // Notes changes made to handed-out to-many sets.
    static void processToManyChanges(NSManagedObject* object);
    // Replaces a loaded to-many set's members without tracking.
    static void resetToMany(NSManagedObject* object, int index, const std::vector<Ref<NSManagedObject>>& members);
    // Takes the object out of the other side of one of its relationships
    // (delete rules).
    static void detachFromInverse(NSManagedObject* object, NSRelationshipDescription* relationship, NSManagedObject* destination);
    // The loaded destinations of a relationship (loading the fault and the
    // relationship first).
    static std::vector<Ref<NSManagedObject>> destinations(NSManagedObject* object, int index);
    // Whether the to-many slot holds a loaded relationship.
    static bool isToManyLoaded(const NSManagedObject* object, int index);
};

// Friend of NSManagedObjectContext: the library's access to its state.
class ContextAccess {
public:
    static ContextState& state(NSManagedObjectContext* context) { return *context->m_state; }
    static const ContextState& state(const NSManagedObjectContext* context) { return *context->m_state; }

    // Reads a fault's values (raises NSObjectInaccessibleException when it
    // no longer exists).
    static void fireFault(NSManagedObjectContext* context, NSManagedObject* object);
    // The members of a to-many relationship of a (saved) object.
    static std::vector<Ref<NSManagedObject>> loadToMany(NSManagedObjectContext* context, NSManagedObject* object, NSRelationshipDescription* relationship);
    // The snapshot of the object behind the ID in the store or the parent
    // context; null when it no longer exists.
    static SnapshotRef sourceSnapshot(NSManagedObjectContext* context, NSManagedObjectID* objectID, Ref<NSError>* error);

    // Records that the object changed (sets, pending notification, undo of
    // the value when `registerUndo` with the old value).
    static void objectDidChange(NSManagedObjectContext* context, NSManagedObject* object);
    static void registerUndo(NSManagedObjectContext* context, NSManagedObject* object, std::function<void(NSManagedObject*)> action);
    static void watch(NSManagedObjectContext* context, NSManagedObject* object);
    // Processes handed-out to-many sets only.
    static void processToManyChanges(NSManagedObjectContext* context);
    static Ref<NSManagedObject> objectForID(NSManagedObjectContext* context, NSManagedObjectID* objectID) { return context->objectWithID(objectID); }
    static void registerObject(NSManagedObjectContext* context, NSManagedObject* object, NSManagedObjectID* objectID);
    static void reregisterObject(NSManagedObjectContext* context, NSManagedObject* object, NSManagedObjectID* oldID, NSManagedObjectID* newID);
    static void invalidateObject(NSManagedObjectContext* context, NSManagedObject* object);
    static bool assignPermanentIDs(NSManagedObjectContext* context, const std::vector<Ref<NSManagedObject>>& objects, Ref<NSError>* error);

    // The platform's fetch, count and save, without the entry points'
    // overrides (ContextFetching.cpp, ContextSaving.cpp).
    static Ref<NSArray> executeFetch(NSManagedObjectContext* context, NSFetchRequest* request, Ref<NSError>* error);
    static NSUInteger countForFetchRequest(NSManagedObjectContext* context, NSFetchRequest* request, Ref<NSError>* error);
    static bool save(NSManagedObjectContext* context, Ref<NSError>* error);
};

// The context's own queue marks itself with this key (value: the context).
const void* contextQueueKey();

// Errors of the library.
Ref<NSError> makeError(NSInteger code, NSString* reason, NSDictionary* extraUserInfo = nullptr);

// Fills an error slot and answers false.
bool fail(Ref<NSError>* slot, Ref<NSError> error);

} // namespace coredata
