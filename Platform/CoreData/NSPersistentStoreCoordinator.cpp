// NSPersistentStoreCoordinator.cpp
#include <CoreData/NSPersistentStoreCoordinator.h>

#include "AtomicStore.h"
#include "CoreDataInternal.h"
#include "SQLiteStore.h"
#include "StoreBackend.h"

#include <CoreData/CoreDataErrors.h>
#include <CoreData/NSEntityDescription.h>
#include <CoreData/NSManagedObjectID.h>
#include <CoreData/NSManagedObjectModel.h>
#include <CoreData/NSPersistentStore.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSException.h>
#include <Foundation/NSURL.h>

#include <cstdlib>

OBJC_REGISTER_CLASS(NSPersistentStoreCoordinator)

using namespace coredata;

NSPersistentStoreCoordinator::NSPersistentStoreCoordinator(NSManagedObjectModel* model)
    : m_model(model)
{
    if (!model)
        NSException::raise(NSInvalidArgumentException, "%s: a coordinator needs a model", "-[NSPersistentStoreCoordinator initWithManagedObjectModel:]");
    model->finalizeModel();
}

NSPersistentStoreCoordinator::~NSPersistentStoreCoordinator()
{
    Locker locker { m_lock };
    for (Ref<NSPersistentStore>& store : m_stores) {
        store->backend().close();
        store->detach();
    }
}

Ref<NSArray> NSPersistentStoreCoordinator::persistentStores() const
{
    Ref<NSMutableArray> stores = NSMutableArray::array();
    Locker locker { m_lock };
    for (const Ref<NSPersistentStore>& store : m_stores)
        stores->addObject(store.get());
    return stores;
}

static Ref<NSError> storeError(NSInteger code, NSString* reason, NSURL* url)
{
    return makeError(code, reason, url ? NSDictionary::dictionaryWithObject(url, NSURLErrorKey).get() : nullptr);
}

Ref<NSPersistentStore> NSPersistentStoreCoordinator::addPersistentStoreWithType(NSString* storeType, NSString* configuration, NSURL* url, NSDictionary* options, Ref<NSError>* error)
{
    if (error)
        *error = nullptr;
    if (configuration) {
        fail(error, storeError(NSPersistentStoreInvalidTypeError, NSSTR("Configurations are not supported: the store takes the whole model"), url));
        return nullptr;
    }
    std::unique_ptr<StoreBackend> backend;
    bool needsFile = true;
    if (storeType && storeType->isEqualToString(NSSQLiteStoreType)) {
        if (url && url->isFileURL())
            backend = makeSQLiteStore(url);
    } else if (storeType && storeType->isEqualToString(NSBinaryStoreType)) {
        if (url && url->isFileURL())
            backend = makeBinaryStore(url);
    } else if (storeType && storeType->isEqualToString(NSInMemoryStoreType)) {
        backend = makeInMemoryStore();
        needsFile = false;
    } else {
        fail(error, storeError(NSPersistentStoreInvalidTypeError, NSString::stringWithFormat("Unknown store type %@", storeType), url));
        return nullptr;
    }
    if (needsFile && !backend) {
        fail(error, storeError(NSPersistentStoreInvalidTypeError, NSSTR("A store of this type needs a file URL"), url));
        return nullptr;
    }

    Ref<NSPersistentStore> store = make<NSPersistentStore>(this, storeType, configuration, needsFile ? url : nullptr, options, std::move(backend));
    Locker locker { m_lock };
    if (needsFile) {
        for (const Ref<NSPersistentStore>& existing : m_stores) {
            if (existing->URL() && existing->URL()->isEqual(url)) {
                fail(error, storeError(NSPersistentStoreOpenError, NSSTR("The store is already added to the coordinator"), url));
                return nullptr;
            }
        }
    }
    Ref<NSDictionary> metadata;
    if (!store->backend().open(store, m_model, options, metadata, error)) {
        store->backend().close();
        store->detach();
        return nullptr;
    }
    store->setIdentifier(cast<NSString>(metadata->objectForKey(NSStoreUUIDKey)));
    store->setMetadataValue(metadata);
    m_stores.push_back(store);
    if (error)
        *error = nullptr;
    return store;
}

