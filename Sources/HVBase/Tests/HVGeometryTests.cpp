#include <HVBase/HVGeometry.h>

#include <Foundation/NSString.h>

#include <gtest/gtest.h>

static void expectRect(CGRect actual, CGRect expected)
{
    EXPECT_FLOAT_EQ(actual.origin.x, expected.origin.x);
    EXPECT_FLOAT_EQ(actual.origin.y, expected.origin.y);
    EXPECT_FLOAT_EQ(actual.size.width, expected.size.width);
    EXPECT_FLOAT_EQ(actual.size.height, expected.size.height);
}

static void expectSize(CGSize actual, CGSize expected)
{
    EXPECT_FLOAT_EQ(actual.width, expected.width);
    EXPECT_FLOAT_EQ(actual.height, expected.height);
}

TEST(HVGeometry, PointsOfARect)
{
    CGRect r = CGRectMake(10, 20, 40, 60);
    EXPECT_TRUE(CGPointEqualToPoint(HVRectGetCenter(r), CGPointMake(30, 50)));
    EXPECT_TRUE(CGPointEqualToPoint(HVRectGetMidPoint(r), CGPointMake(30, 50)));
    EXPECT_TRUE(CGPointEqualToPoint(HVRectGetMaxXMidY(r), CGPointMake(50, 50)));
    EXPECT_TRUE(CGPointEqualToPoint(HVRectGetMidXMinY(r), CGPointMake(30, 20)));
}

TEST(HVGeometry, RectangleBuilders)
{
    expectRect(HVRectMakeWithOriginAndSize({ 1, 2 }, { 3, 4 }), CGRectMake(1, 2, 3, 4));
    expectRect(HVRectMakeWithSize({ 3, 4 }), CGRectMake(0, 0, 3, 4));
    expectRect(HVRectWithSizeCenteredInRect({ 5, 3 }, CGRectMake(0, 0, 10, 10)), CGRectMake(2.5f, 3.5f, 5, 3));
    expectRect(HVRectWithMaxX(CGRectMake(0, 5, 10, 20), 100), CGRectMake(90, 5, 10, 20));
    expectRect(HVRectWithMaxY(CGRectMake(3, 5, 10, 20), 100), CGRectMake(3, 80, 10, 20));
    expectRect(HVSquareRectAroundRect(CGRectMake(0, 0, 40, 20)), CGRectMake(0, -10, 40, 40));
    expectRect(HVRectScaled(CGRectMake(1, 2, 3, 4), { 2, 3 }), CGRectMake(2, 6, 6, 12));
    expectRect(HVFrameFromBoundsPositionAndAnchorPoint(CGRectMake(99, 99, 100, 50), { 200, 100 }, { 0.5f, 1 }), CGRectMake(150, 50, 100, 50));
    expectRect(HVRectRotatedQuarterTurnAndScaled(CGRectMake(0, 0, 40, 20), 2), CGRectMake(0, -30, 40, 80));
}

TEST(HVGeometry, ContainmentClampAndConstraint)
{
    CGRect r = CGRectMake(0, 0, 10, 10);
    EXPECT_TRUE(HVRectContainsPointInclusive(r, { 10, 10 }));
    EXPECT_TRUE(HVRectContainsPointInclusive(r, { 0, 0 }));
    EXPECT_FALSE(HVRectContainsPointInclusive(r, { 10.01f, 5 }));
    EXPECT_TRUE(CGPointEqualToPoint(HVPointClampedToRect({ -5, 15 }, r), CGPointMake(0, 10)));

    // Larger than the bounds: shrunk, then placed at the bounds' origin.
    expectRect(HVRectConstrainedToRect(CGRectMake(-5, 3, 200, 5), CGRectMake(0, 0, 100, 100)), CGRectMake(0, 3, 100, 5));
    // Hanging out on the far side: moved back in.
    expectRect(HVRectConstrainedToRect(CGRectMake(90, 95, 20, 20), CGRectMake(0, 0, 100, 100)), CGRectMake(80, 80, 20, 20));
}

