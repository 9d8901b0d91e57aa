// HVModelHierarchySection.h: one named section of a model hierarchy
// controller: its name, its index title and its objects in sort order.
// Sections are equal by name and index title, whatever they hold, so a
// section keeps its identity while its contents change.
#pragma once

#include <CoreData/NSFetchedResultsController.h>
#include <Foundation/NSOrderedSet.h>
#include <Foundation/NSString.h>

// Sections and objects change by NSFetchedResultsChangeType.
class HVModelHierarchySectionInfo : public NSFetchedResultsSectionInfo {
    OBJC_PROTOCOL(HVModelHierarchySectionInfo, NSFetchedResultsSectionInfo)
};

class HVModelHierarchySection : public NSObject, public HVModelHierarchySectionInfo, public NSCopying {
    OBJC_CLASS(HVModelHierarchySection, NSObject, HVModelHierarchySectionInfo, NSCopying)
public:
    HVModelHierarchySection(NSString* name, NSString* indexTitle);
    ~HVModelHierarchySection() override;

    // The description of the objects' section key; nil for the nameless
    // section.
    NSString* name() const override { return m_name.get(); }
    NSString* indexTitle() const override { return m_indexTitle.get(); }
    NSUInteger numberOfObjects() const override { return m_objectSet->count(); }
    Ref<NSArray> objects() const override { return m_objectSet->array(); }
    NSMutableOrderedSet* objectSet() const { return m_objectSet.get(); }

    bool isEqual(const NSObject* other) const override;
    NSUInteger hash() const override;
    // Copies the name, the title and the set; shares the objects.
    Ref<NSObject> copyWithZone() const override;
    Ref<NSString> description() const override;

private:
    Ref<NSString> m_name;
    Ref<NSString> m_indexTitle;
    Ref<NSMutableOrderedSet> m_objectSet;
};
