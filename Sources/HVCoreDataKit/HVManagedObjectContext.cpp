// HVManagedObjectContext.cpp: the store's contexts.
#include <HVCoreDataKit/HVManagedObjectContext.h>

#include <HVCoreDataKit/HVCoreDataAdditionsPrivate.h>
#include <HVCoreDataKit/HVCoreDataExtras.h>
#include <HVCoreDataKit/HVStore.h>
#include <HVCoreDataKit/HVStorePrimaryKeyCache.h>

#include <HVBase/HVAssert.h>
#include <HVBase/HVEnumeration.h>
#include <HVBase/HVKeychainServices.h>
#include <HVBase/NSString+HVBase.h>
#include <HVBase/NSThread+HVFoundation.h>

#include <CoreData/NSEntityDescription.h>
#include <CoreData/NSFetchRequest.h>
#include <CoreData/NSManagedObject.h>
#include <CoreData/NSManagedObjectID.h>
#include <CoreData/NSPersistentStoreCoordinator.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSError.h>
#include <Foundation/NSMutableString.h>
#include <Foundation/NSNotification.h>
#include <Foundation/NSNotificationCenter.h>
#include <Foundation/NSObjCRuntime.h>
#include <Foundation/NSPredicate.h>
#include <Foundation/NSSet.h>
#include <Foundation/NSThread.h>
#include <dispatch/queue.h>

OBJC_REGISTER_CLASS(HVManagedObjectContext)

NSString* const HVManagedObjectContextErrorDomain = NSString::constantString("HVManagedObjectContextErrorDomain");
NSString* const HVManagedObjectContextDidMergeFromSaveNotification = NSString::constantString("HVManagedObjectContextDidMergeFromSaveNotification");
NSString* const HVManagedObjectContextDidMergeNotification = NSString::constantString("HVManagedObjectContextDidMergeNotification");
NSString* const HVManagedObjectContextCorruptedNotification = NSString::constantString("HVManagedObjectContextCorruptedNotification");
NSString* const HVStoreWillSaveNotification = NSString::constantString("HVStoreWillSaveNotification");
NSString* const HVStoreDidSaveNotification = NSString::constantString("HVStoreDidSaveNotification");

namespace {

// Marks the queues of contexts: the main queue with "main-context", a
// private-queue context's queue with its identifier.
const char s_queueKey = 0;
NSString* const kMainContextQueueIdentifier = NSString::constantString("main-context");

void releaseQueueValue(void* value)
{
    static_cast<NSObject*>(value)->release();
}

void markCurrentQueue(NSString* identifier)
{
    identifier->retain();
    dispatch_queue_set_specific(dispatch_get_current_queue().get(), &s_queueKey, identifier, releaseQueueValue);
}

void markMainQueueOnce()
{
    static const bool marked = [] {
        kMainContextQueueIdentifier->retain();
        dispatch_queue_set_specific(dispatch_get_main_queue().get(), &s_queueKey, kMainContextQueueIdentifier, releaseQueueValue);
        return true;
    }();
    (void)marked;
}

Ref<NSError> contextError(HVManagedObjectContextError code)
{
    return NSError::errorWithDomain(HVManagedObjectContextErrorDomain, code, nullptr);
}

bool isPrimaryLabel(NSString* label, const char* suffix)
{
    return label && label->isEqual(NSString::stringWithFormat("%@%s", HVReverseDomainPrefix, suffix));
}

} // namespace

HVManagedObjectContext::HVManagedObjectContext(NSManagedObjectContextConcurrencyType type)
    : NSManagedObjectContext(type)
{
    switch (type) {
    case NSMainQueueConcurrencyType:
        HVAssert(NSThread::isMainThread(), "Didn't expect to create HVManagedObjectContext with NSMainQueueuConcurrencyType off main thread");
        markMainQueueOnce();
        m_queueIdentifier = kMainContextQueueIdentifier;
        break;
    case NSPrivateQueueConcurrencyType: {
        m_queueIdentifier = hv::hv_newUUID();
        Ref<NSString> identifier = m_queueIdentifier;
        NSManagedObjectContext::performBlock([identifier] { markCurrentQueue(identifier); });
        break;
    }
    case NSConfinementConcurrencyType:
        m_affinedThread = NSThread::currentThread();
        break;
    }
}

