// NSManagedObjectContext.cpp: queues, objects and their registration,
// faults, changes, undo, refreshing and merging. Fetching and saving are
// in ContextFetching.cpp and ContextSaving.cpp.
#include <CoreData/NSManagedObjectContext.h>

#include "CoreDataInternal.h"
#include "RelationshipSets.h"
#include "StoreBackend.h"

#include <CoreData/CoreDataErrors.h>
#include <CoreData/NSAttributeDescription.h>
#include <CoreData/NSEntityDescription.h>
#include <CoreData/NSManagedObjectModel.h>
#include <CoreData/NSMergePolicy.h>
#include <CoreData/NSPersistentStore.h>
#include <CoreData/NSPersistentStoreCoordinator.h>
#include <CoreData/NSRelationshipDescription.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSException.h>
#include <Foundation/NSNotification.h>
#include <Foundation/NSNotificationCenter.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSSet.h>
#include <Foundation/NSThread.h>
#include <Foundation/NSUndoManager.h>

#include <algorithm>

OBJC_REGISTER_CLASS(NSManagedObjectContext)

namespace coredata {

namespace {

// The contexts whose blocks this thread is running, innermost last: a
// context in it may be entered again without waiting.
std::vector<const NSManagedObjectContext*>& performingContexts()
{
    thread_local std::vector<const NSManagedObjectContext*> contexts;
    return contexts;
}

struct PerformingScope {
    explicit PerformingScope(const NSManagedObjectContext* context) { performingContexts().push_back(context); }
    ~PerformingScope() { performingContexts().pop_back(); }
};

bool isPerforming(const NSManagedObjectContext* context)
{
    const std::vector<const NSManagedObjectContext*>& contexts = performingContexts();
    return std::find(contexts.begin(), contexts.end(), context) != contexts.end();
}

} // namespace

void ContextAccess::registerObject(NSManagedObjectContext* context, NSManagedObject* object, NSManagedObjectID* objectID)
{
    state(context).registry->add(objectID, object);
}

void ContextAccess::reregisterObject(NSManagedObjectContext* context, NSManagedObject* object, NSManagedObjectID* oldID, NSManagedObjectID* newID)
{
    ContextState& contextState = state(context);
    if (oldID)
        contextState.registry->remove(oldID, object);
    ObjectAccess::setObjectID(object, newID);
    contextState.registry->add(newID, object);
}

void ContextAccess::invalidateObject(NSManagedObjectContext* context, NSManagedObject* object)
{
    ContextState& contextState = state(context);
    if (NSManagedObjectID* objectID = ObjectAccess::existingObjectID(object))
        contextState.registry->remove(objectID, object);
    contextState.inserted.remove(object);
    contextState.updated.remove(object);
    contextState.deleted.remove(object);
    contextState.watched.remove(object);
    ObjectAccess::clearToMany(object);
    ObjectAccess::setFlag(object, Inserted, false);
    ObjectAccess::setFlag(object, Updated, false);
    ObjectAccess::setFlag(object, Invalidated, true);
    ObjectAccess::setContext(object, nullptr, nullptr);
}

void ContextAccess::objectDidChange(NSManagedObjectContext* context, NSManagedObject* object)
{
    ContextState& contextState = state(context);
    uint32_t flags = ObjectAccess::flags(object);
    if (flags & Loading)
        return;
    if (!(flags & (Inserted | Deleted))) {
        contextState.updated.add(object);
        contextState.pendingUpdated.add(object);
    }
    if (context->concurrencyType() == NSMainQueueConcurrencyType && !contextState.endOfEventScheduled) {
        // The end of the main thread's event processes what changed in it.
        contextState.endOfEventScheduled = true;
        Weak<NSManagedObjectContext> weakContext(context);
        dispatch_async(dispatch_get_main_queue(), [weakContext] {
            if (Ref<NSManagedObjectContext> strongContext = weakContext.lock()) {
                state(strongContext).endOfEventScheduled = false;
                strongContext->processPendingChanges();
            }
        });
    }
}

void ContextAccess::registerUndo(NSManagedObjectContext* context, NSManagedObject* object, std::function<void(NSManagedObject*)> action)
{
    ContextState& contextState = state(context);
    NSUndoManager* manager = contextState.undoManager.get();
    if (!manager || !manager->isUndoRegistrationEnabled() || (ObjectAccess::flags(object) & Loading))
        return;
    manager->registerUndoWithTarget(object, [action = std::move(action)](NSObject* target) { action(cast<NSManagedObject>(target)); });
}

void ContextAccess::watch(NSManagedObjectContext* context, NSManagedObject* object)
{
    state(context).watched.add(object);
}

void ContextAccess::processToManyChanges(NSManagedObjectContext* context)
{
    ContextState& contextState = state(context);
    if (contextState.processingPendingChanges || contextState.watched.empty())
        return;
    contextState.processingPendingChanges = true;
    try {
        // Changes made here may hand out more sets; the copy is what was
        // watched on entry.
        std::vector<Ref<NSManagedObject>> watched = contextState.watched.objects();
        for (const Ref<NSManagedObject>& object : watched) {
            if (!ObjectAccess::hasFlag(object, Fault))
                ObjectAccess::processToManyChanges(object);
        }
    } catch (...) {
        contextState.processingPendingChanges = false;
        throw;
    }
    contextState.processingPendingChanges = false;
}

SnapshotRef ContextAccess::sourceSnapshot(NSManagedObjectContext* context, NSManagedObjectID* objectID, Ref<NSError>* error)
{
    ContextState& contextState = state(context);
    if (contextState.parent) {
        SnapshotRef snapshot;
        Ref<NSManagedObjectContext> parent = contextState.parent;
        parent->performBlockAndWait([&] {
            Ref<NSManagedObject> object = parent->objectRegisteredForID(objectID);
            if (!object && !objectID->isTemporaryID())
                object = parent->objectWithID(objectID);
            if (!object || object->isDeleted())
                return;
            try {
                if (object->isFault())
                    fireFault(parent, object);
            } catch (const ObjCException&) {
                return;
            }
            snapshot = ObjectAccess::currentSnapshot(object);
        });
        return snapshot;
    }
    if (!contextState.coordinator || objectID->isTemporaryID())
        return nullptr;
    Ref<NSPersistentStore> store = contextState.coordinator->storeWithIdentity(objectID->storeIdentity());
    if (!store)
        return nullptr;
    SnapshotRef snapshot;
    Locker locker { contextState.coordinator->storeLock() };
    if (!store->backend().snapshot(objectID, snapshot, error))
        return nullptr;
    return snapshot;
}

void ContextAccess::fireFault(NSManagedObjectContext* context, NSManagedObject* object)
{
    Ref<NSManagedObject> protectedObject(object);
    Ref<NSManagedObjectID> objectID = object->objectID();
    Ref<NSError> error;
    // A fault a fetch made keeps the row it was fetched with.
    SnapshotRef snapshot = ObjectAccess::committed(object);
    if (!snapshot)
        snapshot = sourceSnapshot(context, objectID, &error);
    if (!snapshot) {
        if (error && ((error->domain()->isEqualToString(NSSQLiteErrorDomain) && error->code() == 11) || (error->domain()->isEqualToString(NSCocoaErrorDomain) && error->code() == NSFileReadCorruptFileError))) {
            Ref<NSMutableDictionary> userInfo = NSMutableDictionary::dictionary();
            if (NSObject* path = error->userInfo() ? error->userInfo()->objectForKey(NSFilePathErrorKey) : nullptr)
                userInfo->setObject(path, NSFilePathErrorKey);
            userInfo->setObject(NSNumber::numberWithInt(11), NSSQLiteErrorDomain);
            make<NSException>(NSInternalInconsistencyException, NSSTR("error during SQL execution : database disk image is malformed"), userInfo)->raise();
        }
        NSException::raise(NSObjectInaccessibleException, "CoreData could not fulfill a fault for '%@'", objectID.get());
    }
    ObjectAccess::setFlag(object, Loading, true);
    ObjectAccess::fulfill(object, std::move(snapshot));
    ObjectAccess::setFlag(object, Loading, false);
    object->awakeFromFetch();
}

std::vector<Ref<NSManagedObject>> ContextAccess::loadToMany(NSManagedObjectContext* context, NSManagedObject* object, NSRelationshipDescription* relationship)
{
    std::vector<Ref<NSManagedObject>> members;
    Ref<NSManagedObjectID> objectID = object->objectID();
    ContextState& contextState = state(context);
    std::vector<Ref<NSManagedObjectID>> memberIDs;
    if (contextState.parent) {
        Ref<NSManagedObjectContext> parent = contextState.parent;
        parent->performBlockAndWait([&] {
            Ref<NSManagedObject> parentObject = parent->objectRegisteredForID(objectID);
            if (!parentObject && !objectID->isTemporaryID())
                parentObject = parent->objectWithID(objectID);
            if (!parentObject)
                return;
            int index = parentObject->entity()->indexOfProperty(relationship->name()->characters());
            for (const Ref<NSManagedObject>& member : ObjectAccess::destinations(parentObject, index))
                memberIDs.push_back(member->objectID());
        });
    } else if (contextState.coordinator && !objectID->isTemporaryID()) {
        if (Ref<NSPersistentStore> store = contextState.coordinator->storeWithIdentity(objectID->storeIdentity())) {
            std::vector<std::vector<Ref<NSManagedObjectID>>> found;
            Ref<NSError> error;
            Locker locker { contextState.coordinator->storeLock() };
            if (store->backend().toManyMembers({ objectID.get() }, relationship, found, &error))
                memberIDs = std::move(found.front());
        }
    }
    members.reserve(memberIDs.size());
    for (const Ref<NSManagedObjectID>& memberID : memberIDs)
        members.push_back(context->objectWithID(memberID));
    return members;
}

// The coordinator at the root of the context's chain.
static Ref<NSPersistentStoreCoordinator> rootCoordinator(NSManagedObjectContext* context)
{
    Ref<NSManagedObjectContext> current(context);
    while (current) {
        if (Ref<NSPersistentStoreCoordinator> coordinator = current->persistentStoreCoordinator())
            return coordinator;
        current = current->parentContext();
    }
    return nullptr;
}

bool ContextAccess::assignPermanentIDs(NSManagedObjectContext* context, const std::vector<Ref<NSManagedObject>>& objects, Ref<NSError>* error)
{
    std::vector<Ref<NSManagedObject>> needing;
    for (const Ref<NSManagedObject>& object : objects) {
        NSManagedObjectID* objectID = ObjectAccess::existingObjectID(object);
        if (!objectID || objectID->isTemporaryID())
            needing.push_back(object);
    }
    if (needing.empty())
        return true;
    Ref<NSPersistentStoreCoordinator> coordinator = rootCoordinator(context);
    Ref<NSPersistentStore> store = coordinator ? coordinator->defaultStore() : nullptr;
    if (!store)
        return fail(error, makeError(NSPersistentStoreSaveError, NSSTR("This NSPersistentStoreCoordinator has no persistent stores.  It cannot perform a save operation.")));
    // One range of keys per root entity.
    std::vector<std::pair<NSEntityDescription*, std::vector<NSManagedObject*>>> groups;
    for (const Ref<NSManagedObject>& object : needing) {
        NSEntityDescription* root = object->entity()->rootEntity();
        auto group = std::find_if(groups.begin(), groups.end(), [root](const auto& candidate) { return candidate.first == root; });
        if (group == groups.end()) {
            groups.push_back({ root, {} });
            group = groups.end() - 1;
        }
        group->second.push_back(object.get());
    }
    Locker locker { coordinator->storeLock() };
    for (auto& [root, members] : groups) {
        int64_t first = 0;
        if (!store->backend().allocatePrimaryKeys(root, static_cast<NSUInteger>(members.size()), first, error))
            return false;
        for (NSManagedObject* object : members) {
            Ref<NSManagedObjectID> permanent = NSManagedObjectID::permanentID(object->entity(), store, first++);
            reregisterObject(context, object, ObjectAccess::existingObjectID(object), permanent);
        }
    }
    return true;
}

} // namespace coredata

