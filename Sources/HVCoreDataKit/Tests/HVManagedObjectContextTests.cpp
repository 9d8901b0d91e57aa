// HVManagedObjectContextTests.cpp
#include "HVCoreDataKitTestSupport.h"

#include <HVCoreDataKit/HVCoreDataExtras.h>
#include <HVCoreDataKit/HVManagedObjectContext.h>
#include <HVCoreDataKit/HVStore.h>
#include <HVCoreDataKit/HVStorePrimaryKeyCache.h>

#include <HVBaseTestSupport/SoftAssertCapture.h>

#include <Foundation/NSError.h>
#include <Foundation/NSPredicate.h>
#include <Foundation/NSNotificationCenter.h>
#include <Testing/RunLoopPump.h>

#include <gtest/gtest.h>

using namespace hvcoredata_test;

namespace {

class HVManagedObjectContextTest : public SoftAssertCapture {
protected:
    void SetUp() override
    {
        SoftAssertCapture::SetUp();
        model = makeModel();
        base = freshDirectory();
    }
    void TearDown() override
    {
        for (const Ref<HVStore>& store : stores) {
            if (!store->isDisposed())
                store->dispose();
        }
        HVStore::setPrimaryKeyCacheEnabled(true);
        SoftAssertCapture::TearDown();
    }

    Ref<HVStore> open()
    {
        Ref<HVStore> store = make<HVStore>(base, NSSTR("user"), model, NSSQLiteStoreType);
        stores.push_back(store);
        return store;
    }

    Ref<NSObject> observe(NSString* name, NSObject* object, std::function<void()> body)
    {
        Ref<NSObject> token = NSNotificationCenter::defaultCenter()->addObserverForName(name, object, nullptr, [body](NSNotification*) { body(); });
        tokens.push_back(token);
        return token;
    }
    void TearDownObservers()
    {
        for (const Ref<NSObject>& token : tokens)
            NSNotificationCenter::defaultCenter()->removeObserver(token);
        tokens.clear();
    }

