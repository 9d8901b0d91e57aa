// HVManagedObject.cpp
#include <HVDataModelInfra/HVManagedObject.h>

#include <HVBase/HVAssert.h>
#include <HVBase/NSKeyedUnarchiver+HVBase.h>
#include <HVCoreDataKit/HVManagedObjectContext.h>
#include <HVCoreDataKit/HVStore.h>
#include <HVCoreDataKit/HVStorePrimaryKeyCache.h>
#include <HVGraphQL/HVGraphQLEntityDeduplicationKey.h>

#include <CoreData/NSEntityDescription.h>
#include <CoreData/NSManagedObjectContext.h>
#include <CoreData/NSManagedObjectID.h>
#include <CoreData/NSPersistentStoreCoordinator.h>
#include <CoreData/NSRelationshipDescription.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSError.h>
#include <Foundation/NSException.h>
#include <Foundation/NSKeyedArchiver.h>
#include <Foundation/NSKeyedUnarchiver.h>
#include <Foundation/NSOrderedSet.h>
#include <Foundation/NSSet.h>
#include <Foundation/NSURL.h>
#include <ObjC/Lock.h>
#include <ObjC/Reflection.h>

#include <atomic>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

static Ref<NSObject> entityNameSend(Class cls)
{
    const HVManagedObjectClassInfo* info = HVManagedObject::classInfoOfClass(cls);
    if (!info)
        HVFailAssert("%@ should override +entityName", NSString::stringWithUTF8String(class_getName(cls)));
    return HVManagedObject::entityNameOf(info);
}
static Ref<NSObject> graphQLTypeNameSend(Class cls) { return HVManagedObject::graphQLTypeNameOf(HVManagedObject::classInfoOfClass(cls)); }
static Ref<NSObject> primaryKeyKeyPathSend(Class cls) { return HVManagedObject::primaryKeyKeyPathOf(HVManagedObject::classInfoOfClass(cls)); }
static Ref<NSObject> deduplicationKeySend(Class cls) { return HVManagedObject::graphQLEntityDeduplicationKeyOf(HVManagedObject::classInfoOfClass(cls)); }
static Ref<NSObject> keyPathsSend(Class cls, NSObject* key)
{
    return HVManagedObject::keyPathsForValuesAffectingValueForKeyOf(HVManagedObject::classInfoOfClass(cls), dyn_cast<NSString>(key));
}
static Ref<NSObject> insertSend(Class cls, NSObject* context)
{
    return HVManagedObject::insertInManagedObjectContextOf(HVManagedObject::classInfoOfClass(cls), dyn_cast<NSManagedObjectContext>(context));
}
static Ref<NSObject> entitySend(Class cls, NSObject* context)
{
    return HVManagedObject::entityInManagedObjectContextOf(HVManagedObject::classInfoOfClass(cls), dyn_cast<NSManagedObjectContext>(context));
}

OBJC_REGISTER_CLASS(HVManagedObject,
    .classMethods = {
        objc_class_method<&entityNameSend, "entityName">(),
        objc_class_method<&graphQLTypeNameSend, "graphQLTypeName">(),
        objc_class_method<&primaryKeyKeyPathSend, "primaryKeyKeyPath">(),
        objc_class_method<&deduplicationKeySend, "graphQLEntityDeduplicationKey">(),
        objc_class_method<&keyPathsSend, "keyPathsForValuesAffectingValueForKey:">(),
        objc_class_method<&insertSend, "insertInManagedObjectContext:">(),
        objc_class_method<&entitySend, "entityInManagedObjectContext:">(),
    })

static NSString* const kGraphQLIDKey = NSString::constantString("graphQLID");

namespace {
struct ClassInfoRegistry {
    Lock lock;
    std::unordered_map<Class, const HVManagedObjectClassInfo*> infos GUARDED_BY(lock);
};
}

