// HVCoreDataExtrasTests.cpp
#include "HVCoreDataKitTestSupport.h"

#include <HVCoreDataKit/HVCoreDataAdditionsPrivate.h>
#include <HVCoreDataKit/HVCoreDataExtras.h>

#include <HVBaseTestSupport/SoftAssertCapture.h>

#include <Foundation/NSError.h>
#include <Foundation/NSNotificationCenter.h>
#include <Foundation/NSPredicate.h>
#include <Foundation/NSSortDescriptor.h>

#include <gtest/gtest.h>

using namespace hvcoredata_test;

namespace {

class HVCoreDataExtrasTest : public SoftAssertCapture {
protected:
    void SetUp() override
    {
        SoftAssertCapture::SetUp();
        model = makeModel();
        coordinator = make<NSPersistentStoreCoordinator>(model);
        ASSERT_TRUE(coordinator->addPersistentStoreWithType(NSInMemoryStoreType, nullptr, nullptr, nullptr, nullptr));
        context = make<NSManagedObjectContext>(NSConfinementConcurrencyType);
        context->setPersistentStoreCoordinator(coordinator);
    }

    // Saves stories b, a, c and answers a context that has not seen them.
    Ref<NSManagedObjectContext> savedStories()
    {
        for (const char* key : { "b", "a", "c" })
            insert(context, "Story", key)->setValueForKey(ns(key), NSSTR("title"));
        EXPECT_TRUE(context->save(nullptr));
        Ref<NSManagedObjectContext> other = make<NSManagedObjectContext>(NSConfinementConcurrencyType);
        other->setPersistentStoreCoordinator(coordinator);
        return other;
    }

