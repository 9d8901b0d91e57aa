// NSFetchedResultsController.h: what the platform's fetched-results
// classes share with the system's own controllers: the change types of
// their reports and the section information protocol.
#pragma once

#include <ObjC/NSObject.h>

class NSArray;
class NSString;

enum NSFetchedResultsChangeType : NSUInteger {
    NSFetchedResultsChangeInsert = 1,
    NSFetchedResultsChangeDelete = 2,
    NSFetchedResultsChangeMove = 3,
    NSFetchedResultsChangeUpdate = 4,
};

class NSFetchedResultsSectionInfo {
    OBJC_PROTOCOL(NSFetchedResultsSectionInfo)
public:
    virtual ~NSFetchedResultsSectionInfo() = default;
    virtual NSString* name() const = 0;
    virtual NSString* indexTitle() const = 0;
    virtual NSUInteger numberOfObjects() const = 0;
    virtual Ref<NSArray> objects() const = 0;
};
