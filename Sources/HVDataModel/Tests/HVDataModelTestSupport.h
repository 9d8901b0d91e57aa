// HVDataModelTestSupport.h: the generated model built once per process, the
// entity data it was generated from (read anew from Data/model), and a
// store over the model in a fresh directory per test.
#pragma once

#include <HVBaseTestSupport/SoftAssertCapture.h>
#include <HVCoreDataKit/HVManagedObjectContext.h>
#include <HVCoreDataKit/HVStore.h>

#include <CoreData/CoreData.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSOrderedSet.h>
#include <Foundation/NSSet.h>
#include <Testing/Strings.h>

#include <string>
#include <vector>

namespace hvdatamodel_test {

// The populated model; it lives for the process.
NSManagedObjectModel* generatedModel();

// Entity name to its record of Data/model/entities (entity, parent,
// attributes, relationships, references, ...), in byte order of the names.
NSDictionary* entityRecords();
std::vector<std::string> entityNames();

// The entity itself when it is concrete, else its first concrete
// descendant; null when it has none.
NSEntityDescription* concreteEntity(NSEntityDescription* entity);
// A value of the attribute's type that its store keeps and gives back.
Ref<NSObject> sampleValue(NSAttributeDescription* attribute, const std::string& seed);
// Equality of stored values (ordered sets and arrays by their members).
bool sameValue(NSObject* a, NSObject* b);

class StoreTest : public SoftAssertCapture {
protected:
    void SetUp() override;
    void TearDown() override;

    // The store's main context (the test runs on the main thread).
    HVManagedObjectContext* context() const { return m_context.get(); }
    HVStore* store() const { return m_store.get(); }
    // A new main-queue context of the same store, which has read nothing yet.
    Ref<HVManagedObjectContext> freshContext();
    Ref<NSManagedObject> insert(NSManagedObjectContext* context, NSEntityDescription* entity);
    Ref<NSManagedObject> insert(const char* entity) { return insert(context(), generatedModel()->entitiesByName()->objectForKey(ns(entity)) ? cast<NSEntityDescription>(generatedModel()->entitiesByName()->objectForKey(ns(entity))) : nullptr); }
    void save(NSManagedObjectContext* context);
    Ref<NSManagedObject> sameObjectIn(NSManagedObjectContext* context, NSManagedObject* object);

private:
    Ref<HVStore> m_store;
    Ref<HVManagedObjectContext> m_context;
};

} // namespace hvdatamodel_test