static ClassInfoRegistry& classInfoRegistry()
{
    static ClassInfoRegistry* const registry = new ClassInfoRegistry;
    return *registry;
}

HVManagedObject::HVManagedObject() = default;
HVManagedObject::~HVManagedObject() = default;

void HVManagedObject::registerClassInfo(Class cls, const HVManagedObjectClassInfo* info)
{
    ClassInfoRegistry& registry = classInfoRegistry();
    Locker locker { registry.lock };
    registry.infos[cls] = info;
}

const HVManagedObjectClassInfo* HVManagedObject::classInfoOfClass(Class cls)
{
    ClassInfoRegistry& registry = classInfoRegistry();
    Locker locker { registry.lock };
    for (; cls; cls = cls->superclass()) {
        auto found = registry.infos.find(cls);
        if (found != registry.infos.end())
            return found->second;
    }
    return nullptr;
}

static Ref<NSString> stringOrNil(const char* text)
{
    return text ? NSString::stringWithUTF8String(text) : nullptr;
}

Ref<NSString> HVManagedObject::entityNameOf(const HVManagedObjectClassInfo* info)
{
    return info ? stringOrNil(info->entityName) : nullptr;
}

Ref<NSString> HVManagedObject::graphQLTypeNameOf(const HVManagedObjectClassInfo* info)
{
    for (; info; info = info->parent) {
        if (info->graphQLTypeName)
            return stringOrNil(info->graphQLTypeName);
    }
    return nullptr;
}

Ref<NSString> HVManagedObject::primaryKeyKeyPathOf(const HVManagedObjectClassInfo* info)
{
    for (; info; info = info->parent) {
        if (info->primaryKeyKeyPath)
            return stringOrNil(info->primaryKeyKeyPath);
    }
    return nullptr;
}

Ref<HVGraphQLEntityDeduplicationKey> HVManagedObject::graphQLEntityDeduplicationKeyOf(const HVManagedObjectClassInfo* info)
{
    for (const HVManagedObjectClassInfo* each = info; each; each = each->parent) {
        if (each->deduplicationEntityKey) {
            return HVGraphQLEntityDeduplicationKey::deduplicationKeyWithEntityName(entityNameOf(info),
                stringOrNil(each->deduplicationEntityKey), stringOrNil(each->deduplicationResponseKeyPath));
        }
    }
    return nullptr;
}

// The first scalar attribute x (own ones first, then the parents') whose
// twin "xValue" is the key.
static const char* scalarAttributeOfTwinKey(const HVManagedObjectClassInfo* info, std::string_view key)
{
    if (key.size() <= 5 || !key.ends_with("Value"))
        return nullptr;
    std::string_view name = key.substr(0, key.size() - 5);
    for (; info; info = info->parent) {
        for (uint16_t i = 0; i < info->scalarAttributeCount; ++i) {
            if (name == info->scalarAttributes[i])
                return info->scalarAttributes[i];
        }
    }
    return nullptr;
}

Ref<NSSet> HVManagedObject::keyPathsForValuesAffectingValueForKeyOf(const HVManagedObjectClassInfo* info, NSString* key)
{
    Ref<NSMutableSet> keyPaths = NSMutableSet::set();
    if (!key)
        return keyPaths;
    if (const char* attribute = scalarAttributeOfTwinKey(info, key->UTF8String()))
        keyPaths->addObject(NSString::stringWithUTF8String(attribute));
    return keyPaths;
}

Ref<NSManagedObject> HVManagedObject::insertInManagedObjectContextOf(const HVManagedObjectClassInfo* info, NSManagedObjectContext* context)
{
    if (!info || !context)
        return nullptr;
    return NSEntityDescription::insertNewObjectForEntityForName(entityNameOf(info), context);
}

Ref<NSEntityDescription> HVManagedObject::entityInManagedObjectContextOf(const HVManagedObjectClassInfo* info, NSManagedObjectContext* context)
{
    if (!info || !context)
        return nullptr;
    return NSEntityDescription::entityForName(entityNameOf(info), context);
}

