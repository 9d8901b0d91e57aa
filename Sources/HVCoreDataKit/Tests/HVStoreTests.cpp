// HVStoreTests.cpp
#include "HVCoreDataKitTestSupport.h"

#include <HVCoreDataKit/HVCoreDataExtras.h>
#include <HVCoreDataKit/HVManagedObjectContext.h>
#include <HVCoreDataKit/HVStore.h>
#include <HVCoreDataKit/HVStoreObjectUpdateNotifier.h>
#include <HVCoreDataKit/HVStorePrimaryKeyCache.h>

#include <HVBaseTestSupport/SoftAssertCapture.h>

#include <HVBase/HVExceptionHandler.h>

#include <Foundation/NSData.h>
#include <Foundation/NSError.h>
#include <Foundation/NSException.h>
#include <Foundation/NSFileManager.h>
#include <Foundation/NSNotificationCenter.h>
#include <Testing/ManualClock.h>
#include <Testing/RunLoopPump.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace hvcoredata_test;

namespace {

class UpdateObserver : public NSObject, public HVStoreObjectUpdateObserver {
    OBJC_CLASS(UpdateObserver, NSObject, HVStoreObjectUpdateObserver)
public:
    void hv_storeObjectDidUpdate(NSManagedObject*) override { ++updates; }
    std::atomic<int> updates { 0 };
};

} // namespace

OBJC_REGISTER_CLASS(UpdateObserver)

namespace {

class HVStoreTest : public SoftAssertCapture {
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
        HVStore::setDatabaseMaxSize(0);
        HVStore::setForceCleanseOnInit(false);
        HVStore::setObjectUpdateObservingEnabled(true);
        SoftAssertCapture::TearDown();
    }

    Ref<HVStore> open(NSManagedObjectModel* withModel = nullptr, NSString* type = NSSQLiteStoreType)
    {
        Ref<HVStore> store = make<HVStore>(base, NSSTR("user"), withModel ? withModel : model.get(), type);
        stores.push_back(store);
        return store;
    }

    // Writes a story through the truth context and closes the store.
    void writeAndClose(const char* key)
    {
        Ref<HVStore> store = open();
        Ref<HVManagedObjectContext> truth = store->truthContext();
        truth->performBlockAndWait([&] {
            insert(truth, "Story", key);
            EXPECT_TRUE(truth->save(nullptr));
        });
        store->dispose();
    }

    size_t storyCount(HVStore* store)
    {
        Ref<HVManagedObjectContext> main = store->mainContext();
        Ref<NSArray> stories = hv::fetchObjectsType(main, NSSTR("Story"), kNoPredicate, nullptr);
        return stories ? stories->count() : 0;
    }

public:
    Ref<NSString> path(const char* name) { return base->URLByAppendingPathComponent(NSSTR("user"))->URLByAppendingPathComponent(NSSTR("HVStore"))->URLByAppendingPathComponent(ns(name))->path(); }

protected:
    Ref<NSManagedObjectModel> model;
    Ref<NSURL> base;
    std::vector<Ref<HVStore>> stores;
};

TEST_F(HVStoreTest, OpensWithFilesAndKeepsWhatWasSaved)
{
    writeAndClose("s1");
    Ref<HVStore> store = open();
    EXPECT_EQ(store->status(), HVStoreStatusOpen);
    EXPECT_GT(store->initialSize(), 0u);
    EXPECT_EQ(str(store->databaseURL()->lastPathComponent()), "Store.sqlite");
    EXPECT_EQ(storyCount(store), 1u);
    EXPECT_FALSE(NSFileManager::defaultManager()->fileExistsAtPath(path("_init.sentinel")));
    EXPECT_TRUE(store->mainContext()->isMainContext());
    EXPECT_TRUE(store->truthContext()->isTruthContext());
    EXPECT_FALSE(store->rootContext());
    EXPECT_EQ(store->allContexts()->count(), 2u);
}

TEST_F(HVStoreTest, DescriptionGrowsWithTheLevel)
{
    Ref<HVStore> store = open();
    EXPECT_EQ(str(store->f_describeLevel(0)).rfind("<HVStore:", 0), 0u);
    EXPECT_EQ(str(store->f_describeLevel(0)).find("storeType"), std::string::npos);
    std::string detailed = str(store->f_describeLevel(1));
    EXPECT_NE(detailed.find(" storeType:SQLite contexts:"), std::string::npos) << detailed;
    EXPECT_NE(detailed.find(".truth"), std::string::npos);
    EXPECT_NE(str(store->f_describeLevel(3)).find(" currentSize:"), std::string::npos);
}

