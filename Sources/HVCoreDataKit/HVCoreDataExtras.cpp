// HVCoreDataExtras.cpp: fetch, save and lookup helpers over a context.
#include <HVCoreDataKit/HVCoreDataExtras.h>

#include <HVCoreDataKit/HVCoreDataAdditionsPrivate.h>
#include <HVCoreDataKit/HVManagedObjectContext.h>

#include <HVBase/HVAssert.h>
#include <HVBase/HVEnumeration.h>

#include <CoreData/CoreDataErrors.h>
#include <CoreData/NSEntityDescription.h>
#include <CoreData/NSFetchRequest.h>
#include <CoreData/NSManagedObject.h>
#include <CoreData/NSManagedObjectContext.h>
#include <CoreData/NSManagedObjectID.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSError.h>
#include <Foundation/NSObjCRuntime.h>
#include <Foundation/NSPredicate.h>
#include <Foundation/NSSet.h>
#include <Foundation/NSSortDescriptor.h>

#include <map>

namespace hv {

namespace {

Ref<NSArray> sortDescriptors(NSSortDescriptor* sortDescriptor)
{
    return sortDescriptor ? NSArray::arrayWithObject(sortDescriptor) : nullptr;
}

Ref<NSObject> fetch(NSManagedObjectContext* context, NSString* type, NSPredicate* predicate, NSUInteger limit, NSSortDescriptor* sortDescriptor, Ref<NSError>* error)
{
    Ref<NSEntityDescription> entity = type && context ? NSEntityDescription::entityForName(type, context) : nullptr;
    return HVCoreDataFetchObjects(context, entity.get(), predicate, false, limit, sortDescriptors(sortDescriptor).get(), error);
}

Ref<NSManagedObject> fetchOne(NSManagedObjectContext* context, NSString* type, NSPredicate* predicate, NSSortDescriptor* sortDescriptor, Ref<NSError>* error)
{
    Ref<NSObject> found = fetch(context, type, predicate, 1, sortDescriptor, error);
    return Ref<NSManagedObject>(dyn_cast<NSManagedObject>(found.get()));
}

Ref<NSArray> fetchList(NSManagedObjectContext* context, NSString* type, NSPredicate* predicate, NSSortDescriptor* sortDescriptor, Ref<NSError>* error)
{
    Ref<NSObject> found = fetch(context, type, predicate, 0, sortDescriptor, error);
    return Ref<NSArray>(dyn_cast<NSArray>(found.get()));
}

NSUInteger capacityOf(NSObject* collection)
{
    if (auto* array = dyn_cast<NSArray>(collection))
        return array->count();
    if (auto* set = dyn_cast<NSSet>(collection))
        return set->count();
    return 0;
}

template<class Body>
void forEach(NSObject* collection, const Body& body)
{
    HVEnumerateCollection(collection, [&](NSObject* element, bool*) { body(element); });
}

} // namespace

Ref<NSManagedObject> fetchObjectType(NSManagedObjectContext* context, NSString* type, NSPredicate* predicate, Ref<NSError>* error)
{
    return fetchOne(context, type, predicate, nullptr, error);
}

Ref<NSManagedObject> fetchFirstObjectType(NSManagedObjectContext* context, NSString* type, NSSortDescriptor* sortDescriptor, Ref<NSError>* error)
{
    return fetchOne(context, type, nullptr, sortDescriptor, error);
}

Ref<NSManagedObject> fetchFirstObjectType(NSManagedObjectContext* context, NSString* type, NSSortDescriptor* sortDescriptor, NSPredicate* predicate, Ref<NSError>* error)
{
    return fetchOne(context, type, predicate, sortDescriptor, error);
}

Ref<NSManagedObject> fetchFirstObjectType(NSManagedObjectContext* context, NSString* type, NSString* key, bool ascending, Ref<NSError>* error)
{
    return fetchFirstObjectType(context, type, NSSortDescriptor::sortDescriptorWithKey(key, ascending).get(), error);
}

Ref<NSArray> fetchObjectsType(NSManagedObjectContext* context, NSString* type, NSString* key, NSObject* equalTo, Ref<NSError>* error)
{
    return fetchObjectsType(context, type, NSPredicate::predicateWithFormat("%K == %@", key, equalTo).get(), error);
}

Ref<NSArray> fetchObjectsType(NSManagedObjectContext* context, NSString* type, NSPredicate* predicate, Ref<NSError>* error)
{
    return fetchList(context, type, predicate, nullptr, error);
}

Ref<NSArray> fetchObjectsType(NSManagedObjectContext* context, NSString* type, NSPredicate* predicate, NSSortDescriptor* sortDescriptor, Ref<NSError>* error)
{
    return fetchList(context, type, predicate, sortDescriptor, error);
}

Ref<NSObject> fetchObjectsType(NSManagedObjectContext* context, NSString* type, NSPredicate* predicate, NSSortDescriptor* sortDescriptor, NSUInteger fetchLimit, Ref<NSError>* error)
{
    return fetch(context, type, predicate, fetchLimit, sortDescriptor, error);
}

Ref<NSArray> fetchObjectsType(NSManagedObjectContext* context, NSString* type, NSSortDescriptor* sortDescriptor, Ref<NSError>* error)
{
    return fetchList(context, type, nullptr, sortDescriptor, error);
}

Ref<NSDictionary> fetchObjectsWithIDs(NSManagedObjectContext* context, NSObject* objectIDs, NSString* entityName, Ref<NSError>* error)
{
    Ref<NSEntityDescription> entity = entityName && context ? NSEntityDescription::entityForName(entityName, context) : nullptr;
    return fetchObjectsWithIDs(context, objectIDs, entity.get(), error);
}

Ref<NSDictionary> fetchObjectsWithIDs(NSManagedObjectContext* context, NSObject* objectIDs, NSEntityDescription* entity, Ref<NSError>* error)
{
    Ref<NSMutableDictionary> result = NSMutableDictionary::dictionary();
    Ref<NSObject> found = HVCoreDataFetchObjects(context, entity, NSPredicate::predicateWithFormat("self IN %@", objectIDs).get(), false, 0, nullptr, error);
    forEach(found.get(), [&](NSObject* element) {
        auto* object = cast<NSManagedObject>(element);
        result->setObject(object, object->objectID());
    });
    return result;
}

Ref<NSSet> fireBatchFaults(NSManagedObjectContext* context, NSObject* faults, NSArray*, bool onlyObservedObjects, Ref<NSError>* error)
{
    NSUInteger count = capacityOf(faults);
    bool any = false;
    forEach(faults, [&](NSObject*) { any = true; });
    if (!any)
        return nullptr;
    // Entity names in first-seen order, each with its objects.
    std::vector<std::pair<Ref<NSEntityDescription>, Ref<NSMutableSet>>> groups;
    forEach(faults, [&](NSObject* element) {
        Ref<NSManagedObject> object(cast<NSManagedObject>(element));
        if (object->managedObjectContext() != context)
            object = context->objectWithID(object->objectID());
        if (!object->isFault())
            return;
        if (onlyObservedObjects && !object->hasSideTableFlag(NSObject::HasObservationInfo))
            return;
        NSEntityDescription* entity = object->entity();
        auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& entry) { return entry.first->name()->isEqual(entity->name()); });
        if (group == groups.end()) {
            groups.push_back({ Ref<NSEntityDescription>(entity), NSMutableSet::setWithCapacity(count) });
            group = groups.end() - 1;
        }
        group->second->addObject(object);
    });
    Ref<NSMutableSet> fired = NSMutableSet::set();
    for (const auto& [entity, objects] : groups) {
        fired->unionSet(objects);
        Ref<NSError> fetchError;
        if (!HVCoreDataFetchObjects(context, entity, NSPredicate::predicateWithFormat("self IN %@", objects.get()).get(), false, 0, nullptr, &fetchError) && error)
            *error = fetchError;
    }
    return fired;
}

