// NSEntityDescription.cpp
#include <CoreData/NSEntityDescription.h>

#include "CoreDataInternal.h"

#include <CommonCrypto/CommonDigest.h>
#include <CoreData/NSAttributeDescription.h>
#include <CoreData/NSManagedObject.h>
#include <CoreData/NSManagedObjectContext.h>
#include <CoreData/NSManagedObjectModel.h>
#include <CoreData/NSPersistentStoreCoordinator.h>
#include <CoreData/NSRelationshipDescription.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSException.h>
#include <Foundation/NSMutableString.h>

#include <algorithm>

OBJC_REGISTER_CLASS(NSEntityDescription)
OBJC_REGISTER_CODING(NSEntityDescription)

NSEntityDescription::NSEntityDescription()
    : m_subentities(NSArray::array())
    , m_properties(NSArray::array())
{
}

NSEntityDescription::NSEntityDescription(NSCoder* coder)
    : NSEntityDescription()
{
    m_name = dyn_cast<NSString>(coder->decodeObjectForKey(NSSTR("NSEntityName")));
    m_managedObjectClassName = dyn_cast<NSString>(coder->decodeObjectForKey(NSSTR("NSClassNameForEntity")));
    m_abstract = coder->decodeBoolForKey(NSSTR("NSIsAbstract"));
    m_userInfo = dyn_cast<NSDictionary>(coder->decodeObjectForKey(NSSTR("NSUserInfo")));
    m_superentityName = dyn_cast<NSString>(coder->decodeObjectForKey(NSSTR("NSSuperentityName")));
    Ref<NSMutableArray> properties = NSMutableArray::array();
    for (Ref<NSObject>& object : coder->decodeArrayOfObjectsForKey(NSSTR("NSProperties"))) {
        if (auto* property = dyn_cast<NSPropertyDescription>(object.get())) {
            property->m_entity = this;
            properties->addObject(property);
        }
    }
    m_properties = properties;
}

NSEntityDescription::~NSEntityDescription() = default;

void NSEntityDescription::encodeWithCoder(NSCoder* coder) const
{
    coder->encodeObject(m_name.get(), NSSTR("NSEntityName"));
    if (m_managedObjectClassName)
        coder->encodeObject(m_managedObjectClassName.get(), NSSTR("NSClassNameForEntity"));
    coder->encodeBool(m_abstract, NSSTR("NSIsAbstract"));
    if (m_userInfo)
        coder->encodeObject(m_userInfo.get(), NSSTR("NSUserInfo"));
    if (m_superentity)
        coder->encodeObject(m_superentity->name(), NSSTR("NSSuperentityName"));
    std::vector<NSObject*> properties;
    for (NSObject* property : *m_properties)
        properties.push_back(property);
    coder->encodeArrayOfObjects(properties, NSSTR("NSProperties"));
}

static NSManagedObjectModel* modelOfContext(NSManagedObjectContext* context)
{
    if (!context)
        NSException::raise(NSInvalidArgumentException, "+entityForName: nil is not a legal NSManagedObjectContext parameter searching for entity name");
    Ref<NSManagedObjectContext> current(context);
    while (current) {
        if (Ref<NSPersistentStoreCoordinator> coordinator = current->persistentStoreCoordinator())
            return coordinator->managedObjectModel();
        current = current->parentContext();
    }
    NSException::raise(NSInternalInconsistencyException, "+entityForName: could not locate an NSManagedObjectModel");
}

Ref<NSEntityDescription> NSEntityDescription::entityForName(NSString* name, NSManagedObjectContext* context)
{
    if (!name)
        NSException::raise(NSInvalidArgumentException, "+entityForName: parameter name cannot be nil");
    return Ref<NSEntityDescription>(modelOfContext(context)->entityNamed(name));
}

Ref<NSManagedObject> NSEntityDescription::insertNewObjectForEntityForName(NSString* name, NSManagedObjectContext* context)
{
    Ref<NSEntityDescription> entity = entityForName(name, context);
    if (!entity)
        NSException::raise(NSInternalInconsistencyException, "+entityForName: could not locate an entity named '%@' in this model.", name);
    return NSManagedObject::createWithEntity(entity, context);
}

void NSEntityDescription::checkEditable() const
{
    if (m_model && !m_model->isEditable())
        NSException::raise(NSInternalInconsistencyException, "Can't modify an immutable model.");
}

void NSEntityDescription::setName(NSString* name)
{
    checkEditable();
    m_name = name ? name->copy() : nullptr;
}

Ref<NSString> NSEntityDescription::managedObjectClassName() const
{
    return m_managedObjectClassName ? m_managedObjectClassName : Ref<NSString>(NSSTR("NSManagedObject"));
}

void NSEntityDescription::setManagedObjectClassName(NSString* name)
{
    checkEditable();
    m_managedObjectClassName = name ? name->copy() : nullptr;
}

void NSEntityDescription::setAbstract(bool abstract)
{
    checkEditable();
    m_abstract = abstract;
}