bool HVManagedObject::isInstanceOfConcreteGraphQLType(NSString* name) const
{
    Ref<NSString> typeName = graphQLTypeNameOf(entityClassInfo());
    return typeName && name && typeName->isEqual(name);
}

bool HVManagedObject::isInstanceOfInterfaceOrUnionGraphQLType(NSString* name) const
{
    if (!name)
        return false;
    std::string_view wanted = name->UTF8String();
    for (const HVManagedObjectClassInfo* info = entityClassInfo(); info; info = info->parent) {
        if (!info->graphQLTypeName)
            continue;
        for (uint16_t i = 0; i < info->interfaceCount; ++i) {
            if (wanted == info->interfaces[i])
                return true;
        }
        return false;
    }
    return false;
}

// MARK: - Primary key

Ref<NSObject> HVManagedObject::primaryKeyValue() const
{
    Ref<NSString> keyPath = primaryKeyKeyPathOf(entityClassInfo());
    return keyPath ? valueForKey(keyPath) : nullptr;
}

Ref<NSString> HVManagedObject::graphQLID() const
{
    return dyn_cast<NSString>(HVManagedObjectGetValue(this, kGraphQLIDKey));
}

void HVManagedObject::setGraphQLID(NSString* graphQLID)
{
    Ref<NSObject> old = primitiveValueForKey(kGraphQLIDKey);
    if (old.get() == graphQLID || (old && graphQLID && old->isEqual(graphQLID)))
        return;
    willChangeValueForKey(kGraphQLIDKey);
    setPrimitiveValue(graphQLID, kGraphQLIDKey);
    if (auto* context = dyn_cast<HVManagedObjectContext>(managedObjectContext())) {
        if (HVStore* store = context->store()) {
            if (HVStorePrimaryKeyCache* cache = store->primaryKeyCache())
                cache->setObjectID(objectID(), entity()->name(), graphQLID, old);
        }
    }
    didChangeValueForKey(kGraphQLIDKey);
}

// MARK: - Contexts and queues

const char* HVManagedObject::sourcePath() const
{
    const HVManagedObjectClassInfo* info = entityClassInfo();
    return info ? info->sourcePath : HV_SOURCE_PATH;
}

bool HVManagedObject::isAccessible() const
{
    auto* context = dyn_cast<HVManagedObjectContext>(managedObjectContext());
    return context && context->isCurrentPerformer();
}

HVManagedObjectContext* HVManagedObject::owningContext() const
{
    NSManagedObjectContext* context = managedObjectContext();
    auto* owning = dyn_cast<HVManagedObjectContext>(context);
    HVAssert(owning, "unexpected class %@", this);
    return owning;
}

Ref<HVManagedObjectContext> HVManagedObject::mainContext() const
{
    HVManagedObjectContext* context = owningContext();
    HVStore* store = context ? context->store() : nullptr;
    return store ? store->mainContext() : nullptr;
}

Ref<HVManagedObjectContext> HVManagedObject::truthContext() const
{
    HVManagedObjectContext* context = owningContext();
    HVStore* store = context ? context->store() : nullptr;
    return store ? store->truthContext() : nullptr;
}

static Ref<NSManagedObject> sameObjectIn(NSManagedObjectContext* context, NSManagedObjectID* objectID)
{
    return context ? context->existingObjectWithID(objectID, nullptr) : nullptr;
}

Ref<NSManagedObject> HVManagedObject::truthContextObject() const
{
    Ref<HVManagedObjectContext> context = truthContext();
    return sameObjectIn(context.get(), objectID());
}

Ref<NSManagedObject> HVManagedObject::mainContextObject() const
{
    Ref<HVManagedObjectContext> context = mainContext();
    return sameObjectIn(context.get(), objectID());
}

