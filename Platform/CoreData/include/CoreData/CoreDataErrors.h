// CoreDataErrors.h: the error codes (NSCocoaErrorDomain) and user-info keys
// of the managed-object store.
#pragma once

#include <Foundation/NSError.h>

// SQLite's own result codes travel in this domain (11: the database is
// corrupt).
extern NSString* const NSSQLiteErrorDomain;

extern NSString* const NSDetailedErrorsKey;
extern NSString* const NSValidationObjectErrorKey;
extern NSString* const NSValidationKeyErrorKey;
extern NSString* const NSValidationPredicateErrorKey;
extern NSString* const NSValidationValueErrorKey;
extern NSString* const NSAffectedStoresErrorKey;
extern NSString* const NSAffectedObjectsErrorKey;
extern NSString* const NSPersistentStoreSaveConflictsErrorKey;

enum : NSInteger {
    NSManagedObjectValidationError = 1550,
    NSValidationMultipleErrorsError = 1560,
    NSValidationMissingMandatoryPropertyError = 1570,
    NSValidationRelationshipLacksMinimumCountError = 1580,
    NSValidationRelationshipExceedsMaximumCountError = 1590,
    NSValidationRelationshipDeniedDeleteError = 1600,
    NSValidationNumberTooLargeError = 1610,
    NSValidationNumberTooSmallError = 1620,
    NSManagedObjectReferentialIntegrityError = 133000,
    NSManagedObjectMergeError = 133020,
    NSPersistentStoreInvalidTypeError = 134000,
    NSPersistentStoreTypeMismatchError = 134010,
    NSPersistentStoreIncompatibleSchemaError = 134020,
    NSPersistentStoreSaveError = 134030,
    NSPersistentStoreIncompleteSaveError = 134040,
    NSCoreDataError = 134060,
    NSPersistentStoreOperationError = 134070,
    NSPersistentStoreOpenError = 134080,
    NSPersistentStoreIncompatibleVersionHashError = 134100,
    NSSQLiteError = 134180,
};