void NSEntityDescription::setUserInfo(NSDictionary* userInfo)
{
    checkEditable();
    m_userInfo = userInfo ? userInfo->copy() : nullptr;
}

void NSEntityDescription::setSubentities(NSArray* entities)
{
    checkEditable();
    for (NSObject* old : *m_subentities) {
        if (cast<NSEntityDescription>(old)->m_superentity == this)
            cast<NSEntityDescription>(old)->m_superentity = nullptr;
    }
    m_subentities = entities ? entities->copy() : NSArray::array();
    for (NSObject* entity : *m_subentities)
        cast<NSEntityDescription>(entity)->m_superentity = this;
}

Ref<NSDictionary> NSEntityDescription::subentitiesByName() const
{
    Ref<NSMutableDictionary> result = NSMutableDictionary::dictionary();
    for (NSObject* entity : *m_subentities)
        result->setObject(entity, cast<NSEntityDescription>(entity)->name());
    return result;
}

bool NSEntityDescription::isKindOfEntity(const NSEntityDescription* entity) const
{
    for (const NSEntityDescription* current = this; current; current = current->m_superentity) {
        if (current == entity)
            return true;
    }
    return false;
}

void NSEntityDescription::setProperties(NSArray* properties)
{
    checkEditable();
    for (NSObject* old : *m_properties)
        cast<NSPropertyDescription>(old)->m_entity = nullptr;
    m_properties = properties ? properties->copy() : NSArray::array();
    for (NSObject* property : *m_properties) {
        if (!dyn_cast<NSPropertyDescription>(property))
            NSException::raise(NSInvalidArgumentException, "%s: %@ is not a property description", "-[NSEntityDescription setProperties:]", property);
        cast<NSPropertyDescription>(property)->m_entity = this;
    }
}

// Inherited properties first, each entity's own in order.
static void collectProperties(const NSEntityDescription* entity, std::vector<NSPropertyDescription*>& out)
{
    if (entity->superentity())
        collectProperties(entity->superentity(), out);
    for (NSObject* property : *entity->properties())
        out.push_back(cast<NSPropertyDescription>(property));
}

template<class Filter>
static Ref<NSDictionary> propertiesPassing(const NSEntityDescription* entity, const Filter& filter)
{
    std::vector<NSPropertyDescription*> properties;
    collectProperties(entity, properties);
    Ref<NSMutableDictionary> result = NSMutableDictionary::dictionary();
    for (NSPropertyDescription* property : properties) {
        if (filter(property) && property->name())
            result->setObject(property, property->name());
    }
    return result;
}

Ref<NSDictionary> NSEntityDescription::propertiesByName() const
{
    return propertiesPassing(this, [](NSPropertyDescription*) { return true; });
}

Ref<NSDictionary> NSEntityDescription::attributesByName() const
{
    return propertiesPassing(this, [](NSPropertyDescription* property) { return dyn_cast<NSAttributeDescription>(property) != nullptr; });
}

Ref<NSDictionary> NSEntityDescription::relationshipsByName() const
{
    return propertiesPassing(this, [](NSPropertyDescription* property) { return dyn_cast<NSRelationshipDescription>(property) != nullptr; });
}

Ref<NSArray> NSEntityDescription::relationshipsWithDestinationEntity(NSEntityDescription* entity) const
{
    std::vector<NSPropertyDescription*> properties;
    collectProperties(this, properties);
    Ref<NSMutableArray> result = NSMutableArray::array();
    for (NSPropertyDescription* property : properties) {
        auto* relationship = dyn_cast<NSRelationshipDescription>(property);
        if (relationship && relationship->destinationEntity() == entity)
            result->addObject(relationship);
    }
    return result;
}

Ref<NSData> NSEntityDescription::versionHash() const
{
    // Fixed when the model is finalised; computed each time before.
    if (m_versionHash)
        return m_versionHash;
    std::vector<NSPropertyDescription*> properties;
    collectProperties(this, properties);
    std::sort(properties.begin(), properties.end(), [](NSPropertyDescription* a, NSPropertyDescription* b) {
        return a->name()->compare(b->name(), NSLiteralSearch) == NSOrderedAscending;
    });
    Ref<NSMutableString> text = NSMutableString::string();
    text->appendFormat("entity:%@|super:%@|abstract:%d|", m_name.get(), m_superentity ? m_superentity->name() : nullptr, m_abstract ? 1 : 0);
    for (NSPropertyDescription* property : properties) {
        if (property->isTransient())
            continue;
        if (auto* attribute = dyn_cast<NSAttributeDescription>(property)) {
            text->appendFormat("attribute:%@:%lu:%d|", attribute->name(), static_cast<unsigned long>(attribute->attributeType()), attribute->isOptional() ? 1 : 0);
        } else if (auto* relationship = dyn_cast<NSRelationshipDescription>(property)) {
            text->appendFormat("relationship:%@:%@:%@:%lu:%lu:%d:%d|", relationship->name(),
                relationship->destinationEntity() ? relationship->destinationEntity()->name() : nullptr,
                relationship->inverseRelationship() ? relationship->inverseRelationship()->name() : nullptr,
                static_cast<unsigned long>(relationship->minCount()), static_cast<unsigned long>(relationship->maxCount()),
                relationship->isOrdered() ? 1 : 0, relationship->isOptional() ? 1 : 0);
        }
    }
    std::string bytes = text->utf8();
    unsigned char digest[CC_SHA256_DIGEST_LENGTH];
    CC_SHA256(bytes.data(), static_cast<CC_LONG>(bytes.size()), digest);
    return NSData::dataWithBytes(digest, sizeof digest);
}

