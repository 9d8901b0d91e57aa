// HVFetchedResultsController.cpp
#include <HVCoreDataKit/HVFetchedResultsController.h>

#include <HVCoreDataKit/HVCoreDataExtras.h>
#include <HVCoreDataKit/HVManagedObjectContext.h>

#include <HVBase/HVAssert.h>
#include <HVBase/HVEnumeration.h>

#include <CoreData/NSEntityDescription.h>
#include <CoreData/NSFetchRequest.h>
#include <CoreData/NSManagedObject.h>
#include <CoreData/NSManagedObjectContext.h>
#include <CoreData/NSManagedObjectID.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSException.h>
#include <Foundation/NSIndexPath.h>
#include <Foundation/NSNotification.h>
#include <Foundation/NSNotificationCenter.h>
#include <Foundation/NSSet.h>
#include <ObjC/Reflection.h>

OBJC_REGISTER_CLASS(HVFetchedResultsController,
    .methods = { objc_method<&HVFetchedResultsController::handleManagedObjectContextSaveNotification, "_handleManagedObjectContextSaveNotification:">(),
        objc_method<&HVFetchedResultsController::handleManagedObjectContextMergeNotification, "_handleManagedObjectContextMergeNotification:">() })

HVFetchedResultsController::HVFetchedResultsController(NSFetchRequest* fetchRequest, NSManagedObjectContext* context, NSString* sectionNameKeyPath, NSString* cacheName)
    : m_fetchRequest(fetchRequest)
    , m_managedObjectContext(context)
    , m_sectionNameKeyPath(sectionNameKeyPath ? sectionNameKeyPath->copy() : nullptr)
    , m_cacheName(cacheName ? cacheName->copy() : nullptr)
    , m_insertedObjectsInFlux(NSMutableSet::set())
{
}

HVFetchedResultsController::~HVFetchedResultsController()
{
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    if (m_dataController)
        m_dataController->setDelegate(nullptr);
}

bool HVFetchedResultsController::performFetch(Ref<NSError>* error)
{
    if (m_dataController)
        m_dataController->setDelegate(nullptr);
    m_fetchedEntity = m_fetchRequest->entity();
    if (!m_fetchedEntity && m_fetchRequest->entityName())
        m_fetchedEntity = NSEntityDescription::entityForName(m_fetchRequest->entityName(), m_managedObjectContext);
    Ref<NSArray> objects = m_managedObjectContext->executeFetchRequest(m_fetchRequest, error);
    if (!objects) {
        m_dataController = nullptr;
        return false;
    }
    Ref<HVModelHierarchyController> controller = make<HVModelHierarchyController>(m_fetchRequest->predicate(), m_fetchRequest->sortDescriptors(), m_sectionNameKeyPath);
    controller->setDelegate(Id<HVModelHierarchyControllerDelegate>(this));
    controller->beginUpdate();
    for (NSObject* element : *objects) {
        controller->addObjectUnfiltered(element);
        auto* object = dyn_cast<NSManagedObject>(element);
        if (object && object->isInserted() && m_insertedObjectsInFlux)
            m_insertedObjectsInFlux->addObject(object);
    }
    controller->endUpdate();
    m_dataController = controller;

    bool tracking = false;
    if (Id<HVFetchedResultsControllerDelegate> delegate = m_delegate.lock()) {
        for (const char* selector : { "controllerWillChangeContent:", "controllerDidChangeContent:", "controller:didChangeSection:atIndex:forChangeType:",
                 "controller:didChangeObject:atIndexPath:forChangeType:newIndexPath:" })
            tracking |= delegate.object()->respondsToSelector(sel_registerName(selector));
    }
    setRegisteredForNotifications(tracking);
    return true;
}

void HVFetchedResultsController::setRegisteredForNotifications(bool registered)
{
    if (registered == m_registeredForNotifications)
        return;
    NSNotificationCenter* center = NSNotificationCenter::defaultCenter();
    if (registered) {
        center->addObserver(this, sel_registerName("_handleManagedObjectContextMergeNotification:"), HVManagedObjectContextDidMergeNotification, m_managedObjectContext);
        center->addObserver(this, sel_registerName("_handleManagedObjectContextSaveNotification:"), NSManagedObjectContextDidSaveNotification, m_managedObjectContext);
    } else {
        center->removeObserver(this, HVManagedObjectContextDidMergeNotification, m_managedObjectContext);
        center->removeObserver(this, NSManagedObjectContextDidSaveNotification, m_managedObjectContext);
    }
    m_registeredForNotifications = registered;
}

Ref<NSArray> HVFetchedResultsController::fetchedObjects() const
{
    return m_dataController ? m_dataController->arrangedObjects() : nullptr;
}

