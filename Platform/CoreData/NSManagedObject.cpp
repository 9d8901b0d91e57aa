// NSManagedObject.cpp: objects, their values, faults and relationships.
#include <CoreData/NSManagedObject.h>

#include "CoreDataInternal.h"
#include "RelationshipSets.h"
#include "ValueCoding.h"

#include <CoreData/CoreDataErrors.h>
#include <CoreData/NSAttributeDescription.h>
#include <CoreData/NSEntityDescription.h>
#include <CoreData/NSManagedObjectContext.h>
#include <CoreData/NSManagedObjectModel.h>
#include <CoreData/NSRelationshipDescription.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSException.h>
#include <Foundation/NSMutableString.h>
#include <Foundation/NSNull.h>
#include <Foundation/NSPredicate.h>

#include <unordered_set>

OBJC_REGISTER_CLASS(NSManagedObject)
OBJC_REGISTER_CLASS(_NSFaultingMutableSet)
OBJC_REGISTER_CLASS(_NSFaultingMutableOrderedSet)

namespace coredata {

// A to-many slot of an object whose relationship is known to be empty and
// has no live set yet (new objects).
static NSObject* emptyToMany()
{
    return NSNull::null();
}

Ref<NSObject> makeRelationshipSet(bool ordered, const std::vector<Ref<NSManagedObject>>& members)
{
    if (ordered) {
        Ref<_NSFaultingMutableOrderedSet> set = make<_NSFaultingMutableOrderedSet>();
        for (const Ref<NSManagedObject>& member : members)
            set->addObject(member.get());
        return set;
    }
    Ref<_NSFaultingMutableSet> set = make<_NSFaultingMutableSet>();
    for (const Ref<NSManagedObject>& member : members)
        set->addObject(member.get());
    return set;
}

unsigned long mutationCount(NSObject* set)
{
    if (auto* unordered = dyn_cast<_NSFaultingMutableSet>(set))
        return unordered->mutationCount();
    return cast<_NSFaultingMutableOrderedSet>(set)->mutationCount();
}

std::vector<Ref<NSManagedObject>> membersOf(NSObject* set)
{
    std::vector<Ref<NSManagedObject>> members;
    auto append = [&](NSObject* element) {
        auto* member = dyn_cast<NSManagedObject>(element);
        if (!member)
            NSException::raise(NSInvalidArgumentException, "Unacceptable type of value for to-many relationship: %@", element);
        members.push_back(Ref<NSManagedObject>(member));
    };
    if (auto* unordered = dyn_cast<NSSet>(set)) {
        members.reserve(unordered->count());
        for (NSObject* element : *unordered)
            append(element);
    } else if (auto* ordered = dyn_cast<NSOrderedSet>(set)) {
        members.reserve(ordered->count());
        for (NSObject* element : *ordered)
            append(element);
    } else if (auto* array = dyn_cast<NSArray>(set)) {
        for (NSObject* element : *array)
            append(element);
    } else if (set && set != emptyToMany()) {
        NSException::raise(NSInvalidArgumentException, "Unacceptable type of value for to-many relationship: %@", set);
    }
    return members;
}

void replaceMembers(NSObject* set, const std::vector<Ref<NSManagedObject>>& members)
{
    if (auto* unordered = dyn_cast<NSMutableSet>(set)) {
        unordered->removeAllObjects();
        for (const Ref<NSManagedObject>& member : members)
            unordered->addObject(member.get());
        return;
    }
    auto* ordered = cast<NSMutableOrderedSet>(set);
    ordered->removeAllObjects();
    for (const Ref<NSManagedObject>& member : members)
        ordered->addObject(member.get());
}

void addMember(NSObject* set, NSManagedObject* member)
{
    if (auto* unordered = dyn_cast<NSMutableSet>(set))
        unordered->addObject(member);
    else
        cast<NSMutableOrderedSet>(set)->addObject(member);
}

void removeMember(NSObject* set, NSManagedObject* member)
{
    if (auto* unordered = dyn_cast<NSMutableSet>(set))
        unordered->removeObject(member);
    else
        cast<NSMutableOrderedSet>(set)->removeObject(member);
}

static NSRelationshipDescription* relationshipAt(NSManagedObject* object, int index)
{
    NSEntityDescription* entity = object->entity();
    if (entity->propertyKind(static_cast<size_t>(index)) == NSEntityDescription::PropertyKind::Attribute)
        return nullptr;
    return cast<NSRelationshipDescription>(entity->allProperties()[static_cast<size_t>(index)]);
}

static Ref<NSString> keyAt(NSManagedObject* object, int index)
{
    return Ref<NSString>(object->entity()->allProperties()[static_cast<size_t>(index)]->name());
}

static bool isObserved(NSManagedObject* object)
{
    return object->hasSideTableFlag(NSObject::HasObservationInfo);
}

Ref<NSManagedObject> ObjectAccess::make(NSEntityDescription* entity, NSManagedObjectContext* context)
{
    Ref<NSManagedObject> object;
    if (entity->objectClass() == NSManagedObject::classObject())
        object = ::make<NSManagedObject>();
    else
        object = dyn_cast<NSManagedObject>(entity->objectClass()->createInstance());
    if (!object)
        NSException::raise(NSInternalInconsistencyException, "Failed to create an object of the class %@ for the entity %@", entity->managedObjectClassName().get(), entity->name());
    object->m_entity = entity;
    object->m_flags = Fault;
    if (context)
        setContext(object, context, ContextAccess::state(context).registry);
    return object;
}

void ObjectAccess::setContext(NSManagedObject* object, NSManagedObjectContext* context, std::shared_ptr<ObjectRegistry> registry)
{
    object->m_context = context;
    object->m_registry = std::move(registry);
}

bool ObjectAccess::isChanged(const NSManagedObject* object, size_t index)
{
    size_t word = index / 64;
    return word < object->m_changedKeys.size() && (object->m_changedKeys[word] >> (index % 64) & 1);
}

void ObjectAccess::markChanged(NSManagedObject* object, size_t index)
{
    size_t word = index / 64;
    if (object->m_changedKeys.size() <= word)
        object->m_changedKeys.resize(word + 1);
    object->m_changedKeys[word] |= uint64_t(1) << (index % 64);
    if (!(object->m_flags & (Inserted | Deleted)))
        object->m_flags |= Updated;
    if (object->m_context)
        ContextAccess::objectDidChange(object->m_context, object);
}

void ObjectAccess::clearChanges(NSManagedObject* object)
{
    object->m_changedKeys.clear();
    object->m_flags &= ~Updated;
}

std::vector<ToManyState>& ObjectAccess::ensureToMany(NSManagedObject* object)
{
    if (!object->m_toMany)
        object->m_toMany = std::make_unique<std::vector<ToManyState>>();
    return *object->m_toMany;
}

void ObjectAccess::fulfill(NSManagedObject* object, SnapshotRef snapshot)
{
    NSEntityDescription* entity = object->m_entity.get();
    size_t count = entity->allProperties().size();
    std::vector<Ref<NSObject>> values(count);
    for (size_t i = 0; i < count && i < snapshot->values.size(); ++i) {
        NSObject* stored = snapshot->values[i].get();
        if (!stored)
            continue;
        switch (entity->propertyKind(i)) {
        case NSEntityDescription::PropertyKind::Attribute:
            values[i] = stored;
            break;
        case NSEntityDescription::PropertyKind::ToOne:
            if (object->m_context)
                values[i] = ContextAccess::objectForID(object->m_context, cast<NSManagedObjectID>(stored));
            break;
        case NSEntityDescription::PropertyKind::ToMany:
            break;
        }
    }
    object->m_values = std::move(values);
    object->m_committed = std::move(snapshot);
    object->m_flags &= ~Fault;
}

void ObjectAccess::turnIntoFault(NSManagedObject* object)
{
    // Moved out first: releasing values may release other objects.
    std::vector<Ref<NSObject>> values = std::move(object->m_values);
    std::unique_ptr<std::vector<ToManyState>> toMany = std::move(object->m_toMany);
    object->m_values.clear();
    object->m_changedKeys.clear();
    object->m_committed = nullptr;
    object->m_flags = (object->m_flags | Fault) & ~Updated;
}

SnapshotRef ObjectAccess::currentSnapshot(NSManagedObject* object, int64_t version)
{
    auto snapshot = std::make_shared<Snapshot>();
    snapshot->version = version;
    NSEntityDescription* entity = object->m_entity.get();
    const std::vector<NSPropertyDescription*>& properties = entity->allProperties();
    snapshot->values.resize(properties.size());
    for (size_t i = 0; i < properties.size(); ++i) {
        if (properties[i]->isTransient())
            continue;
        switch (entity->propertyKind(i)) {
        case NSEntityDescription::PropertyKind::Attribute:
            snapshot->values[i] = object->m_values[i];
            break;
        case NSEntityDescription::PropertyKind::ToOne:
            if (auto* destination = cast<NSManagedObject>(object->m_values[i].get()))
                snapshot->values[i] = destination->objectID();
            break;
        case NSEntityDescription::PropertyKind::ToMany:
            break;
        }
    }
    return snapshot;
}

SnapshotRef ObjectAccess::currentSnapshot(NSManagedObject* object)
{
    return currentSnapshot(object, object->m_committed ? object->m_committed->version : 0);
}

static void requireValues(NSManagedObject* object)
{
    if (!ObjectAccess::hasFlag(object, Fault))
        return;
    NSManagedObjectContext* context = object->managedObjectContext();
    if (!context)
        NSException::raise(NSObjectInaccessibleException, "CoreData could not fulfill a fault for '%@'", object->objectID().get());
    ContextAccess::fireFault(context, object);
}

Ref<NSObject> ObjectAccess::value(NSManagedObject* object, int index)
{
    requireValues(object);
    NSRelationshipDescription* relationship = relationshipAt(object, index);
    if (relationship) {
        if (object->m_context && !ContextAccess::state(object->m_context).watched.empty())
            ContextAccess::processToManyChanges(object->m_context);
        if (relationship->isToMany())
            return liveToMany(object, index);
    }
    return object->m_values[static_cast<size_t>(index)];
}

Ref<NSObject> ObjectAccess::liveToMany(NSManagedObject* object, int index)
{
    requireValues(object);
    auto slot = static_cast<size_t>(index);
    NSRelationshipDescription* relationship = relationshipAt(object, index);
    Ref<NSObject>& live = object->m_values[slot];
    if (!live) {
        std::vector<Ref<NSManagedObject>> members;
        if (object->m_context)
            members = ContextAccess::loadToMany(object->m_context, object, relationship);
        live = makeRelationshipSet(relationship->isOrdered(), members);
    } else if (live.get() == emptyToMany()) {
        live = makeRelationshipSet(relationship->isOrdered(), {});
    }
    std::vector<ToManyState>& states = ensureToMany(object);
    ToManyState* state = nullptr;
    for (ToManyState& candidate : states) {
        if (candidate.propertyIndex == index)
            state = &candidate;
    }
    if (!state) {
        states.push_back({ index, mutationCount(live.get()), membersOf(live.get()) });
        if (object->m_context)
            ContextAccess::watch(object->m_context, object);
    }
    return live;
}

void ObjectAccess::resetToMany(NSManagedObject* object, int index, const std::vector<Ref<NSManagedObject>>& members)
{
    auto slot = static_cast<size_t>(index);
    NSRelationshipDescription* relationship = relationshipAt(object, index);
    Ref<NSObject>& live = object->m_values[slot];
    if (!live || live.get() == emptyToMany())
        live = makeRelationshipSet(relationship->isOrdered(), members);
    else
        replaceMembers(live.get(), members);
    if (std::vector<ToManyState>* states = object->m_toMany.get()) {
        for (ToManyState& state : *states) {
            if (state.propertyIndex == index) {
                state.known = members;
                state.seenMutations = mutationCount(live.get());
            }
        }
    }
}

// Changes a to-many relationship of `object` by one member, keeping the
// state of a handed-out set in step, with undo; no inverse upkeep.
static void changeMembership(NSManagedObject* object, int index, NSManagedObject* member, bool add)
{
    Ref<NSObject> live = ObjectAccess::liveToMany(object, index);
    std::vector<Ref<NSManagedObject>> before = membersOf(live.get());
    bool present = std::any_of(before.begin(), before.end(), [&](const Ref<NSManagedObject>& m) { return m.get() == member; });
    if (present == add)
        return;
    Ref<NSString> key = keyAt(object, index);
    bool observed = isObserved(object);
    if (observed)
        object->NSObject::willChangeValueForKey(key);
    if (add)
        addMember(live.get(), member);
    else
        removeMember(live.get(), member);
    for (ToManyState& state : ObjectAccess::ensureToMany(object)) {
        if (state.propertyIndex == index) {
            state.known = membersOf(live.get());
            state.seenMutations = mutationCount(live.get());
        }
    }
    ObjectAccess::markChanged(object, static_cast<size_t>(index));
    if (NSManagedObjectContext* context = object->managedObjectContext()) {
        ContextAccess::registerUndo(context, object, [index, before](NSManagedObject* target) {
            ObjectAccess::resetToMany(target, index, before);
            ObjectAccess::markChanged(target, static_cast<size_t>(index));
        });
    }
    if (observed)
        object->NSObject::didChangeValueForKey(key);
}

// Sets a to-one relationship of another object while keeping inverses of
// a change elsewhere: announced, tracked, with undo; no further upkeep.
static void setToOneRaw(NSManagedObject* object, int index, NSManagedObject* value)
{
    requireValues(object);
    if (ObjectAccess::values(object)[static_cast<size_t>(index)].get() == value)
        return;
    Ref<NSString> key = keyAt(object, index);
    bool observed = isObserved(object);
    if (observed)
        object->NSObject::willChangeValueForKey(key);
    ObjectAccess::setValue(object, index, value, false);
    if (observed)
        object->NSObject::didChangeValueForKey(key);
}

// Keeps the other side of `relationship` (of `object`) in step with
// `member` joining (or leaving) it.
static void updateInverse(NSManagedObject* object, NSRelationshipDescription* relationship, NSManagedObject* member, bool joined)
{
    NSRelationshipDescription* inverse = relationship->inverseRelationship();
    if (!inverse || !member)
        return;
    requireValues(member);
    int inverseIndex = member->entity()->indexOfProperty(inverse->name()->characters());
    if (inverseIndex < 0)
        return;
    if (inverse->isToMany()) {
        changeMembership(member, inverseIndex, object, joined);
        return;
    }
    auto* current = cast<NSManagedObject>(ObjectAccess::values(member)[static_cast<size_t>(inverseIndex)].get());
    if (!joined) {
        if (current == object)
            setToOneRaw(member, inverseIndex, nullptr);
        return;
    }
    if (current == object)
        return;
    // The member leaves its previous owner's side of the relationship.
    if (current) {
        requireValues(current);
        int forwardIndex = current->entity()->indexOfProperty(relationship->name()->characters());
        if (forwardIndex >= 0) {
            if (relationship->isToMany())
                changeMembership(current, forwardIndex, member, false);
            else if (ObjectAccess::values(current)[static_cast<size_t>(forwardIndex)].get() == member)
                setToOneRaw(current, forwardIndex, nullptr);
        }
    }
    setToOneRaw(member, inverseIndex, object);
}

static void checkRelationshipValue(NSManagedObject* object, NSRelationshipDescription* relationship, NSManagedObject* value)
{
    if (!value)
        return;
    if (!value->entity() || !value->entity()->isKindOfEntity(relationship->destinationEntity()))
        NSException::raise(NSInvalidArgumentException, "Unacceptable type of value for to-one relationship: property = \"%@\"; desired type = %@; given type = %@",
            relationship->name(), relationship->destinationEntity()->name(), value->entity() ? value->entity()->name() : nullptr);
    if (value->managedObjectContext() != object->managedObjectContext())
        NSException::raise(NSInvalidArgumentException, "Illegal attempt to establish a relationship '%@' between objects in different contexts", relationship->name());
}

void ObjectAccess::setValue(NSManagedObject* object, int index, NSObject* value, bool maintainInverse)
{
    requireValues(object);
    auto slot = static_cast<size_t>(index);
    NSRelationshipDescription* relationship = relationshipAt(object, index);
    if (relationship && relationship->isToMany()) {
        std::vector<Ref<NSManagedObject>> members = membersOf(value);
        for (const Ref<NSManagedObject>& member : members)
            checkRelationshipValue(object, relationship, member.get());
        if (!maintainInverse) {
            resetToMany(object, index, members);
            markChanged(object, slot);
            return;
        }
        Ref<NSObject> live = liveToMany(object, index);
        replaceMembers(live.get(), members);
        processToManyChanges(object);
        return;
    }
    Ref<NSObject> old = object->m_values[slot];
    if (relationship) {
        auto* destination = value ? dyn_cast<NSManagedObject>(value) : nullptr;
        if (value && !destination)
            NSException::raise(NSInvalidArgumentException, "Unacceptable type of value for to-one relationship: property = \"%@\"; given value = %@", relationship->name(), value);
        checkRelationshipValue(object, relationship, destination);
        if (old.get() == value)
            return;
    }
    object->m_values[slot] = value;
    markChanged(object, slot);
    if (NSManagedObjectContext* context = object->m_context) {
        ContextAccess::registerUndo(context, object, [index, old](NSManagedObject* target) {
            Ref<NSString> key = keyAt(target, index);
            target->willChangeValueForKey(key);
            ObjectAccess::setValue(target, index, old.get(), false);
            target->didChangeValueForKey(key);
        });
    }
    if (relationship && maintainInverse) {
        updateInverse(object, relationship, cast<NSManagedObject>(old.get()), false);
        updateInverse(object, relationship, cast<NSManagedObject>(value), true);
    }
}

void ObjectAccess::detachFromInverse(NSManagedObject* object, NSRelationshipDescription* relationship, NSManagedObject* destination)
{
    updateInverse(object, relationship, destination, false);
}

std::vector<Ref<NSManagedObject>> ObjectAccess::destinations(NSManagedObject* object, int index)
{
    Ref<NSObject> value = ObjectAccess::value(object, index);
    NSRelationshipDescription* relationship = relationshipAt(object, index);
    if (relationship->isToMany())
        return membersOf(value.get());
    std::vector<Ref<NSManagedObject>> result;
    if (auto* destination = cast<NSManagedObject>(value.get()))
        result.push_back(Ref<NSManagedObject>(destination));
    return result;
}

bool ObjectAccess::isToManyLoaded(const NSManagedObject* object, int index)
{
    if (object->m_flags & Fault)
        return false;
    return object->m_values[static_cast<size_t>(index)] != nullptr;
}

void ObjectAccess::processToManyChanges(NSManagedObject* object)
{
    std::vector<ToManyState>* states = object->m_toMany.get();
    if (!states)
        return;
    for (size_t i = 0; i < states->size(); ++i) {
        ToManyState& state = (*states)[i];
        NSObject* live = object->m_values[static_cast<size_t>(state.propertyIndex)].get();
        if (!live || live == emptyToMany() || mutationCount(live) == state.seenMutations)
            continue;
        int index = state.propertyIndex;
        std::vector<Ref<NSManagedObject>> before = std::move(state.known);
        std::vector<Ref<NSManagedObject>> after = membersOf(live);
        state.known = after;
        state.seenMutations = mutationCount(live);

        NSRelationshipDescription* relationship = relationshipAt(object, index);
        std::unordered_set<NSManagedObject*> beforeSet, afterSet;
        for (const Ref<NSManagedObject>& member : before)
            beforeSet.insert(member.get());
        for (const Ref<NSManagedObject>& member : after) {
            checkRelationshipValue(object, relationship, member.get());
            afterSet.insert(member.get());
        }
        bool changed = before.size() != after.size();
        for (size_t m = 0; !changed && m < before.size(); ++m)
            changed = before[m] != after[m];
        if (!changed)
            continue;
        Ref<NSString> key = keyAt(object, index);
        bool observed = isObserved(object);
        if (observed)
            object->NSObject::willChangeValueForKey(key);
        markChanged(object, static_cast<size_t>(index));
        if (NSManagedObjectContext* context = object->m_context) {
            ContextAccess::registerUndo(context, object, [index, before](NSManagedObject* target) {
                ObjectAccess::resetToMany(target, index, before);
                ObjectAccess::markChanged(target, static_cast<size_t>(index));
            });
        }
        for (const Ref<NSManagedObject>& member : before) {
            if (!afterSet.count(member.get()))
                updateInverse(object, relationship, member.get(), false);
        }
        for (const Ref<NSManagedObject>& member : after) {
            if (!beforeSet.count(member.get()))
                updateInverse(object, relationship, member.get(), true);
        }
        if (observed)
            object->NSObject::didChangeValueForKey(key);
        // The upkeep may have changed the list of handed-out sets.
        states = object->m_toMany.get();
    }
}

} // namespace coredata

