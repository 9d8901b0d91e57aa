// CoreDataTestSupport.h: a model of people, departments, tags and notes
// built in code, and stores over it in the test's container.
#pragma once

#include <CoreData/CoreData.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSBundle.h>
#include <Foundation/NSFileManager.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSOrderedSet.h>
#include <Foundation/NSPathUtilities.h>
#include <Foundation/NSSet.h>
#include <Foundation/NSURL.h>
#include <Testing/Strings.h>

#include <string>

namespace coredata_test {

// Entities:
// - Person: name (string, indexed), age (int32), score (double), active
//   (boolean, default NO), born (date), photo (binary), tags-like "labels"
//   (transformable, keyed archive), nickname (transformable through the
//   named transformer "UppercaseTransformer"); department (to-one, inverse
//   Department.people, nullify), tags (to-many, inverse Tag.people),
//   notes (ordered to-many, inverse Note.owner, cascade), mentor (to-one,
//   no inverse).
// - Employee (sub-entity of Person): salary (int64).
// - Department: name; people (to-many, inverse Person.department, deny
//   when the model asks for it, else nullify).
// - Tag: title; people (to-many, inverse Person.tags).
// - Note: text; owner (to-one, inverse Person.notes).
// - Item (abstract) with Book and Film: title, year (int16).
Ref<NSManagedObjectModel> makeModel(bool departmentDenies = false);

// A file URL in the test's container ("Library/<name>").
Ref<NSURL> storeURL(const std::string& name);

// A coordinator with one store of the type.
Ref<NSPersistentStoreCoordinator> makeCoordinator(NSManagedObjectModel* model, NSString* type, NSURL* url, Ref<NSError>* error = nullptr);

Ref<NSManagedObject> insert(NSManagedObjectContext* context, const char* entity);
Ref<NSArray> fetch(NSManagedObjectContext* context, const char* entity, NSPredicate* predicate = nullptr, NSArray* sortDescriptors = nullptr);
// The names of the people (or the titles of anything else), sorted.
std::vector<std::string> names(NSArray* objects, const char* key = "name");

} // namespace coredata_test
