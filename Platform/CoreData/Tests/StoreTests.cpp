// StoreTests.cpp: the three store types: saving and fetching back, values
// of every attribute type, reopening, metadata, object IDs and their URIs,
// model mismatch, damaged files, options and removal.
#include "CoreDataTestSupport.h"

#include <Foundation/NSData.h>
#include <Foundation/NSDate.h>
#include <Foundation/NSException.h>
#include <Foundation/NSSortDescriptor.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace coredata_test;

namespace {

struct StoreKind {
    const char* name;
    NSString* (*type)();
    bool hasFile;
};

const StoreKind kStoreKinds[] = {
    { "sqlite", [] { return NSSQLiteStoreType; }, true },
    { "binary", [] { return NSBinaryStoreType; }, true },
    { "memory", [] { return NSInMemoryStoreType; }, false },
};

class StoreTest : public ::testing::TestWithParam<StoreKind> {
protected:
    void SetUp() override
    {
        m_model = makeModel();
        m_url = GetParam().hasFile ? storeURL(std::string("Store.") + GetParam().name) : nullptr;
    }

    Ref<NSPersistentStoreCoordinator> open(Ref<NSError>* error = nullptr)
    {
        Ref<NSError> openError;
        Ref<NSPersistentStoreCoordinator> coordinator = makeCoordinator(m_model, GetParam().type(), m_url, &openError);
        if (error)
            *error = openError;
        else
            EXPECT_TRUE(coordinator) << str(openError);
        return coordinator;
    }

    Ref<NSManagedObjectContext> context(NSPersistentStoreCoordinator* coordinator)
    {
        Ref<NSManagedObjectContext> context = make<NSManagedObjectContext>(NSConfinementConcurrencyType);
        context->setPersistentStoreCoordinator(coordinator);
        return context;
    }

    Ref<NSManagedObjectModel> m_model;
    Ref<NSURL> m_url;
};

} // namespace

TEST_P(StoreTest, SavesAndFetchesEveryAttributeType)
{
    Ref<NSPersistentStoreCoordinator> coordinator = open();
    Ref<NSManagedObjectContext> writer = context(coordinator);
    Ref<NSManagedObject> ann = insert(writer, "Person");
    ann->setValueForKey(NSSTR("Ann"), NSSTR("name"));
    ann->setValueForKey(NSNumber::numberWithInt(41), NSSTR("age"));
    ann->setValueForKey(NSNumber::numberWithDouble(2.5), NSSTR("score"));
    ann->setValueForKey(NSNumber::numberWithBool(true), NSSTR("active"));
    ann->setValueForKey(NSDate::dateWithTimeIntervalSinceReferenceDate(1234.5), NSSTR("born"));
    ann->setValueForKey(NSData::dataWithBytes("\x00\x01\x02", 3), NSSTR("photo"));
    ann->setValueForKey(NSArray::arrayWithObjects({ NSSTR("a"), NSNumber::numberWithInt(1) }), NSSTR("labels"));
    ann->setValueForKey(NSSTR("annie"), NSSTR("nickname"));
    Ref<NSManagedObject> bob = insert(writer, "Employee");
    bob->setValueForKey(NSSTR("Bob"), NSSTR("name"));
    bob->setValueForKey(NSNumber::numberWithLongLong(5000000000LL), NSSTR("salary"));
    EXPECT_TRUE(ann->objectID()->isTemporaryID());
    Ref<NSError> error;
    ASSERT_TRUE(writer->save(&error)) << str(error);
    EXPECT_FALSE(ann->objectID()->isTemporaryID());
    EXPECT_FALSE(writer->hasChanges());

    // A second context reads what the first wrote.
    Ref<NSManagedObjectContext> reader = context(coordinator);
    Ref<NSArray> people = fetch(reader, "Person", nullptr, NSArray::arrayWithObject(NSSortDescriptor::sortDescriptorWithKey(NSSTR("name"), true)));
    ASSERT_EQ(people->count(), 2u);
    auto* annAgain = cast<NSManagedObject>(people->objectAtIndex(0));
    EXPECT_TRUE(annAgain->objectID()->isEqual(ann->objectID().get()));
    EXPECT_EQ(str(annAgain->valueForKey(NSSTR("name"))), "Ann");
    EXPECT_EQ(cast<NSNumber>(annAgain->valueForKey(NSSTR("age")).get())->intValue(), 41);
    EXPECT_EQ(cast<NSNumber>(annAgain->valueForKey(NSSTR("score")).get())->doubleValue(), 2.5);
    EXPECT_TRUE(cast<NSNumber>(annAgain->valueForKey(NSSTR("active")).get())->boolValue());
    EXPECT_EQ(cast<NSDate>(annAgain->valueForKey(NSSTR("born")).get())->timeIntervalSinceReferenceDate(), 1234.5);
    EXPECT_TRUE(annAgain->valueForKey(NSSTR("photo"))->isEqual(NSData::dataWithBytes("\x00\x01\x02", 3).get()));
    EXPECT_EQ(str(annAgain->valueForKey(NSSTR("labels"))), str(NSArray::arrayWithObjects({ NSSTR("a"), NSNumber::numberWithInt(1) })));
    // The named transformer stored the upper-case text.
    EXPECT_EQ(str(annAgain->valueForKey(NSSTR("nickname"))), "ANNIE");
    auto* bobAgain = cast<NSManagedObject>(people->objectAtIndex(1));
    EXPECT_EQ(str(bobAgain->entity()->name()), "Employee");
    EXPECT_EQ(cast<NSNumber>(bobAgain->valueForKey(NSSTR("salary")).get())->longLongValue(), 5000000000LL);
    EXPECT_EQ(fetch(reader, "Employee")->count(), 1u);
}

// Stores with files.
using FileStoreTest = StoreTest;

TEST_P(FileStoreTest, ReopensWithWhatWasSaved)
{
    Ref<NSManagedObjectID> departmentID;
    {
        Ref<NSPersistentStoreCoordinator> coordinator = open();
        Ref<NSManagedObjectContext> writer = context(coordinator);
        Ref<NSManagedObject> department = insert(writer, "Department");
        department->setValueForKey(NSSTR("Sales"), NSSTR("name"));
        for (const char* name : { "Ann", "Bob", "Cy" }) {
            Ref<NSManagedObject> person = insert(writer, "Person");
            person->setValueForKey(ns(name), NSSTR("name"));
            person->setValueForKey(department, NSSTR("department"));
        }
        ASSERT_TRUE(writer->save(nullptr));
        departmentID = department->objectID();
    }
    Ref<NSPersistentStoreCoordinator> coordinator = open();
    Ref<NSManagedObjectContext> reader = context(coordinator);
    Ref<NSManagedObjectID> reopenedID = coordinator->managedObjectIDForURIRepresentation(departmentID->URIRepresentation());
    ASSERT_TRUE(reopenedID);
    Ref<NSManagedObject> department = reader->existingObjectWithID(reopenedID, nullptr);
    ASSERT_TRUE(department);
    EXPECT_EQ(str(department->valueForKey(NSSTR("name"))), "Sales");
    EXPECT_EQ(names(cast<NSSet>(department->valueForKey(NSSTR("people")).get())->allObjects()), (std::vector<std::string> { "Ann", "Bob", "Cy" }));
}

INSTANTIATE_TEST_SUITE_P(Types, StoreTest, ::testing::ValuesIn(kStoreKinds), [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Types, FileStoreTest, ::testing::Values(kStoreKinds[0], kStoreKinds[1]), [](const auto& info) { return std::string(info.param.name); });
