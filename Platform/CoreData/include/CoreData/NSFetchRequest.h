// NSFetchRequest.h: what a fetch asks for: the entity (with its
// sub-entities unless includesSubentities is NO), a predicate, sort
// descriptors, offset and limit, and the kind of result: managed objects
// (as faults unless returnsObjectsAsFaults is NO), object IDs, dictionaries
// of chosen properties (an NSExpressionDescription of the evaluated object
// gives the object ID), or the count. Relationship key paths given for
// prefetching are loaded with the objects, one fetch per relationship.
//
// A request is not thread-safe; a copy may go to another thread.
#pragma once

#include <Foundation/NSString.h>

class NSArray;
class NSEntityDescription;
class NSPredicate;

enum NSFetchRequestResultType : NSUInteger {
    NSManagedObjectResultType = 0x00,
    NSManagedObjectIDResultType = 0x01,
    NSDictionaryResultType = 0x02,
    NSCountResultType = 0x04,
};

class NSFetchRequest : public NSObject, public NSCopying {
    OBJC_CLASS(NSFetchRequest, NSObject, NSCopying)
public:
    NSFetchRequest();
    // initWithEntityName: the entity is looked up by name in the fetching
    // context's model.
    explicit NSFetchRequest(NSString* entityName);
    ~NSFetchRequest() override;

    static Ref<NSFetchRequest> fetchRequestWithEntityName(NSString* entityName);

    NSEntityDescription* entity() const { return m_entity.get(); }
    void setEntity(NSEntityDescription* entity);
    // The entity's name, or the name given at creation.
    NSString* entityName() const;
    NSPredicate* predicate() const { return m_predicate.get(); }
    void setPredicate(NSPredicate* predicate);
    NSArray* sortDescriptors() const { return m_sortDescriptors.get(); }
    void setSortDescriptors(NSArray* sortDescriptors);
    NSUInteger fetchLimit() const { return m_fetchLimit; }
    void setFetchLimit(NSUInteger limit) { m_fetchLimit = limit; }
    NSUInteger fetchOffset() const { return m_fetchOffset; }
    void setFetchOffset(NSUInteger offset) { m_fetchOffset = offset; }
    // Kept; results come whole.
    NSUInteger fetchBatchSize() const { return m_fetchBatchSize; }
    void setFetchBatchSize(NSUInteger size) { m_fetchBatchSize = size; }
    bool returnsObjectsAsFaults() const { return m_returnsObjectsAsFaults; }
    void setReturnsObjectsAsFaults(bool faults) { m_returnsObjectsAsFaults = faults; }
    bool includesSubentities() const { return m_includesSubentities; }
    void setIncludesSubentities(bool includes) { m_includesSubentities = includes; }
    bool includesPendingChanges() const { return m_includesPendingChanges; }
    void setIncludesPendingChanges(bool includes) { m_includesPendingChanges = includes; }
    NSFetchRequestResultType resultType() const { return m_resultType; }
    void setResultType(NSFetchRequestResultType type) { m_resultType = type; }
    // Property descriptions or names, for dictionary results.
    NSArray* propertiesToFetch() const { return m_propertiesToFetch.get(); }
    void setPropertiesToFetch(NSArray* properties);
    NSArray* relationshipKeyPathsForPrefetching() const { return m_prefetchKeyPaths.get(); }
    void setRelationshipKeyPathsForPrefetching(NSArray* keyPaths);

    Ref<NSObject> copyWithZone() const override;
    Ref<NSString> description() const override;

private:
    Ref<NSEntityDescription> m_entity;
    Ref<NSString> m_entityName;
    Ref<NSPredicate> m_predicate;
    Ref<NSArray> m_sortDescriptors;
    NSUInteger m_fetchLimit { 0 };
    NSUInteger m_fetchOffset { 0 };
    NSUInteger m_fetchBatchSize { 0 };
    bool m_returnsObjectsAsFaults { true };
    bool m_includesSubentities { true };
    bool m_includesPendingChanges { true };
    NSFetchRequestResultType m_resultType { NSManagedObjectResultType };
    Ref<NSArray> m_propertiesToFetch;
    Ref<NSArray> m_prefetchKeyPaths;
};