HVManagedObjectContext::~HVManagedObjectContext()
{
    HVAssert(!store(), "Since HVManagedObjectContexts can be deallocated on any thread, it is not safe to tear down HVStore's reference to it in dealloc. Be sure to call setStore:nil before you release the HVManagedObjectContext.");
}

void HVManagedObjectContext::performBlock(std::function<void()> block)
{
    if (concurrencyType() == NSConfinementConcurrencyType) {
        hv::performBlock(m_affinedThread, std::move(block));
        return;
    }
    NSManagedObjectContext::performBlock(std::move(block));
}

void HVManagedObjectContext::performBlockAndWait(std::function<void()> block)
{
    if (concurrencyType() == NSConfinementConcurrencyType) {
        hv::performBlockAndWait(m_affinedThread, std::move(block));
        return;
    }
    NSManagedObjectContext::performBlockAndWait(std::move(block));
}

bool HVManagedObjectContext::isCurrentPerformer() const
{
    if (concurrencyType() == NSConfinementConcurrencyType)
        return hv::isCurrentPerformer(m_affinedThread);
    return dispatch_get_specific(&s_queueKey) == m_queueIdentifier.get();
}

HVStore* HVManagedObjectContext::store() const
{
    Locker locker { m_lock };
    return m_store;
}

void HVManagedObjectContext::setStore(HVStore* store)
{
    Locker locker { m_lock };
    m_store = store;
}

void HVManagedObjectContext::setLabel(NSString* label)
{
    m_label = label ? label->copy() : nullptr;
}

bool HVManagedObjectContext::isRootContext() const
{
    return isPrimaryLabel(m_label, ".root");
}

bool HVManagedObjectContext::isMainContext() const
{
    return isPrimaryLabel(m_label, ".main");
}

bool HVManagedObjectContext::isTruthContext() const
{
    return isPrimaryLabel(m_label, ".truth");
}

bool HVManagedObjectContext::isChildContext() const
{
    return parentContext();
}

bool HVManagedObjectContext::needsAutoSave() const
{
    Locker locker { m_lock };
    return m_needsAutoSave;
}

void HVManagedObjectContext::setNeedsAutoSave()
{
    HVStore* owner;
    {
        Locker locker { m_lock };
        m_needsAutoSave = true;
        owner = m_store;
    }
    if (owner)
        owner->scheduleContextAutoSave(this);
}

Ref<NSDictionary> HVManagedObjectContext::hv_saveUserInfo() const
{
    Locker locker { m_lock };
    return m_saveUserInfo;
}

void HVManagedObjectContext::setHv_saveUserInfo(NSDictionary* userInfo)
{
    Ref<NSDictionary> copied = userInfo ? Ref<NSDictionary>(cast<NSDictionary>(userInfo->copy().get())) : nullptr;
    Locker locker { m_lock };
    m_saveUserInfo = copied;
}

Ref<NSDictionary> HVManagedObjectContext::hv_mergeUserInfo() const
{
    Locker locker { m_lock };
    return m_mergeUserInfo;
}

void HVManagedObjectContext::setHv_mergeUserInfo(NSDictionary* userInfo)
{
    Ref<NSDictionary> copied = userInfo ? Ref<NSDictionary>(cast<NSDictionary>(userInfo->copy().get())) : nullptr;
    Locker locker { m_lock };
    m_mergeUserInfo = copied;
}

void HVManagedObjectContext::checkAffinity(const char* operation) const
{
    if (!HV_ASSERTIONS_ENABLED() || isCurrentPerformer())
        return;
    HVFailAssert("HVManagedObjectContext affinity violation: %@ (concurrencyType=%d, label=%@, affinedThread=%@, currentThread=%@)", NSString::stringWithUTF8String(operation).get(),
        static_cast<int>(concurrencyType()), m_label.get(), m_affinedThread.get(), NSThread::currentThread());
}