using namespace coredata;

NSManagedObject::NSManagedObject() = default;

NSManagedObject::~NSManagedObject()
{
    if (m_registry && m_objectID)
        m_registry->remove(m_objectID.get(), this);
}

Ref<NSManagedObject> NSManagedObject::createWithEntity(NSEntityDescription* entity, NSManagedObjectContext* context)
{
    if (!entity)
        NSException::raise(NSInvalidArgumentException, "An NSManagedObject must have a valid NSEntityDescription.");
    if (entity->managedObjectModel())
        entity->managedObjectModel()->finalizeModel();
    if (entity->isAbstract())
        NSException::raise(NSInternalInconsistencyException, "Cannot create an instance of an abstract entity %@", entity->name());
    Ref<NSManagedObject> object = ObjectAccess::make(entity, nullptr);
    const std::vector<NSPropertyDescription*>& properties = entity->allProperties();
    object->m_values.resize(properties.size());
    for (size_t i = 0; i < properties.size(); ++i) {
        NSEntityDescription::PropertyKind kind = entity->propertyKind(i);
        if (kind == NSEntityDescription::PropertyKind::Attribute)
            object->m_values[i] = cast<NSAttributeDescription>(properties[i])->defaultValue();
        else if (kind == NSEntityDescription::PropertyKind::ToMany)
            object->m_values[i] = emptyToMany();
    }
    object->m_flags = 0;
    if (context)
        context->insertObject(object);
    return object;
}