void HVManagedObject::performAffinedAsynchronousBlock(std::function<void()> block) const
{
    if (HVManagedObjectContext* context = owningContext())
        context->performBlock(std::move(block));
}

void HVManagedObject::performAffinedSynchronousBlock(std::function<void()> block) const
{
    if (HVManagedObjectContext* context = owningContext())
        context->performBlockAndWait(std::move(block));
}

void HVManagedObject::performTruthAsynchronousBlock(std::function<void()> block) const
{
    if (Ref<HVManagedObjectContext> context = truthContext())
        context->performBlock(std::move(block));
}

void HVManagedObject::performMainAsynchronousBlock(std::function<void()> block) const
{
    if (Ref<HVManagedObjectContext> context = mainContext())
        context->performBlock(std::move(block));
}

void HVManagedObject::getContextObject(HVManagedObjectContext* context, std::function<void(NSManagedObject*)> completion) const
{
    if (!context)
        return;
    context->performBlock([context = Ref(context), objectID = objectID(), completion = std::move(completion)] {
        Ref<NSManagedObject> object = sameObjectIn(context.get(), objectID.get());
        HVAssert(object, "Failed to fetch truth-context object");
        completion(object.get());
    });
}

void HVManagedObject::getTruthContextObjectWithCompletion(std::function<void(NSManagedObject*)> completion) const
{
    Ref<HVManagedObjectContext> context = truthContext();
    getContextObject(context.get(), std::move(completion));
}

void HVManagedObject::getMainContextObjectWithCompletion(std::function<void(NSManagedObject*)> completion) const
{
    Ref<HVManagedObjectContext> context = mainContext();
    getContextObject(context.get(), std::move(completion));
}

bool HVManagedObject::validateForInsert(Ref<NSError>* error)
{
    if (error)
        *error = nullptr;
    return true;
}

bool HVManagedObject::validateForUpdate(Ref<NSError>* error)
{
    if (error)
        *error = nullptr;
    return true;
}

bool HVManagedObject::validateForDelete(Ref<NSError>* error)
{
    if (error)
        *error = nullptr;
    return true;
}

// MARK: - Denormalization

static std::atomic<bool> s_denormalizationEnabled { false };
static NSString* const kDenormalizedObjectsKey = NSString::constantString("kHVManagedObjectDenormalizedObjectsKey");
static NSString* const kDenormalizedObjectEntityKey = NSString::constantString("kHVManagedObjectDenormalizedObjectEntityKey");

void HVManagedObject::setDenormalizationEnabled(bool enabled)
{
    s_denormalizationEnabled.store(enabled, std::memory_order_relaxed);
}

void HVManagedObject::willAccessValueForKey(NSString* key) const
{
    if (m_relationshipsDenormalized && s_denormalizationEnabled.load(std::memory_order_relaxed) && key) {
        Ref<NSSet> keys = denormalizedRelationshipKeys();
        if (keys && keys->containsObject(key))
            const_cast<HVManagedObject*>(this)->normalizeRelationships();
    }
    NSManagedObject::willAccessValueForKey(key);
}

void HVManagedObject::willSave()
{
    NSManagedObject::willSave();
    denormalizeRelationships();
}

void HVManagedObject::awakeFromFetch()
{
    NSManagedObject::awakeFromFetch();
    m_relationshipsDenormalized = true;
    normalizeRelationships();
}

Ref<NSDictionary> HVManagedObject::denormalizedObject(NSManagedObject* object) const
{
    if (!object)
        return nullptr;
    Ref<NSMutableDictionary> folded = NSMutableDictionary::dictionary();
    Ref<NSArray> names = object->entity()->attributesByName()->allKeys();
    for (NSObject* each : *names) {
        auto* name = cast<NSString>(each);
        if (Ref<NSObject> value = object->valueForKey(name))
            folded->setObject(value, name);
    }
    if (!folded->count())
        return nullptr;
    folded->setObject(object->entity()->name(), kDenormalizedObjectEntityKey);
    return folded;
}

