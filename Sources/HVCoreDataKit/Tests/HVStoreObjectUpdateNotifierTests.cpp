// HVStoreObjectUpdateNotifierTests.cpp
#include "HVCoreDataKitTestSupport.h"

#include <HVCoreDataKit/HVStoreObjectUpdateNotifier.h>

#include <HVBaseTestSupport/SoftAssertCapture.h>

#include <gtest/gtest.h>

using namespace hvcoredata_test;

namespace {

class CountingObserver : public NSObject, public HVStoreObjectUpdateObserver {
    OBJC_CLASS(CountingObserver, NSObject, HVStoreObjectUpdateObserver)
public:
    void hv_storeObjectDidUpdate(NSManagedObject* object) override
    {
        ++updates;
        last = object;
        if (onUpdate)
            onUpdate();
    }
    int updates { 0 };
    NSManagedObject* last { nullptr };
    std::function<void()> onUpdate;
};

} // namespace

OBJC_REGISTER_CLASS(CountingObserver)

namespace {

class HVStoreObjectUpdateNotifierTest : public SoftAssertCapture {
protected:
    void SetUp() override
    {
        SoftAssertCapture::SetUp();
        coordinator = make<NSPersistentStoreCoordinator>(makeModel());
        ASSERT_TRUE(coordinator->addPersistentStoreWithType(NSInMemoryStoreType, nullptr, nullptr, nullptr, nullptr));
        context = make<NSManagedObjectContext>(NSConfinementConcurrencyType);
        context->setPersistentStoreCoordinator(coordinator);
        object = insert(context, "Story", "1");
        ASSERT_TRUE(context->save(nullptr));
        notifier = make<HVStoreObjectUpdateNotifier>();
    }

    Ref<NSPersistentStoreCoordinator> coordinator;
    Ref<NSManagedObjectContext> context;
    Ref<NSManagedObject> object;
    Ref<HVStoreObjectUpdateNotifier> notifier;
};

TEST_F(HVStoreObjectUpdateNotifierTest, AnObserverAddedTwiceIsToldTwiceAndRemovedAtOnce)
{
    Ref<CountingObserver> observer = make<CountingObserver>();
    notifier->addObject(object, observer);
    notifier->addObject(object, observer);
    EXPECT_EQ(notifier->observersForObject(object).size(), 2u);
    notifier->contextDidUpdateObjectIDs(context, NSArray::arrayWithObject(object->objectID()));
    EXPECT_EQ(observer->updates, 2);
    EXPECT_EQ(observer->last, object.get());
    notifier->removeObject(object, observer);
    EXPECT_TRUE(notifier->observersForObject(object).empty());
    notifier->contextDidUpdateObjectIDs(context, NSArray::arrayWithObject(object->objectID()));
    EXPECT_EQ(observer->updates, 2);
    // Removing what was never added changes nothing.
    notifier->removeObject(object, observer);
    EXPECT_TRUE(takeAssertions().empty());
}

TEST_F(HVStoreObjectUpdateNotifierTest, OnlyObjectsTheContextHoldsAreNotified)
{
    Ref<CountingObserver> observer = make<CountingObserver>();
    notifier->addObject(object, observer);
    Ref<NSManagedObjectContext> other = make<NSManagedObjectContext>(NSConfinementConcurrencyType);
    other->setPersistentStoreCoordinator(coordinator);
    notifier->contextDidUpdateObjectIDs(other, NSArray::arrayWithObject(object->objectID()));
    notifier->contextDidUpdateObjectIDs(context, nullptr);
    notifier->contextDidUpdateObjectIDs(context, NSArray::array());
    EXPECT_EQ(observer->updates, 0);
    // The other context's own instance is a different object.
    Ref<NSManagedObject> otherInstance = other->objectWithID(object->objectID());
    notifier->contextDidUpdateObjectIDs(other, NSArray::arrayWithObject(object->objectID()));
    EXPECT_EQ(observer->updates, 0);
    notifier->removeObject(object, observer);
}

TEST_F(HVStoreObjectUpdateNotifierTest, AnObserverMayRemoveItselfWhileTold)
{
    Ref<CountingObserver> first = make<CountingObserver>();
    Ref<CountingObserver> second = make<CountingObserver>();
    first->onUpdate = [&] {
        notifier->removeObject(object, first);
        notifier->removeObject(object, second);
    };
    notifier->addObject(object, first);
    notifier->addObject(object, second);
    notifier->contextDidUpdateObjectIDs(context, NSArray::arrayWithObject(object->objectID()));
    // The notification under way works on its copy.
    EXPECT_EQ(first->updates, 1);
    EXPECT_EQ(second->updates, 1);
    EXPECT_TRUE(notifier->observersForObject(object).empty());
}

TEST_F(HVStoreObjectUpdateNotifierTest, AssertAndRemoveReportsOnlyARegisteredObserver)
{
    Ref<CountingObserver> observer = make<CountingObserver>();
    notifier->assertAndRemoveObject(object, observer);
    EXPECT_TRUE(takeAssertions().empty());
    notifier->addObject(object, observer);
    notifier->assertAndRemoveObject(object, observer);
    std::vector<std::string> assertions = takeAssertions();
    ASSERT_EQ(assertions.size(), 1u);
    EXPECT_NE(assertions[0].find("unexpected observation -- "), std::string::npos);
    EXPECT_TRUE(notifier->observersForObject(object).empty());
}

TEST_F(HVStoreObjectUpdateNotifierTest, DescriptionCountsObservedObjects)
{
    Ref<CountingObserver> observer = make<CountingObserver>();
    notifier->addObject(object, observer);
    std::string description = str(notifier->debugDescription());
    EXPECT_EQ(description.rfind("<HVStoreObjectUpdateNotifier:", 0), 0u);
    EXPECT_NE(description.find(" observing:1 load:"), std::string::npos);
    notifier->removeObject(object, observer);
}

} // namespace