Ref<NSManagedObjectID> NSManagedObject::objectID() const
{
    if (!m_objectID && m_entity) {
        // An inserted object gets its temporary ID when first asked.
        auto* self = const_cast<NSManagedObject*>(this);
        self->m_objectID = NSManagedObjectID::temporaryID(m_entity.get());
        if (m_context)
            ContextAccess::registerObject(m_context, self, m_objectID.get());
    }
    return m_objectID;
}

bool NSManagedObject::isInserted() const
{
    return m_flags & Inserted;
}

bool NSManagedObject::isUpdated() const
{
    return m_flags & Updated;
}

bool NSManagedObject::isDeleted() const
{
    return m_flags & Deleted;
}

bool NSManagedObject::isFault() const
{
    return m_flags & Fault;
}

bool NSManagedObject::hasChanges() const
{
    return m_flags & (Inserted | Updated | Deleted);
}

bool NSManagedObject::hasFaultForRelationshipNamed(NSString* name) const
{
    if (m_flags & Fault)
        return true;
    int index = m_entity ? m_entity->indexOfProperty(name->characters()) : -1;
    if (index < 0 || !dyn_cast<NSRelationshipDescription>(m_entity->allProperties()[static_cast<size_t>(index)]))
        NSException::raise(NSInvalidArgumentException, "%@ is not a relationship of the entity %@", name, m_entity ? m_entity->name() : nullptr);
    auto* relationship = cast<NSRelationshipDescription>(m_entity->allProperties()[static_cast<size_t>(index)]);
    NSObject* value = m_values[static_cast<size_t>(index)].get();
    if (relationship->isToMany())
        return !value;
    auto* destination = cast<NSManagedObject>(value);
    return destination && destination->isFault();
}

