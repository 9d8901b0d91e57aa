#include <HVUIBase/HVCache.h>

#include <HVBaseTestSupport/SoftAssertCapture.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSNumber.h>
#include <Testing/Strings.h>
#include <UIKit/UIApplication.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

Ref<NSNumber> key(int number)
{
    return NSNumber::numberWithInt(number);
}

std::vector<int> keysPresent(HVCache* cache, int upTo)
{
    std::vector<int> present;
    for (int i = 0; i < upTo; ++i) {
        // allKeys does not touch: read through it, not objectForKey.
        if (cache->allKeys()->containsObject(key(i).get()))
            present.push_back(i);
    }
    return present;
}

using HVCacheTest = SoftAssertCapture;

}

TEST_F(HVCacheTest, OverTheMaximumTheLeastRecentlyUsedGoDownTo80Percent)
{
    auto cache = make<HVCache>();
    cache->setMaximumCost(100);
    for (int i = 0; i < 100; ++i)
        cache->setObject(ns(std::to_string(i)).get(), key(i).get());
    EXPECT_TRUE(cache->objectForKey(key(0).get())) << "a hit protects 0";
    EXPECT_FALSE(cache->objectForKey(key(1000).get()));
    cache->setObject(NSSTR("last"), key(100).get());
    EXPECT_EQ(cache->count(), 80u);
    EXPECT_EQ(cache->totalCost(), 80u);
    std::vector<int> present = keysPresent(cache.get(), 101);
    EXPECT_EQ(present.front(), 0);
    EXPECT_EQ(present[1], 22) << "1 to 21 were the least recently used";

    // Storing again replaces the value and the cost.
    cache->setObject(NSSTR("dear"), key(50).get(), 10);
    EXPECT_EQ(str(cache->objectForKey(key(50).get()).get()), "dear");
    EXPECT_EQ(cache->totalCost(), 89u);

    cache->setMaximumCost(50);
    EXPECT_EQ(cache->totalCost(), 40u) << "lowering the maximum compacts at once";
    cache->setMaximumCost(0);
    EXPECT_EQ(cache->totalCost(), 40u);
    cache->removeAllObjects();
    EXPECT_EQ(cache->count(), 0u);
    EXPECT_EQ(cache->totalCost(), 0u);
}

TEST_F(HVCacheTest, CompactingWithoutAMaximumFreesAFifth)
{
    auto cache = make<HVCache>();
    for (int i = 0; i < 10; ++i)
        cache->setObject(NSSTR("v"), key(i).get(), 10);
    cache->compact();
    EXPECT_EQ(cache->totalCost(), 80u);
    EXPECT_EQ(keysPresent(cache.get(), 10), (std::vector<int> { 2, 3, 4, 5, 6, 7, 8, 9 }));
    cache->setCompactionFactor(0);
    EXPECT_EQ(takeAssertionReasons(), (std::vector<std::string> { "Setting compaction factor to zero will allow it grow unboundedly" }));
}

TEST_F(HVCacheTest, TheTwoSegmentStrategyEvictsDearAndDemotedItemsFirst)
{
    auto cache = make<HVCache>(HVCacheStrategyL2LRU,
        NSDictionary::dictionaryWithKeysAndObjects({ { NSSTR("preferredItemCostLimit"), key(10).get() }, { NSSTR("preferredItemsCacheLimit"), key(100).get() } }).get());
    cache->setObject(NSSTR("small"), key(0).get(), 5);
    cache->setObject(NSSTR("dear"), key(1).get(), 20);
    cache->setObject(NSSTR("small"), key(2).get(), 5);
    cache->objectForKey(key(1).get());
    // Dear items queue behind the front, however recently used.
    cache->setMaximumCost(30);
    cache->setMaximumCost(29);
    EXPECT_EQ(keysPresent(cache.get(), 3), (std::vector<int> { 0, 2 }));

    cache->setMaximumCost(0);
    cache->removeAllObjects();
    // Small items past the front's budget are demoted (oldest first) and go
    // before the newer ones.
    for (int i = 0; i < 11; ++i)
        cache->setObject(NSSTR("v"), key(i).get(), 10);
    cache->setMaximumCost(105);
    EXPECT_EQ(keysPresent(cache.get(), 11), (std::vector<int> { 3, 4, 5, 6, 7, 8, 9, 10 }));
}

TEST_F(HVCacheTest, MemoryWarningsAndTheBackgroundFollowEachCachesFlags)
{
    auto compacting = make<HVCache>();
    auto keeping = make<HVCache>();
    keeping->setShouldCompactOnMemoryWarning(false);
    keeping->setShouldRemoveAllObjectsWhenEnteringBackground(false);
    {
        auto gone = make<HVCache>();
        gone->setObject(NSSTR("v"), key(1).get());
    }
    for (int i = 0; i < 10; ++i) {
        compacting->setObject(NSSTR("v"), key(i).get());
        keeping->setObject(NSSTR("v"), key(i).get());
    }
    UIApplication* application = UIApplication::sharedApplication();
    application->simulateMemoryWarning();
    EXPECT_EQ(compacting->count(), 8u);
    EXPECT_EQ(keeping->count(), 10u);
    application->simulateEnterBackground();
    EXPECT_EQ(compacting->count(), 0u);
    EXPECT_EQ(keeping->count(), 10u);
    application->resetForTesting();

    bool sawStop = false;
    int visited = 0;
    keeping->enumerateKeysAndObjectsUsingBlock([&](NSObject*, NSObject*, bool* stop) {
        // The block may use the cache.
        keeping->objectForKey(key(0).get());
        if (++visited == 3) {
            *stop = true;
            sawStop = true;
        }
    });
    EXPECT_TRUE(sawStop);
    EXPECT_EQ(visited, 3);
}
