// CoreData.h: the managed-object store's headers.
#pragma once

#include <CoreData/CoreDataErrors.h>
#include <CoreData/NSAttributeDescription.h>
#include <CoreData/NSEntityDescription.h>
#include <CoreData/NSExpressionDescription.h>
#include <CoreData/NSFetchRequest.h>
#include <CoreData/NSFetchedResultsController.h>
#include <CoreData/NSManagedObject.h>
#include <CoreData/NSManagedObjectContext.h>
#include <CoreData/NSManagedObjectID.h>
#include <CoreData/NSManagedObjectModel.h>
#include <CoreData/NSMergePolicy.h>
#include <CoreData/NSPersistentStore.h>
#include <CoreData/NSPersistentStoreCoordinator.h>
#include <CoreData/NSPropertyDescription.h>
#include <CoreData/NSRelationshipDescription.h>