Ref<NSObject> NSManagedObject::valueForKey(NSString* key) const
{
    int index = m_entity && key ? m_entity->indexOfProperty(key->characters()) : -1;
    if (index < 0)
        return NSObject::valueForKey(key);
    willAccessValueForKey(key);
    Ref<NSObject> value = ObjectAccess::value(const_cast<NSManagedObject*>(this), index);
    didAccessValueForKey(key);
    return value;
}

void NSManagedObject::setValueForKey(NSObject* value, NSString* key)
{
    int index = m_entity && key ? m_entity->indexOfProperty(key->characters()) : -1;
    if (index < 0) {
        NSObject::setValueForKey(value, key);
        return;
    }
    willChangeValueForKey(key);
    ObjectAccess::setValue(this, index, value, true);
    didChangeValueForKey(key);
}

Ref<NSObject> NSManagedObject::primitiveValueForKey(NSString* key) const
{
    int index = m_entity && key ? m_entity->indexOfProperty(key->characters()) : -1;
    if (index < 0)
        return nullptr;
    return ObjectAccess::value(const_cast<NSManagedObject*>(this), index);
}

void NSManagedObject::setPrimitiveValue(NSObject* value, NSString* key)
{
    int index = m_entity && key ? m_entity->indexOfProperty(key->characters()) : -1;
    if (index < 0)
        NSException::raise(NSUndefinedKeyException, "[<%s %p> setPrimitiveValue:forKey:]: the entity %@ is not key value coding-compliant for the key \"%@\".",
            class_getName(getClass()), static_cast<const void*>(this), m_entity ? m_entity->name() : nullptr, key);
    ObjectAccess::setValue(this, index, value, true);
}