bool HVManagedObjectContext::save(Ref<NSError>* error)
{
    checkAffinity("save:");
    if (m_merging) {
        if (!m_disablePermanentIDsOnSave) {
            HVFailAssert("The results of saving while merging are undefined. The caller of this save should be updated to do the model mutations and the save asynchronously, because this is likely triggered by a KVO updated from a merge. %@",
                NSThread::currentThread());
            obtainPermanentIDsForObjects(insertedObjects()->allObjects(), nullptr);
        }
        Ref<HVManagedObjectContext> protectedThis(this);
        performBlock([protectedThis] { hv::saveIfNeeded(protectedThis, nullptr); });
        if (error)
            *error = NSError::errorWithDomain(HVStoreDomain, 0, nullptr);
        return false;
    }

    Ref<HVStore> owner(store());
    bool writeGuard = !parentContext() && concurrencyType() != NSMainQueueConcurrencyType && owner;
    if (writeGuard)
        owner->beginPendingWrite();

    Ref<NSError> permanentIDError;
    std::vector<std::pair<Ref<NSManagedObjectID>, Ref<NSManagedObject>>> temporaryObjects;
    if (!m_disablePermanentIDsOnSave) {
        if (isChildContext()) {
            bool obtained = obtainPermanentIDsForObjects(insertedObjects()->allObjects(), &permanentIDError);
            HVAssert(obtained, "should have correctly assigned permanent IDs for insertedObjects");
        } else {
            Ref<NSSet> inserted = insertedObjects();
            for (NSObject* element : *inserted) {
                auto* object = cast<NSManagedObject>(element);
                if (object->objectID()->isTemporaryID() && !object->isDeleted())
                    temporaryObjects.push_back({ Ref<NSManagedObjectID>(object->objectID()), Ref<NSManagedObject>(object) });
            }
        }
    }

    bool postsStoreNotifications = !isChildContext() && owner;
    if (postsStoreNotifications)
        NSNotificationCenter::defaultCenter()->postNotificationName(HVStoreWillSaveNotification, owner);
    Ref<NSError> saveError;
    bool saved = NSManagedObjectContext::save(&saveError);
    if (postsStoreNotifications)
        NSNotificationCenter::defaultCenter()->postNotificationName(HVStoreDidSaveNotification, owner);

    if (saved) {
        {
            Locker locker { m_lock };
            m_needsAutoSave = false;
        }
        updateCacheWithObjectIDs(temporaryObjects);
    } else {
        if (!saveError)
            saveError = permanentIDError;
        HVFailAssert("Managed Context save failure! This is CATASTROPHIC! Do not ignore  this, look at it or get someone to look at it! %@", saveError.get());
        if (hv::isCoreDataDatabaseCorruptionError(saveError))
            NSNotificationCenter::defaultCenter()->postNotificationName(HVManagedObjectContextCorruptedNotification, this);
    }
    if (writeGuard)
        owner->endPendingWrite();
    if (error)
        *error = saved ? nullptr : saveError;
    return saved;
}

void HVManagedObjectContext::updateCacheWithObjectIDs(const std::vector<std::pair<Ref<NSManagedObjectID>, Ref<NSManagedObject>>>& objects)
{
    if (objects.empty())
        return;
    HVStore* owner = store();
    HVStorePrimaryKeyCache* cache = owner ? owner->primaryKeyCache() : nullptr;
    if (!cache)
        return;
    Ref<NSMutableDictionary> replacements = NSMutableDictionary::dictionaryWithCapacity(objects.size());
    for (const auto& [temporaryID, object] : objects)
        replacements->setObject(object->objectID(), temporaryID);
    cache->updateObjectIDs(replacements);
}

