// HVStorePrimaryKeyCache.cpp: primary keys to object IDs per entity.
#include <HVCoreDataKit/HVStorePrimaryKeyCache.h>

#include <HVCoreDataKit/HVManagedObjectContext.h>

#include <HVBase/HVAssert.h>
#include <HVBase/HVEnumeration.h>

#include <CoreData/NSAttributeDescription.h>
#include <CoreData/NSEntityDescription.h>
#include <CoreData/NSExpressionDescription.h>
#include <CoreData/NSFetchRequest.h>
#include <CoreData/NSManagedObjectID.h>
#include <CoreData/NSManagedObjectModel.h>
#include <CoreData/NSPersistentStoreCoordinator.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSExpression.h>
#include <Foundation/NSMutableString.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSObjCRuntime.h>
#include <Foundation/NSSet.h>

OBJC_REGISTER_CLASS(HVStorePrimaryKeyCache)

namespace {
NSString* const kPrimaryKey = NSString::constantString("graphQLID");
NSString* const kObjectIDKey = NSString::constantString("objectID");

bool hasPrimaryKey(NSEntityDescription* entity)
{
    return entity->attributesByName()->objectForKey(kPrimaryKey);
}
} // namespace

HVStorePrimaryKeyCache::HVStorePrimaryKeyCache(HVManagedObjectContext* context)
    : m_context(context)
{
    Ref<NSPersistentStoreCoordinator> coordinator = context ? context->persistentStoreCoordinator() : nullptr;
    Ref<NSArray> entities = coordinator ? Ref<NSArray>(coordinator->managedObjectModel()->entities()) : NSArray::array();
    NSUInteger count = entities->count();
    m_registeredEntityNames = NSMutableSet::setWithCapacity(count);
    m_entityNamePrimaryKeyDict = NSMutableDictionary::dictionaryWithCapacity(count);
    m_updatedObjectIDs = NSMutableDictionary::dictionaryWithCapacity(count);
    Ref<NSMutableDictionary> superEntities = NSMutableDictionary::dictionaryWithCapacity(count);
    Ref<NSMutableSet> supported = NSMutableSet::set();
    for (NSObject* element : *entities) {
        auto* entity = cast<NSEntityDescription>(element);
        Ref<NSMutableArray> names = NSMutableArray::array();
        for (NSEntityDescription* walk = entity; walk && hasPrimaryKey(walk); walk = walk->superentity())
            names->addObject(walk->name());
        if (names->count()) {
            superEntities->setObject(names, entity->name());
            supported->addObject(entity->name());
        }
    }
    m_entityNameSuperEntitiesDict = superEntities;
    m_supportedEntityNames = supported;
}

HVStorePrimaryKeyCache::~HVStorePrimaryKeyCache() = default;

Ref<NSSet> HVStorePrimaryKeyCache::supportedEntityNames() const
{
    return m_supportedEntityNames;
}

bool HVStorePrimaryKeyCache::isSupported(NSString* entityName) const
{
    return entityName && m_supportedEntityNames->containsObject(entityName);
}

NSString* HVStorePrimaryKeyCache::primaryKeyForEntityName(NSString* entityName) const
{
    return isSupported(entityName) ? kPrimaryKey : nullptr;
}

Ref<NSManagedObjectID> HVStorePrimaryKeyCache::replaced(NSManagedObjectID* objectID) const
{
    if (!objectID)
        return nullptr;
    if (auto* replacement = cast<NSManagedObjectID>(m_updatedObjectIDs->objectForKey(objectID)))
        return Ref<NSManagedObjectID>(replacement);
    return Ref<NSManagedObjectID>(objectID);
}

Ref<NSManagedObjectID> HVStorePrimaryKeyCache::lookup(NSString* entityName, NSObject* primaryKey) const
{
    auto* keys = cast<NSDictionary>(m_entityNamePrimaryKeyDict->objectForKey(entityName));
    return replaced(keys ? cast<NSManagedObjectID>(keys->objectForKey(primaryKey)) : nullptr);
}