void NSManagedObject::willAccessValueForKey(NSString*) const
{
    requireValues(const_cast<NSManagedObject*>(this));
}

void NSManagedObject::didAccessValueForKey(NSString*) const
{
}

// Announcements passed on to key-value observing and not yet ended, on
// this thread: objects without observers skip observing's bookkeeping.
static std::vector<std::pair<const NSManagedObject*, Ref<NSString>>>& announcementsUnderWay()
{
    thread_local std::vector<std::pair<const NSManagedObject*, Ref<NSString>>> announcements;
    return announcements;
}

void NSManagedObject::willChangeValueForKey(NSString* key)
{
    if (m_flags & Fault)
        requireValues(this);
    if (!hasSideTableFlag(HasObservationInfo) || !key)
        return;
    announcementsUnderWay().push_back({ this, Ref<NSString>(key) });
    NSObject::willChangeValueForKey(key);
}

void NSManagedObject::didChangeValueForKey(NSString* key)
{
    // A value changed in place (a mutable attribute value) counts as a
    // change of the property.
    int index = m_entity && key ? m_entity->indexOfProperty(key->characters()) : -1;
    if (index >= 0 && !(m_flags & (Fault | Loading)) && m_entity->propertyKind(static_cast<size_t>(index)) == NSEntityDescription::PropertyKind::Attribute)
        ObjectAccess::markChanged(this, static_cast<size_t>(index));
    auto& announcements = announcementsUnderWay();
    if (announcements.empty() || !key)
        return;
    for (auto it = announcements.rbegin(); it != announcements.rend(); ++it) {
        if (it->first == this && it->second->isEqualToString(key)) {
            announcements.erase(std::next(it).base());
            NSObject::didChangeValueForKey(key);
            return;
        }
    }
}

