// HVModelHierarchyController.h: objects grouped into named sections,
// sorted within each and filtered by a predicate; batches of add, remove
// and update requests become the change reports of a table view's batch
// update. Between batches the committed sections are never touched: the
// outermost endUpdate works on a copy, reports, then swaps it in. Objects
// are tracked by identity (their hash must be the address). Owner's thread
// only.
#pragma once

#include <HVCoreDataKit/HVModelHierarchySection.h>

#include <Foundation/NSSortDescriptor.h>
#include <ObjC/Id.h>

#include <memory>

class HVModelHierarchyController;
class NSIndexPath;
class NSMutableDictionary;
class NSPredicate;

class HVModelHierarchyControllerDelegate {
    OBJC_PROTOCOL(HVModelHierarchyControllerDelegate)
public:
    virtual ~HVModelHierarchyControllerDelegate() = default;
    virtual void modelHierarchyControllerWillChangeContent(HVModelHierarchyController* controller) = 0;
    // Deleted sections count in the state before the batch, inserted ones
    // after it.
    virtual void modelHierarchyControllerDidChangeSection(HVModelHierarchyController* controller, HVModelHierarchySection* section, NSUInteger index, NSUInteger changeType) = 0;
    // The path before the batch (nil for an insert) and after it (nil for a
    // delete).
    virtual void modelHierarchyControllerDidChangeObject(HVModelHierarchyController* controller, NSObject* object, NSIndexPath* indexPath, NSUInteger changeType, NSIndexPath* newIndexPath) = 0;
    virtual void modelHierarchyControllerDidChangeContent(HVModelHierarchyController* controller) = 0;
    virtual Ref<NSString> modelHierarchyControllerSectionIndexTitleForSectionName(HVModelHierarchyController* controller, NSString* sectionName) = 0;
};

namespace modelhierarchy {
struct PendingChanges;
}

class HVModelHierarchyController : public NSObject {
    OBJC_CLASS(HVModelHierarchyController, NSObject)
public:
    // Each may be nil. With a key path and no sort descriptors, objects and
    // sections sort by the section key.
    HVModelHierarchyController(NSPredicate* filterPredicate, NSArray* sortDescriptors, NSString* sectionNameKeyPath);
    ~HVModelHierarchyController() override;

    NSPredicate* filterPredicate() const { return m_filterPredicate.get(); }
    NSArray* sortDescriptors() const { return m_sortDescriptors.get(); }
    NSString* sectionNameKeyPath() const { return m_sectionNameKeyPath.get(); }
    Id<HVModelHierarchyControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const Id<HVModelHierarchyControllerDelegate>& delegate) { m_delegate = delegate; }

    // The committed sections.
    NSOrderedSet* sections() const { return m_sectionInfoSet.get(); }
    Ref<NSArray> arrangedObjects();
    NSUInteger countOfArrangedObjects() const;
    Ref<NSIndexPath> indexPathOfArrangedObject(NSObject* object) const;
    NSObject* objectInArrangedObjectsAtIndexPath(NSIndexPath* indexPath) const;
    NSUInteger countOfObjectsInSection(NSUInteger section) const;
    Ref<NSArray> objectsInSection(NSUInteger section) const;

    // Each call opens and closes a batch of its own unless one is open.
    void addObject(NSObject* object);
    void addObjectUnfiltered(NSObject* object);
    void removeObject(NSObject* object);
    void updateObject(NSObject* object);
    // Batches nest; the outermost pair reports.
    void beginUpdate();
    void endUpdate();

private:
    enum class Request { Insert, Delete, Update };
    bool passesFilter(NSObject* object) const;
    void recordGuarded(NSObject* object, Request request, NSIndexPath* indexPath);
    void processPendingChanges(const modelhierarchy::PendingChanges& changes);
    NSComparisonResult compareObjects(NSObject* a, NSObject* b) const;

    Ref<NSPredicate> m_filterPredicate;
    Ref<NSArray> m_sortDescriptors;
    Ref<NSString> m_sectionNameKeyPath;
    Ref<NSMutableDictionary> m_sectionNameToSectionMap;
    Ref<HVModelHierarchySection> m_defaultSection;
    Ref<NSOrderedSet> m_sectionInfoSet;
    std::unique_ptr<modelhierarchy::PendingChanges> m_pendingChanges;
    Ref<NSArray> m_memoizedArrangedObjects;
    WeakId<HVModelHierarchyControllerDelegate> m_delegate;
    bool m_hasChange { false };
    NSUInteger m_updateCounter { 0 };
};