int NSEntityDescription::indexOfProperty(std::u16string_view key) const
{
    auto found = m_propertyIndexes.find(key);
    return found == m_propertyIndexes.end() ? -1 : found->second;
}

NSPropertyDescription* NSEntityDescription::propertyNamed(NSString* key) const
{
    if (!key)
        return nullptr;
    int index = indexOfProperty(key->characters());
    return index < 0 ? nullptr : m_allProperties[static_cast<size_t>(index)];
}

static bool isValidName(NSString* name, bool allowLeadingUnderscore)
{
    if (!name || !name->length())
        return false;
    const std::u16string& text = name->characters();
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        bool digit = c >= '0' && c <= '9';
        if (i == 0 ? !(letter || (allowLeadingUnderscore && c == '_')) : !(letter || digit || c == '_'))
            return false;
    }
    return true;
}

void NSEntityDescription::finalize(int entityNumber)
{
    if (!isValidName(m_name.get(), true))
        NSException::raise(NSInternalInconsistencyException, "The entity name %@ is not a valid name for an entity", m_name.get());
    m_entityNumber = entityNumber;
    m_rootEntity = this;
    while (m_rootEntity->m_superentity)
        m_rootEntity = m_rootEntity->m_superentity;

    m_allProperties.clear();
    collectProperties(this, m_allProperties);
    m_propertyIndexes.clear();
    for (size_t i = 0; i < m_allProperties.size(); ++i) {
        NSPropertyDescription* property = m_allProperties[i];
        if (!isValidName(property->name(), false))
            NSException::raise(NSInternalInconsistencyException, "The property name %@ of the entity %@ is not a valid name for a property", property->name(), m_name.get());
        if (!m_propertyIndexes.emplace(property->name()->characters(), static_cast<int>(i)).second)
            NSException::raise(NSInternalInconsistencyException, "The entity %@ has two properties named %@", m_name.get(), property->name());
        if (property->entity() == this)
            property->m_index = i;
        else if (property->m_index != i)
            NSException::raise(NSInternalInconsistencyException, "The entity %@ and its super-entity disagree on the place of %@", m_name.get(), property->name());
        if (auto* relationship = dyn_cast<NSRelationshipDescription>(property); relationship && !relationship->destinationEntity())
            NSException::raise(NSInternalInconsistencyException, "The relationship %@ of the entity %@ has no destination entity", property->name(), m_name.get());
    }

    m_propertyKinds.clear();
    m_attributeTypes.clear();
    for (NSPropertyDescription* property : m_allProperties) {
        auto* attribute = dyn_cast<NSAttributeDescription>(property);
        auto* relationship = dyn_cast<NSRelationshipDescription>(property);
        PropertyKind kind = attribute ? PropertyKind::Attribute : relationship && relationship->isToMany() ? PropertyKind::ToMany : PropertyKind::ToOne;
        m_propertyKinds.push_back(kind);
        m_attributeTypes.push_back(attribute ? static_cast<NSUInteger>(attribute->attributeType()) : NSUndefinedAttributeType);
    }

    Ref<NSString> className = managedObjectClassName();
    m_objectClass = objc_getClass(className->UTF8String());
    if (!m_objectClass || !m_objectClass->isSubclassOfClass(NSManagedObject::classObject()))
        NSException::raise(NSInternalInconsistencyException, "The class %@ of the entity %@ is not a registered subclass of NSManagedObject", className.get(), m_name.get());
}

void NSEntityDescription::finalizeInheritance()
{
    m_versionHash = nullptr;
    m_versionHash = versionHash();
    m_selfAndDescendants.clear();
    std::vector<NSEntityDescription*> pending { this };
    while (!pending.empty()) {
        NSEntityDescription* entity = pending.back();
        pending.pop_back();
        m_selfAndDescendants.push_back(entity);
        for (NSObject* sub : *entity->m_subentities)
            pending.push_back(cast<NSEntityDescription>(sub));
    }
}

Ref<NSString> NSEntityDescription::description() const
{
    Ref<NSMutableString> text = NSMutableString::string();
    text->appendFormat("(<%s: %p>) name %@, managedObjectClassName %@, superentity name %@, properties {", class_getName(getClass()),
        static_cast<const void*>(this), m_name.get(), managedObjectClassName().get(), m_superentity ? m_superentity->name() : nullptr);
    bool first = true;
    for (NSObject* property : *m_properties) {
        text->appendFormat("%s%@", first ? "" : ", ", cast<NSPropertyDescription>(property)->name());
        first = false;
    }
    text->appendString(NSSTR("}"));
    return text;
}