Ref<NSManagedObjectID> HVStorePrimaryKeyCache::objectIDForEntityName(NSString* entityName, NSObject* primaryKey)
{
    if (!isSupported(entityName)) {
        HVFailAssert("unsuported entity %@", entityName);
        return nullptr;
    }
    if (!primaryKey)
        return nullptr;
    registerEntityNameIfNeeded(entityName);
    Locker locker { m_lock };
    return lookup(entityName, primaryKey);
}

Ref<NSManagedObjectID> HVStorePrimaryKeyCache::objectIDForRegisteredEntityName(NSString* entityName, NSObject* primaryKey, bool* registered)
{
    bool loaded;
    {
        Locker locker { m_lock };
        loaded = m_registeredEntityNames->containsObject(entityName);
    }
    if (registered)
        *registered = loaded;
    if (loaded)
        return objectIDForEntityName(entityName, primaryKey);
    if (isSupported(entityName)) {
        Ref<HVStorePrimaryKeyCache> protectedThis(this);
        Ref<NSString> name(entityName);
        m_context->performBlock([protectedThis, name] { protectedThis->registerEntityNameIfNeeded(name); });
    }
    return nullptr;
}

Ref<NSDictionary> HVStorePrimaryKeyCache::objectIDsByPrimaryKeyForRegisteredEntityName(NSString* entityName)
{
    Ref<NSMutableDictionary> result = NSMutableDictionary::dictionary();
    Locker locker { m_lock };
    if (!m_registeredEntityNames->containsObject(entityName))
        return result;
    auto* keys = cast<NSDictionary>(m_entityNamePrimaryKeyDict->objectForKey(entityName));
    if (!keys)
        return result;
    Ref<NSArray> allKeys = keys->allKeys();
    for (NSObject* key : *allKeys)
        result->setObject(replaced(cast<NSManagedObjectID>(keys->objectForKey(key))), key);
    return result;
}

Ref<NSDictionary> HVStorePrimaryKeyCache::objectIDsByEntityNameForPrimaryKey(NSObject* primaryKey)
{
    Ref<NSMutableDictionary> result = NSMutableDictionary::dictionary();
    if (!primaryKey)
        return result;
    Locker locker { m_lock };
    Ref<NSArray> registered = m_registeredEntityNames->allObjects();
    for (NSObject* name : *registered) {
        if (Ref<NSManagedObjectID> objectID = lookup(cast<NSString>(name), primaryKey))
            result->setObject(objectID, name);
    }
    return result;
}

void HVStorePrimaryKeyCache::setObjectID(NSManagedObjectID* objectID, NSString* entityName, NSObject* primaryKey, NSObject*)
{
    if (!isSupported(entityName)) {
        HVFailAssert("unsuported entity %@", entityName);
        return;
    }
    if (!primaryKey || !objectID)
        return;
    Locker locker { m_lock };
    for (NSObject* name : *cast<NSArray>(m_entityNameSuperEntitiesDict->objectForKey(entityName))) {
        auto* keys = cast<NSMutableDictionary>(m_entityNamePrimaryKeyDict->objectForKey(name));
        if (!keys) {
            Ref<NSMutableDictionary> made = NSMutableDictionary::dictionary();
            m_entityNamePrimaryKeyDict->setObject(made, name);
            keys = made.get();
        }
        keys->setObject(objectID, primaryKey);
    }
}

void HVStorePrimaryKeyCache::updateObjectIDs(NSDictionary* replacements)
{
    if (!replacements)
        return;
    Locker locker { m_lock };
    Ref<NSArray> keys = replacements->allKeys();
    for (NSObject* key : *keys)
        m_updatedObjectIDs->setObject(replacements->objectForKey(key), key);
}

void HVStorePrimaryKeyCache::markWarm()
{
    Locker locker { m_lock };
    m_registeredEntityNames->unionSet(m_supportedEntityNames);
}

void HVStorePrimaryKeyCache::warm()
{
    Ref<NSArray> names = m_supportedEntityNames->allObjects();
    for (NSObject* name : *names)
        registerEntityNameIfNeeded(cast<NSString>(name));
}