using namespace coredata;

NSManagedObjectContext::NSManagedObjectContext(NSManagedObjectContextConcurrencyType type)
    : m_concurrencyType(type)
    , m_state(std::make_unique<ContextState>())
{
    if (type != NSConfinementConcurrencyType && type != NSPrivateQueueConcurrencyType && type != NSMainQueueConcurrencyType)
        NSException::raise(NSInvalidArgumentException, "%s: the concurrency type %lu is not one of the three", "-[NSManagedObjectContext initWithConcurrencyType:]", static_cast<unsigned long>(type));
    m_state->context = this;
    m_state->registry = std::make_shared<ObjectRegistry>();
    m_state->mergePolicy = NSErrorMergePolicy;
    if (type == NSPrivateQueueConcurrencyType) {
        m_state->queue = dispatch_queue_create("NSManagedObjectContext", DISPATCH_QUEUE_SERIAL);
        dispatch_queue_set_specific(m_state->queue.get(), contextQueueKey(), this, nullptr);
    }
}

NSManagedObjectContext::~NSManagedObjectContext()
{
    // The objects outlive the context without one; breaking their values
    // also breaks the cycles of related objects.
    std::vector<Ref<NSManagedObject>> objects = m_state->registry->all();
    for (const Ref<NSManagedObject>& object : m_state->inserted.objects())
        objects.push_back(object);
    for (const Ref<NSManagedObject>& object : objects) {
        ObjectAccess::clearToMany(object);
        ObjectAccess::turnIntoFault(object);
        ObjectAccess::setContext(object, nullptr, nullptr);
        ObjectAccess::setFlag(object, Invalidated, true);
    }
    m_state->inserted.clear();
    m_state->updated.clear();
    m_state->deleted.clear();
    m_state->watched.clear();
    m_state->pendingInserted.clear();
    m_state->pendingUpdated.clear();
    m_state->pendingDeleted.clear();
}

