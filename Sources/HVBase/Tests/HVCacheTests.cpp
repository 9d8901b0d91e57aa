#include <HVBase/HVCacheImpl.h>

#include <HVBaseTestSupport/SoftAssertCapture.h>

#include <algorithm>
#include <functional>
#include <string>

namespace {

using IntLRU = HV::CacheImpl<int, int, std::hash<int>, std::equal_to<int>,
    HV::CacheLRUStrategy<int, std::hash<int>, std::equal_to<int>>>;
using IntL2 = HV::CacheImpl<int, int, std::hash<int>, std::equal_to<int>,
    HV::CacheL2LRUStrategy<int, std::hash<int>, std::equal_to<int>>>;

std::vector<int> sortedKeys(const HV::Cache<int, int, std::hash<int>, std::equal_to<int>>& cache)
{
    std::vector<int> keys;
    for (auto& [key, value] : cache.entries())
        keys.push_back(key);
    std::sort(keys.begin(), keys.end());
    return keys;
}

}

using HVCacheTest = SoftAssertCapture;

TEST(HVCache, LRUEvictsLeastRecentlyUsedFirst)
{
    // Each step runs on a cache with a maximum of 10 that holds keys 1..4
    // (cost 2 each, set in order), then sets key 5 with the given cost.
    struct Case {
        const char* name;
        std::function<void(IntLRU&)> before;
        unsigned cost;
        std::vector<int> remaining;
        unsigned total;
    } cases[] = {
        // 10 > 10 is false: nothing goes.
        { "within budget", [](IntLRU&) {}, 2, { 1, 2, 3, 4, 5 }, 10 },
        // 11 > 10: down to 8 (80 % of the maximum) frees 3, so keys 1 and 2.
        { "over budget", [](IntLRU&) {}, 3, { 3, 4, 5 }, 7 },
        { "touch protects", [](IntLRU& c) { c.get(1, true); }, 3, { 1, 4, 5 }, 7 },
        { "get without touch keeps order", [](IntLRU& c) { c.get(1, false); }, 3, { 3, 4, 5 }, 7 },
        { "reset moves to front", [](IntLRU& c) { c.set(1, 100, 2); }, 3, { 1, 4, 5 }, 7 },
        { "removed key frees its cost", [](IntLRU& c) { c.remove(2); }, 3, { 1, 3, 4, 5 }, 9 },
        // Costlier than everything: the whole cache goes, the new key too.
        { "huge entry", [](IntLRU&) {}, 50, {}, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IntLRU cache;
        cache.maximumCost = 10;
        for (int key = 1; key <= 4; ++key)
            cache.set(key, key * 10, 2);
        c.before(cache);
        cache.set(5, 50, c.cost);
        EXPECT_EQ(sortedKeys(cache), c.remaining);
        EXPECT_EQ(cache.totalCost(), c.total);
        EXPECT_EQ(cache.count(), c.remaining.size());
    }
}

TEST(HVCache, CostLimitsAndCompaction)
{
    IntLRU unlimited;
    for (int key = 0; key < 5000; ++key)
        unlimited.set(key, key, 7);
    EXPECT_EQ(unlimited.count(), 5000u);
    EXPECT_EQ(unlimited.totalCost(), 35000u);

    IntLRU bounded;
    bounded.maximumCost = 1000;
    for (int key = 0; key < 1000; ++key)
        bounded.set(key, key, 1);
    EXPECT_EQ(bounded.count(), 1000u);
    bounded.set(1000, 1000, 1);
    EXPECT_EQ(bounded.count(), 800u);
    EXPECT_EQ(bounded.totalCost(), 800u);
    EXPECT_FALSE(bounded.get(200, false));
    EXPECT_TRUE(bounded.get(201, false));

    // Within budget an explicit compaction frees a fifth of the total.
    bounded.compact();
    EXPECT_EQ(bounded.totalCost(), 640u);

    // Re-setting a key replaces its cost.
    bounded.set(1000, 5, 41);
    EXPECT_EQ(bounded.totalCost(), 680u);
    EXPECT_EQ(bounded.get(1000, false), 5);

    // Lowering the maximum takes effect on the next trim.
    bounded.maximumCost = 100;
    bounded.trimIfNeeded();
    EXPECT_LE(bounded.totalCost(), 80u);
    EXPECT_TRUE(bounded.get(1000, false)) << "most recent entry survives";

    bounded.removeAll();
    EXPECT_EQ(bounded.count(), 0u);
    EXPECT_EQ(bounded.totalCost(), 0u);
    bounded.set(1, 1, 1);
    EXPECT_EQ(bounded.totalCost(), 1u);
}

TEST(HVCache, CountsHitsAndMisses)
{
    IntLRU cache;
    cache.set(1, 10, 1);
    EXPECT_EQ(cache.get(1, false), 10);
    EXPECT_EQ(cache.get(1, true), 10);
    EXPECT_FALSE(cache.get(2, true));
    EXPECT_EQ(cache.hitCount, 2u);
    EXPECT_EQ(cache.missCount, 1u);
    cache.remove(2); // unknown: nothing happens
    EXPECT_EQ(cache.count(), 1u);
}

TEST_F(HVCacheTest, ObjectKeysUseTheirOwnEquality)
{
    using StringCache = HV::CacheImpl<Ref<NSString>, Ref<NSString>, HV::HashFunctor<Ref<NSString>>,
        HV::EqualFunctor<Ref<NSString>>,
        HV::CacheLRUStrategy<Ref<NSString>, HV::HashFunctor<Ref<NSString>>, HV::EqualFunctor<Ref<NSString>>>>;
    StringCache cache;
    cache.maximumCost = 3;
    cache.set(NSString::stringWithUTF8String("a"), NSString::stringWithUTF8String("A"), 1);
    cache.set(NSString::stringWithUTF8String("b"), NSString::stringWithUTF8String("B"), 1);
    cache.set(NSString::stringWithUTF8String("a"), NSString::stringWithUTF8String("A2"), 1);
    EXPECT_EQ(cache.count(), 2u);
    EXPECT_EQ(cache.totalCost(), 2u);
    auto value = cache.get(NSString::stringWithUTF8String("a"), true);
    ASSERT_TRUE(value);
    EXPECT_EQ((*value)->utf8(), "A2");
    cache.set(NSString::stringWithUTF8String("c"), NSString::stringWithUTF8String("C"), 2);
    EXPECT_FALSE(cache.get(NSString::stringWithUTF8String("b"), false));
    EXPECT_TRUE(takeAssertions().empty());

    using ShortCache = HV::CacheImpl<HV::ShortStringCacheKey, int, HV::ShortStringCacheKeyHasher,
        HV::EqualFunctor<HV::ShortStringCacheKey>,
        HV::CacheLRUStrategy<HV::ShortStringCacheKey, HV::ShortStringCacheKeyHasher, HV::EqualFunctor<HV::ShortStringCacheKey>>>;
    ShortCache shortCache;
    shortCache.set({ 5, NSString::stringWithUTF8String("en") }, 1, 1);
    shortCache.set({ 5, NSString::stringWithUTF8String("fr") }, 2, 1);
    shortCache.set({ -5, NSString::stringWithUTF8String("en") }, 3, 1);
    EXPECT_EQ(shortCache.count(), 3u);
    EXPECT_EQ(shortCache.get({ 5, NSString::stringWithUTF8String("en") }, true), 1);
    EXPECT_EQ(shortCache.get({ -5, NSString::stringWithUTF8String("en") }, true), 3);
    EXPECT_EQ(HV::ShortStringCacheKeyHasher()({ 5, NSString::stringWithUTF8String("en") }),
        HVIntegerHash(5) ^ uint32_t(NSString::stringWithUTF8String("en")->hash()));
}

TEST_F(HVCacheTest, TouchingAnUnknownKeyIsReported)
{
    HV::CacheLRUStrategy<int, std::hash<int>, std::equal_to<int>> strategy;
    strategy.setKeyCost(1, 4);
    strategy.touchKey(2);
    auto assertions = takeAssertions();
    ASSERT_EQ(assertions.size(), 1u);
    EXPECT_NE(assertions[0].find("(it != _keysToCosts.end())"), std::string::npos) << assertions[0];
    EXPECT_EQ(strategy.total(), 4u);
    EXPECT_EQ(strategy.keysToEvict(100), std::vector<int>({ 1 }));
    EXPECT_EQ(strategy.total(), 0u);
}

TEST(HVCache, TwoLevelStrategy)
{
    using Strategy = HV::CacheL2LRUStrategy<int, std::hash<int>, std::equal_to<int>>;
    // Level 2 holds up to 10, items above cost 5 never enter it.
    struct Case {
        const char* name;
        std::function<void(Strategy&)> steps;
        unsigned evictCost;
        std::vector<int> evicted;
        unsigned levelTwoCost;
    } cases[] = {
        // Big entry 1 sits in level 1 and goes before older small entries.
        { "big entries go first",
            [](Strategy& s) { s.setKeyCost(2, 1); s.setKeyCost(3, 1); s.setKeyCost(1, 9); },
            1, { 1 }, 2 },
        { "touched big entry stays in level 1",
            [](Strategy& s) { s.setKeyCost(2, 1); s.setKeyCost(1, 9); s.touchKey(1); },
            1, { 1 }, 1 },
        // Level 2 reaching 12 > 10 demotes its oldest down to at most 8.
        { "over capacity demotes oldest",
            [](Strategy& s) { for (int k = 1; k <= 4; ++k) s.setKeyCost(k, 3); },
            3, { 1 }, 6 },
        { "touch promotes a demoted entry",
            [](Strategy& s) { for (int k = 1; k <= 4; ++k) s.setKeyCost(k, 3); s.touchKey(1); },
            3, { 2 }, 9 },
        { "unknown touch ignored",
            [](Strategy& s) { s.setKeyCost(1, 2); s.touchKey(7); },
            1, { 1 }, 0 },
        { "level 2 emptied last",
            [](Strategy& s) { s.setKeyCost(1, 2); s.setKeyCost(2, 2); s.setKeyCost(3, 8); },
            100, { 3, 1, 2 }, 0 },
        { "re-set changes level",
            [](Strategy& s) { s.setKeyCost(1, 2); s.setKeyCost(2, 2); s.setKeyCost(2, 9); s.setKeyCost(1, 3); },
            1, { 2 }, 3 },
        { "removed boundary",
            [](Strategy& s) { s.setKeyCost(1, 9); s.setKeyCost(2, 9); s.setKeyCost(3, 1); s.removeKey(2); },
            1, { 1 }, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Strategy strategy(10, 5);
        c.steps(strategy);
        EXPECT_EQ(strategy.keysToEvict(c.evictCost), c.evicted);
        EXPECT_EQ(strategy.levelTwoCost, c.levelTwoCost);
    }
}

TEST(HVCache, TwoLevelDemotesWithoutEvicting)
{
    IntL2 cache(10, 5);
    cache.maximumCost = 100;
    for (int key = 1; key <= 8; ++key)
        cache.set(key, key, 4);
    EXPECT_EQ(cache.count(), 8u);
    EXPECT_EQ(cache.totalCost(), 32u);
    cache.removeAll();
    EXPECT_EQ(cache.count(), 0u);
    EXPECT_EQ(cache.totalCost(), 0u);
    cache.set(1, 1, 1);
    EXPECT_EQ(cache.get(1, true), 1);
}