static int toManyIndex(NSManagedObject* object, NSString* key, bool ordered, const char* method)
{
    int index = object->entity() && key ? object->entity()->indexOfProperty(key->characters()) : -1;
    auto* relationship = index >= 0 ? dyn_cast<NSRelationshipDescription>(object->entity()->allProperties()[static_cast<size_t>(index)]) : nullptr;
    if (!relationship || !relationship->isToMany() || relationship->isOrdered() != ordered)
        NSException::raise(NSInvalidArgumentException, "%s: %@ is not an %s to-many relationship of the entity %@", method, key, ordered ? "ordered" : "unordered",
            object->entity() ? object->entity()->name() : nullptr);
    return index;
}

Ref<NSMutableSet> NSManagedObject::mutableSetValueForKey(NSString* key)
{
    int index = toManyIndex(this, key, false, "-[NSManagedObject mutableSetValueForKey:]");
    return cast<NSMutableSet>(ObjectAccess::liveToMany(this, index));
}

Ref<NSMutableOrderedSet> NSManagedObject::mutableOrderedSetValueForKey(NSString* key)
{
    int index = toManyIndex(this, key, true, "-[NSManagedObject mutableOrderedSetValueForKey:]");
    return cast<NSMutableOrderedSet>(ObjectAccess::liveToMany(this, index));
}