Ref<NSManagedObject> HVManagedObject::normalizedObject(NSDictionary* folded)
{
    if (!folded)
        return nullptr;
    auto* entityName = dyn_cast<NSString>(folded->objectForKey(kDenormalizedObjectEntityKey));
    HVAssert(entityName, "Denormalized object has no entity name: %@", folded);
    NSManagedObjectContext* context = managedObjectContext();
    if (!entityName || !context)
        return nullptr;
    Ref<NSManagedObject> object;
    try {
        object = NSEntityDescription::insertNewObjectForEntityForName(entityName, context);
    } catch (const ObjCException&) {
    }
    HVAssert(object, "Denormalized object could not be inserted for normalization: %@", folded);
    if (!object)
        return nullptr;
    Ref<NSArray> keys = folded->allKeys();
    for (NSObject* key : *keys) {
        if (!key->isEqual(kDenormalizedObjectEntityKey))
            object->setValueForKey(folded->objectForKey(key), cast<NSString>(key));
    }
    return object;
}

void HVManagedObject::denormalizeRelationships()
{
    if (!s_denormalizationEnabled.load(std::memory_order_relaxed) || m_relationshipsDenormalized)
        return;
    Ref<NSSet> keys = denormalizedRelationshipKeys();
    Ref<NSString> blobKey = dataBlobKeyForDenormalizedRelationships();
    HVAssert(!(keys && keys->count() && !blobKey),
        "Cannot normalize relationships; denormalizedRelationshipKeys and dataBlobKeyForDenormalizedRelationships must must return non-nil values (or both must return nil).  Object: %@", this);
    if (!keys || !keys->count())
        return;
    if (!blobKey) {
        HVFailAssert("Cannot normalize relationships; dataBlobKeyForDenormalizedRelationships returned nil for %@", this);
        return;
    }
    Ref<NSMutableDictionary> folded;
    Ref<NSDictionary> relationships = entity()->relationshipsByName();
    for (NSObject* each : *keys) {
        auto* key = cast<NSString>(each);
        Ref<NSObject> value = valueForKey(key);
        if (!value)
            continue;
        auto* object = dyn_cast<HVManagedObject>(value.get());
        HVAssert(object, "Can only normalize relationships to HVManagedObject types");
        HVAssert(!object || !graphQLEntityDeduplicationKeyOf(object->entityClassInfo()), "Only entities without deduplication keys can be denormalized.");
        auto* target = dyn_cast<NSManagedObject>(value.get());
        if (!target)
            continue;
        if (Ref<NSDictionary> form = denormalizedObject(target)) {
            if (!folded)
                folded = NSMutableDictionary::dictionary();
            folded->setObject(form, key);
        }
        setPrimitiveValue(nullptr, key);
        auto* relationship = dyn_cast<NSRelationshipDescription>(relationships->objectForKey(key));
        if (NSRelationshipDescription* inverse = relationship ? relationship->inverseRelationship() : nullptr) {
            if (inverse->isToMany()) {
                auto* members = dyn_cast<NSSet>(target->valueForKey(inverse->name()).get());
                auto* ordered = dyn_cast<NSOrderedSet>(target->valueForKey(inverse->name()).get());
                NSUInteger count = members ? members->count() : ordered ? ordered->count() : 0;
                HVAssert(count <= 1, "Denormalized relationships do not support to-many inverses.  The inverse should be to-one or there should be exactly one object as the inverse of the relationship: %@", inverse->name());
            }
            target->setPrimitiveValue(nullptr, inverse->name());
        }
        if (NSManagedObjectContext* context = managedObjectContext())
            context->deleteObject(target);
    }
    Ref<NSData> blob;
    if (folded) {
        Ref<NSMutableData> data = NSMutableData::data();
        Ref<NSKeyedArchiver> archiver = make<NSKeyedArchiver>(data.get());
        archiver->encodeObject(folded, kDenormalizedObjectsKey);
        archiver->finishEncoding();
        blob = data;
    }
    setValueForKey(blob, blobKey);
    m_relationshipsDenormalized = true;
}

