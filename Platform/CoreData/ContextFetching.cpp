// ContextFetching.cpp: fetch requests: the store's rows (or the parent
// context's results) become the context's objects; what the store could
// not apply, and the context's own unsaved changes, are applied in memory.
#include "CoreDataInternal.h"
#include "RelationshipSets.h"
#include "StoreBackend.h"

#include <CoreData/CoreDataErrors.h>
#include <CoreData/NSAttributeDescription.h>
#include <CoreData/NSEntityDescription.h>
#include <CoreData/NSExpressionDescription.h>
#include <CoreData/NSFetchRequest.h>
#include <CoreData/NSManagedObjectModel.h>
#include <CoreData/NSPersistentStore.h>
#include <CoreData/NSPersistentStoreCoordinator.h>
#include <CoreData/NSRelationshipDescription.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSComparisonPredicate.h>
#include <Foundation/NSCompoundPredicate.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSException.h>
#include <Foundation/NSExpression.h>
#include <Foundation/NSNull.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSOrderedSet.h>
#include <Foundation/NSPredicate.h>
#include <Foundation/NSSet.h>
#include <Foundation/NSSortDescriptor.h>

#include <algorithm>
#include <unordered_set>

// An object seen with its values as stored, for predicates on the store's
// view of an object that has unsaved changes.
class _NSStoredValues final : public NSObject {
    OBJC_CLASS(_NSStoredValues, NSObject)
public:
    _NSStoredValues(NSManagedObject* object, coredata::SnapshotRef snapshot)
        : m_object(object)
        , m_snapshot(std::move(snapshot))
    {
    }

    Ref<NSObject> valueForKey(NSString* key) const override
    {
        int index = key ? m_object->entity()->indexOfProperty(key->characters()) : -1;
        auto* relationship = index >= 0 ? dyn_cast<NSRelationshipDescription>(m_object->entity()->allProperties()[static_cast<size_t>(index)]) : nullptr;
        if (index < 0 || (relationship && relationship->isToMany()) || static_cast<size_t>(index) >= m_snapshot->values.size())
            return m_object->valueForKey(key);
        Ref<NSObject> value = m_snapshot->values[static_cast<size_t>(index)];
        if (relationship && value && m_object->managedObjectContext())
            return m_object->managedObjectContext()->objectWithID(cast<NSManagedObjectID>(value.get()));
        return value;
    }

private:
    Ref<NSManagedObject> m_object;
    coredata::SnapshotRef m_snapshot;
};

OBJC_REGISTER_CLASS(_NSStoredValues)