Ref<NSDictionary> NSManagedObject::changedValues() const
{
    Ref<NSMutableDictionary> result = NSMutableDictionary::dictionary();
    if (!m_entity || (m_flags & Fault))
        return result;
    if (m_context)
        ContextAccess::processToManyChanges(m_context);
    const std::vector<NSPropertyDescription*>& properties = m_entity->allProperties();
    for (size_t i = 0; i < properties.size(); ++i) {
        if (!(m_flags & Inserted) && !ObjectAccess::isChanged(this, i))
            continue;
        NSObject* value = m_values[i].get();
        if (value == emptyToMany())
            value = nullptr;
        result->setObject(value ? value : NSNull::null(), properties[i]->name());
    }
    return result;
}

Ref<NSDictionary> NSManagedObject::committedValuesForKeys(NSArray* keys) const
{
    Ref<NSMutableDictionary> result = NSMutableDictionary::dictionary();
    if (!m_entity)
        return result;
    if (m_flags & Fault)
        requireValues(const_cast<NSManagedObject*>(this));
    if (!m_committed)
        return result;
    const std::vector<NSPropertyDescription*>& properties = m_entity->allProperties();
    for (size_t i = 0; i < properties.size(); ++i) {
        auto* relationship = dyn_cast<NSRelationshipDescription>(properties[i]);
        if (relationship && relationship->isToMany())
            continue;
        if (keys && !keys->containsObject(properties[i]->name()))
            continue;
        Ref<NSObject> value = i < m_committed->values.size() ? m_committed->values[i] : nullptr;
        if (relationship && value && m_context)
            value = ContextAccess::objectForID(m_context, cast<NSManagedObjectID>(value.get()));
        result->setObject(value ? value.get() : NSNull::null(), properties[i]->name());
    }
    return result;
}

