// HVCoreDataAdditionsPrivate.cpp: the shared fetch step.
#include <HVCoreDataKit/HVCoreDataAdditionsPrivate.h>

#include <HVBase/HVAssert.h>

#include <CoreData/NSEntityDescription.h>
#include <CoreData/NSFetchRequest.h>
#include <CoreData/NSManagedObjectContext.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSError.h>

NSString* const HVCoreDataAdditionsPrivateErrorDomain = NSString::constantString("HVCoreDataAdditionsPrivateErrorDomain");

Ref<NSObject> HVCoreDataFetchObjects(NSManagedObjectContext* context, NSEntityDescription* entity, NSPredicate* predicate, bool returnsObjectsAsFaults,
    NSUInteger fetchLimit, NSArray* sortDescriptors, Ref<NSError>* error)
{
    if (!context || !entity) {
        HVAssertWithConditionText(false, "(__null != moc && __null != entity)");
        if (error)
            *error = NSError::errorWithDomain(HVCoreDataAdditionsPrivateErrorDomain, context ? HVCoreDataAdditionsPrivateErrorNoEntity : HVCoreDataAdditionsPrivateErrorNoContext, nullptr);
        return nullptr;
    }
    Ref<NSFetchRequest> request = make<NSFetchRequest>();
    request->setEntity(entity);
    request->setReturnsObjectsAsFaults(returnsObjectsAsFaults);
    request->setPredicate(predicate);
    request->setFetchLimit(fetchLimit);
    request->setSortDescriptors(sortDescriptors);
    Ref<NSError> fetchError;
    Ref<NSArray> objects = context->executeFetchRequest(request, &fetchError);
    if (!objects) {
        if (!fetchError)
            fetchError = NSError::errorWithDomain(HVCoreDataAdditionsPrivateErrorDomain, HVCoreDataAdditionsPrivateErrorFetchFailed, nullptr);
        NSLog("%@", fetchError.get());
        if (error)
            *error = fetchError;
        return nullptr;
    }
    if (error)
        *error = nullptr;
    if (fetchLimit == 1)
        return objects->lastObject();
    return objects;
}

NSEntityDescription* HVCoreDataRootEntity(NSEntityDescription* entity)
{
    while (entity && entity->superentity())
        entity = entity->superentity();
    return entity;
}
