// CoreDataInternal.cpp: the library's shared pieces, its constants and the
// store metadata checks.
#include "CoreDataInternal.h"

#include "StoreBackend.h"

#include <CoreData/CoreDataErrors.h>
#include <CoreData/NSEntityDescription.h>
#include <CoreData/NSManagedObjectModel.h>
#include <CoreData/NSPersistentStoreCoordinator.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSSet.h>
#include <Foundation/NSURL.h>
#include <Foundation/NSUUID.h>

NSString* const NSSQLiteErrorDomain = NSString::constantString("NSSQLiteErrorDomain");
NSString* const NSDetailedErrorsKey = NSString::constantString("NSDetailedErrors");
NSString* const NSValidationObjectErrorKey = NSString::constantString("NSValidationErrorObject");
NSString* const NSValidationKeyErrorKey = NSString::constantString("NSValidationErrorKey");
NSString* const NSValidationPredicateErrorKey = NSString::constantString("NSValidationErrorPredicate");
NSString* const NSValidationValueErrorKey = NSString::constantString("NSValidationErrorValue");
NSString* const NSAffectedStoresErrorKey = NSString::constantString("NSAffectedStoresErrorKey");
NSString* const NSAffectedObjectsErrorKey = NSString::constantString("NSAffectedObjectsErrorKey");
NSString* const NSPersistentStoreSaveConflictsErrorKey = NSString::constantString("conflictList");

NSString* const NSSQLiteStoreType = NSString::constantString("SQLite");
NSString* const NSBinaryStoreType = NSString::constantString("Binary");
NSString* const NSInMemoryStoreType = NSString::constantString("InMemory");
NSString* const NSStoreTypeKey = NSString::constantString("NSStoreType");
NSString* const NSStoreUUIDKey = NSString::constantString("NSStoreUUID");
NSString* const NSStoreModelVersionHashesKey = NSString::constantString("NSStoreModelVersionHashes");
NSString* const NSReadOnlyPersistentStoreOption = NSString::constantString("NSReadOnlyPersistentStoreOption");
NSString* const NSMigratePersistentStoresAutomaticallyOption = NSString::constantString("NSMigratePersistentStoresAutomaticallyOption");
NSString* const NSInferMappingModelAutomaticallyOption = NSString::constantString("NSInferMappingModelAutomaticallyOption");
NSString* const NSSQLitePragmasOption = NSString::constantString("NSSQLitePragmasOption");
NSString* const NSPersistentStoreFileProtectionKey = NSString::constantString("NSPersistentStoreFileProtectionKey");

NSString* const NSManagedObjectContextWillSaveNotification = NSString::constantString("NSManagingContextWillSaveChangesNotification");
NSString* const NSManagedObjectContextDidSaveNotification = NSString::constantString("NSManagingContextDidSaveChangesNotification");
NSString* const NSManagedObjectContextObjectsDidChangeNotification = NSString::constantString("NSObjectsChangedInManagingContextNotification");
NSString* const NSInsertedObjectsKey = NSString::constantString("inserted");
NSString* const NSUpdatedObjectsKey = NSString::constantString("updated");
NSString* const NSDeletedObjectsKey = NSString::constantString("deleted");
NSString* const NSRefreshedObjectsKey = NSString::constantString("refreshed");
NSString* const NSInvalidatedObjectsKey = NSString::constantString("invalidated");
NSString* const NSInvalidatedAllObjectsKey = NSString::constantString("invalidatedAll");

