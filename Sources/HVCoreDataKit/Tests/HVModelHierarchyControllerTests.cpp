// HVModelHierarchyControllerTests.cpp
#include <HVCoreDataKit/HVModelHierarchyController.h>

#include <HVBaseTestSupport/SoftAssertCapture.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSKeyValueCoding.h>
#include <Foundation/NSIndexPath.h>
#include <Foundation/NSPredicate.h>
#include <Testing/Strings.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class Item : public NSObject {
    OBJC_CLASS(Item, NSObject)
public:
    Item(const char* name, const char* group)
    {
        setName(ns(name));
        setGroup(group ? ns(group) : nullptr);
    }
    OBJC_PROPERTY(Ref<NSString>, name, setName)
    OBJC_PROPERTY(Ref<NSString>, group, setGroup)
};

std::string path(NSIndexPath* indexPath)
{
    return indexPath ? std::to_string(indexPath->section()) + "." + std::to_string(indexPath->row()) : "-";
}

const char* typeName(NSUInteger type)
{
    switch (type) {
    case NSFetchedResultsChangeInsert:
        return "insert";
    case NSFetchedResultsChangeDelete:
        return "delete";
    case NSFetchedResultsChangeMove:
        return "move";
    default:
        return "update";
    }
}

// Writes each batch as "will", the sorted section changes, the sorted
// object changes, "did".
class Recorder : public NSObject, public HVModelHierarchyControllerDelegate {
    OBJC_CLASS(Recorder, NSObject, HVModelHierarchyControllerDelegate)
public:
    void modelHierarchyControllerWillChangeContent(HVModelHierarchyController*) override { events.push_back("will"); }
    void modelHierarchyControllerDidChangeSection(HVModelHierarchyController* controller, HVModelHierarchySection* section, NSUInteger index, NSUInteger type) override
    {
        sectionsDuringBatch = controller->sections()->count();
        sections.push_back(std::string("section ") + typeName(type) + " " + std::to_string(index) + " " + str(section->name()));
    }
    void modelHierarchyControllerDidChangeObject(HVModelHierarchyController*, NSObject* object, NSIndexPath* before, NSUInteger type, NSIndexPath* after) override
    {
        objects.push_back(str(cast<Item>(object)->name()) + " " + typeName(type) + " " + path(before) + " " + path(after));
    }
    void modelHierarchyControllerDidChangeContent(HVModelHierarchyController*) override
    {
        std::sort(sections.begin(), sections.end());
        std::sort(objects.begin(), objects.end());
        events.insert(events.end(), sections.begin(), sections.end());
        events.insert(events.end(), objects.begin(), objects.end());
        events.push_back("did");
        sections.clear();
        objects.clear();
    }
    Ref<NSString> modelHierarchyControllerSectionIndexTitleForSectionName(HVModelHierarchyController*, NSString* name) override
    {
        return name ? name->substringToIndex(1) : nullptr;
    }
    std::vector<std::string> take() { return std::exchange(events, {}); }

    std::vector<std::string> events;
    std::vector<std::string> sections;
    std::vector<std::string> objects;
    NSUInteger sectionsDuringBatch { 0 };
};

} // namespace

OBJC_REGISTER_CLASS(Item, .properties = { OBJC_PROPERTY_ENTRY(Item, name), OBJC_PROPERTY_ENTRY(Item, group) })
OBJC_REGISTER_CLASS(Recorder)

namespace {

using Events = std::vector<std::string>;

class HVModelHierarchyControllerTest : public SoftAssertCapture {
protected:
    Ref<HVModelHierarchyController> makeController(const char* keyPath, NSPredicate* filter = nullptr)
    {
        Ref<NSArray> sort = NSArray::arrayWithObject(NSSortDescriptor::sortDescriptorWithKey(NSSTR("name"), true));
        Ref<HVModelHierarchyController> controller = make<HVModelHierarchyController>(filter, sort, keyPath ? ns(keyPath).get() : nullptr);
        controller->setDelegate(recorder);
        return controller;
    }
    // Adds the items in one batch and forgets its report.
    void fill(HVModelHierarchyController* controller, std::initializer_list<Item*> items)
    {
        controller->beginUpdate();
        for (Item* item : items)
            controller->addObject(item);
        controller->endUpdate();
        recorder->take();
    }
    std::vector<std::string> names(HVModelHierarchyController* controller)
    {
        std::vector<std::string> result;
        Ref<NSArray> objects = controller->arrangedObjects();
        for (NSObject* item : *objects)
            result.push_back(str(cast<Item>(item)->name()));
        return result;
    }

