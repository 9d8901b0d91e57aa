// HVFetchedResultsControllerTests.cpp
#include "HVCoreDataKitTestSupport.h"

#include <HVCoreDataKit/HVFetchedResultsController.h>
#include <HVCoreDataKit/HVManagedObjectContext.h>
#include <HVCoreDataKit/HVStore.h>

#include <HVBaseTestSupport/SoftAssertCapture.h>

#include <Foundation/NSException.h>
#include <Foundation/NSIndexPath.h>
#include <Testing/RunLoopPump.h>

#include <gtest/gtest.h>

using namespace hvcoredata_test;

namespace {

std::string path(NSIndexPath* indexPath)
{
    return indexPath ? std::to_string(indexPath->section()) + "." + std::to_string(indexPath->row()) : "-";
}

class ChangeRecorder : public NSObject, public HVFetchedResultsControllerDelegate {
    OBJC_CLASS(ChangeRecorder, NSObject, HVFetchedResultsControllerDelegate)
public:
    void controllerWillChangeContent(HVFetchedResultsController*) override { events.push_back("will"); }
    void controllerDidChangeSection(HVFetchedResultsController*, HVModelHierarchySection* section, NSUInteger index, NSUInteger type) override
    {
        events.push_back("section " + std::to_string(type) + " " + std::to_string(index) + " " + str(section->name()));
    }
    void controllerDidChangeObject(HVFetchedResultsController*, NSObject* object, NSIndexPath* before, NSUInteger type, NSIndexPath* after) override
    {
        Ref<NSObject> key = object->valueForKey(NSSTR("graphQLID"));
        events.push_back(str(key) + " " + std::to_string(type) + " " + path(before) + " " + path(after));
    }
    void controllerDidChangeContent(HVFetchedResultsController*) override { events.push_back("did"); }
    std::vector<std::string> take() { return std::exchange(events, {}); }
    std::vector<std::string> events;
};

class TitleOnlyDelegate : public NSObject, public HVFetchedResultsControllerDelegate {
    OBJC_CLASS(TitleOnlyDelegate, NSObject, HVFetchedResultsControllerDelegate)
public:
    Ref<NSString> controllerSectionIndexTitleForSectionName(HVFetchedResultsController*, NSString* name) override { return NSString::stringWithFormat("#%@", name); }
};

} // namespace

OBJC_REGISTER_CLASS(ChangeRecorder)
OBJC_REGISTER_CLASS(TitleOnlyDelegate)

namespace {

using Events = std::vector<std::string>;

class HVFetchedResultsControllerTest : public SoftAssertCapture {
protected:
    void SetUp() override
    {
        SoftAssertCapture::SetUp();
        store = make<HVStore>(nullptr, NSSTR("user"), makeModel(), NSInMemoryStoreType);
        main = store->mainContext();
    }
    void TearDown() override
    {
        store->dispose();
        SoftAssertCapture::TearDown();
    }

    Ref<HVFetchedResultsController> makeController(const char* entity, const char* keyPath = nullptr, NSPredicate* predicate = nullptr)
    {
        Ref<NSFetchRequest> request = NSFetchRequest::fetchRequestWithEntityName(ns(entity));
        request->setPredicate(predicate);
        request->setSortDescriptors(NSArray::arrayWithObject(NSSortDescriptor::sortDescriptorWithKey(NSSTR("graphQLID"), true)));
        Ref<HVFetchedResultsController> controller = make<HVFetchedResultsController>(request, main, keyPath ? ns(keyPath).get() : nullptr, nullptr);
        controller->setDelegate(recorder);
        return controller;
    }