namespace coredata {

ObjectKey keyOf(const NSManagedObjectID* objectID)
{
    if (objectID->isTemporaryID())
        return { 0, objectID->temporaryToken(), nullptr };
    return { objectID->storeIdentity(), static_cast<uint64_t>(objectID->primaryKey()), objectID->entity()->rootEntity() };
}

size_t ObjectRegistry::home(const ObjectKey& key) const
{
    // Mixed well: runs of consecutive keys would make long probe runs.
    uint64_t mixed = key.key ^ key.store * 0x9e3779b97f4a7c15ull ^ reinterpret_cast<uintptr_t>(key.root);
    mixed = (mixed ^ (mixed >> 30)) * 0xbf58476d1ce4e5b9ull;
    mixed = (mixed ^ (mixed >> 27)) * 0x94d049bb133111ebull;
    return static_cast<size_t>(mixed ^ (mixed >> 31)) & (m_slots.size() - 1);
}

size_t ObjectRegistry::find(const ObjectKey& key) const
{
    size_t mask = m_slots.size() - 1;
    size_t index = home(key);
    while (m_slots[index].object && !(m_slots[index].key == key))
        index = (index + 1) & mask;
    return index;
}

void ObjectRegistry::grow(size_t capacity)
{
    size_t size = 16;
    while (size < capacity * 2)
        size *= 2;
    if (size <= m_slots.size())
        return;
    std::vector<Slot> old = std::exchange(m_slots, std::vector<Slot>(size));
    for (const Slot& slot : old) {
        if (slot.object)
            m_slots[find(slot.key)] = slot;
    }
}

Ref<NSManagedObject> ObjectRegistry::lookup(const NSManagedObjectID* id)
{
    ObjectKey key = keyOf(id);
    Locker locker { lock };
    if (!m_count)
        return nullptr;
    const Slot& slot = m_slots[find(key)];
    if (!slot.object || !slot.object->tryRetain())
        return nullptr;
    return adopt(slot.object);
}

void ObjectRegistry::add(const NSManagedObjectID* id, NSManagedObject* object)
{
    ObjectKey key = keyOf(id);
    Locker locker { lock };
    grow(m_count + 1);
    Slot& slot = m_slots[find(key)];
    if (!slot.object)
        ++m_count;
    slot = { key, object };
}

void ObjectRegistry::reserve(size_t additional)
{
    Locker locker { lock };
    grow(m_count + additional);
}

void ObjectRegistry::remove(const NSManagedObjectID* id, const NSManagedObject* object)
{
    ObjectKey key = keyOf(id);
    Locker locker { lock };
    if (!m_count)
        return;
    size_t mask = m_slots.size() - 1;
    size_t hole = find(key);
    if (m_slots[hole].object != object)
        return;
    m_slots[hole].object = nullptr;
    --m_count;
    // Shift back the slots after the hole that may not sit before their
    // home, so that every probe still reaches its key.
    for (size_t next = (hole + 1) & mask; m_slots[next].object; next = (next + 1) & mask) {
        size_t wanted = home(m_slots[next].key);
        bool between = hole <= next ? (hole < wanted && wanted <= next) : (hole < wanted || wanted <= next);
        if (between)
            continue;
        m_slots[hole] = m_slots[next];
        m_slots[next].object = nullptr;
        hole = next;
    }
}

void ObjectRegistry::clear()
{
    Locker locker { lock };
    m_slots.clear();
    m_count = 0;
}

std::vector<Ref<NSManagedObject>> ObjectRegistry::all()
{
    std::vector<Ref<NSManagedObject>> result;
    Locker locker { lock };
    result.reserve(m_count);
    for (const Slot& slot : m_slots) {
        if (slot.object && slot.object->tryRetain())
            result.push_back(adopt(slot.object));
    }
    return result;
}

bool ObjectSet::contains(const NSManagedObject* object) const
{
    uint32_t position = ObjectAccess::setPosition(object, m_slot);
    return position < m_objects.size() && m_objects[position].get() == object;
}

bool ObjectSet::add(NSManagedObject* object)
{
    if (contains(object))
        return false;
    ObjectAccess::setPosition(object, m_slot) = static_cast<uint32_t>(m_objects.size());
    m_objects.push_back(Ref<NSManagedObject>(object));
    return true;
}

bool ObjectSet::remove(const NSManagedObject* object)
{
    if (!contains(object))
        return false;
    uint32_t position = ObjectAccess::setPosition(object, m_slot);
    ObjectAccess::setPosition(object, m_slot) = UINT32_MAX;
    if (position + 1 != m_objects.size()) {
        m_objects[position] = std::move(m_objects.back());
        ObjectAccess::setPosition(m_objects[position].get(), m_slot) = position;
    }
    m_objects.pop_back();
    return true;
}

void ObjectSet::clear()
{
    for (const Ref<NSManagedObject>& object : m_objects)
        ObjectAccess::setPosition(object.get(), m_slot) = UINT32_MAX;
    m_objects.clear();
}

Ref<NSSet> ObjectSet::set() const
{
    Ref<NSMutableSet> result = NSMutableSet::setWithCapacity(static_cast<NSUInteger>(m_objects.size()));
    for (const Ref<NSManagedObject>& object : m_objects)
        result->addObject(object.get());
    return result;
}

const void* contextQueueKey()
{
    static const char key = 0;
    return &key;
}

Ref<NSError> makeError(NSInteger code, NSString* reason, NSDictionary* extraUserInfo)
{
    Ref<NSMutableDictionary> userInfo = extraUserInfo ? extraUserInfo->mutableCopy() : NSMutableDictionary::dictionary();
    if (reason) {
        userInfo->setObject(reason, NSSTR("reason"));
        if (!userInfo->objectForKey(NSLocalizedDescriptionKey))
            userInfo->setObject(reason, NSLocalizedDescriptionKey);
    }
    return NSError::errorWithDomain(NSCocoaErrorDomain, code, userInfo);
}

bool fail(Ref<NSError>* slot, Ref<NSError> error)
{
    if (slot)
        *slot = std::move(error);
    return false;
}

Ref<NSDictionary> newStoreMetadata(NSString* storeType, NSManagedObjectModel* model)
{
    return NSDictionary::dictionaryWithKeysAndObjects({
        { NSStoreTypeKey, storeType },
        { NSStoreUUIDKey, NSUUID::UUID()->UUIDString().get() },
        { NSStoreModelVersionHashesKey, model->entityVersionHashesByName().get() },
    });
}

bool checkStoreMetadata(NSDictionary* metadata, NSString* storeType, NSManagedObjectModel* model, NSURL* url, Ref<NSError>* error)
{
    Ref<NSMutableDictionary> userInfo = NSMutableDictionary::dictionary();
    userInfo->setObject(metadata, NSSTR("metadata"));
    if (url)
        userInfo->setObject(url, NSURLErrorKey);
    auto* type = dyn_cast<NSString>(metadata->objectForKey(NSStoreTypeKey));
    auto* uuid = dyn_cast<NSString>(metadata->objectForKey(NSStoreUUIDKey));
    if (!type || !uuid || !type->isEqualToString(storeType)) {
        return fail(error, makeError(NSPersistentStoreIncompatibleSchemaError, NSSTR("The store's metadata does not describe a store of this type"), userInfo));
    }
    if (!model->isConfigurationCompatibleWithStoreMetadata(nullptr, metadata)) {
        return fail(error, makeError(NSPersistentStoreIncompatibleVersionHashError, NSSTR("The model used to open the store is incompatible with the one used to create the store"), userInfo));
    }
    return true;
}

} // namespace coredata
