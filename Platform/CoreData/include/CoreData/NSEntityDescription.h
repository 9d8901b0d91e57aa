// NSEntityDescription.h: an entity of a managed object model: its name, the
// class of its objects, its properties, its place in an inheritance tree
// (a sub-entity has every property of its super-entity) and whether it is
// abstract.
//
// Entities are edited while a model is built and are immutable once a
// coordinator or context uses the model; then they may be read from any
// thread.
#pragma once

#include <Foundation/NSString.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class NSArray;
class NSAttributeDescription;
class NSData;
class NSDictionary;
class NSManagedObject;
class NSManagedObjectContext;
class NSManagedObjectModel;
class NSPropertyDescription;
class NSRelationshipDescription;

class NSEntityDescription : public NSObject, public NSCoding {
    OBJC_CLASS(NSEntityDescription, NSObject, NSCoding)
public:
    NSEntityDescription();
    explicit NSEntityDescription(NSCoder* coder);
    ~NSEntityDescription() override;

    // The entity of that name in the context's model; nil when there is
    // none. A nil name raises NSInvalidArgumentException.
    static Ref<NSEntityDescription> entityForName(NSString* name, NSManagedObjectContext* context);
    // A new object of the named entity inserted into the context; an
    // unknown name raises NSInternalInconsistencyException.
    static Ref<NSManagedObject> insertNewObjectForEntityForName(NSString* name, NSManagedObjectContext* context);

    NSString* name() const { return m_name.get(); }
    void setName(NSString* name);
    // The registered class of the entity's objects; "NSManagedObject" when
    // not set. The class must derive from NSManagedObject and be
    // default-constructible.
    Ref<NSString> managedObjectClassName() const;
    void setManagedObjectClassName(NSString* name);
    bool isAbstract() const { return m_abstract; }
    void setAbstract(bool abstract);
    NSDictionary* userInfo() const { return m_userInfo.get(); }
    void setUserInfo(NSDictionary* userInfo);
    // Not retained: the model owns its entities.
    NSManagedObjectModel* managedObjectModel() const { return m_model; }

    // Not retained: the super-entity keeps its sub-entities.
    NSEntityDescription* superentity() const { return m_superentity; }
    NSArray* subentities() const { return m_subentities.get(); }
    // Sets each sub-entity's super-entity to the receiver.
    void setSubentities(NSArray* entities);
    Ref<NSDictionary> subentitiesByName() const;
    bool isKindOfEntity(const NSEntityDescription* entity) const;

    // The entity's own properties, in order.
    NSArray* properties() const { return m_properties.get(); }
    void setProperties(NSArray* properties);
    // Inherited and own properties by name.
    Ref<NSDictionary> propertiesByName() const;
    Ref<NSDictionary> attributesByName() const;
    Ref<NSDictionary> relationshipsByName() const;
    Ref<NSArray> relationshipsWithDestinationEntity(NSEntityDescription* entity) const;

    // A digest of what makes stored data compatible: the name, the
    // super-entity, abstractness and each persistent property's name, kind,
    // optionality, type, destination, inverse, counts and order.
    Ref<NSData> versionHash() const;

    void encodeWithCoder(NSCoder* coder) const override;
    Ref<NSString> description() const override;

    // MARK: For the store's own use, valid once the model is finalised.
    // Every property, inherited first, by its propertyIndex().
    const std::vector<NSPropertyDescription*>& allProperties() const { return m_allProperties; }
    // The index of the property named `key`, or -1.
    int indexOfProperty(std::u16string_view key) const;
    NSPropertyDescription* propertyNamed(NSString* key) const;
    // 1-based number of the entity in its model.
    int entityNumber() const { return m_entityNumber; }
    // The topmost super-entity (the entity itself when it has none).
    NSEntityDescription* rootEntity() const { return m_rootEntity; }
    // The entity and all its sub-entities, at any depth.
    const std::vector<NSEntityDescription*>& selfAndDescendants() const { return m_selfAndDescendants; }
    // The class its objects are made of.
    Class objectClass() const { return m_objectClass; }
    // What each property is, by property index (no casts on hot paths).
    enum class PropertyKind : uint8_t { Attribute, ToOne, ToMany };
    PropertyKind propertyKind(size_t index) const { return m_propertyKinds[index]; }
    // The attribute type of an attribute (NSAttributeType), by index.
    NSUInteger attributeTypeAt(size_t index) const { return m_attributeTypes[index]; }

private:
    friend class NSManagedObjectModel;
    friend class NSPropertyDescription;
    void checkEditable() const;
    void finalize(int entityNumber);
    void finalizeInheritance();

    Ref<NSString> m_name;
    Ref<NSString> m_managedObjectClassName;
    bool m_abstract { false };
    Ref<NSDictionary> m_userInfo;
    NSManagedObjectModel* m_model { nullptr };
    NSEntityDescription* m_superentity { nullptr };
    Ref<NSArray> m_subentities;
    Ref<NSArray> m_properties;
    // Names kept by decoding until the model wires the entities up.
    Ref<NSString> m_superentityName;

    struct KeyHash {
        using is_transparent = void;
        size_t operator()(std::u16string_view key) const { return std::hash<std::u16string_view>()(key); }
    };
    std::vector<NSPropertyDescription*> m_allProperties;
    std::unordered_map<std::u16string, int, KeyHash, std::equal_to<>> m_propertyIndexes;
    std::vector<NSEntityDescription*> m_selfAndDescendants;
    NSEntityDescription* m_rootEntity { nullptr };
    int m_entityNumber { 0 };
    std::vector<PropertyKind> m_propertyKinds;
    std::vector<NSUInteger> m_attributeTypes;
    Class m_objectClass { nullptr };
    Ref<NSData> m_versionHash;
};
