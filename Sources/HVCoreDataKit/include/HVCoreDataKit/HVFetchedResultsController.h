// HVFetchedResultsController.h: a fetch request's results in sections,
// kept current from its context's save and merge notifications; every
// change is reported to the delegate as sections and index paths before
// and after (a table view's batch update). No section cache exists. Used
// on its context's queue.
#pragma once

#include <HVCoreDataKit/HVModelHierarchyController.h>

#include <ObjC/Id.h>

class HVFetchedResultsController;
class NSEntityDescription;
class NSError;
class NSFetchRequest;
class NSManagedObjectContext;
class NSManagedObjectID;
class NSMutableSet;
class NSNotification;

// Every method optional; sent only when implemented.
class HVFetchedResultsControllerDelegate {
    OBJC_PROTOCOL(HVFetchedResultsControllerDelegate, NSObjectProtocol)
public:
    virtual ~HVFetchedResultsControllerDelegate() = default;
    virtual void controllerWillChangeContent(HVFetchedResultsController*) { }
    virtual void controllerDidChangeSection(HVFetchedResultsController*, HVModelHierarchySection*, NSUInteger sectionIndex, NSUInteger changeType) { }
    virtual void controllerDidChangeObject(HVFetchedResultsController*, NSObject*, NSIndexPath* indexPath, NSUInteger changeType, NSIndexPath* newIndexPath) { }
    virtual void controllerDidChangeContent(HVFetchedResultsController*) { }
    virtual Ref<NSString> controllerSectionIndexTitleForSectionName(HVFetchedResultsController*, NSString*) { return nullptr; }
};
OBJC_METHOD_SELECTORS(HVFetchedResultsControllerDelegate,
    (controllerWillChangeContent, "controllerWillChangeContent:"),
    (controllerDidChangeSection, "controller:didChangeSection:atIndex:forChangeType:"),
    (controllerDidChangeObject, "controller:didChangeObject:atIndexPath:forChangeType:newIndexPath:"),
    (controllerDidChangeContent, "controllerDidChangeContent:"),
    (controllerSectionIndexTitleForSectionName, "controller:sectionIndexTitleForSectionName:"))

class HVFetchedResultsController : public NSObject, public HVModelHierarchyControllerDelegate {
    OBJC_CLASS(HVFetchedResultsController, NSObject, HVModelHierarchyControllerDelegate)
public:
    // Fetches nothing yet.
    HVFetchedResultsController(NSFetchRequest* fetchRequest, NSManagedObjectContext* context, NSString* sectionNameKeyPath, NSString* cacheName);
    ~HVFetchedResultsController() override;

    NSFetchRequest* fetchRequest() const { return m_fetchRequest.get(); }
    NSManagedObjectContext* managedObjectContext() const { return m_managedObjectContext.get(); }
    NSString* sectionNameKeyPath() const { return m_sectionNameKeyPath.get(); }
    NSString* cacheName() const { return m_cacheName.get(); }
    Id<HVFetchedResultsControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const Id<HVFetchedResultsControllerDelegate>& delegate) { m_delegate = delegate; }
    HVModelHierarchyController* dataController() const { return m_dataController.get(); }

    // Runs the request and rebuilds the results, reporting nothing; starts
    // or stops following the context by what the delegate implements now.
    bool performFetch(Ref<NSError>* error);
    // Nil before a successful fetch.
    Ref<NSArray> fetchedObjects() const;
    Ref<NSArray> sections() const;
    Ref<NSArray> sectionIndexTitles() const;
    Ref<NSIndexPath> indexPathForObject(NSObject* object) const;
    NSObject* objectAtIndexPath(NSIndexPath* indexPath) const;
    Ref<NSIndexPath> indexPathForObjectWithID(NSManagedObjectID* objectID) const;
    bool containsObjectAtIndexPath(NSIndexPath* indexPath) const;
    NSUInteger numberOfObjectsInSection(NSUInteger section) const;
    bool isEmpty() const;
    // Raises NSInternalInconsistencyException when the section at the
    // index has another title.
    NSInteger sectionForSectionIndexTitle(NSString* title, NSUInteger index) const;
    // The first character of the name, capitalized; nil for nil or "".
    Ref<NSString> sectionIndexTitleForSectionName(NSString* sectionName) const;
    static void deleteCacheWithName(NSString*) { }

    // HVModelHierarchyControllerDelegate
    void modelHierarchyControllerWillChangeContent(HVModelHierarchyController* controller) override;
    void modelHierarchyControllerDidChangeSection(HVModelHierarchyController* controller, HVModelHierarchySection* section, NSUInteger index, NSUInteger changeType) override;
    void modelHierarchyControllerDidChangeObject(HVModelHierarchyController* controller, NSObject* object, NSIndexPath* indexPath, NSUInteger changeType, NSIndexPath* newIndexPath) override;
    void modelHierarchyControllerDidChangeContent(HVModelHierarchyController* controller) override;
    Ref<NSString> modelHierarchyControllerSectionIndexTitleForSectionName(HVModelHierarchyController* controller, NSString* sectionName) override;

    void handleManagedObjectContextSaveNotification(NSNotification* notification);
    void handleManagedObjectContextMergeNotification(NSNotification* notification);

private:
    Id<HVFetchedResultsControllerDelegate> delegateFor(HVModelHierarchyController* controller, const char* selector) const;
    void processChanges(NSDictionary* changes);
    void setRegisteredForNotifications(bool registered);

    Ref<NSFetchRequest> m_fetchRequest;
    Ref<NSManagedObjectContext> m_managedObjectContext;
    Ref<NSString> m_sectionNameKeyPath;
    Ref<NSString> m_cacheName;
    Ref<NSMutableSet> m_insertedObjectsInFlux;
    Ref<HVModelHierarchyController> m_dataController;
    bool m_registeredForNotifications { false };
    WeakId<HVFetchedResultsControllerDelegate> m_delegate;
    Ref<NSEntityDescription> m_fetchedEntity;
};