void HVManagedObjectContext::mergeChangesFromContextDidSaveNotification(NSNotification* notification)
{
    checkAffinity("mergeChangesFromContextDidSaveNotification:");
    m_merging = true;
    NSManagedObjectContext::mergeChangesFromContextDidSaveNotification(notification);
    m_merging = false;
    processPendingChanges();
    NSDictionary* userInfo = notification->userInfo();
    NSNotificationCenter::defaultCenter()->postNotificationName(HVManagedObjectContextDidMergeFromSaveNotification, this, userInfo);
    setHv_mergeUserInfo(nullptr);
    NSNotificationCenter::defaultCenter()->postNotificationName(HVManagedObjectContextDidMergeNotification, this, userInfo);
}

bool HVManagedObjectContext::obtainPermanentIDsForObjects(NSArray* objects, Ref<NSError>* error)
{
    checkAffinity("obtainPermanentIDsForObjects:error:");
    std::vector<std::pair<Ref<NSManagedObjectID>, Ref<NSManagedObject>>> noted;
    if (objects) {
        for (NSObject* element : *objects) {
            auto* object = cast<NSManagedObject>(element);
            noted.push_back({ Ref<NSManagedObjectID>(object->objectID()), Ref<NSManagedObject>(object) });
        }
    }
    if (!NSManagedObjectContext::obtainPermanentIDsForObjects(objects, error))
        return false;
    if (HV_ASSERTIONS_ENABLED()) {
        Ref<NSMutableSet> offending = NSMutableSet::set();
        for (const auto& [objectID, object] : noted) {
            if (object->objectID()->isTemporaryID() && !object->isDeleted())
                offending->addObject(NSStringFromClass(object_getClass(object.get())));
        }
        HVAssert(!offending->count(), "Entity still has a temporary objectID after obtaining a permanent ID! Entities=%@", offending.get());
    }
    updateCacheWithObjectIDs(noted);
    return true;
}

Ref<NSArray> HVManagedObjectContext::executeFetchRequest(NSFetchRequest* request, Ref<NSError>* error)
{
    checkAffinity("executeFetchRequest:error:");
    Ref<NSError> fetchError;
    Ref<NSArray> results = NSManagedObjectContext::executeFetchRequest(request, &fetchError);
    if (!results && hv::isCoreDataDatabaseCorruptionError(fetchError)) {
        HVFailAssert("Managed Context fetch failure after database corruption! This is CATASTROPHIC! Do not ignore  this, look at it or get someone to look at it!");
        NSNotificationCenter::defaultCenter()->postNotificationName(HVManagedObjectContextCorruptedNotification, this);
    }
    if (error)
        *error = fetchError;
    return results;
}

void HVManagedObjectContext::processPendingChanges()
{
    if (concurrencyType() == NSMainQueueConcurrencyType && isChildContext()) {
        Ref<NSPersistentStoreCoordinator> coordinator = persistentStoreCoordinator();
        if (coordinator) {
            if (!coordinator->tryLock())
                return;
            coordinator->unlock();
        }
    }
    NSManagedObjectContext::processPendingChanges();
}

void HVManagedObjectContext::hv_didReceiveMemoryWarning()
{
    if (concurrencyType() == NSMainQueueConcurrencyType)
        return;
    Ref<NSArray> registered = registeredObjects()->allObjects();
    for (NSObject* element : *registered) {
        auto* object = cast<NSManagedObject>(element);
        if (!object->hasChanges())
            refreshObject(object, false);
    }
}

bool HVManagedObjectContext::primaryKeyCacheEnabled() const
{
    HVStore* owner = store();
    return m_primaryKeyCacheEnabled && owner && owner->primaryKeyCache();
}