bool saveIfNeeded(NSManagedObjectContext* context, Ref<NSError>* error)
{
    if (!context->hasChanges())
        return true;
    return context->save(error);
}

Ref<NSArray> objectsRegisteredForIDs(NSManagedObjectContext* context, NSObject* objectIDs)
{
    Ref<NSMutableArray> objects = NSMutableArray::arrayWithCapacity(capacityOf(objectIDs));
    forEach(objectIDs, [&](NSObject* objectID) {
        if (Ref<NSManagedObject> object = context->objectRegisteredForID(cast<NSManagedObjectID>(objectID)))
            objects->addObject(object);
    });
    return objects;
}

Ref<NSArray> objectsWithIDs(NSManagedObjectContext* context, NSObject* objectIDs)
{
    Ref<NSMutableArray> objects = NSMutableArray::arrayWithCapacity(capacityOf(objectIDs));
    forEach(objectIDs, [&](NSObject* objectID) {
        if (Ref<NSManagedObject> object = context->objectWithID(cast<NSManagedObjectID>(objectID)))
            objects->addObject(object);
    });
    return objects;
}

Ref<NSArray> existingObjectsWithIDs(NSManagedObjectContext* context, NSObject* objectIDs)
{
    Ref<NSMutableArray> objects = NSMutableArray::arrayWithCapacity(capacityOf(objectIDs));
    forEach(objectIDs, [&](NSObject* objectID) {
        if (Ref<NSManagedObject> object = context->existingObjectWithID(cast<NSManagedObjectID>(objectID), nullptr))
            objects->addObject(object);
    });
    return objects;
}

void deleteObjects(NSManagedObjectContext* context, NSObject* objects)
{
    forEach(objects, [&](NSObject* object) { context->deleteObject(cast<NSManagedObject>(object)); });
}

bool isCurrentPerformer(NSManagedObjectContext* context)
{
    if (auto* storeContext = dyn_cast<HVManagedObjectContext>(context))
        return storeContext->isCurrentPerformer();
    HVFailAssert("This method must be implemented by subclass %@", NSStringFromClass(object_getClass(context)).get());
    return false;
}

Ref<NSArray> objectIDs(NSArray* objects)
{
    if (!objects)
        return nullptr;
    Ref<NSMutableArray> ids = NSMutableArray::arrayWithCapacity(objects->count());
    for (NSObject* object : *objects)
        ids->addObject(cast<NSManagedObject>(object)->objectID());
    return ids;
}

bool isCoreDataDatabaseCorruptionError(NSError* error)
{
    if (!error)
        return false;
    if (error->domain()->isEqual(NSSQLiteErrorDomain))
        return error->code() == 11;
    return error->domain()->isEqual(NSCocoaErrorDomain) && error->code() == NSFileReadCorruptFileError;
}

} // namespace hv