bool NSManagedObject::validateForInsert(Ref<NSError>* error)
{
    return validateObject(this, error);
}

bool NSManagedObject::validateForUpdate(Ref<NSError>* error)
{
    return validateObject(this, error);
}

bool NSManagedObject::validateForDelete(Ref<NSError>* error)
{
    return validateDeletion(this, error);
}

Ref<NSString> NSManagedObject::description() const
{
    Ref<NSMutableString> text = NSMutableString::string();
    text->appendFormat("<%s: %p> (entity: %@; id: %@; data: ", class_getName(getClass()), static_cast<const void*>(this),
        m_entity ? m_entity->name() : nullptr, m_objectID ? m_objectID->description().get() : nullptr);
    if (m_flags & Fault) {
        text->appendString(NSSTR("<fault>)"));
        return text;
    }
    text->appendString(NSSTR("{"));
    const std::vector<NSPropertyDescription*>* properties = m_entity ? &m_entity->allProperties() : nullptr;
    for (size_t i = 0; properties && i < properties->size() && i < m_values.size(); ++i) {
        NSObject* value = m_values[i].get();
        text->appendFormat("\n    %@ = ", (*properties)[i]->name());
        if (auto* relationship = dyn_cast<NSRelationshipDescription>((*properties)[i])) {
            if (relationship->isToMany())
                text->appendString(value && value != emptyToMany() ? NSSTR("(...)") : NSSTR("( )"));
            else if (auto* destination = cast<NSManagedObject>(value))
                text->appendString(destination->objectID()->description());
            else
                text->appendString(NSSTR("nil"));
            continue;
        }
        text->appendString(value ? value->description().get() : NSSTR("nil"));
    }
    text->appendString(NSSTR("\n})"));
    return text;
}