TEST_F(HVStoreTest, WithoutABaseURLTheStoreIsInMemory)
{
    Ref<HVStore> store = make<HVStore>(nullptr, NSSTR("user"), model, NSSQLiteStoreType);
    stores.push_back(store);
    EXPECT_EQ(store->status(), HVStoreStatusOpen);
    EXPECT_EQ(str(store->storeType()), str(NSInMemoryStoreType));
    EXPECT_FALSE(store->URL());
    EXPECT_FALSE(store->databaseURL());
    EXPECT_EQ(store->databaseFileSize(), 0u);
    // A new database: the key cache is warm from the start.
    EXPECT_TRUE(store->primaryKeyCache());
    EXPECT_TRUE(store->primaryKeyCache()->objectIDsByPrimaryKeyForRegisteredEntityName(NSSTR("Story")));
}

TEST_F(HVStoreTest, UntrustedFilesAreThrownAwayWithTheirReason)
{
    struct Case {
        const char* name;
        std::function<void(HVStoreTest*)> prepare;
        uint32_t status;
    } cases[] = {
        { "kept", [](HVStoreTest*) { }, HVStoreStatusOpen },
        { "trash flag beats force cleanse", [](HVStoreTest* test) {
             HVStore::trashDatabaseAtPathOnNextOpen(test->path("Store.sqlite"));
             HVStore::setForceCleanseOnInit(true);
         },
            HVStoreStatusOpen | HVStoreStatusCorrupt },
        { "force cleanse", [](HVStoreTest*) { HVStore::setForceCleanseOnInit(true); }, HVStoreStatusOpen | HVStoreStatusForcedCleanse },
        { "sentinel", [](HVStoreTest* test) { ::close(::open(test->path("_init.sentinel")->UTF8String(), O_CREAT | O_WRONLY, 0660)); }, HVStoreStatusOpen | HVStoreStatusSentinelFound },
        { "exactly at the limit", [](HVStoreTest* test) { HVStore::setDatabaseMaxSize(HVStore::sizeOfFile(NSURL::fileURLWithPath(test->path("Store.sqlite")))); }, HVStoreStatusOpen },
        { "one byte past the limit", [](HVStoreTest* test) { HVStore::setDatabaseMaxSize(HVStore::sizeOfFile(NSURL::fileURLWithPath(test->path("Store.sqlite"))) - 1); },
            HVStoreStatusOpen | HVStoreStatusTooLarge },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        base = freshDirectory();
        writeAndClose("s1");
        c.prepare(this);
        Ref<HVStore> store = open();
        EXPECT_EQ(store->status(), c.status);
        bool kept = c.status == HVStoreStatusOpen;
        EXPECT_EQ(storyCount(store), kept ? 1u : 0u);
        EXPECT_EQ(store->initialSize() > 0, kept);
        store->dispose();
        HVStore::setDatabaseMaxSize(0);
        HVStore::setForceCleanseOnInit(false);
    }
}

TEST_F(HVStoreTest, AFileThatDoesNotOpenIsRebuiltEmpty)
{
    writeAndClose("s1");
    // Written with another model: rebuilt, never migrated.
    Ref<HVStore> changed = open(makeChangedModel());
    EXPECT_EQ(changed->status(), HVStoreStatusOpen | HVStoreStatusModelChanged);
    EXPECT_EQ(storyCount(changed), 0u);
    changed->dispose();

    // A damaged file.
    base = freshDirectory();
    writeAndClose("s1");
    for (const char* suffix : { "-wal", "-shm" })
        unlink((str(path("Store.sqlite")) + suffix).c_str());
    ASSERT_TRUE(NSData::dataWithBytes("this is not a database at all, not even close to one", 52)->writeToFile(path("Store.sqlite"), true));
    Ref<HVStore> damaged = open();
    EXPECT_EQ(damaged->status(), HVStoreStatusOpen | HVStoreStatusCorrupt);
    EXPECT_EQ(storyCount(damaged), 0u);
    EXPECT_TRUE(takeAssertions().empty());
}

