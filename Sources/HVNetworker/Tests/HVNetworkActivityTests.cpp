// Network activity: the aggregated state turns on at once and off only after
// the hysteresis, and the manager mirrors it into the indicator.
#include <HVNetworker/HVActivityAggregator.h>
#include <HVNetworker/HVNetworkActivityManager.h>

#include <HVBaseTestSupport/SoftAssertCapture.h>

#include <Foundation/NSString.h>
#include <Testing/ManualClock.h>
#include <Testing/RunLoopPump.h>
#include <Testing/Strings.h>
#include <UIKit/UIApplication.h>
#include <dispatch/queue.h>

#include <gtest/gtest.h>

namespace {

// Counts the announced changes of "active".
class ActiveObserver : public NSObject {
    OBJC_CLASS(ActiveObserver, NSObject)
public:
    void observeValueForKeyPath(NSString*, NSObject*, NSDictionary*, void*) override { ++changes; }
    int changes { 0 };
};

} // namespace

OBJC_REGISTER_CLASS(ActiveObserver)

namespace {

using HVActivityAggregatorTest = SoftAssertCapture;

TEST_F(HVActivityAggregatorTest, WithoutAQueueOrHysteresisTheStateFollowsAtOnce)
{
    auto aggregator = make<HVActivityAggregator>();
    auto observer = make<ActiveObserver>();
    aggregator->addObserver(observer.get(), NSSTR("active"), 0, nullptr);
    auto a = NSSTR("A");
    auto b = NSSTR("B");
    struct Step {
        bool begin;
        NSString* key;
        bool active;
    };
    const Step steps[] = {
        { true, a, true }, { true, a, true }, { false, a, true }, { true, b, true }, { false, a, true }, { false, b, false },
        { false, b, false }, { true, b, true },
    };
    for (const Step& step : steps) {
        if (step.begin)
            aggregator->beginActivity(step.key);
        else
            aggregator->endActivity(step.key);
        EXPECT_EQ(aggregator->isActive(), step.active);
    }
    EXPECT_EQ(observer->changes, 3);
    aggregator->beginActivity(nullptr);
    EXPECT_EQ(takeAssertionReasons(), (std::vector<std::string> { "(aKey)" }));
    EXPECT_NE(str(aggregator->debugDescription()).find(" active:YES activities:"), std::string::npos);
    aggregator->removeObserver(observer.get(), NSSTR("active"), nullptr);
}

TEST_F(HVActivityAggregatorTest, TheHysteresisBridgesBackToBackActivities)
{
    Testing::ManualClock clock;
    auto aggregator = make<HVActivityAggregator>();
    aggregator->setQueue(dispatch_get_main_queue().get());
    aggregator->setEndHysteresis(0.2);
    auto observer = make<ActiveObserver>();
    aggregator->addObserver(observer.get(), NSSTR("active"), 0, nullptr);

    aggregator->beginActivity(NSSTR("A"));
    ASSERT_TRUE(Testing::pumpMainRunLoopUntil([&] { return aggregator->isActive(); }));
    aggregator->endActivity(NSSTR("A"));
    clock.advance(0.1);
    aggregator->beginActivity(NSSTR("A"));
    clock.advance(0.15);
    Testing::pumpMainRunLoopUntilDueWorkRan();
    EXPECT_TRUE(aggregator->isActive());
    EXPECT_EQ(observer->changes, 1);

    aggregator->endActivity(NSSTR("A"));
    clock.advance(0.19);
    Testing::pumpMainRunLoopUntilDueWorkRan();
    EXPECT_TRUE(aggregator->isActive());
    clock.advance(0.02);
    ASSERT_TRUE(Testing::pumpMainRunLoopUntil([&] { return !aggregator->isActive(); }));
    EXPECT_EQ(observer->changes, 2);
    aggregator->removeObserver(observer.get(), NSSTR("active"), nullptr);
}

TEST_F(HVActivityAggregatorTest, TheManagerShowsTheIndicatorWhileAnyoneLoads)
{
    Testing::ManualClock clock;
    UIApplication* application = UIApplication::sharedApplication();
    ASSERT_TRUE(application);
    auto manager = make<HVNetworkActivityManager>(application);
    auto observer = make<ActiveObserver>();
    manager->addObserver(observer.get(), NSSTR("loading"), 0, nullptr);

    // Two anonymous loaders share one key; a keyed loader counts apart.
    dispatch_sync(dispatch_get_global_queue(0, 0), [&] {
        manager->beginLoading();
        // Published on the main queue, which has not run yet.
        EXPECT_FALSE(manager->isLoading());
    });
    manager->beginLoading();
    manager->beginLoadingWithKey(NSSTR("importer"));
    ASSERT_TRUE(Testing::pumpMainRunLoopUntil([&] { return application->isNetworkActivityIndicatorVisible(); }));
    EXPECT_TRUE(manager->isLoading());
    manager->endLoading();
    manager->endLoadingWithKey(NSSTR("importer"));
    clock.advance(1);
    Testing::pumpMainRunLoopUntilDueWorkRan();
    EXPECT_TRUE(application->isNetworkActivityIndicatorVisible());
    manager->endLoading();
    clock.advance(0.21);
    ASSERT_TRUE(Testing::pumpMainRunLoopUntil([&] { return !application->isNetworkActivityIndicatorVisible(); }));
    EXPECT_FALSE(manager->isLoading());
    EXPECT_EQ(observer->changes, 2);
    manager->removeObserver(observer.get(), NSSTR("loading"), nullptr);
    EXPECT_EQ(sel_getName(HVNetworkActivityManager::singletonAccessor()), std::string("sharedManager"));
}

} // namespace
