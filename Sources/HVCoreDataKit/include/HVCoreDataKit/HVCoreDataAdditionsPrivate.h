// HVCoreDataAdditionsPrivate.h: the fetch step shared by the fetch helpers
// and the store's contexts.
#pragma once

#include <Foundation/NSString.h>

class NSArray;
class NSEntityDescription;
class NSError;
class NSManagedObjectContext;
class NSPredicate;

extern NSString* const HVCoreDataAdditionsPrivateErrorDomain;

enum HVCoreDataAdditionsPrivateError : NSInteger {
    HVCoreDataAdditionsPrivateErrorNoContext = 1,
    HVCoreDataAdditionsPrivateErrorNoEntity = 2,
    HVCoreDataAdditionsPrivateErrorFetchFailed = 256,
};

// With a fetch limit of 1 the single object found (or nil); otherwise the
// array of objects. Nil with an error on failure; never raises.
Ref<NSObject> HVCoreDataFetchObjects(NSManagedObjectContext* context, NSEntityDescription* entity, NSPredicate* predicate, bool returnsObjectsAsFaults,
    NSUInteger fetchLimit, NSArray* sortDescriptors, Ref<NSError>* error);

// The entity's topmost super-entity (itself without one); nil for nil.
NSEntityDescription* HVCoreDataRootEntity(NSEntityDescription* entity);