TEST_F(HVStoreTest, ACorruptionExceptionMarksTheFileForTheNextOpen)
{
    Ref<HVStore> store = open();
    auto post = [&](int code) {
        Ref<NSDictionary> info = NSDictionary::dictionaryWithKeysAndObjects({ { NSFilePathErrorKey, store->databaseURL()->path() }, { NSSQLiteErrorDomain, NSNumber::numberWithInt(code) } });
        Ref<NSException> exception = NSException::exceptionWithName(NSInternalInconsistencyException, NSSTR("database disk image is malformed"), info);
        NSNotificationCenter::defaultCenter()->postNotificationName(kHVExceptionHandlerWillHandleExceptionNotification, nullptr,
            NSDictionary::dictionaryWithObject(exception, kHVExceptionHandlerWillHandleExceptionNotificationExceptionKey));
    };
    post(10);
    store->dispose();
    EXPECT_EQ(open()->status(), HVStoreStatusOpen);
    stores.back()->dispose();
    store = open();
    post(11);
    store->dispose();
    EXPECT_EQ(open()->status(), HVStoreStatusOpen | HVStoreStatusCorrupt);
}

TEST_F(HVStoreTest, WithoutASeedTheCopyFailsWithCodeOne)
{
    Ref<NSError> error;
    EXPECT_FALSE(HVStore::copyDBFromBundleToLocation(base->URLByAppendingPathComponent(NSSTR("Store.sqlite")), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(str(error->domain()), str(HVStoreDomain));
    EXPECT_EQ(error->code(), 1);
}

TEST_F(HVStoreTest, SavesReachEveryOtherContextAndTheUpdateObservers)
{
    Ref<HVStore> store = open();
    Ref<HVManagedObjectContext> main = store->mainContext();
    Ref<HVManagedObjectContext> truth = store->truthContext();
    Ref<HVManagedObjectContext> extra = store->privateQueueContextWithLabel(NSSTR("extra"));
    std::atomic<int> merges { 0 };
    Ref<NSString> mergedSource;
    std::atomic<int> storeSaves { 0 };
    NSNotificationCenter* center = NSNotificationCenter::defaultCenter();
    Ref<NSObject> mergeToken = center->addObserverForName(HVManagedObjectContextDidMergeFromSaveNotification, main, nullptr, [&](NSNotification*) {
        ++merges;
        Ref<NSDictionary> info = main->hv_mergeUserInfo();
        mergedSource = info ? Ref<NSString>(cast<NSString>(info->objectForKey(NSSTR("source")))) : nullptr;
    });
    Ref<NSManagedObjectID> storyID;
    truth->performBlockAndWait([&] {
        Ref<NSManagedObject> story = insert(truth, "Story", "s1");
        ASSERT_TRUE(truth->save(nullptr));
        storyID = story->objectID();
    });
    ASSERT_TRUE(Testing::pumpMainRunLoopUntil([&] { return merges.load() == 1; }));
    EXPECT_FALSE(mergedSource);
    Ref<NSManagedObject> mainStory = main->existingObjectWithID(storyID, nullptr);
    ASSERT_TRUE(mainStory);
    Ref<UpdateObserver> observer = make<UpdateObserver>();
    hv::addUpdateObserver(mainStory, observer);

    Ref<NSObject> saveToken = center->addObserverForName(HVManagedObjectContextDidSaveNotification, truth, nullptr, [&](NSNotification*) { ++storeSaves; });
    truth->performBlockAndWait([&] {
        Ref<NSManagedObject> story = truth->objectWithID(storyID);
        story->setValueForKey(NSSTR("new title"), NSSTR("title"));
        truth->setHv_saveUserInfo(NSDictionary::dictionaryWithObject(NSSTR("parser"), NSSTR("source")));
        ASSERT_TRUE(truth->save(nullptr));
        EXPECT_FALSE(truth->hv_saveUserInfo());
    });
    EXPECT_EQ(storeSaves.load(), 1);
    ASSERT_TRUE(Testing::pumpMainRunLoopUntil([&] { return merges.load() == 2 && observer->updates.load() == 1; }));
    EXPECT_EQ(str(mergedSource), "parser");
    EXPECT_FALSE(main->hv_mergeUserInfo());
    EXPECT_EQ(str(mainStory->valueForKey(NSSTR("title"))), "new title");
    Ref<NSString> extraTitle;
    extra->performBlockAndWait([&] { extraTitle = cast<NSString>(extra->existingObjectWithID(storyID, nullptr)->valueForKey(NSSTR("title")).get()); });
    EXPECT_EQ(str(extraTitle), "new title");
    hv::removeUpdateObserver(mainStory, observer);
    center->removeObserver(mergeToken);
    center->removeObserver(saveToken);
    extra->setStore(nullptr);
}

TEST_F(HVStoreTest, WithoutUpdateObservingNoObserverIsTold)
{
    HVStore::setObjectUpdateObservingEnabled(false);
    Ref<HVStore> store = open();
    Ref<HVManagedObjectContext> main = store->mainContext();
    Ref<NSManagedObject> story = insert(main, "Story", "s1");
    ASSERT_TRUE(main->save(nullptr));
    Ref<UpdateObserver> observer = make<UpdateObserver>();
    hv::addUpdateObserver(story, observer);
    story->setValueForKey(NSSTR("changed"), NSSTR("title"));
    ASSERT_TRUE(main->save(nullptr));
    EXPECT_EQ(observer->updates.load(), 0);
    hv::removeUpdateObserver(story, observer);
}

TEST_F(HVStoreTest, AutosaveCoalescesRequestsIntoOneSave)
{
    Testing::ManualClock clock;
    Ref<HVStore> store = open();
    Ref<HVManagedObjectContext> main = store->mainContext();
    int saves = 0;
    Ref<NSObject> token = NSNotificationCenter::defaultCenter()->addObserverForName(NSManagedObjectContextDidSaveNotification, main, nullptr, [&](NSNotification*) { ++saves; });
    insert(main, "Story", "s1");
    main->setNeedsAutoSave();
    main->setNeedsAutoSave();
    EXPECT_EQ(store->pendingWriteCount(), 1);
    clock.advance(0.4);
    ASSERT_TRUE(Testing::pumpMainRunLoopUntilDueWorkRan());
    EXPECT_EQ(saves, 0);
    clock.advance(0.1);
    ASSERT_TRUE(Testing::pumpMainRunLoopUntilDueWorkRan());
    ASSERT_TRUE(Testing::pumpMainRunLoopUntil([&] { return saves == 1 && store->pendingWriteCount() == 0; }));
    EXPECT_FALSE(main->needsAutoSave());
    NSNotificationCenter::defaultCenter()->removeObserver(token);
}

TEST_F(HVStoreTest, RootAutosaveSuspensionsCount)
{
    Testing::ManualClock clock;
    Ref<HVStore> store = open();
    store->enableRootContextAutoSaving();
    std::vector<std::string> assertions = takeAssertions();
    ASSERT_EQ(assertions.size(), 1u);
    EXPECT_NE(assertions[0].find("unexpected disableRootContextAutoSavingCount:-1"), std::string::npos);
    store->disableRootContextAutoSaving();

    // Two intervals keep one suspension, which ends with the second.
    store->disableRootContextAutoSavingForInterval(1);
    clock.advance(0.5);
    ASSERT_TRUE(Testing::pumpMainRunLoopUntilDueWorkRan());
    store->disableRootContextAutoSavingForInterval(1);
    EXPECT_TRUE(store->isRootContextAutoSavingDisabled());
    clock.advance(0.6);
    ASSERT_TRUE(Testing::pumpMainRunLoopUntilDueWorkRan());
    EXPECT_TRUE(store->isRootContextAutoSavingDisabled());
    clock.advance(0.5);
    ASSERT_TRUE(Testing::pumpMainRunLoopUntilDueWorkRan());
    EXPECT_FALSE(store->isRootContextAutoSavingDisabled());

    bool ran = false;
    store->performBlockWithRootContextAutoSavingDisabled([&] {
        ran = true;
        EXPECT_TRUE(store->isRootContextAutoSavingDisabled());
    });
    EXPECT_TRUE(ran);
    EXPECT_FALSE(store->isRootContextAutoSavingDisabled());
}

TEST_F(HVStoreTest, BarrierWaitsForWhatWasQueuedOnThePrimaryContexts)
{
    Ref<HVStore> store = open();
    std::atomic<bool> truthRan { false };
    store->truthContext()->performBlock([&] {
        NSThread::sleepForTimeInterval(0.05);
        truthRan = true;
    });
    bool barrier = false;
    bool truthRanFirst = false;
    store->dispatchContextBarrier([&] {
        barrier = true;
        truthRanFirst = truthRan.load();
    });
    ASSERT_TRUE(Testing::pumpMainRunLoopUntil([&] { return barrier; }));
    EXPECT_TRUE(truthRanFirst);
    store->dispatchContextBarrier(nullptr);
    EXPECT_EQ(takeAssertions().size(), 1u);
}

TEST_F(HVStoreTest, MetadataValuesAndObjectIDsReachTheFile)
{
    Ref<HVStore> store = open();
    Ref<HVManagedObjectContext> main = store->mainContext();
    Ref<NSManagedObject> user = insert(main, "User", "u1", "Ann");
    ASSERT_TRUE(main->save(nullptr));
    Ref<NSString> key = HVStoreMetadataKey(NSSTR("User"), NSSTR("42"));
    EXPECT_EQ(str(key), str(HVStoreDomain) + ":User:42");
    store->setMetadataObjectID(user->objectID(), key);
    store->setMetadataValue(NSSTR("gone soon"), NSSTR("other"));
    store->setMetadataValue(nullptr, NSSTR("other"));
    EXPECT_FALSE(store->metadataValueForKey(NSSTR("other")));
    bool saved = false;
    store->saveMetadata([&](NSError* error) {
        EXPECT_FALSE(error);
        saved = true;
    });
    ASSERT_TRUE(Testing::pumpMainRunLoopUntil([&] { return saved; }));
    store->dispose();

    Ref<HVStore> reopened = open();
    Ref<NSManagedObject> found = HVStoreObjectForMetadataKey(reopened, reopened->mainContext(), key);
    ASSERT_TRUE(found);
    EXPECT_EQ(str(found->valueForKey(NSSTR("name"))), "Ann");
    EXPECT_FALSE(HVStoreObjectForMetadataKey(reopened, reopened->mainContext(), NSSTR("missing")));

    Ref<NSManagedObject> unsaved = insert(reopened->mainContext(), "User", "u2");
    reopened->setMetadataObjectID(unsaved->objectID(), NSSTR("temporary"));
    std::vector<std::string> assertions = takeAssertions();
    ASSERT_EQ(assertions.size(), 1u);
    EXPECT_NE(assertions[0].find("persisting temporary objectID:"), std::string::npos);
}

TEST_F(HVStoreTest, DisposalCutsTheContextsOffAndTrashRemovesTheFiles)
{
    Ref<HVStore> store = open();
    Ref<HVManagedObjectContext> main = store->mainContext();
    store->dispose();
    EXPECT_TRUE(store->isDisposed());
    EXPECT_FALSE(store->isValid());
    EXPECT_FALSE(store->mainContext());
    EXPECT_FALSE(store->truthContext());
    EXPECT_FALSE(store->allContexts());
    EXPECT_FALSE(main->store());
    EXPECT_FALSE(store->privateQueueContextWithLabel(NSSTR("late")));
    EXPECT_EQ(takeAssertions().size(), 1u);

    Ref<HVStore> trashed = open();
    bool done = false;
    trashed->trash([&] { done = true; });
    ASSERT_TRUE(Testing::pumpMainRunLoopUntil([&] { return done; }));
    EXPECT_FALSE(NSFileManager::defaultManager()->fileExistsAtPath(path("Store.sqlite")));
    EXPECT_FALSE(NSFileManager::defaultManager()->fileExistsAtPath(path("Store.sqlite-wal")));
}

TEST_F(HVStoreTest, MemoryWarningFaultsOutUnchangedObjectsOffTheMainContext)
{
    Ref<HVStore> store = open();
    Ref<HVManagedObjectContext> main = store->mainContext();
    Ref<HVManagedObjectContext> truth = store->truthContext();
    Ref<NSManagedObject> mainStory = insert(main, "Story", "s1");
    ASSERT_TRUE(main->save(nullptr));
    Ref<NSManagedObject> unchanged;
    Ref<NSManagedObject> changed;
    truth->performBlockAndWait([&] {
        unchanged = truth->existingObjectWithID(mainStory->objectID(), nullptr);
        changed = insert(truth, "Story", "s2");
    });
    NSNotificationCenter::defaultCenter()->postNotificationName(NSSTR("UIApplicationDidReceiveMemoryWarningNotification"), nullptr);
    bool checked = false;
    store->dispatchContextBarrier([&] { checked = true; });
    ASSERT_TRUE(Testing::pumpMainRunLoopUntil([&] { return checked; }));
    truth->performBlockAndWait([&] {
        EXPECT_TRUE(unchanged->isFault());
        EXPECT_FALSE(changed->isFault());
    });
    EXPECT_FALSE(mainStory->isFault());
}

} // namespace
