// NSManagedObjectModel.h: the entities of a store, built in code (or
// decoded from a keyed archive). A model is edited until a coordinator or
// context uses it; from then on it is immutable and may be shared between
// threads.
//
// Two models are equal when their entities have equal version hashes: a
// store written with one opens with the other. Stores record the hashes in
// their metadata (NSStoreModelVersionHashesKey).
#pragma once

#include <Foundation/NSString.h>

#include <atomic>
#include <string>
#include <unordered_map>
#include <vector>

class NSArray;
class NSBundle;
class NSDictionary;
class NSEntityDescription;

class NSManagedObjectModel : public NSObject, public NSCoding, public NSCopying {
    OBJC_CLASS(NSManagedObjectModel, NSObject, NSCoding, NSCopying)
public:
    NSManagedObjectModel();
    // initWithCoder: entities are decoded with their properties and wired
    // up by name.
    explicit NSManagedObjectModel(NSCoder* coder);
    ~NSManagedObjectModel() override;

    // The models found in the bundles (the main bundle when nil), merged:
    // each resource with the extension "mom" holds a keyed archive of a
    // model. Nil when there is none or two define the same entity.
    static Ref<NSManagedObjectModel> mergedModelFromBundles(NSArray* bundles);
    // The entities of all the models; nil when two define the same entity.
    static Ref<NSManagedObjectModel> modelByMergingModels(NSArray* models);

    NSArray* entities() const { return m_entities.get(); }
    // Sets the entities (each may belong to one model only).
    void setEntities(NSArray* entities);
    Ref<NSDictionary> entitiesByName() const;
    NSEntityDescription* entityNamed(NSString* name) const;
    // Entity name to versionHash.
    Ref<NSDictionary> entityVersionHashesByName() const;
    // Whether a store with that metadata was written with an equal model.
    bool isConfigurationCompatibleWithStoreMetadata(NSString* configuration, NSDictionary* metadata) const;

    bool isEditable() const { return m_editable; }
    // Makes the model immutable and fixes its entities' property indexes,
    // entity numbers and classes; done by the first coordinator or context.
    // Raises NSInternalInconsistencyException for a model that cannot be
    // used (a missing destination, a class that is not a managed object).
    void finalizeModel() const;

    void encodeWithCoder(NSCoder* coder) const override;
    Ref<NSObject> copyWithZone() const override;
    bool isEqual(const NSObject* other) const override;
    NSUInteger hash() const override;
    Ref<NSString> description() const override;

private:
    void checkEditable() const;
    void wireDecodedEntities();

    Ref<NSArray> m_entities;
    mutable std::atomic<bool> m_editable { true };
    // Filled when the model is finalised.
    mutable std::unordered_map<std::u16string, NSEntityDescription*> m_entitiesByName;
};