    Ref<Recorder> recorder = make<Recorder>();
    Ref<Item> apple = make<Item>("apple", "fruit");
    Ref<Item> banana = make<Item>("banana", "fruit");
    Ref<Item> carrot = make<Item>("carrot", "vegetable");
    Ref<Item> dill = make<Item>("dill", "herb");
};

TEST_F(HVModelHierarchyControllerTest, WithoutAKeyPathThereIsAlwaysOneNamelessSection)
{
    Ref<HVModelHierarchyController> controller = makeController(nullptr);
    EXPECT_EQ(controller->sections()->count(), 1u);
    controller->addObject(banana);
    EXPECT_EQ(recorder->take(), (Events { "will", "banana insert - 0.0", "did" }));
    controller->addObject(apple);
    EXPECT_EQ(recorder->take(), (Events { "will", "apple insert - 0.0", "did" }));
    EXPECT_EQ(names(controller), (std::vector<std::string> { "apple", "banana" }));
    controller->removeObject(apple);
    controller->removeObject(banana);
    EXPECT_EQ(recorder->take(), (Events { "will", "apple delete 0.0 -", "did", "will", "banana delete 0.0 -", "did" }));
    EXPECT_EQ(controller->sections()->count(), 1u);
    // Removing what is absent opens no batch.
    controller->removeObject(banana);
    EXPECT_TRUE(recorder->take().empty());
    EXPECT_TRUE(takeAssertions().empty());
}

TEST_F(HVModelHierarchyControllerTest, UpdatesInPlaceAndMoves)
{
    Ref<HVModelHierarchyController> controller = makeController(nullptr);
    fill(controller, { apple, banana, carrot });
    controller->updateObject(banana);
    EXPECT_EQ(recorder->take(), (Events { "will", "banana update 0.1 0.1", "did" }));
    // Adding what is present records an update.
    controller->addObject(banana);
    EXPECT_EQ(recorder->take(), (Events { "will", "banana update 0.1 0.1", "did" }));
    apple->setName(NSSTR("zucchini"));
    controller->updateObject(apple);
    EXPECT_EQ(recorder->take(), (Events { "will", "zucchini move 0.0 0.2", "did" }));
    EXPECT_EQ(names(controller), (std::vector<std::string> { "banana", "carrot", "zucchini" }));
}

TEST_F(HVModelHierarchyControllerTest, SectionsComeAndGoWithTheirObjects)
{
    Ref<HVModelHierarchyController> controller = makeController("group");
    EXPECT_EQ(controller->sections()->count(), 0u);
    // Two new sections in one batch take the order of their first objects.
    controller->beginUpdate();
    controller->addObject(carrot);
    controller->addObject(apple);
    controller->endUpdate();
    EXPECT_EQ(recorder->take(), (Events { "will", "section insert 0 fruit", "section insert 1 vegetable", "apple insert - 0.0", "carrot insert - 1.0", "did" }));
    EXPECT_EQ(str(cast<HVModelHierarchySection>(controller->sections()->objectAtIndex(0))->indexTitle()), "f");

    // A key change moves the object; the emptied section goes, a new one comes.
    carrot->setGroup(NSSTR("root"));
    controller->updateObject(carrot);
    EXPECT_EQ(recorder->take(), (Events { "will", "section delete 1 vegetable", "section insert 1 root", "carrot move 1.0 1.0", "did" }));
    // A nil key: the object leaves as a delete at its old path.
    carrot->setGroup(nullptr);
    controller->updateObject(carrot);
    EXPECT_EQ(recorder->take(), (Events { "will", "section delete 1 root", "carrot delete 1.0 -", "did" }));
    // Inserting an object without a key reports only the batch.
    controller->addObject(carrot);
    EXPECT_EQ(recorder->take(), (Events { "will", "did" }));
    EXPECT_EQ(controller->countOfArrangedObjects(), 1u);
}

TEST_F(HVModelHierarchyControllerTest, CallbacksSeeTheStateBeforeTheBatch)
{
    Ref<HVModelHierarchyController> controller = makeController("group");
    fill(controller, { apple });
    controller->addObject(dill);
    EXPECT_EQ(recorder->sectionsDuringBatch, 1u);
    EXPECT_EQ(controller->sections()->count(), 2u);
    EXPECT_EQ(path(controller->indexPathOfArrangedObject(dill)), "1.0");
    EXPECT_EQ(controller->objectInArrangedObjectsAtIndexPath(NSIndexPath::indexPathForRow(0, 1)), dill.get());
}

TEST_F(HVModelHierarchyControllerTest, FilterDecidesWhatIsKept)
{
    Ref<HVModelHierarchyController> controller = makeController(nullptr, NSPredicate::predicateWithFormat("group == %@", NSSTR("fruit")));
    controller->addObject(carrot);
    EXPECT_TRUE(recorder->take().empty());
    controller->updateObject(carrot);
    EXPECT_TRUE(recorder->take().empty());
    controller->addObjectUnfiltered(carrot);
    EXPECT_EQ(recorder->take(), (Events { "will", "carrot insert - 0.0", "did" }));
    controller->updateObject(carrot);
    EXPECT_EQ(recorder->take(), (Events { "will", "carrot delete 0.0 -", "did" }));
}

TEST_F(HVModelHierarchyControllerTest, BatchesNestAndMismatchesAreReported)
{
    Ref<HVModelHierarchyController> controller = makeController(nullptr);
    controller->beginUpdate();
    controller->beginUpdate();
    controller->addObject(apple);
    controller->endUpdate();
    EXPECT_EQ(recorder->take(), (Events { "will" }));
    controller->endUpdate();
    EXPECT_EQ(recorder->take(), (Events { "apple insert - 0.0", "did" }));
    controller->beginUpdate();
    controller->endUpdate();
    EXPECT_EQ(recorder->take(), (Events { "will", "did" }));
    controller->endUpdate();
    std::vector<std::string> assertions = takeAssertions();
    ASSERT_EQ(assertions.size(), 1u);
    EXPECT_NE(assertions[0].find("Mismatched begin/end update calls"), std::string::npos);
}

TEST_F(HVModelHierarchyControllerTest, WithAKeyPathAndNoSortTheKeyOrders)
{
    Ref<HVModelHierarchyController> controller = make<HVModelHierarchyController>(nullptr, nullptr, NSSTR("group"));
    controller->setDelegate(recorder);
    fill(controller, { carrot, dill, apple });
    std::vector<std::string> groups;
    for (NSObject* section : *controller->sections())
        groups.push_back(str(cast<HVModelHierarchySection>(section)->name()));
    EXPECT_EQ(groups, (std::vector<std::string> { "fruit", "herb", "vegetable" }));
}

} // namespace
