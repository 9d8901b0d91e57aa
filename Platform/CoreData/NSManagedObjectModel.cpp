// NSManagedObjectModel.cpp
#include <CoreData/NSManagedObjectModel.h>

#include <CoreData/NSAttributeDescription.h>
#include <CoreData/NSEntityDescription.h>
#include <CoreData/NSPersistentStoreCoordinator.h>
#include <CoreData/NSRelationshipDescription.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSBundle.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSException.h>
#include <Foundation/NSKeyedArchiver.h>
#include <Foundation/NSKeyedUnarchiver.h>
#include <Foundation/NSMutableString.h>
#include <ObjC/Lock.h>

#include <algorithm>

OBJC_REGISTER_CLASS(NSManagedObjectModel)
OBJC_REGISTER_CODING(NSManagedObjectModel)

namespace {

// Finalising is rare and quick; one lock serves every model.
Lock& finalizeLock()
{
    static Lock* const lock = new Lock();
    return *lock;
}

int depthOf(NSEntityDescription* entity)
{
    int depth = 0;
    for (NSEntityDescription* current = entity->superentity(); current; current = current->superentity())
        ++depth;
    return depth;
}

} // namespace

NSManagedObjectModel::NSManagedObjectModel()
    : m_entities(NSArray::array())
{
}

NSManagedObjectModel::NSManagedObjectModel(NSCoder* coder)
    : NSManagedObjectModel()
{
    Ref<NSMutableArray> entities = NSMutableArray::array();
    for (Ref<NSObject>& object : coder->decodeArrayOfObjectsForKey(NSSTR("NSEntities"))) {
        if (auto* entity = dyn_cast<NSEntityDescription>(object.get()))
            entities->addObject(entity);
    }
    m_entities = entities;
    wireDecodedEntities();
}

NSManagedObjectModel::~NSManagedObjectModel()
{
    for (NSObject* entity : *m_entities)
        cast<NSEntityDescription>(entity)->m_model = nullptr;
}

void NSManagedObjectModel::encodeWithCoder(NSCoder* coder) const
{
    std::vector<NSObject*> entities;
    for (NSObject* entity : *m_entities)
        entities.push_back(entity);
    coder->encodeArrayOfObjects(entities, NSSTR("NSEntities"));
}

void NSManagedObjectModel::wireDecodedEntities()
{
    Ref<NSDictionary> byName = entitiesByName();
    for (NSObject* object : *m_entities) {
        auto* entity = cast<NSEntityDescription>(object);
        entity->m_model = this;
        if (entity->m_superentityName) {
            auto* superentity = dyn_cast<NSEntityDescription>(byName->objectForKey(entity->m_superentityName.get()));
            if (superentity) {
                Ref<NSMutableArray> subentities = superentity->m_subentities->mutableCopy();
                subentities->addObject(entity);
                superentity->m_subentities = subentities->copy();
                entity->m_superentity = superentity;
            }
            entity->m_superentityName = nullptr;
        }
    }
    for (NSObject* object : *m_entities) {
        for (NSObject* property : *cast<NSEntityDescription>(object)->properties()) {
            auto* relationship = dyn_cast<NSRelationshipDescription>(property);
            if (!relationship || !relationship->m_destinationName)
                continue;
            auto* destination = dyn_cast<NSEntityDescription>(byName->objectForKey(relationship->m_destinationName.get()));
            relationship->m_destinationEntity = destination;
            if (destination && relationship->m_inverseName) {
                auto* inverse = dyn_cast<NSRelationshipDescription>(destination->relationshipsByName()->objectForKey(relationship->m_inverseName.get()));
                relationship->m_inverseRelationship = inverse;
            }
            relationship->m_destinationName = nullptr;
            relationship->m_inverseName = nullptr;
        }
    }
}

void NSManagedObjectModel::checkEditable() const
{
    if (!m_editable)
        NSException::raise(NSInternalInconsistencyException, "Can't modify an immutable model.");
}

