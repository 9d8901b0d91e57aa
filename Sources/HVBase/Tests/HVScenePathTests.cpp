#include <HVBase/HVScenePath.h>

#include <Foundation/NSString.h>

#include <gtest/gtest.h>

namespace {

HVScenePath P(uint32_t x, uint32_t y, uint32_t z, uint32_t kind = 0)
{
    return { x, y, z, kind };
}

} // namespace

TEST(HVScenePath, ConstantsAndDescriptions)
{
    EXPECT_EQ(uint32_t(HVScenePathValue(kHVScenePathBackground)), 0x40000000u);
    EXPECT_EQ(uint32_t(HVScenePathValue(kHVScenePathForeground)), 0x80000000u);
    EXPECT_EQ(HVScenePathValue(P(3, 2, 1)), 3 | (2 << 10) | (1 << 20));
    EXPECT_EQ(HVScenePathDescription(kHVScenePathBackground)->utf8(), "kHVScenePathBackground");
    EXPECT_EQ(HVScenePathDescription(kHVScenePathForeground)->utf8(), "kHVScenePathForeground");
    EXPECT_EQ(HVScenePathDescription(P(3, 2, 1))->utf8(), "HVScenePath(x:3 y:2 z:1)");
    EXPECT_EQ(HVScenePathDescription(P(5, 0, 0, 1))->utf8(), "HVScenePath(x:5 y:0 z:0)");
    EXPECT_TRUE(HVScenePathEqualToScenePath(P(3, 2, 1), P(3, 2, 1)));
    EXPECT_FALSE(HVScenePathEqualToScenePath(P(3, 2, 1), P(3, 2, 1, 1)));
}

TEST(HVScenePath, CompareByDistance)
{
    HVScenePath reference = P(10, 0, 0);
    struct Case {
        HVScenePath a, b;
        int result;
    } cases[] = {
        { P(1, 2, 3), P(1, 2, 3), 0 },
        { kHVScenePathBackground, kHVScenePathBackground, 0 },
        { kHVScenePathForeground, P(10, 0, 0), 0 }, // both at distance 0
        { kHVScenePathForeground, P(11, 0, 0), -1 },
        { P(900, 900, 900), kHVScenePathBackground, -1 },
        { kHVScenePathBackground, kHVScenePathForeground, 1 },
        { P(12, 0, 0), P(7, 0, 0), -1 },
        { P(8, 0, 0), P(12, 0, 0), 0 },
        { P(10, 1, 0), P(11, 0, 0), 1 },
        // A kind-2 path that is not the constant is read as a negative value.
        { P(1, 0, 0, 2), P(0, 0, 1), 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(HVScenePathDescription(c.a)->utf8() + " vs " + HVScenePathDescription(c.b)->utf8());
        EXPECT_EQ(HVScenePathCompareByDistance(c.a, c.b, reference), c.result);
        EXPECT_EQ(HVScenePathCompareByDistance(c.b, c.a, reference), -c.result);
    }
}