Ref<NSPersistentStoreCoordinator> NSManagedObjectContext::persistentStoreCoordinator() const
{
    return m_state->coordinator;
}

void NSManagedObjectContext::setPersistentStoreCoordinator(NSPersistentStoreCoordinator* coordinator)
{
    if (m_state->parent)
        NSException::raise(NSInvalidArgumentException, "Context already has a parent context; it cannot have a coordinator too");
    m_state->coordinator = coordinator;
}

Ref<NSManagedObjectContext> NSManagedObjectContext::parentContext() const
{
    return m_state->parent;
}

void NSManagedObjectContext::setParentContext(NSManagedObjectContext* parent)
{
    if (m_state->coordinator)
        NSException::raise(NSInvalidArgumentException, "Context already has a coordinator;  cannot replace.");
    if (m_concurrencyType == NSConfinementConcurrencyType && parent)
        NSException::raise(NSInvalidArgumentException, "Parent NSManagedObjectContext must use either NSPrivateQueueConcurrencyType or NSMainQueueConcurrencyType.");
    m_state->parent = parent;
}

void NSManagedObjectContext::performBlock(std::function<void()> block)
{
    Ref<NSManagedObjectContext> protectedThis(this);
    auto run = [protectedThis, block = std::move(block)] {
        PerformingScope scope(protectedThis.get());
        block();
    };
    switch (m_concurrencyType) {
    case NSPrivateQueueConcurrencyType:
        dispatch_async(m_state->queue.get(), std::move(run));
        return;
    case NSMainQueueConcurrencyType:
        dispatch_async(dispatch_get_main_queue(), std::move(run));
        return;
    case NSConfinementConcurrencyType:
        break;
    }
    NSException::raise(NSInvalidArgumentException, "Can only use -performBlock: on an NSManagedObjectContext that was created with a queue.");
}