void NSManagedObjectModel::setEntities(NSArray* entities)
{
    checkEditable();
    Ref<NSArray> newEntities = entities ? entities->copy() : NSArray::array();
    Ref<NSMutableDictionary> names = NSMutableDictionary::dictionary();
    for (NSObject* object : *newEntities) {
        auto* entity = dyn_cast<NSEntityDescription>(object);
        if (!entity)
            NSException::raise(NSInvalidArgumentException, "%s: %@ is not an entity", "-[NSManagedObjectModel setEntities:]", object);
        if (entity->m_model && entity->m_model != this)
            NSException::raise(NSInvalidArgumentException, "Can't use an entity in two models. Entity %@", entity->name());
        if (!entity->name() || names->objectForKey(entity->name()))
            NSException::raise(NSInvalidArgumentException, "%s: the entity name %@ is missing or used twice", "-[NSManagedObjectModel setEntities:]", entity->name());
        names->setObject(entity, entity->name());
    }
    for (NSObject* old : *m_entities)
        cast<NSEntityDescription>(old)->m_model = nullptr;
    m_entities = newEntities;
    for (NSObject* entity : *m_entities)
        cast<NSEntityDescription>(entity)->m_model = this;
}

Ref<NSDictionary> NSManagedObjectModel::entitiesByName() const
{
    Ref<NSMutableDictionary> result = NSMutableDictionary::dictionary();
    for (NSObject* entity : *m_entities) {
        if (NSString* name = cast<NSEntityDescription>(entity)->name())
            result->setObject(entity, name);
    }
    return result;
}

NSEntityDescription* NSManagedObjectModel::entityNamed(NSString* name) const
{
    if (!name)
        return nullptr;
    if (!m_editable) {
        auto found = m_entitiesByName.find(name->characters());
        return found == m_entitiesByName.end() ? nullptr : found->second;
    }
    for (NSObject* object : *m_entities) {
        auto* entity = cast<NSEntityDescription>(object);
        if (entity->name() && entity->name()->isEqualToString(name))
            return entity;
    }
    return nullptr;
}

Ref<NSDictionary> NSManagedObjectModel::entityVersionHashesByName() const
{
    Ref<NSMutableDictionary> result = NSMutableDictionary::dictionary();
    for (NSObject* object : *m_entities) {
        auto* entity = cast<NSEntityDescription>(object);
        result->setObject(entity->versionHash(), entity->name());
    }
    return result;
}

bool NSManagedObjectModel::isConfigurationCompatibleWithStoreMetadata(NSString*, NSDictionary* metadata) const
{
    auto* hashes = metadata ? dyn_cast<NSDictionary>(metadata->objectForKey(NSStoreModelVersionHashesKey)) : nullptr;
    return hashes && hashes->isEqual(entityVersionHashesByName().get());
}

void NSManagedObjectModel::finalizeModel() const
{
    if (!m_editable.load(std::memory_order_acquire))
        return;
    Locker locker { finalizeLock() };
    if (!m_editable)
        return;
    std::vector<NSEntityDescription*> entities;
    for (NSObject* object : *m_entities)
        entities.push_back(cast<NSEntityDescription>(object));
    for (NSEntityDescription* entity : entities) {
        if (entity->superentity() && entity->superentity()->managedObjectModel() != this)
            NSException::raise(NSInternalInconsistencyException, "The super-entity of %@ is not in the model", entity->name());
        for (NSObject* property : *entity->properties()) {
            auto* relationship = dyn_cast<NSRelationshipDescription>(property);
            if (relationship && relationship->destinationEntity() && relationship->destinationEntity()->managedObjectModel() != this)
                NSException::raise(NSInternalInconsistencyException, "The destination of %@.%@ is not in the model", entity->name(), relationship->name());
        }
    }
    // Super-entities first, so that inherited properties keep their places.
    std::vector<NSEntityDescription*> byDepth = entities;
    std::stable_sort(byDepth.begin(), byDepth.end(), [](NSEntityDescription* a, NSEntityDescription* b) { return depthOf(a) < depthOf(b); });
    for (NSEntityDescription* entity : byDepth) {
        auto position = std::find(entities.begin(), entities.end(), entity) - entities.begin();
        entity->finalize(static_cast<int>(position) + 1);
    }
    for (NSEntityDescription* entity : entities) {
        entity->finalizeInheritance();
        m_entitiesByName[entity->name()->characters()] = entity;
    }
    m_editable = false;
}