void HVStorePrimaryKeyCache::warmEntityNames(NSObject* entityNames)
{
    Ref<HVStorePrimaryKeyCache> protectedThis(this);
    HVEnumerateCollection(entityNames, [&](NSObject* element, bool*) {
        Ref<NSString> name(cast<NSString>(element));
        if (!isSupported(name)) {
            HVFailAssert("unsuported entity %@", name.get());
            return;
        }
        m_context->performBlock([protectedThis, name] { protectedThis->registerEntityNameIfNeeded(name); });
    });
}

void HVStorePrimaryKeyCache::reset()
{
    Locker locker { m_lock };
    m_registeredEntityNames->removeAllObjects();
}

void HVStorePrimaryKeyCache::registerEntityNameIfNeeded(NSString* entityName)
{
    {
        Locker locker { m_lock };
        if (m_registeredEntityNames->containsObject(entityName))
            return;
    }
    Ref<NSArray> rows = fetchPrimaryKeys(entityName);
    if (!rows)
        return;
    Locker locker { m_lock };
    auto* keys = cast<NSMutableDictionary>(m_entityNamePrimaryKeyDict->objectForKey(entityName));
    if (!keys) {
        Ref<NSMutableDictionary> made = NSMutableDictionary::dictionaryWithCapacity(rows->count());
        m_entityNamePrimaryKeyDict->setObject(made, entityName);
        keys = made.get();
    }
    for (NSObject* element : *rows) {
        auto* row = cast<NSDictionary>(element);
        NSObject* objectID = row->objectForKey(kObjectIDKey);
        NSObject* key = row->objectForKey(kPrimaryKey);
        if (objectID && key)
            keys->setObject(objectID, key);
    }
    m_registeredEntityNames->addObject(entityName);
}

Ref<NSArray> HVStorePrimaryKeyCache::fetchPrimaryKeys(NSString* entityName)
{
    Ref<NSArray> rows;
    Ref<HVManagedObjectContext> context = m_context;
    context->performBlockAndWait([&] {
        Ref<NSEntityDescription> entity = NSEntityDescription::entityForName(entityName, context);
        NSObject* attribute = entity ? entity->propertiesByName()->objectForKey(kPrimaryKey) : nullptr;
        if (!attribute) {
            HVFailAssert("%@ is missing primary key %@", entityName, kPrimaryKey);
            return;
        }
        Ref<NSExpressionDescription> objectID = make<NSExpressionDescription>();
        objectID->setName(kObjectIDKey);
        objectID->setExpression(NSExpression::expressionForEvaluatedObject());
        objectID->setExpressionResultType(NSObjectIDAttributeType);
        Ref<NSFetchRequest> request = make<NSFetchRequest>();
        request->setEntity(entity);
        request->setResultType(NSDictionaryResultType);
        request->setPropertiesToFetch(NSArray::arrayWithObjects({ objectID.get(), attribute }));
        rows = context->executeFetchRequest(request, nullptr);
    });
    return rows;
}

Ref<NSString> HVStorePrimaryKeyCache::describeLevel(int level) const
{
    Ref<NSMutableString> text = NSMutableString::stringWithFormat("<%@:%p", NSStringFromClass(getClass()).get(), this);
    if (level >= 1) {
        Ref<NSMutableDictionary> contents = NSMutableDictionary::dictionary();
        Locker locker { m_lock };
        Ref<NSArray> registered = m_registeredEntityNames->allObjects();
    for (NSObject* name : *registered) {
            auto* keys = cast<NSDictionary>(m_entityNamePrimaryKeyDict->objectForKey(name));
            if (level > 2)
                contents->setObject(keys ? static_cast<NSObject*>(keys) : NSDictionary::dictionary().get(), name);
            else
                contents->setObject(NSNumber::numberWithUnsignedInteger(keys ? keys->count() : 0), name);
        }
        text->appendFormat(" contents:%@", contents.get());
    }
    text->appendString(NSSTR(">"));
    return text;
}