void NSManagedObjectContext::performBlockAndWait(std::function<void()> block)
{
    if (m_concurrencyType == NSConfinementConcurrencyType)
        NSException::raise(NSInvalidArgumentException, "Can only use -performBlockAndWait: on an NSManagedObjectContext that was created with a queue.");
    if (isPerforming(this) || (m_concurrencyType == NSMainQueueConcurrencyType && NSThread::isMainThread())) {
        PerformingScope scope(this);
        block();
        return;
    }
    dispatch_queue_t queue = m_concurrencyType == NSPrivateQueueConcurrencyType ? m_state->queue : dispatch_get_main_queue();
    std::exception_ptr failure;
    dispatch_sync(queue.get(), [&] {
        PerformingScope scope(this);
        try {
            block();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    if (failure)
        std::rethrow_exception(failure);
}

void NSManagedObjectContext::insertObject(NSManagedObject* object)
{
    if (!object || !object->entity())
        NSException::raise(NSInvalidArgumentException, "%s: an object of an entity is required", "-[NSManagedObjectContext insertObject:]");
    NSManagedObjectContext* current = object->managedObjectContext();
    if (current && current != this)
        NSException::raise(NSInvalidArgumentException, "An NSManagedObject may only be in (or observed by) a single NSManagedObjectContext.");
    if (object->isInserted())
        return;
    Ref<NSManagedObject> protectedObject(object);
    if (object->entity()->managedObjectModel())
        object->entity()->managedObjectModel()->finalizeModel();
    bool firstInsertion = !(ObjectAccess::flags(object) & Invalidated) && !current;
    if (ObjectAccess::values(object).empty()) {
        // Made by a class's own factory: the new object's defaults.
        const std::vector<NSPropertyDescription*>& properties = object->entity()->allProperties();
        ObjectAccess::values(object).resize(properties.size());
        for (size_t i = 0; i < properties.size(); ++i) {
            if (auto* attribute = dyn_cast<NSAttributeDescription>(properties[i]))
                ObjectAccess::values(object)[i] = attribute->defaultValue();
            else if (cast<NSRelationshipDescription>(properties[i])->isToMany())
                ObjectAccess::values(object)[i] = makeRelationshipSet(cast<NSRelationshipDescription>(properties[i])->isOrdered(), {});
        }
        ObjectAccess::setFlag(object, Fault, false);
    }
    ObjectAccess::setContext(object, this, m_state->registry);
    ObjectAccess::setFlag(object, Invalidated, false);
    ObjectAccess::setFlag(object, Deleted, false);
    ObjectAccess::setFlag(object, Inserted, true);
    m_state->deleted.remove(object);
    m_state->inserted.add(object);
    m_state->pendingInserted.add(object);
    if (NSManagedObjectID* objectID = ObjectAccess::existingObjectID(object))
        ContextAccess::registerObject(this, object, objectID);
    ContextAccess::registerUndo(this, object, [](NSManagedObject* target) {
        if (NSManagedObjectContext* context = target->managedObjectContext())
            context->deleteObject(target);
    });
    ContextAccess::objectDidChange(this, object);
    if (firstInsertion)
        object->awakeFromInsert();
}

void NSManagedObjectContext::deleteObject(NSManagedObject* object)
{
    if (!object)
        NSException::raise(NSInvalidArgumentException, "%s: nil object", "-[NSManagedObjectContext deleteObject:]");
    if (object->managedObjectContext() != this)
        NSException::raise(NSInvalidArgumentException, "An NSManagedObjectContext cannot delete objects in other contexts.");
    if (object->isDeleted())
        return;
    Ref<NSManagedObject> protectedObject(object);
    if (object->isFault())
        ContextAccess::fireFault(this, object);
    object->prepareForDeletion();
    bool wasInserted = object->isInserted();
    ObjectAccess::setFlag(object, Inserted, false);
    ObjectAccess::setFlag(object, Updated, false);
    ObjectAccess::setFlag(object, Deleted, true);
    m_state->inserted.remove(object);
    m_state->pendingInserted.remove(object);
    m_state->updated.remove(object);
    m_state->pendingUpdated.remove(object);
    m_state->deleted.add(object);
    m_state->pendingDeleted.add(object);
    ContextAccess::registerUndo(this, object, [wasInserted](NSManagedObject* target) {
        NSManagedObjectContext* context = target->managedObjectContext();
        if (!context)
            return;
        ContextState& state = ContextAccess::state(context);
        state.deleted.remove(target);
        state.pendingDeleted.remove(target);
        ObjectAccess::setFlag(target, Deleted, false);
        if (wasInserted) {
            ObjectAccess::setFlag(target, Inserted, true);
            state.inserted.add(target);
            state.pendingInserted.add(target);
        } else if (!ObjectAccess::changedKeys(target).empty()) {
            ObjectAccess::setFlag(target, Updated, true);
            state.updated.add(target);
        }
        ContextAccess::registerUndo(context, target, [](NSManagedObject* again) {
            if (NSManagedObjectContext* againContext = again->managedObjectContext())
                againContext->deleteObject(again);
        });
    });

    // Delete rules.
    const std::vector<NSPropertyDescription*>& properties = object->entity()->allProperties();
    for (size_t i = 0; i < properties.size(); ++i) {
        auto* relationship = dyn_cast<NSRelationshipDescription>(properties[i]);
        if (!relationship || relationship->deleteRule() == NSNoActionDeleteRule || relationship->deleteRule() == NSDenyDeleteRule)
            continue;
        for (const Ref<NSManagedObject>& destination : ObjectAccess::destinations(object, static_cast<int>(i))) {
            if (destination->isDeleted() || destination->managedObjectContext() != this)
                continue;
            ObjectAccess::detachFromInverse(object, relationship, destination);
            if (relationship->deleteRule() == NSCascadeDeleteRule)
                deleteObject(destination);
        }
    }
    ContextAccess::objectDidChange(this, object);
}

Ref<NSManagedObject> NSManagedObjectContext::objectWithID(NSManagedObjectID* objectID)
{
    if (!objectID)
        NSException::raise(NSInvalidArgumentException, "%s: nil object ID", "-[NSManagedObjectContext objectWithID:]");
    if (Ref<NSManagedObject> registered = m_state->registry->lookup(objectID))
        return registered;
    Ref<NSManagedObject> object = ObjectAccess::make(objectID->entity(), this);
    ObjectAccess::setObjectID(object, objectID);
    m_state->registry->add(objectID, object);
    return object;
}

Ref<NSManagedObject> NSManagedObjectContext::existingObjectWithID(NSManagedObjectID* objectID, Ref<NSError>* error)
{
    if (error)
        *error = nullptr;
    Ref<NSManagedObject> object = objectWithID(objectID);
    if (object->isDeleted() && !object->isFault())
        return object;
    if (object->isFault()) {
        try {
            ContextAccess::fireFault(this, object);
        } catch (const ObjCException&) {
            fail(error, makeError(NSManagedObjectReferentialIntegrityError, NSSTR("The object with this ID no longer exists."),
                NSDictionary::dictionaryWithObject(objectID, NSAffectedObjectsErrorKey)));
            return nullptr;
        }
    }
    return object;
}

Ref<NSManagedObject> NSManagedObjectContext::objectRegisteredForID(NSManagedObjectID* objectID) const
{
    return objectID ? m_state->registry->lookup(objectID) : nullptr;
}

NSUInteger NSManagedObjectContext::countForFetchRequest(NSFetchRequest* request, Ref<NSError>* error)
{
    return ContextAccess::countForFetchRequest(this, request, error);
}

bool NSManagedObjectContext::hasChanges() const
{
    ContextAccess::processToManyChanges(const_cast<NSManagedObjectContext*>(this));
    return !m_state->inserted.empty() || !m_state->updated.empty() || !m_state->deleted.empty();
}

Ref<NSSet> NSManagedObjectContext::insertedObjects() const
{
    return m_state->inserted.set();
}

Ref<NSSet> NSManagedObjectContext::updatedObjects() const
{
    ContextAccess::processToManyChanges(const_cast<NSManagedObjectContext*>(this));
    return m_state->updated.set();
}

Ref<NSSet> NSManagedObjectContext::deletedObjects() const
{
    return m_state->deleted.set();
}

Ref<NSSet> NSManagedObjectContext::registeredObjects() const
{
    Ref<NSMutableSet> result = NSMutableSet::set();
    for (const Ref<NSManagedObject>& object : m_state->registry->all())
        result->addObject(object.get());
    for (const Ref<NSManagedObject>& object : m_state->inserted.objects())
        result->addObject(object.get());
    return result;
}

void NSManagedObjectContext::reset()
{
    std::vector<Ref<NSManagedObject>> objects = m_state->registry->all();
    for (const Ref<NSManagedObject>& object : m_state->inserted.objects())
        objects.push_back(object);
    for (const Ref<NSManagedObject>& object : objects) {
        ObjectAccess::clearToMany(object);
        ObjectAccess::turnIntoFault(object);
        ContextAccess::invalidateObject(this, object);
    }
    m_state->inserted.clear();
    m_state->updated.clear();
    m_state->deleted.clear();
    m_state->watched.clear();
    m_state->pendingInserted.clear();
    m_state->pendingUpdated.clear();
    m_state->pendingDeleted.clear();
    m_state->registry->clear();
    if (m_state->undoManager)
        m_state->undoManager->removeAllActions();
}

// Reads the object's values again from its store or parent; what the
// context changed stays. Announces each value that changes.
static void refreshMerging(NSManagedObjectContext* context, NSManagedObject* object)
{
    Ref<NSManagedObjectID> objectID = object->objectID();
    SnapshotRef snapshot = ContextAccess::sourceSnapshot(context, objectID, nullptr);
    if (!snapshot) {
        ContextAccess::invalidateObject(context, object);
        return;
    }
    const std::vector<NSPropertyDescription*>& properties = object->entity()->allProperties();
    std::vector<Ref<NSObject>>& values = ObjectAccess::values(object);
    bool observed = object->hasSideTableFlag(NSObject::HasObservationInfo);
    for (size_t i = 0; i < properties.size(); ++i) {
        if (ObjectAccess::isChanged(object, i) || properties[i]->isTransient())
            continue;
        auto* relationship = dyn_cast<NSRelationshipDescription>(properties[i]);
        if (relationship && relationship->isToMany()) {
            if (!ObjectAccess::isToManyLoaded(object, static_cast<int>(i)))
                continue;
            std::vector<Ref<NSManagedObject>> members = ContextAccess::loadToMany(context, object, relationship);
            if (observed)
                object->NSObject::willChangeValueForKey(properties[i]->name());
            ObjectAccess::setFlag(object, Loading, true);
            ObjectAccess::resetToMany(object, static_cast<int>(i), members);
            ObjectAccess::setFlag(object, Loading, false);
            if (observed)
                object->NSObject::didChangeValueForKey(properties[i]->name());
            continue;
        }
        Ref<NSObject> value = i < snapshot->values.size() ? snapshot->values[i] : nullptr;
        if (relationship && value)
            value = context->objectWithID(cast<NSManagedObjectID>(value.get()));
        NSObject* current = values[i].get();
        bool same = current == value.get() || (current && value && !relationship && current->isEqual(value.get()));
        if (same)
            continue;
        if (observed)
            object->NSObject::willChangeValueForKey(properties[i]->name());
        values[i] = value;
        if (observed)
            object->NSObject::didChangeValueForKey(properties[i]->name());
    }
    ObjectAccess::setCommitted(object, std::move(snapshot));
}

void NSManagedObjectContext::refreshObject(NSManagedObject* object, bool mergeChanges)
{
    if (!object || object->managedObjectContext() != this || object->isFault())
        return;
    Ref<NSManagedObject> protectedObject(object);
    if (mergeChanges) {
        if (!object->isInserted())
            refreshMerging(this, object);
        return;
    }
    if (object->isInserted() || object->isDeleted())
        return;
    object->willTurnIntoFault();
    m_state->updated.remove(object);
    m_state->pendingUpdated.remove(object);
    m_state->watched.remove(object);
    ObjectAccess::clearToMany(object);
    ObjectAccess::turnIntoFault(object);
    object->didTurnIntoFault();
}

void NSManagedObjectContext::rollback()
{
    if (m_state->undoManager)
        m_state->undoManager->removeAllActions();
    std::vector<Ref<NSManagedObject>> inserted = m_state->inserted.objects();
    for (const Ref<NSManagedObject>& object : inserted) {
        ObjectAccess::turnIntoFault(object);
        ContextAccess::invalidateObject(this, object);
    }
    std::vector<Ref<NSManagedObject>> changed = m_state->updated.objects();
    for (const Ref<NSManagedObject>& object : m_state->deleted.objects())
        changed.push_back(object);
    for (const Ref<NSManagedObject>& object : changed) {
        ObjectAccess::setFlag(object, Deleted, false);
        ObjectAccess::clearToMany(object);
        ObjectAccess::turnIntoFault(object);
    }
    m_state->inserted.clear();
    m_state->updated.clear();
    m_state->deleted.clear();
    m_state->watched.clear();
    m_state->pendingInserted.clear();
    m_state->pendingUpdated.clear();
    m_state->pendingDeleted.clear();
}

void NSManagedObjectContext::processPendingChanges()
{
    ContextAccess::processToManyChanges(this);
    if (m_state->pendingInserted.empty() && m_state->pendingUpdated.empty() && m_state->pendingDeleted.empty())
        return;
    Ref<NSMutableDictionary> userInfo = NSMutableDictionary::dictionary();
    if (!m_state->pendingInserted.empty())
        userInfo->setObject(m_state->pendingInserted.set(), NSInsertedObjectsKey);
    if (!m_state->pendingUpdated.empty())
        userInfo->setObject(m_state->pendingUpdated.set(), NSUpdatedObjectsKey);
    if (!m_state->pendingDeleted.empty())
        userInfo->setObject(m_state->pendingDeleted.set(), NSDeletedObjectsKey);
    m_state->pendingInserted.clear();
    m_state->pendingUpdated.clear();
    m_state->pendingDeleted.clear();
    NSNotificationCenter::defaultCenter()->postNotificationName(NSManagedObjectContextObjectsDidChangeNotification, this, userInfo);
}

void NSManagedObjectContext::mergeChangesFromContextDidSaveNotification(NSNotification* notification)
{
    NSDictionary* userInfo = notification ? notification->userInfo() : nullptr;
    if (!userInfo)
        return;
    Ref<NSManagedObjectContext> protectedThis(this);
    auto idsUnder = [userInfo](NSString* key) {
        std::vector<Ref<NSManagedObjectID>> ids;
        auto* objects = dyn_cast<NSSet>(userInfo->objectForKey(key));
        if (!objects)
            return ids;
        for (NSObject* object : *objects) {
            if (auto* managed = dyn_cast<NSManagedObject>(object)) {
                if (NSManagedObjectID* objectID = ObjectAccess::existingObjectID(managed))
                    ids.push_back(Ref<NSManagedObjectID>(objectID));
            } else if (auto* objectID = dyn_cast<NSManagedObjectID>(object)) {
                ids.push_back(Ref<NSManagedObjectID>(objectID));
            }
        }
        return ids;
    };
    Ref<NSMutableSet> updated = NSMutableSet::set();
    Ref<NSMutableSet> deleted = NSMutableSet::set();
    Ref<NSMutableSet> inserted = NSMutableSet::set();
    for (const Ref<NSManagedObjectID>& objectID : idsUnder(NSDeletedObjectsKey)) {
        Ref<NSManagedObject> object = objectRegisteredForID(objectID);
        if (!object)
            continue;
        deleted->addObject(object.get());
        ContextAccess::invalidateObject(this, object);
    }
    for (const Ref<NSManagedObjectID>& objectID : idsUnder(NSUpdatedObjectsKey)) {
        Ref<NSManagedObject> object = objectRegisteredForID(objectID);
        if (!object || object->isFault())
            continue;
        refreshMerging(this, object);
        if (object->managedObjectContext() == this)
            updated->addObject(object.get());
    }
    for (const Ref<NSManagedObjectID>& objectID : idsUnder(NSInsertedObjectsKey)) {
        if (Ref<NSManagedObject> object = objectRegisteredForID(objectID))
            inserted->addObject(object.get());
    }
    Ref<NSMutableDictionary> changes = NSMutableDictionary::dictionary();
    changes->setObject(inserted, NSInsertedObjectsKey);
    changes->setObject(updated, NSUpdatedObjectsKey);
    changes->setObject(deleted, NSDeletedObjectsKey);
    changes->setObject(updated, NSRefreshedObjectsKey);
    NSNotificationCenter::defaultCenter()->postNotificationName(NSManagedObjectContextObjectsDidChangeNotification, this, changes);
}

NSMergePolicy* NSManagedObjectContext::mergePolicy() const
{
    return m_state->mergePolicy.get();
}

void NSManagedObjectContext::setMergePolicy(NSMergePolicy* policy)
{
    m_state->mergePolicy = policy ? policy : NSErrorMergePolicy;
}

NSUndoManager* NSManagedObjectContext::undoManager() const
{
    return m_state->undoManager.get();
}

void NSManagedObjectContext::setUndoManager(NSUndoManager* undoManager)
{
    m_state->undoManager = undoManager;
}

void NSManagedObjectContext::undo()
{
    ContextAccess::processToManyChanges(this);
    if (m_state->undoManager)
        m_state->undoManager->undo();
}

void NSManagedObjectContext::redo()
{
    if (m_state->undoManager)
        m_state->undoManager->redo();
}

Ref<NSString> NSManagedObjectContext::description() const
{
    return NSString::stringWithFormat("<%s: %p>", class_getName(getClass()), static_cast<const void*>(this));
}