bool NSPersistentStoreCoordinator::removePersistentStore(NSPersistentStore* store, Ref<NSError>* error)
{
    Locker locker { m_lock };
    auto found = std::find_if(m_stores.begin(), m_stores.end(), [store](const Ref<NSPersistentStore>& candidate) { return candidate.get() == store; });
    if (found == m_stores.end())
        return fail(error, makeError(NSPersistentStoreOperationError, NSSTR("The store is not one of the coordinator's")));
    Ref<NSPersistentStore> removed = *found;
    m_stores.erase(found);
    removed->backend().close();
    removed->detach();
    if (error)
        *error = nullptr;
    return true;
}

Ref<NSPersistentStore> NSPersistentStoreCoordinator::persistentStoreForURL(NSURL* url) const
{
    Locker locker { m_lock };
    for (const Ref<NSPersistentStore>& store : m_stores) {
        if (store->URL() && url && store->URL()->isEqual(url))
            return store;
    }
    return nullptr;
}

Ref<NSURL> NSPersistentStoreCoordinator::URLForPersistentStore(NSPersistentStore* store) const
{
    return store ? Ref<NSURL>(store->URL()) : nullptr;
}

Ref<NSDictionary> NSPersistentStoreCoordinator::metadataForPersistentStore(NSPersistentStore* store) const
{
    return store ? store->metadata() : nullptr;
}

void NSPersistentStoreCoordinator::setMetadata(NSDictionary* metadata, NSPersistentStore* store)
{
    if (!store)
        return;
    Ref<NSMutableDictionary> merged = metadata ? metadata->mutableCopy() : NSMutableDictionary::dictionary();
    Ref<NSDictionary> current = store->metadata();
    for (NSString* key : { NSStoreTypeKey, NSStoreUUIDKey, NSStoreModelVersionHashesKey }) {
        if (NSObject* value = current ? current->objectForKey(key) : nullptr)
            merged->setObject(value, key);
    }
    Locker locker { m_lock };
    store->setMetadataValue(merged);
    store->setMetadataChanged(true);
}

Ref<NSDictionary> NSPersistentStoreCoordinator::metadataForPersistentStoreOfType(NSString* storeType, NSURL* url, Ref<NSError>* error)
{
    if (!url || !url->isFileURL()) {
        fail(error, storeError(NSPersistentStoreInvalidTypeError, NSSTR("Metadata is read from store files"), url));
        return nullptr;
    }
    if (storeType && storeType->isEqualToString(NSBinaryStoreType))
        return binaryStoreMetadata(url, error);
    if (!storeType || storeType->isEqualToString(NSSQLiteStoreType))
        return sqliteStoreMetadata(url, error);
    fail(error, storeError(NSPersistentStoreInvalidTypeError, NSString::stringWithFormat("Unknown store type %@", storeType), url));
    return nullptr;
}

Ref<NSManagedObjectID> NSPersistentStoreCoordinator::managedObjectIDForURIRepresentation(NSURL* url) const
{
    if (!url || !url->scheme() || !url->scheme()->isEqualToString(NSSTR("x-coredata")))
        return nullptr;
    Ref<NSString> host = url->host();
    Ref<NSArray> components = url->path() ? url->path()->componentsSeparatedByString(NSSTR("/")) : nullptr;
    // "/<entity>/p<key>"
    if (!host || !host->length() || !components || components->count() != 3)
        return nullptr;
    auto* entityName = cast<NSString>(components->objectAtIndex(1));
    auto* keyText = cast<NSString>(components->objectAtIndex(2));
    if (keyText->length() < 2 || keyText->characterAtIndex(0) != 'p')
        return nullptr;
    std::string digits = keyText->substringFromIndex(1)->utf8();
    if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 18)
        return nullptr;
    int64_t key = std::strtoll(digits.c_str(), nullptr, 10);
    NSEntityDescription* entity = m_model->entityNamed(entityName);
    if (!entity || key <= 0)
        return nullptr;
    Locker locker { m_lock };
    for (const Ref<NSPersistentStore>& store : m_stores) {
        if (store->identifier() && store->identifier()->caseInsensitiveCompare(host) == NSOrderedSame)
            return NSManagedObjectID::permanentID(entity, store, key);
    }
    return nullptr;
}

Ref<NSPersistentStore> NSPersistentStoreCoordinator::defaultStore() const
{
    Locker locker { m_lock };
    return m_stores.empty() ? nullptr : m_stores.front();
}

Ref<NSPersistentStore> NSPersistentStoreCoordinator::storeWithIdentity(uint64_t identity) const
{
    Locker locker { m_lock };
    for (const Ref<NSPersistentStore>& store : m_stores) {
        if (store->serialNumber() == identity)
            return store;
    }
    return nullptr;
}