Ref<NSArray> HVFetchedResultsController::sections() const
{
    return m_dataController ? m_dataController->sections()->array() : nullptr;
}

Ref<NSArray> HVFetchedResultsController::sectionIndexTitles() const
{
    Ref<NSMutableArray> titles = NSMutableArray::array();
    if (!m_dataController)
        return titles;
    for (NSObject* element : *m_dataController->sections()) {
        NSString* title = cast<HVModelHierarchySection>(element)->indexTitle();
        if (title && !titles->containsObject(title))
            titles->addObject(title);
    }
    return titles;
}

Ref<NSIndexPath> HVFetchedResultsController::indexPathForObject(NSObject* object) const
{
    return m_dataController ? m_dataController->indexPathOfArrangedObject(object) : nullptr;
}

NSObject* HVFetchedResultsController::objectAtIndexPath(NSIndexPath* indexPath) const
{
    return m_dataController->objectInArrangedObjectsAtIndexPath(indexPath);
}

Ref<NSIndexPath> HVFetchedResultsController::indexPathForObjectWithID(NSManagedObjectID* objectID) const
{
    if (!objectID)
        return nullptr;
    Ref<NSManagedObject> object = m_managedObjectContext->objectWithID(objectID);
    if (!object || object->isDeleted())
        return nullptr;
    Ref<NSIndexPath> path = indexPathForObject(object);
    if (!path || path->section() == NSNotFound || path->row() == NSNotFound)
        return nullptr;
    return path;
}

bool HVFetchedResultsController::containsObjectAtIndexPath(NSIndexPath* indexPath) const
{
    if (!indexPath || !m_dataController)
        return false;
    NSOrderedSet* sections = m_dataController->sections();
    NSInteger section = indexPath->section();
    return section >= 0 && static_cast<NSUInteger>(section) < sections->count() && indexPath->row() >= 0
        && static_cast<NSUInteger>(indexPath->row()) < cast<HVModelHierarchySection>(sections->objectAtIndex(static_cast<NSUInteger>(section)))->numberOfObjects();
}

NSUInteger HVFetchedResultsController::numberOfObjectsInSection(NSUInteger section) const
{
    return m_dataController->countOfObjectsInSection(section);
}

bool HVFetchedResultsController::isEmpty() const
{
    if (!m_dataController)
        return true;
    for (NSObject* section : *m_dataController->sections()) {
        if (cast<HVModelHierarchySection>(section)->numberOfObjects())
            return false;
    }
    return true;
}

NSInteger HVFetchedResultsController::sectionForSectionIndexTitle(NSString* title, NSUInteger index) const
{
    NSOrderedSet* sections = m_dataController ? m_dataController->sections() : nullptr;
    if (!sections || !sections->count())
        NSException::raise(NSInternalInconsistencyException, "invalid Section Index offset: %u", static_cast<unsigned>(index));
    NSString* indexTitle = cast<HVModelHierarchySection>(sections->objectAtIndex(index))->indexTitle();
    if (!indexTitle || !indexTitle->isEqual(title))
        NSException::raise(NSInternalInconsistencyException, "Index title at %u is not equal to %@", static_cast<unsigned>(index), title);
    return static_cast<NSInteger>(index);
}

Ref<NSString> HVFetchedResultsController::sectionIndexTitleForSectionName(NSString* sectionName) const
{
    if (!sectionName || !sectionName->length())
        return nullptr;
    return sectionName->substringToIndex(1)->capitalizedString();
}

// MARK: - Following the context

void HVFetchedResultsController::handleManagedObjectContextSaveNotification(NSNotification* notification)
{
    HVAssertWithConditionText(notification->object() == m_managedObjectContext.get(), "(notification.object == _managedObjectContext)");
    processChanges(notification->userInfo());
}

void HVFetchedResultsController::handleManagedObjectContextMergeNotification(NSNotification* notification)
{
    HVAssertWithConditionText(notification->object() == m_managedObjectContext.get(), "(notification.object == _managedObjectContext)");
    NSDictionary* userInfo = notification->userInfo();
    Ref<NSMutableDictionary> changes = NSMutableDictionary::dictionary();
    for (NSString* key : { NSDeletedObjectsKey, NSRefreshedObjectsKey, NSUpdatedObjectsKey, NSInsertedObjectsKey }) {
        NSObject* objects = userInfo ? userInfo->objectForKey(key) : nullptr;
        Ref<NSMutableArray> ids = NSMutableArray::array();
        HVEnumerateCollection(objects, [&](NSObject* object, bool*) { ids->addObject(cast<NSManagedObject>(object)->objectID()); });
        changes->setObject(NSMutableSet::setWithArray(hv::objectsWithIDs(m_managedObjectContext, ids)), key);
    }
    processChanges(changes);
}

