// HVManagedObject.h: the base of every generated entity class (_HV<Entity>)
// and so of every entity class the model names (HV<Entity>).
//
// It ties an object to the per-user store: its owning context, the same
// object in the store's main and truth contexts, work on the right queue.
// It keeps "graphQLID" in step with the store's primary-key cache, stores
// object references (fields of interface types) as URIs of permanent object
// IDs, and answers the class operations of the generated classes from the
// class description each of them states (HVManagedObjectClassInfo): entity
// and GraphQL type names, primary and de-duplication keys, the key paths
// that affect a scalar twin.
//
// An object is used on its context's queue only (isAccessible tells).
#pragma once

#include <CoreData/NSManagedObject.h>

#include <cstdint>
#include <functional>

class HVGraphQLEntityDeduplicationKey;
class HVManagedObjectContext;
class NSDictionary;
class NSEntityDescription;
class NSOrderedSet;
class NSSet;

// A field of an interface type, stored as the URI of its target's
// permanent object ID (or an ordered set of them for a list).
struct HVManagedObjectReferenceInfo {
    const char* name; // "owner"
    const char* storageKey; // "ownerIDURIRepresentationPRIVATE"
    bool isPlural;
};

// What a generated class states of its entity; static data.
struct HVManagedObjectClassInfo {
    const char* entityName;
    const char* graphQLTypeName; // null: no GraphQL type (the parent's answers)
    const char* primaryKeyKeyPath; // null: the parent's, if any
    const char* deduplicationEntityKey; // null: the parent's, if any
    const char* deduplicationResponseKeyPath;
    // Where the class's assertions say they come from.
    const char* sourcePath;
    const HVManagedObjectClassInfo* parent;
    // The entity's own scalar attributes (bool, int16, int32, int64,
    // double), in declaration order.
    const char* const* scalarAttributes;
    uint16_t scalarAttributeCount;
    const HVManagedObjectReferenceInfo* references;
    uint16_t referenceCount;
    // The interfaces and unions the entity's GraphQL type belongs to.
    const char* const* interfaces;
    uint16_t interfaceCount;
};

class HVManagedObject : public NSManagedObject {
    OBJC_CLASS(HVManagedObject, NSManagedObject)
public:
    HVManagedObject();
    ~HVManagedObject() override;

    // The description of the object's generated class; null in the base.
    virtual const HVManagedObjectClassInfo* entityClassInfo() const { return nullptr; }
    // Makes the class operations answer for a generated class (and its
    // subclasses) when sent dynamically (objc_msgSendClass).
    static void registerClassInfo(Class cls, const HVManagedObjectClassInfo* info);
    // The description of the class or of its nearest registered superclass.
    static const HVManagedObjectClassInfo* classInfoOfClass(Class cls);

    // MARK: Class operations. Generated classes offer them as static
    // members over their own description; the class-method table has them
    // under the platform's selectors for a receiving class (a generated class
    // or a subclass of one).
    // The entity name; without a description "%@ should override
    // +entityName" is reported and nil answered.
    static Ref<NSString> entityNameOf(const HVManagedObjectClassInfo* info);
    // These look through the parents' descriptions.
    static Ref<NSString> graphQLTypeNameOf(const HVManagedObjectClassInfo* info);
    static Ref<NSString> primaryKeyKeyPathOf(const HVManagedObjectClassInfo* info);
    // A new key on each call, with the class's own entity name.
    static Ref<HVGraphQLEntityDeduplicationKey> graphQLEntityDeduplicationKeyOf(const HVManagedObjectClassInfo* info);
    // For "<x>Value" of a scalar attribute x of the entity or a parent: x.
    // Nothing else (the base has no dependent keys of its own).
    static Ref<NSSet> keyPathsForValuesAffectingValueForKeyOf(const HVManagedObjectClassInfo* info, NSString* key);
    // A new object of the entity inserted into the context.
    static Ref<NSManagedObject> insertInManagedObjectContextOf(const HVManagedObjectClassInfo* info, NSManagedObjectContext* context);
    static Ref<NSEntityDescription> entityInManagedObjectContextOf(const HVManagedObjectClassInfo* info, NSManagedObjectContext* context);

    // Whether the class's GraphQL type name is the name.
    bool isInstanceOfConcreteGraphQLType(NSString* name) const;
    // Whether the class's GraphQL type belongs to the interface or union.
    bool isInstanceOfInterfaceOrUnionGraphQLType(NSString* name) const;

    // MARK: Primary key
    // The value of the class's primary key, nil without one.
    Ref<NSObject> primaryKeyValue() const;
    Ref<NSString> graphQLID() const;
    // Nothing for an equal value; otherwise stores it with change
    // notifications and tells the store's primary-key cache.
    void setGraphQLID(NSString* graphQLID);