void HVManagedObject::normalizeRelationships()
{
    if (!s_denormalizationEnabled.load(std::memory_order_relaxed) || !m_relationshipsDenormalized)
        return;
    m_relationshipsDenormalized = false;
    Ref<NSString> blobKey = dataBlobKeyForDenormalizedRelationships();
    if (!blobKey)
        return;
    Ref<NSSet> keys = denormalizedRelationshipKeys();
    HVAssert(keys && keys->count(), "Cannot normalize relationships; dataBlobKeyForDenormalizedRelationships is non-nil but denormalizedRelationshipKeys has no keys.  Object: %@", this);
    Ref<NSDictionary> folded;
    if (auto* data = dyn_cast<NSData>(primitiveValueForKey(blobKey).get())) {
        if (Ref<NSKeyedUnarchiver> unarchiver = hv::hv_initForReadingWithData(data, nullptr)) {
            folded = dyn_cast<NSDictionary>(hv::hv_decodeObjectForKey(unarchiver, kDenormalizedObjectsKey, nullptr));
            unarchiver->finishDecoding();
        }
    }
    if (keys) {
        for (NSObject* each : *keys) {
            auto* key = cast<NSString>(each);
            NSObject* form = folded ? folded->objectForKey(key) : nullptr;
            if (!form)
                continue;
            auto* dictionary = dyn_cast<NSDictionary>(form);
            HVAssert(dictionary, "Denormalized relationship object is not an NSDictionary. Object: %@, Key: %@, Denormalized Object: %@", this, key, form);
            if (Ref<NSManagedObject> object = normalizedObject(dictionary))
                setPrimitiveValue(object, key);
        }
    }
    setPrimitiveValue(nullptr, blobKey);
}

// MARK: - Object references

static NSString* storageKeyString(const HVManagedObjectReferenceInfo& reference)
{
    // One string per reference, made on first use and kept for the process.
    static Lock lock;
    static auto* const keys = new std::unordered_map<const char*, NSString*>;
    Locker locker { lock };
    NSString*& key = (*keys)[reference.storageKey];
    if (!key)
        key = NSString::stringWithUTF8String(reference.storageKey).leakRef();
    return key;
}

// The target's ID made permanent through its own context; nil when that
// fails.
static Ref<NSManagedObjectID> permanentObjectID(NSManagedObject* target)
{
    Ref<NSManagedObjectID> objectID = target->objectID();
    if (!objectID->isTemporaryID())
        return objectID;
    NSManagedObjectContext* context = target->managedObjectContext();
    if (!context || !context->obtainPermanentIDsForObjects(NSArray::arrayWithObject(target), nullptr))
        return nullptr;
    return target->objectID();
}

static Ref<NSManagedObject> resolvedObject(const NSManagedObject* holder, NSURL* uri, const char* sourcePath)
{
    NSManagedObjectContext* context = holder->managedObjectContext();
    Ref<NSPersistentStoreCoordinator> coordinator = context ? context->persistentStoreCoordinator() : nullptr;
    Ref<NSManagedObjectID> objectID = coordinator ? coordinator->managedObjectIDForURIRepresentation(uri) : nullptr;
    if (!objectID) {
        if (HV_ASSERTIONS_ENABLED())
            HVReportAssertionFailure(sourcePath, __LINE__, 0, "__objc_no", "objectIDURIRepresentation %@ failed to deserialize!", uri);
        return nullptr;
    }
    return context->existingObjectWithID(objectID, nullptr);
}

Ref<NSManagedObject> HVManagedObject::referencedObject(const HVManagedObjectReferenceInfo& reference) const
{
    Ref<NSURL> uri = dyn_cast<NSURL>(HVManagedObjectGetValue(this, storageKeyString(reference)));
    if (!uri)
        return nullptr;
    return resolvedObject(this, uri, sourcePath());
}

