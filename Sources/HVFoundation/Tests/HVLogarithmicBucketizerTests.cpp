// HVLogarithmicBucketizerTests.cpp: bucket boundaries, clamping, the
// dictionary form and reset.
#include <HVFoundation/HVLogarithmicBucketizer.h>

#include <Foundation/NSDictionary.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSString.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

std::map<std::string, uint32_t> entries(const HVLogarithmicBucketizer& bucketizer)
{
    std::map<std::string, uint32_t> result;
    Ref<NSMutableDictionary> hash = bucketizer.copyToHashWithPrefix(NSSTR("lag"));
    hash->enumerateKeysAndObjectsUsingBlock([&](NSObject* key, NSObject* value, bool*) {
        result[key->description()->utf8()] = dyn_cast<NSNumber>(value)->unsignedIntValue();
    });
    return result;
}

TEST(HVLogarithmicBucketizer, BucketCountsFollowThePowersOfTwoBetweenTheThresholds)
{
    struct Case {
        uint32_t min, max;
        NSUInteger buckets;
        std::string firstKey, lastKey;
    };
    const Case cases[] = {
        { 16, 5000, 9, "lag_16", "lag_4096" },
        { 0, 3000, 12, "lag_1", "lag_2048" },
        { 1, 1, 1, "lag_1", "lag_1" },
        { 0, 0, 1, "lag_1", "lag_1" },
        { 20, 30, 1, "lag_16", "lag_16" },
        { 16, 32, 2, "lag_16", "lag_32" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.min) + ".." + std::to_string(c.max));
        auto bucketizer = make<HVLogarithmicBucketizer>(c.min, c.max);
        EXPECT_EQ(bucketizer->bucketCount(), c.buckets);
        auto map = entries(*bucketizer);
        EXPECT_EQ(map.size(), c.buckets + 1);
        EXPECT_TRUE(map.count(c.firstKey));
        EXPECT_TRUE(map.count(c.lastKey));
        EXPECT_TRUE(map.count("lag_Total"));
    }
}

TEST(HVLogarithmicBucketizer, SamplesLandOnTheirBoundariesAndClampAtBothEnds)
{
    struct Case {
        uint32_t min, max, sample;
        std::string key;
    };
    const Case cases[] = {
        { 16, 5000, 0, "lag_16" },
        { 16, 5000, 5, "lag_16" },
        { 16, 5000, 16, "lag_16" },
        { 16, 5000, 31, "lag_16" },
        { 16, 5000, 32, "lag_32" },
        { 16, 5000, 4095, "lag_2048" },
        { 16, 5000, 4096, "lag_4096" },
        { 16, 5000, 100000, "lag_4096" },
        { 16, 5000, UINT32_MAX, "lag_4096" },
        { 0, 3000, 0, "lag_1" },
        { 0, 3000, 1, "lag_1" },
        { 0, 3000, 2, "lag_2" },
        { 0, 3000, 3, "lag_2" },
        { 0, 3000, 4, "lag_4" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.min) + ".." + std::to_string(c.max) + " sample " + std::to_string(c.sample));
        auto bucketizer = make<HVLogarithmicBucketizer>(c.min, c.max);
        bucketizer->addSample(c.sample);
        auto map = entries(*bucketizer);
        for (auto& [key, count] : map) {
            uint32_t expected = (key == c.key || key == "lag_Total") ? 1 : 0;
            EXPECT_EQ(count, expected) << key;
        }
    }
}

TEST(HVLogarithmicBucketizer, TotalCountsEverySampleAndResetEmptiesAll)
{
    auto bucketizer = make<HVLogarithmicBucketizer>(16, 5000);
    EXPECT_TRUE(bucketizer->isEmpty());
    for (uint32_t sample : { 0u, 5u, 16u, 31u, 32u, 4096u, 100000u })
        bucketizer->addSample(sample);
    EXPECT_FALSE(bucketizer->isEmpty());
    EXPECT_EQ(bucketizer->sampleCount(), 7u);
    auto map = entries(*bucketizer);
    EXPECT_EQ(map["lag_16"], 4u);
    EXPECT_EQ(map["lag_32"], 1u);
    EXPECT_EQ(map["lag_4096"], 2u);
    EXPECT_EQ(map["lag_Total"], 7u);

    std::string description = bucketizer->description()->utf8();
    EXPECT_NE(description.find("HVLogarithmicBucketizer"), std::string::npos);
    EXPECT_NE(description.find("bucket_16 = 4"), std::string::npos) << description;

    bucketizer->reset();
    EXPECT_TRUE(bucketizer->isEmpty());
    for (auto& [key, count] : entries(*bucketizer))
        EXPECT_EQ(count, 0u) << key;
    EXPECT_EQ(bucketizer->minThreshold(), 16u);
    EXPECT_EQ(bucketizer->maxThreshold(), 5000u);
}

}
