// HVCoreDataKitTestSupport.h: a small model of actors with server keys and
// a fresh directory per test.
#pragma once

#include <CoreData/CoreData.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSPredicate.h>
#include <Foundation/NSSet.h>
#include <Foundation/NSURL.h>
#include <Testing/Strings.h>

namespace hvcoredata_test {

// Entities:
// - Actor: graphQLID (string), name (string); sub-entities User (age,
//   int32) and Page (cacheID, string).
// - Story: graphQLID, title; author (to-one Actor, no inverse).
// - Note: text; no server key.
Ref<NSManagedObjectModel> makeModel();
// The same model with one more attribute (a store written with the first
// does not open with it).
Ref<NSManagedObjectModel> makeChangedModel();

// A new empty directory for the test.
Ref<NSURL> freshDirectory();

// The null predicate, where an overload needs its type.
inline NSPredicate* const kNoPredicate = nullptr;

Ref<NSManagedObject> insert(NSManagedObjectContext* context, const char* entity, const char* graphQLID, const char* name = nullptr);

} // namespace hvcoredata_test