void HVManagedObject::setReferencedObject(NSManagedObject* target, const HVManagedObjectReferenceInfo& reference)
{
    Ref<NSURL> uri;
    if (target) {
        Ref<NSManagedObjectID> objectID = permanentObjectID(target);
        if (!objectID)
            return;
        if (HV_ASSERTIONS_ENABLED() && objectID->isTemporaryID())
            HVReportAssertionFailure(sourcePath(), __LINE__, 0, "(!objectID.isTemporaryID)", "%@ still has a temporary objectID after obtaining a permanent ID!", target);
        uri = objectID->URIRepresentation();
    }
    HVManagedObjectSetValue(this, uri.get(), storageKeyString(reference));
}

Ref<NSOrderedSet> HVManagedObject::referencedObjects(const HVManagedObjectReferenceInfo& reference) const
{
    Ref<NSOrderedSet> uris = dyn_cast<NSOrderedSet>(HVManagedObjectGetValue(this, storageKeyString(reference)));
    Ref<NSMutableOrderedSet> objects = NSMutableOrderedSet::orderedSet();
    if (!uris)
        return objects;
    for (NSObject* each : *uris) {
        auto* uri = dyn_cast<NSURL>(each);
        if (!uri)
            continue;
        if (Ref<NSManagedObject> object = resolvedObject(this, uri, sourcePath()))
            objects->addObject(object);
    }
    return objects;
}

void HVManagedObject::setReferencedObjects(NSOrderedSet* targets, const HVManagedObjectReferenceInfo& reference)
{
    NSUInteger count = targets ? targets->count() : 0;
    Ref<NSMutableOrderedSet> uris = NSMutableOrderedSet::orderedSet();
    if (count) {
        auto* first = dyn_cast<NSManagedObject>(targets->firstObject());
        NSManagedObjectContext* context = first ? first->managedObjectContext() : nullptr;
        if (!context || !context->obtainPermanentIDsForObjects(targets->array(), nullptr))
            return;
        for (NSObject* each : *targets) {
            if (auto* target = dyn_cast<NSManagedObject>(each))
                uris->addObject(target->objectID()->URIRepresentation());
        }
    }
    HVManagedObjectSetValue(this, uris.get(), storageKeyString(reference));
}

void HVManagedObject::insertReferencedObject(NSManagedObject* target, NSUInteger index, const HVManagedObjectReferenceInfo& reference)
{
    if (!target)
        return;
    Ref<NSManagedObjectID> objectID = permanentObjectID(target);
    if (!objectID)
        return;
    NSString* key = storageKeyString(reference);
    willChangeValueForKey(key);
    Ref<NSMutableOrderedSet> uris = dyn_cast<NSMutableOrderedSet>(primitiveValueForKey(key));
    if (!uris) {
        // A list read back from the store may be immutable; keep a mutable one.
        Ref<NSOrderedSet> stored = dyn_cast<NSOrderedSet>(primitiveValueForKey(key));
        uris = stored ? cast<NSMutableOrderedSet>(stored->mutableCopy()) : NSMutableOrderedSet::orderedSet();
        setPrimitiveValue(uris, key);
    }
    uris->insertObject(objectID->URIRepresentation(), index);
    didChangeValueForKey(key);
}

void HVManagedObject::removeReferencedObjectAtIndex(NSUInteger index, const HVManagedObjectReferenceInfo& reference)
{
    NSString* key = storageKeyString(reference);
    willChangeValueForKey(key);
    Ref<NSOrderedSet> stored = dyn_cast<NSOrderedSet>(primitiveValueForKey(key));
    if (stored) {
        Ref<NSMutableOrderedSet> uris = dyn_cast<NSMutableOrderedSet>(stored.get());
        if (!uris) {
            uris = cast<NSMutableOrderedSet>(stored->mutableCopy());
            setPrimitiveValue(uris, key);
        }
        uris->removeObjectAtIndex(index);
    }
    didChangeValueForKey(key);
}

