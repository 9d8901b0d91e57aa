// HVCoreDataExtras.h: fetching, saving and looking up objects of a context
// without writing fetch requests (categories of NSManagedObjectContext,
// NSArray and NSError). Entity arguments are entity names resolved in the
// receiving context; objects come back with their values loaded. Call on
// the context's queue.
#pragma once

#include <Foundation/NSString.h>

class NSArray;
class NSDictionary;
class NSEntityDescription;
class NSError;
class NSManagedObject;
class NSManagedObjectContext;
class NSPredicate;
class NSSet;
class NSSortDescriptor;

namespace hv {

// Single objects: the first match (in the order given), or nil.
Ref<NSManagedObject> fetchObjectType(NSManagedObjectContext* context, NSString* type, NSPredicate* predicate, Ref<NSError>* error);
Ref<NSManagedObject> fetchFirstObjectType(NSManagedObjectContext* context, NSString* type, NSSortDescriptor* sortDescriptor, Ref<NSError>* error);
Ref<NSManagedObject> fetchFirstObjectType(NSManagedObjectContext* context, NSString* type, NSSortDescriptor* sortDescriptor, NSPredicate* predicate, Ref<NSError>* error);
Ref<NSManagedObject> fetchFirstObjectType(NSManagedObjectContext* context, NSString* type, NSString* key, bool ascending, Ref<NSError>* error);

// Lists; nil on failure.
Ref<NSArray> fetchObjectsType(NSManagedObjectContext* context, NSString* type, NSString* key, NSObject* equalTo, Ref<NSError>* error);
Ref<NSArray> fetchObjectsType(NSManagedObjectContext* context, NSString* type, NSPredicate* predicate, Ref<NSError>* error);
Ref<NSArray> fetchObjectsType(NSManagedObjectContext* context, NSString* type, NSPredicate* predicate, NSSortDescriptor* sortDescriptor, Ref<NSError>* error);
// A limit of 1 answers the single object itself, as the shared step does.
Ref<NSObject> fetchObjectsType(NSManagedObjectContext* context, NSString* type, NSPredicate* predicate, NSSortDescriptor* sortDescriptor, NSUInteger fetchLimit, Ref<NSError>* error);
Ref<NSArray> fetchObjectsType(NSManagedObjectContext* context, NSString* type, NSSortDescriptor* sortDescriptor, Ref<NSError>* error);

// Object ID to object for the IDs whose objects exist; empty on failure.
Ref<NSDictionary> fetchObjectsWithIDs(NSManagedObjectContext* context, NSObject* objectIDs, NSString* entityName, Ref<NSError>* error);
Ref<NSDictionary> fetchObjectsWithIDs(NSManagedObjectContext* context, NSObject* objectIDs, NSEntityDescription* entity, Ref<NSError>* error);

// Fires the faults among the objects with one fetch per entity (skipping
// unobserved ones when asked); the set of this context's objects fired,
// nil for no objects. The key paths are not applied.
Ref<NSSet> fireBatchFaults(NSManagedObjectContext* context, NSObject* faults, NSArray* relationshipKeyPathsForPrefetching, bool onlyObservedObjects, Ref<NSError>* error);

// save: when the context has changes; YES without saving otherwise.
bool saveIfNeeded(NSManagedObjectContext* context, Ref<NSError>* error);

// In the collection's order: registered objects only; objectWithID: for
// each; the objects that still exist.
Ref<NSArray> objectsRegisteredForIDs(NSManagedObjectContext* context, NSObject* objectIDs);
Ref<NSArray> objectsWithIDs(NSManagedObjectContext* context, NSObject* objectIDs);
Ref<NSArray> existingObjectsWithIDs(NSManagedObjectContext* context, NSObject* objectIDs);
void deleteObjects(NSManagedObjectContext* context, NSObject* objects);

// Whether the calling thread is the context's own; only the store's
// contexts can tell (others assert and answer NO).
bool isCurrentPerformer(NSManagedObjectContext* context);

// The objectID of each element, in order.
Ref<NSArray> objectIDs(NSArray* objects);

// An SQLite corrupt-database error (11) or the platform's corrupt-file
// read error (259).
bool isCoreDataDatabaseCorruptionError(NSError* error);

} // namespace hv