void HVFetchedResultsController::processChanges(NSDictionary* changes)
{
    if (!m_dataController || !changes)
        return;
    std::vector<std::pair<NSString*, std::vector<Ref<NSManagedObject>>>> byKey;
    for (NSString* key : { NSDeletedObjectsKey, NSInsertedObjectsKey, NSRefreshedObjectsKey, NSUpdatedObjectsKey }) {
        std::vector<Ref<NSManagedObject>> objects;
        HVEnumerateCollection(changes->objectForKey(key), [&](NSObject* element, bool*) {
            auto* object = cast<NSManagedObject>(element);
            if (m_fetchedEntity && object->entity()->isKindOfEntity(m_fetchedEntity))
                objects.push_back(Ref<NSManagedObject>(object));
        });
        if (!objects.empty())
            byKey.push_back({ key, std::move(objects) });
    }
    if (byKey.empty())
        return;
    Ref<HVModelHierarchyController> controller = m_dataController;
    auto objectsFor = [&](NSString* key) -> const std::vector<Ref<NSManagedObject>>& {
        static const std::vector<Ref<NSManagedObject>> none;
        for (const auto& entry : byKey) {
            if (entry.first == key)
                return entry.second;
        }
        return none;
    };
    controller->beginUpdate();
    for (const Ref<NSManagedObject>& object : objectsFor(NSDeletedObjectsKey))
        controller->removeObject(object);
    for (const Ref<NSManagedObject>& object : objectsFor(NSInsertedObjectsKey)) {
        if (m_insertedObjectsInFlux && m_insertedObjectsInFlux->containsObject(object)) {
            controller->updateObject(object);
            m_insertedObjectsInFlux->removeObject(object);
            if (!m_insertedObjectsInFlux->count())
                m_insertedObjectsInFlux = nullptr;
        } else
            controller->addObject(object);
    }
    for (const Ref<NSManagedObject>& object : objectsFor(NSRefreshedObjectsKey))
        controller->updateObject(object);
    for (const Ref<NSManagedObject>& object : objectsFor(NSUpdatedObjectsKey))
        controller->updateObject(object);
    controller->endUpdate();
}

// MARK: - The hierarchy controller's reports

Id<HVFetchedResultsControllerDelegate> HVFetchedResultsController::delegateFor(HVModelHierarchyController* controller, const char* selector) const
{
    if (!controller || controller != m_dataController.get())
        return nullptr;
    Id<HVFetchedResultsControllerDelegate> delegate = m_delegate.lock();
    if (!delegate || !delegate.object()->respondsToSelector(sel_registerName(selector)))
        return nullptr;
    return delegate;
}

void HVFetchedResultsController::modelHierarchyControllerWillChangeContent(HVModelHierarchyController* controller)
{
    if (Id<HVFetchedResultsControllerDelegate> delegate = delegateFor(controller, "controllerWillChangeContent:"))
        delegate->controllerWillChangeContent(this);
}

void HVFetchedResultsController::modelHierarchyControllerDidChangeSection(HVModelHierarchyController* controller, HVModelHierarchySection* section, NSUInteger index, NSUInteger changeType)
{
    if (Id<HVFetchedResultsControllerDelegate> delegate = delegateFor(controller, "controller:didChangeSection:atIndex:forChangeType:"))
        delegate->controllerDidChangeSection(this, section, index, changeType);
}

void HVFetchedResultsController::modelHierarchyControllerDidChangeObject(HVModelHierarchyController* controller, NSObject* object, NSIndexPath* indexPath, NSUInteger changeType, NSIndexPath* newIndexPath)
{
    if (Id<HVFetchedResultsControllerDelegate> delegate = delegateFor(controller, "controller:didChangeObject:atIndexPath:forChangeType:newIndexPath:"))
        delegate->controllerDidChangeObject(this, object, indexPath, changeType, newIndexPath);
}

void HVFetchedResultsController::modelHierarchyControllerDidChangeContent(HVModelHierarchyController* controller)
{
    if (Id<HVFetchedResultsControllerDelegate> delegate = delegateFor(controller, "controllerDidChangeContent:"))
        delegate->controllerDidChangeContent(this);
}

Ref<NSString> HVFetchedResultsController::modelHierarchyControllerSectionIndexTitleForSectionName(HVModelHierarchyController*, NSString* sectionName)
{
    Id<HVFetchedResultsControllerDelegate> delegate = m_delegate.lock();
    if (delegate && delegate.object()->respondsToSelector(sel_registerName("controller:sectionIndexTitleForSectionName:")))
        return delegate->controllerSectionIndexTitleForSectionName(this, sectionName);
    return sectionIndexTitleForSectionName(sectionName);
}