Ref<NSSet> HVManagedObject::keyPathsForValuesAffectingReference(const HVManagedObjectReferenceInfo& reference)
{
    return NSSet::setWithObject(storageKeyString(reference));
}

const HVManagedObjectReferenceInfo* HVManagedObject::referenceNamed(NSString* key) const
{
    const HVManagedObjectClassInfo* info = entityClassInfo();
    if (!info || !key)
        return nullptr;
    const char* name = nullptr;
    for (; info; info = info->parent) {
        for (uint16_t i = 0; i < info->referenceCount; ++i) {
            if (!name)
                name = key->UTF8String();
            if (!std::strcmp(name, info->references[i].name))
                return &info->references[i];
        }
    }
    return nullptr;
}

Ref<NSObject> HVManagedObject::valueForKey(NSString* key) const
{
    if (const HVManagedObjectReferenceInfo* reference = referenceNamed(key))
        return reference->isPlural ? Ref<NSObject>(referencedObjects(*reference)) : Ref<NSObject>(referencedObject(*reference));
    return NSManagedObject::valueForKey(key);
}

void HVManagedObject::setValueForKey(NSObject* value, NSString* key)
{
    const HVManagedObjectReferenceInfo* reference = referenceNamed(key);
    if (!reference)
        return NSManagedObject::setValueForKey(value, key);
    // A value of another class is reported and stores nothing.
    if (reference->isPlural) {
        auto* targets = dyn_cast<NSOrderedSet>(value);
        if (value && !targets) {
            if (HV_ASSERTIONS_ENABLED())
                HVReportAssertionFailure(sourcePath(), __LINE__, 0, "(!(value) || ([value isKindOfClass:[NSOrderedSet class]]))", "got %@", value);
            return;
        }
        return setReferencedObjects(targets, *reference);
    }
    auto* target = dyn_cast<NSManagedObject>(value);
    if (value && !target) {
        if (HV_ASSERTIONS_ENABLED())
            HVReportAssertionFailure(sourcePath(), __LINE__, 0, "(!(value) || ([value isKindOfClass:[NSManagedObject class]]))", "got %@", value);
        return;
    }
    setReferencedObject(target, *reference);
}

namespace {
struct QueriedFieldGetters {
    Lock lock;
    std::unordered_set<std::string_view> names GUARDED_BY(lock);
};
}

static QueriedFieldGetters& queriedFieldGetters()
{
    static QueriedFieldGetters* const getters = new QueriedFieldGetters;
    return *getters;
}

void HVManagedObject::registerQueriedFieldGetters(const char* const* names, size_t count)
{
    QueriedFieldGetters& getters = queriedFieldGetters();
    Locker locker { getters.lock };
    for (size_t i = 0; i < count; ++i)
        getters.names.insert(names[i]);
}

Ref<NSObject> HVManagedObject::valueForUndefinedKey(NSString* key) const
{
    if (key) {
        QueriedFieldGetters& getters = queriedFieldGetters();
        Locker locker { getters.lock };
        if (getters.names.contains(key->UTF8String()))
            return nullptr;
    }
    return NSManagedObject::valueForUndefinedKey(key);
}

// MARK: - Accessor functions

Ref<NSObject> HVManagedObjectGetValue(const NSManagedObject* object, NSString* key)
{
    object->willAccessValueForKey(key);
    Ref<NSObject> value = object->primitiveValueForKey(key);
    object->didAccessValueForKey(key);
    return value;
}

void HVManagedObjectSetValue(NSManagedObject* object, NSObject* value, NSString* key)
{
    object->willChangeValueForKey(key);
    object->setPrimitiveValue(value, key);
    object->didChangeValueForKey(key);
}