Ref<NSManagedObject> HVManagedObjectContext::objectForPrimaryKey(NSObject* primaryKey, NSString* entityName, bool fetch, NSSet* excluded, Ref<NSError>* error)
{
    HVStore* owner = store();
    Ref<HVStorePrimaryKeyCache> cache = owner ? owner->primaryKeyCache() : nullptr;
    if (!cache) {
        HVFailAssert("requires an HVStore instance with a primary key cache");
        if (error)
            *error = contextError(HVManagedObjectContextErrorNoPrimaryKeyCache);
        return nullptr;
    }
    if (!primaryKey) {
        if (error)
            *error = contextError(HVManagedObjectContextErrorNoPrimaryKey);
        return nullptr;
    }
    Ref<NSManagedObjectID> objectID;
    if (!NSThread::isMainThread())
        objectID = cache->objectIDForEntityName(entityName, primaryKey);
    else {
        bool registered = false;
        objectID = cache->objectIDForRegisteredEntityName(entityName, primaryKey, &registered);
        if (!registered)
            return fetchObjectType(entityName, cache->primaryKeyForEntityName(entityName), primaryKey, false, error);
    }
    if (!objectID) {
        if (error)
            *error = contextError(HVManagedObjectContextErrorNoObjectForKey);
        return nullptr;
    }
    Ref<NSManagedObject> object = fetch ? existingObjectWithID(objectID, error) : objectWithID(objectID);
    if (object && excluded && excluded->containsObject(object))
        return nullptr;
    return object;
}

Ref<NSManagedObject> HVManagedObjectContext::objectWithPrimaryKey(NSObject* primaryKey, NSString* entityName, Ref<NSError>* error)
{
    return objectForPrimaryKey(primaryKey, entityName, false, nullptr, error);
}

Ref<NSDictionary> HVManagedObjectContext::objectsWithPrimaryKeys(NSObject* primaryKeys, NSString* entityName, Ref<NSError>* error)
{
    bool any = false;
    HVEnumerateCollection(primaryKeys, [&](NSObject*, bool* stop) { any = *stop = true; });
    if (!any) {
        if (error)
            *error = contextError(HVManagedObjectContextErrorNoPrimaryKey);
        return nullptr;
    }
    Ref<NSMutableDictionary> result = NSMutableDictionary::dictionary();
    HVEnumerateCollection(primaryKeys, [&](NSObject* key, bool*) {
        if (Ref<NSManagedObject> object = objectForPrimaryKey(key, entityName, false, nullptr, error))
            result->setObject(object, key);
    });
    return result;
}

Ref<NSManagedObject> HVManagedObjectContext::fetchObjectWithPrimaryKey(NSObject* primaryKey, NSString* entityName, Ref<NSError>* error)
{
    return fetchObjectWithPrimaryKey(primaryKey, entityName, nullptr, error);
}

Ref<NSManagedObject> HVManagedObjectContext::fetchObjectWithPrimaryKey(NSObject* primaryKey, NSString* entityName, NSArray* keyPathsForPrefetching, Ref<NSError>* error)
{
    Ref<NSManagedObject> object = objectForPrimaryKey(primaryKey, entityName, true, nullptr, error);
    if (!object || !keyPathsForPrefetching)
        return object;
    for (NSObject* keyPath : *keyPathsForPrefetching) {
        if (object->hasFaultForRelationshipNamed(cast<NSString>(keyPath)))
            return fetchObjectWithObjectID(object->objectID(), entityName, keyPathsForPrefetching, error);
    }
    return object;
}

Ref<NSDictionary> HVManagedObjectContext::fetchObjectsWithPrimaryKeys(NSObject* primaryKeys, NSString* entityName, Ref<NSError>* error)
{
    Ref<NSSet> deleting = deletedObjects();
    Ref<NSMutableDictionary> result = NSMutableDictionary::dictionary();
    HVEnumerateCollection(primaryKeys, [&](NSObject* key, bool*) {
        if (Ref<NSManagedObject> object = objectForPrimaryKey(key, entityName, true, deleting, error))
            result->setObject(object, key);
    });
    return result;
}

Ref<NSManagedObject> HVManagedObjectContext::fetchObjectWithObjectID(NSManagedObjectID* objectID, NSString* entityName, NSArray* keyPathsForPrefetching, Ref<NSError>* error)
{
    Ref<NSFetchRequest> request = NSFetchRequest::fetchRequestWithEntityName(entityName);
    request->setFetchLimit(1);
    request->setPredicate(NSPredicate::predicateWithFormat("SELF == %@", objectID));
    request->setReturnsObjectsAsFaults(false);
    request->setRelationshipKeyPathsForPrefetching(keyPathsForPrefetching);
    Ref<NSArray> results = executeFetchRequest(request, error);
    return results ? Ref<NSManagedObject>(cast<NSManagedObject>(results->lastObject())) : nullptr;
}