    Ref<HVStore> store;
    Ref<HVManagedObjectContext> main;
    Ref<ChangeRecorder> recorder = make<ChangeRecorder>();
};

TEST_F(HVFetchedResultsControllerTest, FetchReportsNothingAndSavesReportOneBatch)
{
    insert(main, "Story", "s2");
    ASSERT_TRUE(main->save(nullptr));
    Ref<HVFetchedResultsController> controller = makeController("Story");
    EXPECT_TRUE(controller->isEmpty());
    EXPECT_FALSE(controller->fetchedObjects());
    ASSERT_TRUE(controller->performFetch(nullptr));
    EXPECT_TRUE(recorder->take().empty());
    EXPECT_EQ(controller->fetchedObjects()->count(), 1u);

    // Another entity's save: nothing.
    insert(main, "Note", nullptr, "text");
    ASSERT_TRUE(main->save(nullptr));
    EXPECT_TRUE(recorder->take().empty());

    Ref<NSManagedObject> first = insert(main, "Story", "s1");
    ASSERT_TRUE(main->save(nullptr));
    EXPECT_EQ(recorder->take(), (Events { "will", "s1 1 - 0.0", "did" }));
    EXPECT_EQ(path(controller->indexPathForObjectWithID(first->objectID())), "0.0");
    main->deleteObject(first);
    EXPECT_FALSE(controller->indexPathForObjectWithID(first->objectID()));
    ASSERT_TRUE(main->save(nullptr));
    EXPECT_EQ(recorder->take(), (Events { "will", "s1 2 0.0 -", "did" }));
    EXPECT_FALSE(controller->containsObjectAtIndexPath(NSIndexPath::indexPathForRow(1, 0)));
    EXPECT_TRUE(controller->containsObjectAtIndexPath(NSIndexPath::indexPathForRow(0, 0)));
}

TEST_F(HVFetchedResultsControllerTest, SubEntitiesCountAndThePredicateIsRechecked)
{
    Ref<HVFetchedResultsController> controller = makeController("Actor", nullptr, NSPredicate::predicateWithFormat("name != %@", NSSTR("hidden")));
    ASSERT_TRUE(controller->performFetch(nullptr));
    Ref<NSManagedObject> user = insert(main, "User", "u1", "Ann");
    ASSERT_TRUE(main->save(nullptr));
    EXPECT_EQ(recorder->take(), (Events { "will", "u1 1 - 0.0", "did" }));
    user->setValueForKey(NSSTR("hidden"), NSSTR("name"));
    ASSERT_TRUE(main->save(nullptr));
    EXPECT_EQ(recorder->take(), (Events { "will", "u1 2 0.0 -", "did" }));
}

TEST_F(HVFetchedResultsControllerTest, AnObjectInsertedBeforeTheFetchIsUpdatedWhenSaved)
{
    insert(main, "Story", "s1");
    Ref<HVFetchedResultsController> controller = makeController("Story");
    ASSERT_TRUE(controller->performFetch(nullptr));
    EXPECT_EQ(controller->fetchedObjects()->count(), 1u);
    ASSERT_TRUE(main->save(nullptr));
    EXPECT_EQ(recorder->take(), (Events { "will", "s1 4 0.0 0.0", "did" }));
    EXPECT_EQ(controller->fetchedObjects()->count(), 1u);
}

TEST_F(HVFetchedResultsControllerTest, MergedSavesOfOtherContextsAreReported)
{
    Ref<HVFetchedResultsController> controller = makeController("Story");
    ASSERT_TRUE(controller->performFetch(nullptr));
    Ref<HVManagedObjectContext> truth = store->truthContext();
    truth->performBlockAndWait([&] {
        insert(truth, "Story", "s1");
        ASSERT_TRUE(truth->save(nullptr));
    });
    ASSERT_TRUE(Testing::pumpMainRunLoopUntil([&] { return recorder->events.size() == 3; }));
    EXPECT_EQ(recorder->take(), (Events { "will", "s1 1 - 0.0", "did" }));
    NSObject* object = controller->objectAtIndexPath(NSIndexPath::indexPathForRow(0, 0));
    EXPECT_EQ(cast<NSManagedObject>(object)->managedObjectContext(), main.get());
}

TEST_F(HVFetchedResultsControllerTest, ADelegateWithoutChangeMethodsIsNotFollowed)
{
    Ref<TitleOnlyDelegate> delegate = make<TitleOnlyDelegate>();
    Ref<HVFetchedResultsController> controller = makeController("Actor", "name");
    controller->setDelegate(delegate);
    insert(main, "User", "u1", "Ann");
    ASSERT_TRUE(main->save(nullptr));
    ASSERT_TRUE(controller->performFetch(nullptr));
    EXPECT_EQ(str(cast<HVModelHierarchySection>(controller->sections()->objectAtIndex(0))->indexTitle()), "#Ann");
    insert(main, "User", "u2", "Bob");
    ASSERT_TRUE(main->save(nullptr));
    EXPECT_EQ(controller->fetchedObjects()->count(), 1u);
}

TEST_F(HVFetchedResultsControllerTest, DefaultIndexTitlesAreCapitalFirstLetters)
{
    for (const char* name : { "Apple", "avocado", "Banana" })
        insert(main, "User", name, name);
    ASSERT_TRUE(main->save(nullptr));
    Ref<HVFetchedResultsController> controller = makeController("Actor", "name");
    ASSERT_TRUE(controller->performFetch(nullptr));
    Ref<NSArray> titles = controller->sectionIndexTitles();
    ASSERT_EQ(titles->count(), 2u);
    EXPECT_EQ(str(titles->objectAtIndex(0)), "A");
    EXPECT_EQ(str(titles->objectAtIndex(1)), "B");
    EXPECT_FALSE(controller->sectionIndexTitleForSectionName(NSSTR("")));
    // Sections follow the sort of their first objects: Apple, Banana, avocado.
    EXPECT_EQ(controller->sectionForSectionIndexTitle(NSSTR("B"), 1), 1);
    EXPECT_THROW(controller->sectionForSectionIndexTitle(NSSTR("B"), 0), ObjCException);
    EXPECT_EQ(controller->numberOfObjectsInSection(1), 1u);
    EXPECT_FALSE(controller->isEmpty());
}

} // namespace