    // MARK: Contexts and queues
    bool isAccessible() const;
    // The owning context; "unexpected class %@" when it is not the store's.
    HVManagedObjectContext* owningContext() const;
    Ref<HVManagedObjectContext> mainContext() const;
    Ref<HVManagedObjectContext> truthContext() const;
    // The object of the same ID in that context (caller on its queue), or
    // nil.
    Ref<NSManagedObject> truthContextObject() const;
    Ref<NSManagedObject> mainContextObject() const;
    void performAffinedAsynchronousBlock(std::function<void()> block) const;
    void performAffinedSynchronousBlock(std::function<void()> block) const;
    void performTruthAsynchronousBlock(std::function<void()> block) const;
    void performMainAsynchronousBlock(std::function<void()> block) const;
    // On the context's queue, the object of the same ID there (or nil),
    // handed to the block on that queue.
    void getTruthContextObjectWithCompletion(std::function<void(NSManagedObject*)> completion) const;
    void getMainContextObjectWithCompletion(std::function<void(NSManagedObject*)> completion) const;

    // MARK: Denormalization: chosen to-one relationships of entities without
    // a de-duplication key folded into one archived data attribute before a
    // save ("kHVManagedObjectDenormalizedObjectsKey": relationship key to a
    // dictionary of the folded object's attributes and its entity name under
    // "kHVManagedObjectDenormalizedObjectEntityKey") and unfolded after a
    // fetch or on first access. Off until enabled; set once at start-up.
    static void setDenormalizationEnabled(bool enabled);
    // Both nil in the base (nothing is folded); a subclass names both.
    virtual Ref<NSSet> denormalizedRelationshipKeys() const { return nullptr; }
    virtual Ref<NSString> dataBlobKeyForDenormalizedRelationships() const { return nullptr; }
    bool relationshipsDenormalized() const { return m_relationshipsDenormalized; }
    // Unfolds first when the key is a folded relationship's.
    void willAccessValueForKey(NSString* key) const override;
    void willSave() override;
    void awakeFromFetch() override;

    // The store never refuses a save for validation.
    bool validateForInsert(Ref<NSError>* error) override;
    bool validateForUpdate(Ref<NSError>* error) override;
    bool validateForDelete(Ref<NSError>* error) override;

    // MARK: Object references
    // Single: the target in this object's context, nil when none is stored
    // or it no longer exists.
    Ref<NSManagedObject> referencedObject(const HVManagedObjectReferenceInfo& reference) const;
    // Gives a new target a permanent ID first (nothing changes when that
    // fails); nil clears the reference.
    void setReferencedObject(NSManagedObject* target, const HVManagedObjectReferenceInfo& reference);
    // List: the targets that still exist, in stored order (never nil).
    Ref<NSOrderedSet> referencedObjects(const HVManagedObjectReferenceInfo& reference) const;
    // Nil or an empty set stores an empty list.
    void setReferencedObjects(NSOrderedSet* targets, const HVManagedObjectReferenceInfo& reference);
    // The index counts in the stored list.
    void insertReferencedObject(NSManagedObject* target, NSUInteger index, const HVManagedObjectReferenceInfo& reference);
    void removeReferencedObjectAtIndex(NSUInteger index, const HVManagedObjectReferenceInfo& reference);
    static Ref<NSSet> keyPathsForValuesAffectingReference(const HVManagedObjectReferenceInfo& reference);

    // References answer key-value coding under their names.
    Ref<NSObject> valueForKey(NSString* key) const override;
    void setValueForKey(NSObject* value, NSString* key) override;
    // The getters of fields queried on interfaces (the names are static
    // data): an entity without such a field answers nil for it, as memo
    // objects do; other unknown keys raise as usual.
    static void registerQueriedFieldGetters(const char* const* names, size_t count);
    Ref<NSObject> valueForUndefinedKey(NSString* key) const override;

private:
    void denormalizeRelationships();
    void normalizeRelationships();
    Ref<NSDictionary> denormalizedObject(NSManagedObject* object) const;
    Ref<NSManagedObject> normalizedObject(NSDictionary* folded);
    const HVManagedObjectReferenceInfo* referenceNamed(NSString* key) const;
    const char* sourcePath() const;
    void getContextObject(HVManagedObjectContext* context, std::function<void(NSManagedObject*)> completion) const;

    // The relationships are folded into the blob (or were read so and not
    // yet unfolded).
    bool m_relationshipsDenormalized { false };
};

// The accessors of every generated attribute and to-one relationship: the
// key's will-access, the primitive value, did-access; will-change, the
// primitive store, did-change (no equality test).
Ref<NSObject> HVManagedObjectGetValue(const NSManagedObject* object, NSString* key);
void HVManagedObjectSetValue(NSManagedObject* object, NSObject* value, NSString* key);