Ref<NSObject> NSManagedObjectModel::copyWithZone() const
{
    return NSKeyedUnarchiver::unarchiveObjectWithData(NSKeyedArchiver::archivedDataWithRootObject(const_cast<NSManagedObjectModel*>(this)));
}

static Ref<NSManagedObjectModel> mergeModels(const std::vector<Ref<NSManagedObjectModel>>& models)
{
    Ref<NSMutableArray> entities = NSMutableArray::array();
    Ref<NSMutableDictionary> names = NSMutableDictionary::dictionary();
    for (const Ref<NSManagedObjectModel>& model : models) {
        Ref<NSManagedObjectModel> copy = cast<NSManagedObjectModel>(model->copy());
        for (NSObject* object : *copy->entities()) {
            auto* entity = cast<NSEntityDescription>(object);
            if (names->objectForKey(entity->name()))
                return nullptr;
            names->setObject(entity, entity->name());
            entities->addObject(entity);
        }
        // The entities move to the merged model.
        copy->setEntities(NSArray::array());
    }
    Ref<NSManagedObjectModel> merged = make<NSManagedObjectModel>();
    merged->setEntities(entities);
    return merged;
}

Ref<NSManagedObjectModel> NSManagedObjectModel::modelByMergingModels(NSArray* models)
{
    std::vector<Ref<NSManagedObjectModel>> list;
    Ref<NSArray> given = models ? Ref<NSArray>(models) : NSArray::array();
    for (NSObject* object : *given) {
        if (auto* model = dyn_cast<NSManagedObjectModel>(object))
            list.push_back(Ref<NSManagedObjectModel>(model));
    }
    return mergeModels(list);
}

Ref<NSManagedObjectModel> NSManagedObjectModel::mergedModelFromBundles(NSArray* bundles)
{
    Ref<NSArray> searched = bundles ? Ref<NSArray>(bundles) : NSArray::arrayWithObject(NSBundle::mainBundle());
    std::vector<Ref<NSManagedObjectModel>> models;
    for (NSObject* object : *searched) {
        auto* bundle = dyn_cast<NSBundle>(object);
        if (!bundle)
            continue;
        Ref<NSArray> paths = bundle->pathsForResourcesOfType(NSSTR("mom"), nullptr);
        for (NSObject* path : *paths) {
            Ref<NSObject> decoded;
            try {
                decoded = NSKeyedUnarchiver::unarchiveObjectWithFile(cast<NSString>(path));
            } catch (const ObjCException&) {
                continue;
            }
            if (auto* model = dyn_cast<NSManagedObjectModel>(decoded.get()))
                models.push_back(Ref<NSManagedObjectModel>(model));
        }
    }
    if (models.empty())
        return nullptr;
    return mergeModels(models);
}

bool NSManagedObjectModel::isEqual(const NSObject* other) const
{
    auto* model = dyn_cast<NSManagedObjectModel>(other);
    if (!model)
        return false;
    return model == this || entityVersionHashesByName()->isEqual(model->entityVersionHashesByName().get());
}

NSUInteger NSManagedObjectModel::hash() const
{
    return m_entities->count();
}

Ref<NSString> NSManagedObjectModel::description() const
{
    Ref<NSMutableString> text = NSMutableString::string();
    text->appendFormat("(<%s: %p>) isEditable %d, entities {", class_getName(getClass()), static_cast<const void*>(this), m_editable ? 1 : 0);
    bool first = true;
    for (NSObject* entity : *m_entities) {
        text->appendFormat("%s%@", first ? "" : ", ", cast<NSEntityDescription>(entity)->name());
        first = false;
    }
    text->appendString(NSSTR("}"));
    return text;
}
