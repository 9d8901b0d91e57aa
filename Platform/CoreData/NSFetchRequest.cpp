// NSFetchRequest.cpp
#include <CoreData/NSFetchRequest.h>

#include <CoreData/NSEntityDescription.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSPredicate.h>

OBJC_REGISTER_CLASS(NSFetchRequest)

NSFetchRequest::NSFetchRequest() = default;

NSFetchRequest::NSFetchRequest(NSString* entityName)
    : m_entityName(entityName ? entityName->copy() : nullptr)
{
}

NSFetchRequest::~NSFetchRequest() = default;

Ref<NSFetchRequest> NSFetchRequest::fetchRequestWithEntityName(NSString* entityName)
{
    return make<NSFetchRequest>(entityName);
}

void NSFetchRequest::setEntity(NSEntityDescription* entity)
{
    m_entity = entity;
    m_entityName = nullptr;
}

NSString* NSFetchRequest::entityName() const
{
    return m_entity ? m_entity->name() : m_entityName.get();
}

void NSFetchRequest::setPredicate(NSPredicate* predicate)
{
    m_predicate = predicate;
}

void NSFetchRequest::setSortDescriptors(NSArray* sortDescriptors)
{
    m_sortDescriptors = sortDescriptors ? sortDescriptors->copy() : nullptr;
}

void NSFetchRequest::setPropertiesToFetch(NSArray* properties)
{
    m_propertiesToFetch = properties ? properties->copy() : nullptr;
}

void NSFetchRequest::setRelationshipKeyPathsForPrefetching(NSArray* keyPaths)
{
    m_prefetchKeyPaths = keyPaths ? keyPaths->copy() : nullptr;
}

Ref<NSObject> NSFetchRequest::copyWithZone() const
{
    Ref<NSFetchRequest> copy = make<NSFetchRequest>();
    copy->m_entity = m_entity;
    copy->m_entityName = m_entityName;
    copy->m_predicate = m_predicate;
    copy->m_sortDescriptors = m_sortDescriptors;
    copy->m_fetchLimit = m_fetchLimit;
    copy->m_fetchOffset = m_fetchOffset;
    copy->m_fetchBatchSize = m_fetchBatchSize;
    copy->m_returnsObjectsAsFaults = m_returnsObjectsAsFaults;
    copy->m_includesSubentities = m_includesSubentities;
    copy->m_includesPendingChanges = m_includesPendingChanges;
    copy->m_resultType = m_resultType;
    copy->m_propertiesToFetch = m_propertiesToFetch;
    copy->m_prefetchKeyPaths = m_prefetchKeyPaths;
    return copy;
}

Ref<NSString> NSFetchRequest::description() const
{
    return NSString::stringWithFormat("<%s: %p> (entity: %@; predicate: (%@); sortDescriptors: (%@); limit: %lu; offset: %lu; type: %lu; )",
        class_getName(getClass()), static_cast<const void*>(this), entityName(), m_predicate.get(), m_sortDescriptors.get(),
        static_cast<unsigned long>(m_fetchLimit), static_cast<unsigned long>(m_fetchOffset), static_cast<unsigned long>(m_resultType));
}
