// HVStorePrimaryKeyCacheTests.cpp
#include "HVCoreDataKitTestSupport.h"

#include <HVCoreDataKit/HVManagedObjectContext.h>
#include <HVCoreDataKit/HVStorePrimaryKeyCache.h>

#include <HVBaseTestSupport/SoftAssertCapture.h>

#include <Foundation/NSThread.h>
#include <Testing/RunLoopPump.h>

#include <gtest/gtest.h>

using namespace hvcoredata_test;

namespace {

class HVStorePrimaryKeyCacheTest : public SoftAssertCapture {
protected:
    void SetUp() override
    {
        SoftAssertCapture::SetUp();
        coordinator = make<NSPersistentStoreCoordinator>(makeModel());
        ASSERT_TRUE(coordinator->addPersistentStoreWithType(NSInMemoryStoreType, nullptr, nullptr, nullptr, nullptr));
        Ref<NSManagedObjectContext> writer = make<NSManagedObjectContext>(NSConfinementConcurrencyType);
        writer->setPersistentStoreCoordinator(coordinator);
        user = insert(writer, "User", "u1", "Ann");
        story = insert(writer, "Story", "s1");
        ASSERT_TRUE(writer->save(nullptr));
        truth = make<HVManagedObjectContext>(NSPrivateQueueConcurrencyType);
        truth->setPersistentStoreCoordinator(coordinator);
        cache = make<HVStorePrimaryKeyCache>(truth);
    }

    // The answer of a lookup made off the main thread.
    Ref<NSManagedObjectID> lookupOffMain(const char* entity, NSObject* key)
    {
        Ref<NSManagedObjectID> found;
        bool done = false;
        NSThread::detachNewThreadWithBlock([&] {
            found = cache->objectIDForEntityName(ns(entity), key);
            done = true;
        });
        EXPECT_TRUE(Testing::pumpMainRunLoopUntil([&] { return done; }));
        return found;
    }

    Ref<NSPersistentStoreCoordinator> coordinator;
    Ref<NSManagedObject> user;
    Ref<NSManagedObject> story;
    Ref<HVManagedObjectContext> truth;
    Ref<HVStorePrimaryKeyCache> cache;
};

TEST_F(HVStorePrimaryKeyCacheTest, SupportsEntitiesWithTheKeyAttribute)
{
    EXPECT_TRUE(cache->supportedEntityNames()->isEqual(NSSet::setWithObjects({ NSSTR("Actor"), NSSTR("User"), NSSTR("Page"), NSSTR("Story") })));
    EXPECT_EQ(str(cache->primaryKeyForEntityName(NSSTR("User"))), "graphQLID");
    EXPECT_FALSE(cache->primaryKeyForEntityName(NSSTR("Note")));
    EXPECT_FALSE(cache->objectIDForEntityName(NSSTR("Note"), NSSTR("x")));
    std::vector<std::string> assertions = takeAssertions();
    ASSERT_EQ(assertions.size(), 1u);
    EXPECT_NE(assertions[0].find("unsuported entity Note"), std::string::npos);
}

TEST_F(HVStorePrimaryKeyCacheTest, FirstLookupOffMainLoadsAndAnswers)
{
    EXPECT_FALSE(cache->objectIDForEntityName(NSSTR("Story"), nullptr));
    EXPECT_EQ(cache->objectIDsByPrimaryKeyForRegisteredEntityName(NSSTR("Story"))->count(), 0u);
    Ref<NSManagedObjectID> found = lookupOffMain("Story", NSSTR("s1"));
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->isEqual(story->objectID()));
    // Sub-entity objects are loaded with their ancestors.
    EXPECT_TRUE(lookupOffMain("Actor", NSSTR("u1"))->isEqual(user->objectID()));
    EXPECT_FALSE(lookupOffMain("Story", NSSTR("missing")));
}

TEST_F(HVStorePrimaryKeyCacheTest, MainThreadLookupNeverWaitsAndLoadsInTheBackground)
{
    bool registered = true;
    EXPECT_FALSE(cache->objectIDForRegisteredEntityName(NSSTR("User"), NSSTR("u1"), &registered));
    EXPECT_FALSE(registered);
    ASSERT_TRUE(Testing::pumpMainRunLoopUntil([&] { return cache->objectIDsByPrimaryKeyForRegisteredEntityName(NSSTR("User"))->count() == 1; }));
    Ref<NSManagedObjectID> found = cache->objectIDForRegisteredEntityName(NSSTR("User"), NSSTR("u1"), &registered);
    EXPECT_TRUE(registered);
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->isEqual(user->objectID()));
    Ref<NSDictionary> byEntity = cache->objectIDsByEntityNameForPrimaryKey(NSSTR("u1"));
    EXPECT_EQ(byEntity->count(), 1u);
    EXPECT_TRUE(byEntity->objectForKey(NSSTR("User")));
}

TEST_F(HVStorePrimaryKeyCacheTest, WarmCacheAnswersFromRecordedKeysOnly)
{
    cache->markWarm();
    EXPECT_FALSE(cache->objectIDForEntityName(NSSTR("Story"), NSSTR("s1")));
    Ref<NSManagedObjectID> temporary = NSManagedObjectID::temporaryID(coordinator->managedObjectModel()->entityNamed(NSSTR("User")));
    cache->setObjectID(temporary, NSSTR("User"), NSSTR("u2"), nullptr);
    EXPECT_TRUE(cache->objectIDForEntityName(NSSTR("User"), NSSTR("u2"))->isEqual(temporary));
    EXPECT_TRUE(cache->objectIDForEntityName(NSSTR("Actor"), NSSTR("u2"))->isEqual(temporary));
    EXPECT_FALSE(cache->objectIDForEntityName(NSSTR("Page"), NSSTR("u2")));
    // A temporary ID replaced by its permanent one is answered so.
    cache->updateObjectIDs(NSDictionary::dictionaryWithObject(user->objectID(), temporary));
    EXPECT_TRUE(cache->objectIDForEntityName(NSSTR("Actor"), NSSTR("u2"))->isEqual(user->objectID()));
}

TEST_F(HVStorePrimaryKeyCacheTest, ResetLoadsAgainAndKeepsRecordedKeys)
{
    ASSERT_TRUE(lookupOffMain("Story", NSSTR("s1")));
    Ref<NSManagedObjectID> temporary = NSManagedObjectID::temporaryID(coordinator->managedObjectModel()->entityNamed(NSSTR("Story")));
    cache->setObjectID(temporary, NSSTR("Story"), NSSTR("s2"), nullptr);
    cache->reset();
    EXPECT_EQ(cache->objectIDsByPrimaryKeyForRegisteredEntityName(NSSTR("Story"))->count(), 0u);
    EXPECT_TRUE(lookupOffMain("Story", NSSTR("s2"))->isEqual(temporary));
    EXPECT_EQ(cache->objectIDsByPrimaryKeyForRegisteredEntityName(NSSTR("Story"))->count(), 2u);
}

} // namespace