    Ref<NSManagedObjectModel> model;
    Ref<NSURL> base;
    std::vector<Ref<HVStore>> stores;
    std::vector<Ref<NSObject>> tokens;
};

TEST_F(HVManagedObjectContextTest, OnlyTopLevelQueueContextsHoldAPendingWrite)
{
    Ref<HVStore> store = open();
    Ref<HVManagedObjectContext> main = store->mainContext();
    Ref<HVManagedObjectContext> truth = store->truthContext();
    std::vector<int> pendingAtSave;
    int willSaves = 0;
    int didSaves = 0;
    observe(NSManagedObjectContextWillSaveNotification, nullptr, [&] { pendingAtSave.push_back(store->pendingWriteCount()); });
    observe(HVStoreWillSaveNotification, store, [&] { ++willSaves; });
    observe(HVStoreDidSaveNotification, store, [&] { ++didSaves; });
    insert(main, "Note", nullptr, "main");
    ASSERT_TRUE(main->save(nullptr));
    truth->performBlockAndWait([&] {
        insert(truth, "Note", nullptr, "truth");
        ASSERT_TRUE(truth->save(nullptr));
    });
    EXPECT_EQ(pendingAtSave, (std::vector<int> { 0, 1 }));
    EXPECT_EQ(store->pendingWriteCount(), 0);
    EXPECT_EQ(willSaves, 2);
    EXPECT_EQ(didSaves, 2);
    TearDownObservers();
}

TEST_F(HVManagedObjectContextTest, AFailedSaveIsReportedAndStillPostsTheStoreNotification)
{
    Ref<HVStore> store = open();
    Ref<HVManagedObjectContext> main = store->mainContext();
    Ref<NSManagedObject> story = insert(main, "Story", "s1");
    ASSERT_TRUE(main->save(nullptr));
    // A context with the default merge policy refuses a conflicting save.
    Ref<HVManagedObjectContext> strict = store->queueContextWithConcurrencyType(NSPrivateQueueConcurrencyType, NSSTR("strict"));
    strict->setMergePolicy(NSMergePolicy::policyOfType(NSErrorMergePolicyType));
    int didSaves = 0;
    observe(HVStoreDidSaveNotification, store, [&] { ++didSaves; });
    Ref<NSError> error;
    bool saved = true;
    strict->performBlockAndWait([&] {
        Ref<NSManagedObject> mine = strict->existingObjectWithID(story->objectID(), nullptr);
        story->setValueForKey(NSSTR("main's"), NSSTR("title"));
        EXPECT_TRUE(main->save(nullptr));
        mine->setValueForKey(NSSTR("strict's"), NSSTR("title"));
        saved = strict->save(&error);
    });
    EXPECT_FALSE(saved);
    EXPECT_TRUE(error);
    EXPECT_EQ(didSaves, 2);
    bool reported = false;
    for (const std::string& assertion : takeAssertions())
        reported |= assertion.find("Managed Context save failure! This is CATASTROPHIC! Do not ignore  this") != std::string::npos;
    EXPECT_TRUE(reported);
    TearDownObservers();
    strict->setStore(nullptr);
}

TEST_F(HVManagedObjectContextTest, ASaveDuringAMergeIsPutOff)
{
    Ref<HVStore> store = open();
    Ref<HVManagedObjectContext> main = store->mainContext();
    Ref<HVManagedObjectContext> truth = store->truthContext();
    insert(main, "Note", nullptr, "waiting");
    main->processPendingChanges();
    Ref<NSError> deferredError;
    bool deferredResult = true;
    bool tried = false;
    observe(NSManagedObjectContextObjectsDidChangeNotification, main, [&] {
        if (tried || !main->hasChanges())
            return;
        tried = true;
        deferredResult = main->save(&deferredError);
    });
    truth->performBlockAndWait([&] {
        insert(truth, "Note", nullptr, "merged");
        ASSERT_TRUE(truth->save(nullptr));
    });
    ASSERT_TRUE(Testing::pumpMainRunLoopUntil([&] { return tried && !main->hasChanges(); }));
    EXPECT_FALSE(deferredResult);
    ASSERT_TRUE(deferredError);
    EXPECT_EQ(str(deferredError->domain()), str(HVStoreDomain));
    EXPECT_EQ(deferredError->code(), 0);
    bool reported = false;
    for (const std::string& assertion : takeAssertions())
        reported |= assertion.find("The results of saving while merging are undefined.") != std::string::npos;
    EXPECT_TRUE(reported);
    TearDownObservers();
}

TEST_F(HVManagedObjectContextTest, SavedObjectsAreFoundByKeyUnderTheirPermanentID)
{
    Ref<HVStore> store = open();
    Ref<HVManagedObjectContext> main = store->mainContext();
    HVStorePrimaryKeyCache* cache = store->primaryKeyCache();
    Ref<NSManagedObject> user = insert(main, "User", "u1", "Ann");
    cache->setObjectID(user->objectID(), NSSTR("User"), NSSTR("u1"), nullptr);
    ASSERT_TRUE(main->save(nullptr));
    ASSERT_FALSE(user->objectID()->isTemporaryID());
    EXPECT_TRUE(cache->objectIDForEntityName(NSSTR("Actor"), NSSTR("u1"))->isEqual(user->objectID()));

    Ref<NSManagedObject> found = main->objectWithPrimaryKey(NSSTR("u1"), NSSTR("User"), nullptr);
    EXPECT_EQ(found.get(), user.get());
    Ref<NSError> error;
    EXPECT_FALSE(main->objectWithPrimaryKey(NSSTR("u9"), NSSTR("User"), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), HVManagedObjectContextErrorNoObjectForKey);
    EXPECT_FALSE(main->objectsWithPrimaryKeys(NSArray::array(), NSSTR("User"), &error));
    EXPECT_EQ(error->code(), HVManagedObjectContextErrorNoPrimaryKey);
    EXPECT_FALSE(main->objectWithPrimaryKey(nullptr, NSSTR("User"), &error));
    EXPECT_EQ(error->code(), HVManagedObjectContextErrorNoPrimaryKey);

    // A deleted object is left out by the fetching lookups only.
    main->deleteObject(user);
    Ref<NSArray> keys = NSArray::arrayWithObject(NSSTR("u1"));
    EXPECT_EQ(main->objectsWithPrimaryKeys(keys, NSSTR("User"), nullptr)->count(), 1u);
    EXPECT_EQ(main->fetchObjectsWithPrimaryKeys(keys, NSSTR("User"), nullptr)->count(), 0u);
}

TEST_F(HVManagedObjectContextTest, WithoutACacheKeyLookupsFail)
{
    HVStore::setPrimaryKeyCacheEnabled(false);
    Ref<HVStore> store = open();
    Ref<HVManagedObjectContext> main = store->mainContext();
    EXPECT_FALSE(main->primaryKeyCacheEnabled());
    Ref<NSError> error;
    EXPECT_FALSE(main->objectWithPrimaryKey(NSSTR("u1"), NSSTR("User"), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), HVManagedObjectContextErrorNoPrimaryKeyCache);
    std::vector<std::string> assertions = takeAssertions();
    ASSERT_EQ(assertions.size(), 1u);
    EXPECT_NE(assertions[0].find("requires an HVStore instance with a primary key cache"), std::string::npos);
    // The attribute fetch goes to the store instead.
    insert(main, "User", "u1", "Ann");
    ASSERT_TRUE(main->save(nullptr));
    EXPECT_TRUE(main->fetchObjectType(NSSTR("User"), NSSTR("graphQLID"), NSSTR("u1"), nullptr));
}

TEST_F(HVManagedObjectContextTest, MainThreadLookupOfAnUnloadedEntityFetches)
{
    {
        Ref<HVStore> store = open();
        insert(store->mainContext(), "User", "u1", "Ann");
        ASSERT_TRUE(store->mainContext()->save(nullptr));
        store->dispose();
    }
    Ref<HVStore> store = open();
    Ref<HVManagedObjectContext> main = store->mainContext();
    Ref<NSManagedObject> found = main->objectWithPrimaryKey(NSSTR("u1"), NSSTR("User"), nullptr);
    ASSERT_TRUE(found);
    EXPECT_EQ(str(found->valueForKey(NSSTR("name"))), "Ann");
    // The cache loads in the background and answers the next lookup.
    ASSERT_TRUE(Testing::pumpMainRunLoopUntil([&] { return store->primaryKeyCache()->objectIDsByPrimaryKeyForRegisteredEntityName(NSSTR("User"))->count() == 1; }));
    EXPECT_EQ(main->fetchObjectWithPrimaryKey(NSSTR("u1"), NSSTR("User"), nullptr).get(), found.get());
}

TEST_F(HVManagedObjectContextTest, FetchByValuesKeepsTheRequestedEntity)
{
    Ref<HVStore> store = open();
    Ref<HVManagedObjectContext> main = store->mainContext();
    insert(main, "User", "u1", "Ann");
    Ref<NSManagedObject> page = insert(main, "Page", "p1", "Ann");
    page->setValueForKey(NSSTR("c1"), NSSTR("cacheID"));
    // Keys reach the cache as the objects get them.
    store->primaryKeyCache()->setObjectID(page->objectID(), NSSTR("Page"), NSSTR("p1"), nullptr);
    ASSERT_TRUE(main->save(nullptr));
    Ref<NSArray> names = NSArray::arrayWithObject(NSSTR("Ann"));
    EXPECT_EQ(main->fetchObjectsForValues(names, NSSTR("name"), NSSTR("Actor"), nullptr)->count(), 1u);
    Ref<NSDictionary> pages = main->fetchObjectsForValues(NSArray::arrayWithObjects({ NSSTR("u1"), NSSTR("p1") }), NSSTR("graphQLID"), NSSTR("Page"), nullptr);
    ASSERT_EQ(pages->count(), 1u);
    EXPECT_EQ(pages->objectForKey(NSSTR("p1")), page.get());
    main->setPrimaryKeyCacheEnabled(false);
    pages = main->fetchObjectsForValues(NSArray::arrayWithObjects({ NSSTR("u1"), NSSTR("p1") }), NSSTR("graphQLID"), NSSTR("Page"), nullptr);
    ASSERT_EQ(pages->count(), 1u);
    EXPECT_EQ(pages->objectForKey(NSSTR("p1")), page.get());
    EXPECT_EQ(main->fetchObjectsForValues(NSArray::arrayWithObject(NSSTR("c1")), NSSTR("cacheID"), NSSTR("Page"), nullptr)->count(), 1u);
}

TEST_F(HVManagedObjectContextTest, UseOffTheContextsQueueIsReported)
{
    Ref<HVStore> store = open();
    Ref<HVManagedObjectContext> truth = store->truthContext();
    EXPECT_FALSE(truth->isCurrentPerformer());
    bool inside = false;
    truth->performBlockAndWait([&] { inside = truth->isCurrentPerformer() && hv::isCurrentPerformer(truth); });
    EXPECT_TRUE(inside);
    EXPECT_TRUE(store->mainContext()->isCurrentPerformer());
    hv::fetchObjectsType(truth, NSSTR("Note"), kNoPredicate, nullptr);
    std::vector<std::string> assertions = takeAssertions();
    ASSERT_EQ(assertions.size(), 1u);
    EXPECT_NE(assertions[0].find("HVManagedObjectContext affinity violation: executeFetchRequest:error: (concurrencyType=1"), std::string::npos);

    Ref<NSManagedObjectContext> plain = make<NSManagedObjectContext>(NSConfinementConcurrencyType);
    EXPECT_FALSE(hv::isCurrentPerformer(plain));
    EXPECT_EQ(takeAssertions().size(), 1u);
}

TEST_F(HVManagedObjectContextTest, DescriptionCountsTheChanges)
{
    Ref<HVStore> store = open();
    Ref<HVManagedObjectContext> main = store->mainContext();
    insert(main, "Note", nullptr, "one");
    std::string description = str(main->description());
    EXPECT_NE(description.find(" label:"), std::string::npos);
    EXPECT_NE(description.find(".main; inserted:1; registered:1>"), std::string::npos) << description;
}

} // namespace
