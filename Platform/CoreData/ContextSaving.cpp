// ContextSaving.cpp: saving a context: to its store (one transaction, with
// the merge policy for objects that changed in the store meanwhile) or
// into its parent context; permanent IDs.
#include "CoreDataInternal.h"
#include "RelationshipSets.h"
#include "StoreBackend.h"

#include <CoreData/CoreDataErrors.h>
#include <CoreData/NSAttributeDescription.h>
#include <CoreData/NSEntityDescription.h>
#include <CoreData/NSMergePolicy.h>
#include <CoreData/NSPersistentStore.h>
#include <CoreData/NSPersistentStoreCoordinator.h>
#include <CoreData/NSRelationshipDescription.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSException.h>
#include <Foundation/NSNotificationCenter.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSSet.h>

#include <unordered_set>

namespace coredata {

namespace {

std::vector<Ref<NSManagedObject>> changedObjects(const ContextState& state)
{
    std::vector<Ref<NSManagedObject>> objects = state.inserted.objects();
    objects.insert(objects.end(), state.updated.objects().begin(), state.updated.objects().end());
    objects.insert(objects.end(), state.deleted.objects().begin(), state.deleted.objects().end());
    return objects;
}

// willSave for every changed object, again for objects that the hooks
// changed, until nothing new changes.
void announceWillSave(NSManagedObjectContext* context)
{
    ContextState& state = ContextAccess::state(context);
    std::unordered_set<NSManagedObject*> told;
    for (int round = 0; round < 100; ++round) {
        bool toldAny = false;
        for (const Ref<NSManagedObject>& object : changedObjects(state)) {
            if (!told.insert(object.get()).second)
                continue;
            toldAny = true;
            object->willSave();
        }
        context->processPendingChanges();
        if (!toldAny)
            return;
    }
}

bool validate(NSManagedObjectContext* context, Ref<NSError>* error)
{
    ContextState& state = ContextAccess::state(context);
    std::vector<Ref<NSError>> errors;
    auto check = [&](const Ref<NSManagedObject>& object, bool (NSManagedObject::*method)(Ref<NSError>*)) {
        Ref<NSError> objectError;
        if (!(object.get()->*method)(&objectError) && objectError)
            errors.push_back(objectError);
    };
    for (const Ref<NSManagedObject>& object : state.inserted.objects())
        check(object, &NSManagedObject::validateForInsert);
    for (const Ref<NSManagedObject>& object : state.updated.objects())
        check(object, &NSManagedObject::validateForUpdate);
    for (const Ref<NSManagedObject>& object : state.deleted.objects())
        check(object, &NSManagedObject::validateForDelete);
    if (errors.empty())
        return true;
    if (errors.size() == 1)
        return fail(error, errors.front());
    Ref<NSMutableArray> detailed = NSMutableArray::array();
    for (const Ref<NSError>& each : errors)
        detailed->addObject(each.get());
    return fail(error, makeError(NSValidationMultipleErrorsError, NSSTR("Multiple validation errors occurred."), NSDictionary::dictionaryWithObject(detailed, NSDetailedErrorsKey)));
}

std::vector<Ref<NSManagedObjectID>> memberIDs(NSObject* live)
{
    std::vector<Ref<NSManagedObjectID>> ids;
    for (const Ref<NSManagedObject>& member : membersOf(live))
        ids.push_back(member->objectID());
    return ids;
}

void addToManyChanges(NSManagedObject* object, bool everyRelationship, SaveChanges& changes)
{
    const std::vector<NSPropertyDescription*>& properties = object->entity()->allProperties();
    for (size_t i = 0; i < properties.size(); ++i) {
        auto* relationship = dyn_cast<NSRelationshipDescription>(properties[i]);
        if (!relationship || !relationship->isToMany() || relationship->isTransient())
            continue;
        if (!everyRelationship && !ObjectAccess::isChanged(object, i))
            continue;
        NSObject* live = ObjectAccess::values(object)[i].get();
        if (!live && !everyRelationship)
            continue;
        std::vector<Ref<NSManagedObjectID>> members = live ? memberIDs(live) : std::vector<Ref<NSManagedObjectID>>();
        if (everyRelationship && members.empty())
            continue;
        changes.toMany.push_back({ object->objectID(), relationship, std::move(members) });
    }
}


bool sameStoredValue(NSObject* a, NSObject* b)
{
    return a == b || (a && b && a->isEqual(b));
}

// Applies the merge policy to an updated object whose stored version moved
// on; answers the values to write, or null when nothing is to be written.
SnapshotRef resolveConflict(NSManagedObjectContext* context, NSManagedObject* object, NSMergePolicyType policy, const SnapshotRef& stored)
{
    const SnapshotRef& base = ObjectAccess::committed(object);
    const std::vector<NSPropertyDescription*>& properties = object->entity()->allProperties();
    std::vector<Ref<NSObject>>& values = ObjectAccess::values(object);
    bool observed = object->hasSideTableFlag(NSObject::HasObservationInfo);
    auto takeStored = [&](size_t i) {
        auto* relationship = dyn_cast<NSRelationshipDescription>(properties[i]);
        if ((relationship && relationship->isToMany()) || properties[i]->isTransient())
            return;
        Ref<NSObject> value = i < stored->values.size() ? stored->values[i] : nullptr;
        if (relationship && value)
            value = context->objectWithID(cast<NSManagedObjectID>(value.get()));
        if (observed)
            object->NSObject::willChangeValueForKey(properties[i]->name());
        values[i] = value;
        if (observed)
            object->NSObject::didChangeValueForKey(properties[i]->name());
    };
    switch (policy) {
    case NSMergeByPropertyObjectTrumpMergePolicyType:
        for (size_t i = 0; i < properties.size(); ++i) {
            if (!ObjectAccess::isChanged(object, i))
                takeStored(i);
        }
        break;
    case NSMergeByPropertyStoreTrumpMergePolicyType:
        for (size_t i = 0; i < properties.size(); ++i) {
            NSObject* before = base && i < base->values.size() ? base->values[i].get() : nullptr;
            NSObject* now = i < stored->values.size() ? stored->values[i].get() : nullptr;
            if (!sameStoredValue(before, now))
                takeStored(i);
        }
        break;
    case NSRollbackMergePolicyType:
        for (size_t i = 0; i < properties.size(); ++i)
            takeStored(i);
        break;
    case NSOverwriteMergePolicyType:
    case NSErrorMergePolicyType:
        break;
    }
    return ObjectAccess::currentSnapshot(object, stored->version + 1);
}

bool saveToStore(NSManagedObjectContext* context, Ref<NSError>* error)
{
    ContextState& state = ContextAccess::state(context);
    Ref<NSPersistentStoreCoordinator> coordinator = state.coordinator;
    Ref<NSPersistentStore> store = coordinator->defaultStore();
    if (!store)
        return fail(error, makeError(NSPersistentStoreSaveError, NSSTR("This NSPersistentStoreCoordinator has no persistent stores.  It cannot perform a save operation.")));
    std::vector<Ref<NSManagedObject>> inserted = state.inserted.objects();
    std::vector<Ref<NSManagedObject>> updated = state.updated.objects();
    std::vector<Ref<NSManagedObject>> deleted = state.deleted.objects();
    if (!ContextAccess::assignPermanentIDs(context, inserted, error))
        return false;

    SaveChanges changes;
    std::vector<SnapshotRef> insertedSnapshots;
    for (const Ref<NSManagedObject>& object : inserted) {
        SnapshotRef snapshot = ObjectAccess::currentSnapshot(object, 1);
        insertedSnapshots.push_back(snapshot);
        changes.inserted.push_back({ object->objectID(), snapshot });
        addToManyChanges(object, true, changes);
    }
    std::vector<NSManagedObjectID*> checkedIDs;
    std::vector<Ref<NSManagedObject>> checkedObjects;
    for (const Ref<NSManagedObject>& object : updated) {
        checkedIDs.push_back(ObjectAccess::existingObjectID(object));
        checkedObjects.push_back(object);
    }
    std::vector<Ref<NSManagedObject>> deletedInStore;
    for (const Ref<NSManagedObject>& object : deleted) {
        if (!ObjectAccess::committed(object))
            continue;
        deletedInStore.push_back(object);
        checkedIDs.push_back(ObjectAccess::existingObjectID(object));
        checkedObjects.push_back(object);
    }

    NSMergePolicyType policy = state.mergePolicy->mergeType();
    std::vector<SnapshotRef> updatedSnapshots(updated.size());
    {
        Locker locker { coordinator->storeLock() };
        std::vector<int64_t> versions;
        if (!store->backend().versions(checkedIDs, versions, error))
            return false;
        Ref<NSMutableArray> conflicts = NSMutableArray::array();
        for (size_t i = 0; i < checkedObjects.size(); ++i) {
            const SnapshotRef& base = ObjectAccess::committed(checkedObjects[i]);
            int64_t baseVersion = base ? base->version : 0;
            bool isUpdate = i < updated.size();
            if (versions[i] == baseVersion) {
                if (isUpdate)
                    updatedSnapshots[i] = ObjectAccess::currentSnapshot(checkedObjects[i], baseVersion + 1);
                continue;
            }
            if (policy == NSErrorMergePolicyType) {
                conflicts->addObject(NSDictionary::dictionaryWithKeysAndObjects({
                    { NSSTR("object"), checkedObjects[i].get() },
                    { NSSTR("oldVersion"), NSNumber::numberWithLongLong(baseVersion).get() },
                    { NSSTR("newVersion"), NSNumber::numberWithLongLong(versions[i]).get() },
                }));
                continue;
            }
            if (!isUpdate || versions[i] < 0)
                continue; // deleted here anyway, or gone from the store
            SnapshotRef stored;
            if (!store->backend().snapshot(checkedIDs[i], stored, error))
                return false;
            if (stored)
                updatedSnapshots[i] = resolveConflict(context, checkedObjects[i], policy, stored);
        }
        if (conflicts->count()) {
            return fail(error, makeError(NSManagedObjectMergeError, NSSTR("Could not merge changes."),
                NSDictionary::dictionaryWithObject(conflicts, NSPersistentStoreSaveConflictsErrorKey)));
        }
        for (size_t i = 0; i < updated.size(); ++i) {
            if (!updatedSnapshots[i])
                continue;
            changes.updated.push_back({ updated[i]->objectID(), updatedSnapshots[i] });
            addToManyChanges(updated[i], false, changes);
        }
        for (const Ref<NSManagedObject>& object : deletedInStore)
            changes.deleted.push_back(object->objectID());
        bool writesMetadata = store->metadataChanged();
        if (writesMetadata)
            changes.metadata = store->metadata();
        if (!store->backend().save(changes, error))
            return false;
        if (writesMetadata)
            store->setMetadataChanged(false);
    }

    for (size_t i = 0; i < inserted.size(); ++i) {
        ObjectAccess::setCommitted(inserted[i], insertedSnapshots[i]);
        ObjectAccess::clearChanges(inserted[i]);
        ObjectAccess::setFlag(inserted[i], Inserted, false);
    }
    for (size_t i = 0; i < updated.size(); ++i) {
        if (updatedSnapshots[i])
            ObjectAccess::setCommitted(updated[i], updatedSnapshots[i]);
        ObjectAccess::clearChanges(updated[i]);
    }
    return true;
}

bool saveToParent(NSManagedObjectContext* context, Ref<NSError>* error)
{
    ContextState& state = ContextAccess::state(context);
    std::vector<Ref<NSManagedObject>> inserted = state.inserted.objects();
    std::vector<Ref<NSManagedObject>> updated = state.updated.objects();
    std::vector<Ref<NSManagedObject>> deleted = state.deleted.objects();
    for (const Ref<NSManagedObject>& object : inserted)
        object->objectID();
    Ref<NSManagedObjectContext> parent = state.parent;
    parent->performBlockAndWait([&] {
        auto parentObjectOf = [&](NSManagedObject* child) -> Ref<NSManagedObject> {
            return parent->objectWithID(child->objectID());
        };
        for (const Ref<NSManagedObject>& child : inserted) {
            Ref<NSManagedObjectID> objectID = child->objectID();
            Ref<NSManagedObject> object = parent->objectRegisteredForID(objectID);
            if (!object) {
                object = ObjectAccess::make(child->entity(), nullptr);
                ObjectAccess::setObjectID(object, objectID);
                // Already awake in the child.
                ObjectAccess::setFlag(object, Invalidated, true);
            }
            parent->insertObject(object);
        }
        auto copyValues = [&](NSManagedObject* child, bool everyProperty) {
            Ref<NSManagedObject> object = parentObjectOf(child);
            if (object->isFault())
                ContextAccess::fireFault(parent, object);
            const std::vector<NSPropertyDescription*>& properties = child->entity()->allProperties();
            for (size_t i = 0; i < properties.size(); ++i) {
                if (!everyProperty && !ObjectAccess::isChanged(child, i))
                    continue;
                NSObject* value = ObjectAccess::values(child)[i].get();
                auto* relationship = dyn_cast<NSRelationshipDescription>(properties[i]);
                if (!relationship) {
                    ObjectAccess::setValue(object, static_cast<int>(i), value, false);
                    continue;
                }
                if (relationship->isToMany()) {
                    if (!value)
                        continue;
                    Ref<NSMutableArray> members = NSMutableArray::array();
                    for (const Ref<NSManagedObject>& member : membersOf(value))
                        members->addObject(parentObjectOf(member));
                    ObjectAccess::setValue(object, static_cast<int>(i), members, false);
                    continue;
                }
                Ref<NSManagedObject> destination = value ? parentObjectOf(cast<NSManagedObject>(value)) : nullptr;
                ObjectAccess::setValue(object, static_cast<int>(i), destination.get(), false);
            }
        };
        for (const Ref<NSManagedObject>& child : inserted)
            copyValues(child, true);
        for (const Ref<NSManagedObject>& child : updated)
            copyValues(child, false);
        for (const Ref<NSManagedObject>& child : deleted) {
            if (ObjectAccess::existingObjectID(child)) {
                Ref<NSManagedObject> object = parentObjectOf(child);
                if (!object->isDeleted())
                    parent->deleteObject(object);
            }
        }
    });
    for (const Ref<NSManagedObject>& object : inserted) {
        ObjectAccess::setCommitted(object, ObjectAccess::currentSnapshot(object));
        ObjectAccess::clearChanges(object);
        ObjectAccess::setFlag(object, Inserted, false);
    }
    for (const Ref<NSManagedObject>& object : updated) {
        ObjectAccess::setCommitted(object, ObjectAccess::currentSnapshot(object));
        ObjectAccess::clearChanges(object);
    }
    if (error)
        *error = nullptr;
    return true;
}

} // namespace

bool ContextAccess::save(NSManagedObjectContext* context, Ref<NSError>* error)
{
    if (error)
        *error = nullptr;
    Ref<NSManagedObjectContext> protectedContext(context);
    ContextState& state = ContextAccess::state(context);
    context->processPendingChanges();
    bool metadataPending = false;
    if (state.coordinator) {
        if (Ref<NSPersistentStore> store = state.coordinator->defaultStore())
            metadataPending = store->metadataChanged();
    }
    if (state.inserted.empty() && state.updated.empty() && state.deleted.empty() && !metadataPending)
        return true;
    if (!state.coordinator && !state.parent)
        NSException::raise(NSInternalInconsistencyException, "This NSManagedObjectContext has a nil persistentStoreCoordinator and no parent context; it cannot save.");

    NSNotificationCenter::defaultCenter()->postNotificationName(NSManagedObjectContextWillSaveNotification, context);
    announceWillSave(context);
    if (!validate(context, error))
        return false;

    std::vector<Ref<NSManagedObject>> inserted = state.inserted.objects();
    std::vector<Ref<NSManagedObject>> updated = state.updated.objects();
    std::vector<Ref<NSManagedObject>> deleted = state.deleted.objects();
    bool saved = state.parent ? saveToParent(context, error) : saveToStore(context, error);
    if (!saved)
        return false;

    Ref<NSSet> insertedSet = state.inserted.set();
    Ref<NSSet> updatedSet = state.updated.set();
    Ref<NSSet> deletedSet = state.deleted.set();
    state.inserted.clear();
    state.updated.clear();
    state.deleted.clear();
    state.pendingInserted.clear();
    state.pendingUpdated.clear();
    state.pendingDeleted.clear();
    for (const Ref<NSManagedObject>& object : deleted) {
        ObjectAccess::setFlag(object, Deleted, false);
        ContextAccess::invalidateObject(context, object);
    }
    for (const Ref<NSManagedObject>& object : inserted)
        object->didSave();
    for (const Ref<NSManagedObject>& object : updated)
        object->didSave();
    for (const Ref<NSManagedObject>& object : deleted)
        object->didSave();
    Ref<NSDictionary> userInfo = NSDictionary::dictionaryWithKeysAndObjects({
        { NSInsertedObjectsKey, insertedSet.get() },
        { NSUpdatedObjectsKey, updatedSet.get() },
        { NSDeletedObjectsKey, deletedSet.get() },
    });
    NSNotificationCenter::defaultCenter()->postNotificationName(NSManagedObjectContextDidSaveNotification, context, userInfo);
    return true;
}

} // namespace coredata

using namespace coredata;

bool NSManagedObjectContext::save(Ref<NSError>* error)
{
    return ContextAccess::save(this, error);
}

bool NSManagedObjectContext::obtainPermanentIDsForObjects(NSArray* objects, Ref<NSError>* error)
{
    if (error)
        *error = nullptr;
    Ref<NSArray> list = objects ? Ref<NSArray>(objects) : NSArray::array();
    std::vector<Ref<NSManagedObject>> managedObjects;
    for (NSObject* object : *list) {
        auto* managed = dyn_cast<NSManagedObject>(object);
        if (!managed || managed->managedObjectContext() != this)
            NSException::raise(NSInvalidArgumentException, "%s: %@ is not an object of this context", "-[NSManagedObjectContext obtainPermanentIDsForObjects:error:]", object);
        managedObjects.push_back(Ref<NSManagedObject>(managed));
    }
    return ContextAccess::assignPermanentIDs(this, managedObjects, error);
}
