// NSManagedObject.h: an object of an entity, living in one managed object
// context.
//
// Its modelled properties are reached by key: valueForKey / setValueForKey
// (with change tracking, inverse maintenance, undo and key-value
// observation) and primitiveValueForKey / setPrimitiveValue (no
// announcements). To-many relationships answer NSSet or NSOrderedSet; they
// are changed through mutableSetValueForKey / mutableOrderedSetValueForKey
// (or by setting a whole new set), and the context notices the change when
// it next processes pending changes (which every relationship read, fetch
// and save does first).
//
// An object read from the store may be a fault: its values load on first
// access. An object and its values belong to its context's queue; only its
// objectID may be read from other threads. The object does not keep its
// context alive: once the context goes, the object is left without one.
#pragma once

#include <Foundation/NSString.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class NSArray;
class NSDictionary;
class NSEntityDescription;
class NSError;
class NSManagedObjectContext;
class NSManagedObjectID;
class NSMutableOrderedSet;
class NSMutableSet;

namespace coredata {
struct ObjectRegistry;
struct Snapshot;
struct ToManyState;
class ObjectAccess;
}

class NSManagedObject : public NSObject {
    OBJC_CLASS(NSManagedObject, NSObject)
public:
    // For the factories of subclasses; the context gives the object its
    // entity. An object made this way and never inserted is unusable.
    NSManagedObject();
    ~NSManagedObject() override;

    // initWithEntity:insertIntoManagedObjectContext: an object of the
    // entity's class; inserted when a context is given. An abstract entity
    // raises NSInternalInconsistencyException.
    static Ref<NSManagedObject> createWithEntity(NSEntityDescription* entity, NSManagedObjectContext* context);

    NSEntityDescription* entity() const { return m_entity.get(); }
    Ref<NSManagedObjectID> objectID() const;
    // Nil once the context has gone, after the object's deletion was saved,
    // or for an object never inserted.
    NSManagedObjectContext* managedObjectContext() const { return m_context; }

    bool isInserted() const;
    bool isUpdated() const;
    bool isDeleted() const;
    bool isFault() const;
    bool hasChanges() const;
    // Whether the relationship's value has not been loaded yet.
    bool hasFaultForRelationshipNamed(NSString* name) const;

    // Modelled properties by key; other keys go to NSObject's declared
    // properties (and raise NSUndefinedKeyException when there is none).
    Ref<NSObject> valueForKey(NSString* key) const override;
    void setValueForKey(NSObject* value, NSString* key) override;
    Ref<NSObject> primitiveValueForKey(NSString* key) const;
    void setPrimitiveValue(NSObject* value, NSString* key);
    // Fires the fault.
    virtual void willAccessValueForKey(NSString* key) const;
    virtual void didAccessValueForKey(NSString* key) const;
    // Key-value observing, and for modelled keys the context's change
    // tracking.
    void willChangeValueForKey(NSString* key) override;
    void didChangeValueForKey(NSString* key) override;
    // The relationship's live mutable set: changes to it are the object's.
    Ref<NSMutableSet> mutableSetValueForKey(NSString* key);
    Ref<NSMutableOrderedSet> mutableOrderedSetValueForKey(NSString* key);

    // Key to current value of each property changed since the last save.
    Ref<NSDictionary> changedValues() const;
    // Key to value as last read from or saved to the store (every property
    // for nil keys); to-many relationships are left out.
    Ref<NSDictionary> committedValuesForKeys(NSArray* keys) const;

    // Hooks; the defaults do nothing.
    virtual void awakeFromInsert() { }
    virtual void awakeFromFetch() { }
    virtual void willSave() { }
    virtual void didSave() { }
    virtual void willTurnIntoFault() { }
    virtual void didTurnIntoFault() { }
    virtual void prepareForDeletion() { }
    // The model's rules: mandatory properties, relationship counts, value
    // classes and validation predicates; a delete is refused by a deny rule
    // with objects left. Errors as the platform gives them (1550 to 1620,
    // several wrapped in NSValidationMultipleErrorsError).
    virtual bool validateForInsert(Ref<NSError>* error);
    virtual bool validateForUpdate(Ref<NSError>* error);
    virtual bool validateForDelete(Ref<NSError>* error);

    // "<Class: 0x...> (entity: Name; id: ...; data: {...})", "<fault>" for
    // a fault.
    Ref<NSString> description() const override;

private:
    friend class coredata::ObjectAccess;

    Ref<NSEntityDescription> m_entity;
    Ref<NSManagedObjectID> m_objectID;
    NSManagedObjectContext* m_context { nullptr };
    std::shared_ptr<coredata::ObjectRegistry> m_registry;
    uint32_t m_flags { 0 };
    // Current values by property index; a to-many slot holds its live set,
    // or nil until loaded.
    std::vector<Ref<NSObject>> m_values;
    // As last read or saved.
    std::shared_ptr<const coredata::Snapshot> m_committed;
    // Property indexes changed since the last save.
    std::vector<uint64_t> m_changedKeys;
    // To-many relationships handed out, with the members last seen.
    std::unique_ptr<std::vector<coredata::ToManyState>> m_toMany;
    // The object's places in its context's sets of changed objects.
    std::array<uint32_t, 7> m_setPositions { UINT32_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX };
};