namespace coredata {

namespace {

using ConstantMap = std::function<Ref<NSObject>(NSObject*)>;

Ref<NSExpression> mapExpression(NSExpression* expression, const ConstantMap& map)
{
    switch (expression->expressionType()) {
    case NSConstantValueExpressionType:
        return NSExpression::expressionForConstantValue(map(expression->constantValue()));
    case NSAggregateExpressionType: {
        Ref<NSMutableArray> elements = NSMutableArray::array();
        for (NSObject* element : *expression->collection())
            elements->addObject(mapExpression(cast<NSExpression>(element), map));
        return NSExpression::expressionForAggregate(elements);
    }
    case NSEvaluatedObjectExpressionType:
    case NSKeyPathExpressionType:
    case NSVariableExpressionType:
        break;
    }
    return Ref<NSExpression>(expression);
}

// The predicate with each constant (and each element of a constant
// collection) passed through `map`.
Ref<NSPredicate> mapConstants(NSPredicate* predicate, const ConstantMap& map)
{
    if (!predicate)
        return nullptr;
    if (auto* comparison = dyn_cast<NSComparisonPredicate>(predicate)) {
        return NSComparisonPredicate::predicateWithLeftExpression(mapExpression(comparison->leftExpression(), map), mapExpression(comparison->rightExpression(), map),
            comparison->comparisonPredicateModifier(), comparison->predicateOperatorType(), comparison->options());
    }
    if (auto* compound = dyn_cast<NSCompoundPredicate>(predicate)) {
        Ref<NSMutableArray> subpredicates = NSMutableArray::array();
        for (NSObject* sub : *compound->subpredicates())
            subpredicates->addObject(mapConstants(cast<NSPredicate>(sub), map));
        return make<NSCompoundPredicate>(compound->compoundPredicateType(), subpredicates.get());
    }
    return Ref<NSPredicate>(predicate);
}

// Maps single values and the elements of collections.
ConstantMap elementwise(std::function<Ref<NSObject>(NSObject*)> single)
{
    return [single = std::move(single)](NSObject* value) -> Ref<NSObject> {
        if (auto* array = dyn_cast<NSArray>(value)) {
            Ref<NSMutableArray> mapped = NSMutableArray::array();
            for (NSObject* element : *array)
                mapped->addObject(single(element));
            return mapped;
        }
        if (auto* set = dyn_cast<NSSet>(value)) {
            Ref<NSMutableSet> mapped = NSMutableSet::set();
            for (NSObject* element : *set)
                mapped->addObject(single(element));
            return mapped;
        }
        if (auto* orderedSet = dyn_cast<NSOrderedSet>(value)) {
            Ref<NSMutableArray> mapped = NSMutableArray::array();
            for (NSObject* element : *orderedSet)
                mapped->addObject(single(element));
            return mapped;
        }
        return single(value);
    };
}

// For the store: managed objects become their IDs.
Ref<NSPredicate> predicateForStore(NSPredicate* predicate)
{
    return mapConstants(predicate, elementwise([](NSObject* value) -> Ref<NSObject> {
        if (auto* object = dyn_cast<NSManagedObject>(value))
            return object->objectID();
        return Ref<NSObject>(value);
    }));
}

// For memory: IDs and other contexts' objects become this context's
// objects, which compare by identity.
Ref<NSPredicate> predicateForMemory(NSManagedObjectContext* context, NSPredicate* predicate)
{
    return mapConstants(predicate, elementwise([context](NSObject* value) -> Ref<NSObject> {
        if (auto* objectID = dyn_cast<NSManagedObjectID>(value))
            return context->objectWithID(objectID);
        if (auto* object = dyn_cast<NSManagedObject>(value); object && object->managedObjectContext() != context) {
            Ref<NSManagedObjectID> objectID = object->objectID();
            return objectID->isTemporaryID() ? Ref<NSObject>(value) : Ref<NSObject>(context->objectWithID(objectID));
        }
        return Ref<NSObject>(value);
    }));
}

Ref<NSEntityDescription> entityOfRequest(NSManagedObjectContext* context, NSFetchRequest* request)
{
    if (NSEntityDescription* entity = request->entity())
        return Ref<NSEntityDescription>(entity);
    if (request->entityName()) {
        if (Ref<NSEntityDescription> entity = NSEntityDescription::entityForName(request->entityName(), context))
            return entity;
    }
    NSException::raise(NSInvalidArgumentException, "executeFetchRequest:error: A fetch request must have an entity.");
}

bool isRelevant(NSManagedObject* object, NSEntityDescription* entity, bool includesSubentities)
{
    return includesSubentities ? object->entity()->isKindOfEntity(entity) : object->entity() == entity;
}

// The object for a fetched row: the registered one, or a new one keeping
// the row (as a fault unless values are asked for).
Ref<NSManagedObject> materialize(NSManagedObjectContext* context, const FetchedRow& row, bool asFault)
{
    Ref<NSManagedObject> object = context->objectWithID(row.objectID);
    if (row.snapshot && object->isFault() && !ObjectAccess::hasFlag(object, Invalidated)) {
        ObjectAccess::setCommitted(object, row.snapshot);
        if (!asFault) {
            ObjectAccess::setFlag(object, Loading, true);
            ObjectAccess::fulfill(object, row.snapshot);
            ObjectAccess::setFlag(object, Loading, false);
            object->awakeFromFetch();
        }
    }
    return object;
}

struct StoreRows {
    std::vector<FetchedRow> rows;
    bool predicateApplied { true };
    bool sortApplied { true };
    bool windowApplied { true };
};

bool fetchFromStores(NSPersistentStoreCoordinator* coordinator, FetchPlan plan, StoreRows& result, Ref<NSError>* error)
{
    Ref<NSArray> stores = coordinator->persistentStores();
    if (stores->count() > 1) {
        plan.limit = 0;
        plan.offset = 0;
    }
    Locker locker { coordinator->storeLock() };
    for (NSObject* object : *stores) {
        FetchResult fetched;
        if (!cast<NSPersistentStore>(object)->backend().fetch(plan, fetched, error))
            return false;
        result.predicateApplied = result.predicateApplied && fetched.predicateApplied;
        result.sortApplied = result.sortApplied && fetched.sortApplied && stores->count() == 1;
        result.windowApplied = result.windowApplied && fetched.windowApplied && stores->count() == 1;
        for (FetchedRow& row : fetched.rows)
            result.rows.push_back(std::move(row));
    }
    if (!stores->count())
        result.windowApplied = false;
    return true;
}

void sortObjects(std::vector<Ref<NSManagedObject>>& objects, NSArray* sortDescriptors)
{
    if (!sortDescriptors || !sortDescriptors->count())
        return;
    std::stable_sort(objects.begin(), objects.end(), [sortDescriptors](const Ref<NSManagedObject>& a, const Ref<NSManagedObject>& b) {
        for (NSObject* descriptor : *sortDescriptors) {
            NSComparisonResult order = cast<NSSortDescriptor>(descriptor)->compareObject(a.get(), b.get());
            if (order != NSOrderedSame)
                return order == NSOrderedAscending;
        }
        return false;
    });
}

void applyWindow(std::vector<Ref<NSManagedObject>>& objects, NSUInteger offset, NSUInteger limit)
{
    if (offset) {
        if (offset >= objects.size())
            objects.clear();
        else
            objects.erase(objects.begin(), objects.begin() + static_cast<ptrdiff_t>(offset));
    }
    if (limit && objects.size() > limit)
        objects.resize(limit);
}

// Loads the relationships of the key paths for all the objects at once.
void prefetch(NSManagedObjectContext* context, const std::vector<Ref<NSManagedObject>>& objects, NSEntityDescription* entity, NSString* keyPath);

void fulfillFaults(NSManagedObjectContext* context, const std::vector<Ref<NSManagedObject>>& objects)
{
    std::vector<Ref<NSManagedObjectID>> faultIDs;
    for (const Ref<NSManagedObject>& object : objects) {
        if (object->isFault() && !ObjectAccess::committed(object))
            faultIDs.push_back(object->objectID());
    }
    if (faultIDs.empty())
        return;
    ContextState& state = ContextAccess::state(context);
    if (!state.coordinator) {
        for (const Ref<NSManagedObject>& object : objects) {
            if (object->isFault())
                ContextAccess::fireFault(context, object);
        }
        return;
    }
    // One fetch per entity tree for the faults.
    std::vector<NSEntityDescription*> roots;
    for (const Ref<NSManagedObjectID>& objectID : faultIDs) {
        if (std::find(roots.begin(), roots.end(), objectID->entity()->rootEntity()) == roots.end())
            roots.push_back(objectID->entity()->rootEntity());
    }
    for (NSEntityDescription* root : roots) {
        Ref<NSMutableArray> ids = NSMutableArray::array();
        for (const Ref<NSManagedObjectID>& objectID : faultIDs) {
            if (objectID->entity()->rootEntity() == root)
                ids->addObject(objectID.get());
        }
        for (NSUInteger start = 0; start < ids->count(); start += 400) {
            Ref<NSArray> chunk = ids->subarrayWithRange(NSMakeRange(start, std::min<NSUInteger>(400, ids->count() - start)));
            FetchPlan plan;
            plan.entity = root;
            Ref<NSPredicate> predicate = NSPredicate::predicateWithFormat("SELF IN %@", chunk.get());
            plan.predicate = predicate.get();
            StoreRows rows;
            Ref<NSError> error;
            if (!fetchFromStores(state.coordinator, plan, rows, &error))
                return;
            for (const FetchedRow& row : rows.rows)
                materialize(context, row, false);
        }
    }
}

void prefetch(NSManagedObjectContext* context, const std::vector<Ref<NSManagedObject>>& objects, NSEntityDescription* entity, NSString* keyPath)
{
    NSRange dot = keyPath->rangeOfString(NSSTR("."));
    Ref<NSString> key = dot.location == NSNotFound ? Ref<NSString>(keyPath) : keyPath->substringToIndex(dot.location);
    auto* relationship = dyn_cast<NSRelationshipDescription>(entity->propertyNamed(key));
    if (!relationship || objects.empty())
        return;
    fulfillFaults(context, objects);
    ContextState& state = ContextAccess::state(context);
    std::vector<Ref<NSManagedObject>> destinations;
    std::unordered_set<NSManagedObject*> seen;
    auto collect = [&](const Ref<NSManagedObject>& destination) {
        if (destination && seen.insert(destination.get()).second)
            destinations.push_back(destination);
    };
    if (relationship->isToMany() && state.coordinator) {
        // The members of every source not loaded yet, one query per store.
        std::vector<Ref<NSManagedObject>> sources;
        std::vector<NSManagedObjectID*> sourceIDs;
        for (const Ref<NSManagedObject>& object : objects) {
            int index = object->entity()->indexOfProperty(key->characters());
            if (index < 0 || object->isFault() || ObjectAccess::isToManyLoaded(object, index))
                continue;
            sources.push_back(object);
            sourceIDs.push_back(ObjectAccess::existingObjectID(object));
        }
        std::vector<std::vector<Ref<NSManagedObjectID>>> members;
        Ref<NSPersistentStore> store = state.coordinator->defaultStore();
        if (store && !sources.empty()) {
            Ref<NSError> error;
            Locker locker { state.coordinator->storeLock() };
            if (!store->backend().toManyMembers(sourceIDs, relationship, members, &error))
                members.clear();
        }
        for (size_t i = 0; i < members.size(); ++i) {
            std::vector<Ref<NSManagedObject>> memberObjects;
            for (const Ref<NSManagedObjectID>& memberID : members[i])
                memberObjects.push_back(context->objectWithID(memberID));
            int index = sources[i]->entity()->indexOfProperty(key->characters());
            ObjectAccess::setFlag(sources[i], Loading, true);
            ObjectAccess::values(sources[i])[static_cast<size_t>(index)] = makeRelationshipSet(relationship->isOrdered(), memberObjects);
            ObjectAccess::setFlag(sources[i], Loading, false);
        }
    }
    for (const Ref<NSManagedObject>& object : objects) {
        int index = object->entity()->indexOfProperty(key->characters());
        if (index < 0)
            continue;
        for (const Ref<NSManagedObject>& destination : ObjectAccess::destinations(object, index))
            collect(destination);
    }
    fulfillFaults(context, destinations);
    if (dot.location != NSNotFound)
        prefetch(context, destinations, relationship->destinationEntity(), keyPath->substringFromIndex(dot.location + 1));
}

// The value of a dictionary result's property for a row.
Ref<NSObject> propertyValueOfRow(NSObject* property, const FetchedRow& row)
{
    NSEntityDescription* entity = row.objectID->entity();
    if (auto* expression = dyn_cast<NSExpressionDescription>(property)) {
        if (expression->expression() && expression->expression()->expressionType() == NSEvaluatedObjectExpressionType)
            return row.objectID;
        if (expression->expression() && expression->expression()->expressionType() == NSKeyPathExpressionType)
            property = expression->expression()->keyPath();
        else
            return nullptr;
    }
    NSString* name = dyn_cast<NSString>(property);
    if (auto* description = dyn_cast<NSPropertyDescription>(property))
        name = description->name();
    int index = name ? entity->indexOfProperty(name->characters()) : -1;
    if (index < 0 || !row.snapshot || static_cast<size_t>(index) >= row.snapshot->values.size())
        return nullptr;
    return row.snapshot->values[static_cast<size_t>(index)];
}

NSString* resultKeyOf(NSObject* property)
{
    if (auto* description = dyn_cast<NSPropertyDescription>(property))
        return description->name();
    return dyn_cast<NSString>(property);
}

struct FetchOutcome {
    std::vector<Ref<NSManagedObject>> objects;
    // Dictionary results straight from the rows, when no object was needed.
    std::vector<FetchedRow> rows;
    bool fromRows { false };
};

bool runFetch(NSManagedObjectContext* context, NSFetchRequest* request, NSEntityDescription* entity, bool wantsDictionaries, FetchOutcome& outcome, Ref<NSError>* error)
{
    ContextState& state = ContextAccess::state(context);
    NSPredicate* predicate = request->predicate();
    bool includesSubentities = request->includesSubentities();
    bool includesPending = request->includesPendingChanges() && !wantsDictionaries;
    bool hasPending = false;
    if (includesPending) {
        for (const ObjectSet* set : { &state.inserted, &state.updated, &state.deleted }) {
            for (const Ref<NSManagedObject>& object : set->objects())
                hasPending = hasPending || isRelevant(object, entity, includesSubentities);
        }
    }

    std::vector<Ref<NSManagedObject>> objects;
    bool predicateApplied = true;
    bool sortApplied = true;
    bool windowApplied = true;

    if (state.parent) {
        // The parent fetches (with its own unsaved changes); this context
        // then applies its own.
        Ref<NSFetchRequest> parentRequest = cast<NSFetchRequest>(request->copy());
        parentRequest->setEntity(entity);
        parentRequest->setResultType(NSManagedObjectIDResultType);
        parentRequest->setPredicate(predicateForStore(predicate));
        if (hasPending) {
            parentRequest->setFetchLimit(0);
            parentRequest->setFetchOffset(0);
        }
        Ref<NSArray> ids;
        Ref<NSError> parentError;
        Ref<NSManagedObjectContext> parent = state.parent;
        parent->performBlockAndWait([&] { ids = ContextAccess::executeFetch(parent, parentRequest, &parentError); });
        if (!ids)
            return fail(error, parentError);
        for (NSObject* objectID : *ids)
            objects.push_back(context->objectWithID(cast<NSManagedObjectID>(objectID)));
        windowApplied = !hasPending;
    } else {
        if (!state.coordinator)
            NSException::raise(NSInternalInconsistencyException, "This NSManagedObjectContext has a nil persistentStoreCoordinator and no parent context; it cannot fetch.");
        Ref<NSPredicate> storePredicate = predicateForStore(predicate);
        FetchPlan plan;
        plan.entity = entity;
        plan.includesSubentities = includesSubentities;
        plan.predicate = storePredicate.get();
        plan.sortDescriptors = request->sortDescriptors();
        plan.limit = hasPending ? 0 : request->fetchLimit();
        plan.offset = hasPending ? 0 : request->fetchOffset();
        plan.wantsSnapshots = request->resultType() != NSManagedObjectIDResultType && request->resultType() != NSCountResultType;
        StoreRows rows;
        if (!fetchFromStores(state.coordinator, plan, rows, error))
            return false;
        predicateApplied = rows.predicateApplied;
        sortApplied = rows.sortApplied;
        windowApplied = rows.windowApplied || (!request->fetchLimit() && !request->fetchOffset());
        if (wantsDictionaries && predicateApplied) {
            outcome.rows = std::move(rows.rows);
            if (!sortApplied || !windowApplied) {
                // Order and window need the values: take the objects' way.
                for (const FetchedRow& row : outcome.rows)
                    objects.push_back(materialize(context, row, true));
                outcome.rows.clear();
            } else {
                outcome.fromRows = true;
                return true;
            }
        } else {
            objects.reserve(rows.rows.size());
            state.registry->reserve(rows.rows.size());
            for (const FetchedRow& row : rows.rows)
                objects.push_back(materialize(context, row, request->returnsObjectsAsFaults()));
        }
    }

    Ref<NSPredicate> memoryPredicate = predicate && (!predicateApplied || hasPending) ? predicateForMemory(context, predicate) : nullptr;
    if (!predicateApplied && memoryPredicate) {
        std::erase_if(objects, [&](const Ref<NSManagedObject>& object) {
            // Without pending changes the store's values decide.
            const SnapshotRef& stored = ObjectAccess::committed(object);
            if (!includesPending && object->hasChanges() && stored)
                return !memoryPredicate->evaluateWithObject(make<_NSStoredValues>(object, stored));
            return !memoryPredicate->evaluateWithObject(object);
        });
    }
    if (hasPending) {
        std::unordered_set<NSManagedObject*> present;
        std::erase_if(objects, [&](const Ref<NSManagedObject>& object) {
            if (object->isDeleted() || ObjectAccess::hasFlag(object, Invalidated))
                return true;
            if (object->isUpdated() && memoryPredicate && !memoryPredicate->evaluateWithObject(object))
                return true;
            present.insert(object.get());
            return false;
        });
        for (const ObjectSet* set : { &state.updated, &state.inserted }) {
            for (const Ref<NSManagedObject>& object : set->objects()) {
                if (!isRelevant(object, entity, includesSubentities) || present.count(object.get()) || object->isDeleted())
                    continue;
                if (memoryPredicate && !memoryPredicate->evaluateWithObject(object))
                    continue;
                present.insert(object.get());
                objects.push_back(object);
            }
        }
    } else {
        std::erase_if(objects, [](const Ref<NSManagedObject>& object) { return ObjectAccess::hasFlag(object, Invalidated); });
    }
    if (!sortApplied || hasPending)
        sortObjects(objects, request->sortDescriptors());
    if (!windowApplied)
        applyWindow(objects, request->fetchOffset(), request->fetchLimit());
    outcome.objects = std::move(objects);
    return true;
}

} // namespace

Ref<NSArray> ContextAccess::executeFetch(NSManagedObjectContext* context, NSFetchRequest* request, Ref<NSError>* error)
{
    if (error)
        *error = nullptr;
    if (!request)
        NSException::raise(NSInvalidArgumentException, "%s: nil fetch request", "-[NSManagedObjectContext executeFetchRequest:error:]");
    Ref<NSManagedObjectContext> protectedContext(context);
    context->processPendingChanges();
    Ref<NSEntityDescription> entity = entityOfRequest(context, request);
    NSFetchRequestResultType resultType = request->resultType();
    FetchOutcome outcome;
    if (!runFetch(context, request, entity, resultType == NSDictionaryResultType, outcome, error))
        return nullptr;

    if (resultType == NSCountResultType)
        return NSArray::arrayWithObject(NSNumber::numberWithUnsignedInteger(static_cast<NSUInteger>(outcome.objects.size())));
    if (resultType == NSManagedObjectIDResultType) {
        Ref<NSMutableArray> ids = NSMutableArray::arrayWithCapacity(static_cast<NSUInteger>(outcome.objects.size()));
        for (const Ref<NSManagedObject>& object : outcome.objects)
            ids->addObject(object->objectID());
        return ids;
    }
    if (resultType == NSDictionaryResultType) {
        Ref<NSArray> properties = request->propertiesToFetch();
        if (!properties) {
            Ref<NSMutableArray> attributes = NSMutableArray::array();
            for (NSPropertyDescription* property : entity->allProperties()) {
                if (dyn_cast<NSAttributeDescription>(property))
                    attributes->addObject(property);
            }
            properties = attributes;
        }
        Ref<NSMutableArray> results = NSMutableArray::array();
        auto addDictionary = [&](const FetchedRow& row) {
            Ref<NSMutableDictionary> dictionary = NSMutableDictionary::dictionary();
            for (NSObject* property : *properties) {
                NSString* key = resultKeyOf(property);
                Ref<NSObject> value = propertyValueOfRow(property, row);
                if (key && value)
                    dictionary->setObject(value, key);
            }
            results->addObject(dictionary);
        };
        if (outcome.fromRows) {
            for (const FetchedRow& row : outcome.rows)
                addDictionary(row);
        } else {
            for (const Ref<NSManagedObject>& object : outcome.objects) {
                if (object->isFault())
                    ContextAccess::fireFault(context, object);
                addDictionary({ object->objectID(), ObjectAccess::currentSnapshot(object) });
            }
        }
        return results;
    }

    if (NSArray* keyPaths = request->relationshipKeyPathsForPrefetching()) {
        for (NSObject* keyPath : *keyPaths) {
            if (auto* path = dyn_cast<NSString>(keyPath))
                prefetch(context, outcome.objects, entity, path);
        }
    }
    if (!request->returnsObjectsAsFaults()) {
        for (const Ref<NSManagedObject>& object : outcome.objects) {
            if (object->isFault() && !ObjectAccess::hasFlag(object, Invalidated))
                ContextAccess::fireFault(context, object);
        }
    }
    Ref<NSMutableArray> results = NSMutableArray::arrayWithCapacity(static_cast<NSUInteger>(outcome.objects.size()));
    for (const Ref<NSManagedObject>& object : outcome.objects)
        results->addObject(object.get());
    return results;
}

NSUInteger ContextAccess::countForFetchRequest(NSManagedObjectContext* context, NSFetchRequest* request, Ref<NSError>* error)
{
    Ref<NSFetchRequest> countRequest = cast<NSFetchRequest>(request->copy());
    countRequest->setResultType(NSManagedObjectIDResultType);
    Ref<NSArray> ids = executeFetch(context, countRequest, error);
    return ids ? ids->count() : NSNotFound;
}

} // namespace coredata

Ref<NSArray> NSManagedObjectContext::executeFetchRequest(NSFetchRequest* request, Ref<NSError>* error)
{
    return coredata::ContextAccess::executeFetch(this, request, error);
}