    Ref<NSManagedObjectModel> model;
    Ref<NSPersistentStoreCoordinator> coordinator;
    Ref<NSManagedObjectContext> context;
};

TEST_F(HVCoreDataExtrasTest, MissingContextOrEntityFailsWithItsCode)
{
    Ref<NSError> error;
    EXPECT_FALSE(hv::fetchObjectType(context, NSSTR("Nothing"), nullptr, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(str(error->domain()), "HVCoreDataAdditionsPrivateErrorDomain");
    EXPECT_EQ(error->code(), 2);
    EXPECT_FALSE(HVCoreDataFetchObjects(nullptr, model->entityNamed(NSSTR("Story")), nullptr, false, 0, nullptr, &error));
    EXPECT_EQ(error->code(), 1);
    EXPECT_EQ(takeAssertions().size(), 2u);
}

TEST_F(HVCoreDataExtrasTest, SingleAndListFetchesFollowLimitAndOrder)
{
    Ref<NSManagedObjectContext> other = savedStories();
    Ref<NSManagedObject> first = hv::fetchFirstObjectType(other, NSSTR("Story"), NSSTR("title"), true, nullptr);
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->isFault());
    EXPECT_EQ(str(first->valueForKey(NSSTR("title"))), "a");
    EXPECT_EQ(str(hv::fetchFirstObjectType(other, NSSTR("Story"), NSSTR("title"), false, nullptr)->valueForKey(NSSTR("title"))), "c");

    Ref<NSArray> equal = hv::fetchObjectsType(other, NSSTR("Story"), NSSTR("title"), NSSTR("b"), nullptr);
    ASSERT_EQ(equal->count(), 1u);
    Ref<NSSortDescriptor> byTitle = NSSortDescriptor::sortDescriptorWithKey(NSSTR("title"), false);
    Ref<NSArray> sorted = hv::fetchObjectsType(other, NSSTR("Story"), kNoPredicate, byTitle.get(), nullptr);
    ASSERT_EQ(sorted->count(), 3u);
    EXPECT_EQ(str(cast<NSManagedObject>(sorted->objectAtIndex(0))->valueForKey(NSSTR("title"))), "c");
    // A limit of 1 answers the object itself, any other an array.
    EXPECT_TRUE(dyn_cast<NSManagedObject>(hv::fetchObjectsType(other, NSSTR("Story"), nullptr, byTitle.get(), 1, nullptr).get()));
    Ref<NSObject> two = hv::fetchObjectsType(other, NSSTR("Story"), nullptr, byTitle.get(), 2, nullptr);
    ASSERT_TRUE(dyn_cast<NSArray>(two.get()));
    EXPECT_EQ(cast<NSArray>(two.get())->count(), 2u);
}

TEST_F(HVCoreDataExtrasTest, SaveIfNeededSavesOnlyWithChanges)
{
    int saves = 0;
    Ref<NSObject> token = NSNotificationCenter::defaultCenter()->addObserverForName(NSManagedObjectContextDidSaveNotification, context, nullptr, [&](NSNotification*) { ++saves; });
    EXPECT_TRUE(hv::saveIfNeeded(context, nullptr));
    EXPECT_EQ(saves, 0);
    insert(context, "Note", nullptr, "text");
    EXPECT_TRUE(hv::saveIfNeeded(context, nullptr));
    EXPECT_EQ(saves, 1);
    NSNotificationCenter::defaultCenter()->removeObserver(token);
}

TEST_F(HVCoreDataExtrasTest, IDLookupsKeepOrderAndLeaveOutWhatIsGone)
{
    Ref<NSManagedObject> kept = insert(context, "Story", "kept");
    Ref<NSManagedObject> gone = insert(context, "Story", "gone");
    ASSERT_TRUE(context->save(nullptr));
    Ref<NSArray> ids = NSArray::arrayWithObjects({ gone->objectID(), kept->objectID() });
    context->deleteObject(gone);
    ASSERT_TRUE(context->save(nullptr));

    Ref<NSManagedObjectContext> other = make<NSManagedObjectContext>(NSConfinementConcurrencyType);
    other->setPersistentStoreCoordinator(coordinator);
    EXPECT_EQ(hv::objectsRegisteredForIDs(other, ids)->count(), 0u);
    EXPECT_EQ(hv::objectsWithIDs(other, ids)->count(), 2u);
    Ref<NSArray> existing = hv::existingObjectsWithIDs(other, ids);
    ASSERT_EQ(existing->count(), 1u);
    EXPECT_TRUE(cast<NSManagedObject>(existing->objectAtIndex(0))->objectID()->isEqual(kept->objectID()));
    Ref<NSDictionary> fetched = hv::fetchObjectsWithIDs(other, ids, NSSTR("Story"), nullptr);
    EXPECT_EQ(fetched->count(), 1u);
    EXPECT_TRUE(fetched->objectForKey(kept->objectID()));
    EXPECT_EQ(hv::objectsRegisteredForIDs(other, ids)->count(), 1u);
    Ref<NSArray> objectIDs = hv::objectIDs(existing);
    EXPECT_TRUE(objectIDs->objectAtIndex(0)->isEqual(kept->objectID()));
}

TEST_F(HVCoreDataExtrasTest, FireBatchFaultsFiresOnlyFaults)
{
    Ref<NSManagedObjectContext> other = savedStories();
    EXPECT_FALSE(hv::fireBatchFaults(other, NSArray::array(), nullptr, false, nullptr));
    Ref<NSArray> loaded = hv::fetchObjectsType(other, NSSTR("Story"), kNoPredicate, nullptr);
    EXPECT_EQ(hv::fireBatchFaults(other, loaded, nullptr, false, nullptr)->count(), 0u);

    Ref<NSManagedObjectContext> third = make<NSManagedObjectContext>(NSConfinementConcurrencyType);
    third->setPersistentStoreCoordinator(coordinator);
    Ref<NSArray> faults = hv::objectsWithIDs(third, hv::objectIDs(loaded));
    ASSERT_TRUE(cast<NSManagedObject>(faults->objectAtIndex(0))->isFault());
    // Unobserved faults are left alone when only observed ones are asked for.
    EXPECT_EQ(hv::fireBatchFaults(third, faults, nullptr, true, nullptr)->count(), 0u);
    Ref<NSSet> fired = hv::fireBatchFaults(third, faults, nullptr, false, nullptr);
    EXPECT_EQ(fired->count(), 3u);
    for (NSObject* object : *faults)
        EXPECT_FALSE(cast<NSManagedObject>(object)->isFault());
}

TEST(HVCoreDataExtras, CorruptionErrorIsSQLiteElevenOrCocoa259)
{
    struct Case {
        NSString* domain;
        NSInteger code;
        bool corrupt;
    } cases[] = {
        { NSSQLiteErrorDomain, 11, true },
        { NSSQLiteErrorDomain, 259, false },
        { NSCocoaErrorDomain, 259, true },
        { NSCocoaErrorDomain, 11, false },
        { NSPOSIXErrorDomain, 259, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(hv::isCoreDataDatabaseCorruptionError(NSError::errorWithDomain(c.domain, c.code, nullptr)), c.corrupt) << str(c.domain) << " " << c.code;
    EXPECT_FALSE(hv::isCoreDataDatabaseCorruptionError(nullptr));
}

TEST(HVCoreDataExtras, RootEntityIsTheTopmost)
{
    Ref<NSManagedObjectModel> model = makeModel();
    auto* user = model->entityNamed(NSSTR("User"));
    EXPECT_EQ(str(HVCoreDataRootEntity(user)->name()), "Actor");
    EXPECT_EQ(HVCoreDataRootEntity(HVCoreDataRootEntity(user)), HVCoreDataRootEntity(user));
    EXPECT_FALSE(HVCoreDataRootEntity(nullptr));
}

} // namespace