Ref<NSManagedObject> HVManagedObjectContext::fetchObjectType(NSString* type, NSString* key, NSObject* equalTo, Ref<NSError>* error)
{
    return fetchObjectType(type, key, equalTo, true, error);
}

Ref<NSManagedObject> HVManagedObjectContext::fetchObjectType(NSString* type, NSString* key, NSObject* equalTo, bool usePrimaryKeyCache, Ref<NSError>* error)
{
    if (usePrimaryKeyCache && primaryKeyCacheEnabled()) {
        Ref<NSEntityDescription> entity = NSEntityDescription::entityForName(type, this);
        NSString* primaryKey = entity ? store()->primaryKeyCache()->primaryKeyForEntityName(entity->name()) : nullptr;
        if (primaryKey && key && key->isEqual(primaryKey))
            return fetchObjectWithPrimaryKey(equalTo, type, error);
    }
    return hv::fetchObjectType(this, type, NSPredicate::predicateWithFormat("%K == %@", key, equalTo), error);
}

Ref<NSDictionary> HVManagedObjectContext::fetchObjectsForValues(NSObject* values, NSString* attributeName, NSString* entityName, Ref<NSError>* error)
{
    Ref<NSEntityDescription> entity = NSEntityDescription::entityForName(entityName, this);
    return fetchObjectsForValues(values, attributeName, entity.get(), error);
}

Ref<NSDictionary> HVManagedObjectContext::fetchObjectsForValues(NSObject* values, NSString* attributeName, NSEntityDescription* entity, Ref<NSError>* error)
{
    if (entity && primaryKeyCacheEnabled()) {
        NSString* primaryKey = store()->primaryKeyCache()->primaryKeyForEntityName(entity->name());
        if (primaryKey && attributeName->isEqual(primaryKey))
            return fetchObjectsWithPrimaryKeys(values, entity->name(), error);
    }
    NSEntityDescription* fetched = entity;
    if (entity && (attributeName->isEqual(NSSTR("graphQLID")) || attributeName->isEqual(NSSTR("cacheID")))) {
        NSEntityDescription* root = HVCoreDataRootEntity(entity);
        if (root->attributesByName()->objectForKey(attributeName))
            fetched = root;
    }
    Ref<NSObject> found = HVCoreDataFetchObjects(this, fetched, NSPredicate::predicateWithFormat("%K IN %@", attributeName, values), false, 0, nullptr, error);
    Ref<NSMutableDictionary> result = NSMutableDictionary::dictionary();
    HVEnumerateCollection(found, [&](NSObject* element, bool*) {
        auto* object = cast<NSManagedObject>(element);
        if (fetched != entity && !object->entity()->isKindOfEntity(entity))
            return;
        if (Ref<NSObject> value = object->valueForKey(attributeName))
            result->setObject(object, value);
    });
    return result;
}

Ref<NSString> HVManagedObjectContext::description() const
{
    Ref<NSMutableString> text = NSMutableString::stringWithFormat("<%@:%p", NSStringFromClass(getClass()).get(), this);
    if (m_label && m_label->length())
        text->appendFormat(" label:%@", m_label.get());
    if (needsAutoSave())
        text->appendString(NSSTR("; needsAutoSave:YES"));
    auto count = [&](const char* name, NSUInteger value) {
        if (value)
            text->appendFormat("; %s:%d", name, static_cast<int>(value));
    };
    count("inserted", insertedObjects()->count());
    count("updated", updatedObjects()->count());
    count("deleted", deletedObjects()->count());
    count("registered", registeredObjects()->count());
    text->appendString(NSSTR(">"));
    return text;
}