TEST(HVGeometry, FittedInsideRect)
{
    // Too wide: fitted to the bounds' width, keeping 2:1.
    expectRect(HVRectFittedInsideRect(CGRectMake(0, 0, 400, 200), CGRectMake(0, 0, 100, 100)), CGRectMake(0, 0, 100, 50));
    // Small enough: never enlarged, only moved in.
    expectRect(HVRectFittedInsideRect(CGRectMake(-10, 95, 20, 10), CGRectMake(0, 0, 100, 100)), CGRectMake(0, 90, 20, 10));
}

TEST(HVGeometry, OverlapRatio)
{
    struct Case {
        const char* name;
        CGRect a, b;
        CGFloat ratio;
    } cases[] = {
        { "half of the smaller", CGRectMake(0, 0, 10, 10), CGRectMake(5, 0, 10, 10), 0.5f },
        { "smaller inside", CGRectMake(0, 0, 100, 100), CGRectMake(10, 10, 5, 5), 1 },
        { "apart", CGRectMake(0, 0, 10, 10), CGRectMake(20, 20, 10, 10), 0 },
        { "touching", CGRectMake(0, 0, 10, 10), CGRectMake(10, 0, 10, 10), 0 },
        { "empty origin inside", CGRectMake(5, 5, 0, 0), CGRectMake(0, 0, 10, 10), 1 },
        { "empty origin on max edge", CGRectMake(10, 5, 0, 0), CGRectMake(0, 0, 10, 10), 0 },
        { "both empty, same origin", CGRectMake(3, 3, 0, 5), CGRectMake(3, 3, 5, 0), 1 },
        { "both empty, other origin", CGRectMake(3, 3, 0, 0), CGRectMake(4, 3, 0, 0), 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(HVRectOverlapRatio(c.a, c.b), c.ratio);
        EXPECT_FLOAT_EQ(HVRectOverlapRatio(c.b, c.a), c.ratio);
    }
}

TEST(HVGeometry, AspectRatioSizes)
{
    EXPECT_FLOAT_EQ(HVSizeAspectRatio({ 16, 9 }), 16.0f / 9);
    expectSize(HVSizeWithAspectRatioFittingSize(2, { 100, 100 }), { 100, 50 });
    expectSize(HVSizeWithAspectRatioFittingSize(0.5f, { 100, 100 }), { 50, 100 });
    expectSize(HVSizeWithAspectRatioFillingSize(2, { 100, 100 }), { 200, 100 });
    expectSize(HVSizeWithAspectRatioFillingSize(0.3f, { 100, 100 }), { 100, 333 });
    expectSize(HVSizeCeil({ 1.2f, -1.5f }), { 2, -1 });
    expectSize(HVSizeScaledToFitSize({ 100, 50 }, { 30, 100 }), { 30, 15 });
    expectSize(HVSizeScaledToFitSize({ 100, 300 }, { 1000, 100 }), { 34, 100 });
    expectSize(HVSizeScaledToFitSize({ 10, 10 }, { 100, 100 }), { 10, 10 });
    expectSize(HVThreePointFiveInchScreenSize(), { 320, 480 });
    expectSize(HVFourInchScreenSize(), { 320, 568 });
}

TEST(HVGeometry, SizeFromString)
{
    struct Case {
        const char* text;
        CGSize size;
    } cases[] = {
        { "320x480", { 320, 480 } },
        { "1.5x2", { 1.5f, 2 } },
        { "320", { 0, 0 } },
        { "1x2x3", { 0, 0 } },
        { "", { 0, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        expectSize(HVSizeFromString(NSString::stringWithUTF8String(c.text)), c.size);
    }
    expectSize(HVSizeFromString(nullptr), { 0, 0 });
}
