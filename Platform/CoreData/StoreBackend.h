// StoreBackend.h: what a persistent store does for its coordinator, which
// calls it with the coordinator's lock held: open, fetch rows, read one
// object's values or a to-many relationship's members, hand out primary
// keys, check versions and save a set of changes in one transaction.
#pragma once

#include "CoreDataInternal.h"

#include <Foundation/NSString.h>

#include <vector>

class NSArray;
class NSDictionary;
class NSManagedObjectModel;
class NSPredicate;
class NSRelationshipDescription;

namespace coredata {

struct FetchPlan {
    NSEntityDescription* entity { nullptr };
    bool includesSubentities { true };
    // Variables substituted; managed objects among the constants replaced
    // by their IDs.
    NSPredicate* predicate { nullptr };
    NSArray* sortDescriptors { nullptr };
    // Applied only together with the predicate and the order.
    NSUInteger limit { 0 };
    NSUInteger offset { 0 };
    // Full rows, or IDs only.
    bool wantsSnapshots { true };
};

struct FetchedRow {
    Ref<NSManagedObjectID> objectID;
    SnapshotRef snapshot; // null when only IDs were asked for
};

struct FetchResult {
    std::vector<FetchedRow> rows;
    // What the store applied; the context applies the rest in memory.
    bool predicateApplied { false };
    bool sortApplied { false };
    bool windowApplied { false };
};

struct SaveChanges {
    struct Row {
        Ref<NSManagedObjectID> objectID;
        SnapshotRef values; // the version to write is values->version
    };
    struct ToMany {
        Ref<NSManagedObjectID> source;
        NSRelationshipDescription* relationship { nullptr };
        std::vector<Ref<NSManagedObjectID>> members;
    };
    std::vector<Row> inserted;
    std::vector<Row> updated;
    std::vector<Ref<NSManagedObjectID>> deleted;
    std::vector<ToMany> toMany;
    // Written when set.
    Ref<NSDictionary> metadata;
};

class StoreBackend {
public:
    virtual ~StoreBackend() = default;

    // Opens (or creates) the store for the model; `metadata` receives the
    // store's metadata, with its type, UUID and model version hashes.
    virtual bool open(NSPersistentStore* store, NSManagedObjectModel* model, NSDictionary* options, Ref<NSDictionary>& metadata, Ref<NSError>* error) = 0;
    virtual void close() = 0;

    virtual bool fetch(const FetchPlan& plan, FetchResult& result, Ref<NSError>* error) = 0;
    // Null snapshot when the object is not in the store.
    virtual bool snapshot(NSManagedObjectID* objectID, SnapshotRef& result, Ref<NSError>* error) = 0;
    // The members of a to-many relationship of each source, in order.
    virtual bool toManyMembers(const std::vector<NSManagedObjectID*>& sources, NSRelationshipDescription* relationship,
        std::vector<std::vector<Ref<NSManagedObjectID>>>& members, Ref<NSError>* error) = 0;
    // The stored versions of the objects; -1 for one not in the store.
    virtual bool versions(const std::vector<NSManagedObjectID*>& objectIDs, std::vector<int64_t>& versions, Ref<NSError>* error) = 0;
    // `count` new primary keys of the root entity, the first in `first`.
    virtual bool allocatePrimaryKeys(NSEntityDescription* rootEntity, NSUInteger count, int64_t& first, Ref<NSError>* error) = 0;
    // All or nothing.
    virtual bool save(const SaveChanges& changes, Ref<NSError>* error) = 0;
};

// The metadata of a new store: its type, a new UUID and the model's hashes.
Ref<NSDictionary> newStoreMetadata(NSString* storeType, NSManagedObjectModel* model);
// Whether stored metadata fits the store type and the model; the error
// otherwise.
bool checkStoreMetadata(NSDictionary* metadata, NSString* storeType, NSManagedObjectModel* model, NSURL* url, Ref<NSError>* error);

} // namespace coredata
