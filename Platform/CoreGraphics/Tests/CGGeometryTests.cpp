#include <CoreGraphics/CGGeometry.h>

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

static std::ostream& operator<<(std::ostream& out, const CGRect& r)
{
    return out << "(" << r.origin.x << ", " << r.origin.y << ", " << r.size.width << ", " << r.size.height << ")";
}

static void expectRect(CGRect actual, CGRect expected)
{
    EXPECT_TRUE(CGPointEqualToPoint(actual.origin, expected.origin) && CGSizeEqualToSize(actual.size, expected.size))
        << "actual " << actual << ", expected " << expected;
}

TEST(CGGeometry, NegativeSizesAreStandardizedByEveryAccessor)
{
    CGRect r = CGRectMake(10, 20, -4, -6);
    expectRect(CGRectStandardize(r), CGRectMake(6, 14, 4, 6));
    EXPECT_EQ(CGRectGetMinX(r), 6);
    EXPECT_EQ(CGRectGetMidX(r), 8);
    EXPECT_EQ(CGRectGetMaxX(r), 10);
    EXPECT_EQ(CGRectGetMinY(r), 14);
    EXPECT_EQ(CGRectGetMidY(r), 17);
    EXPECT_EQ(CGRectGetMaxY(r), 20);
    EXPECT_EQ(CGRectGetWidth(r), 4);
    EXPECT_EQ(CGRectGetHeight(r), 6);
    EXPECT_TRUE(CGRectEqualToRect(r, CGRectMake(6, 14, 4, 6)));
    EXPECT_TRUE(CGRectContainsPoint(r, CGPointMake(6, 14)));
}

TEST(CGGeometry, NullEmptyAndInfiniteAreDistinct)
{
    EXPECT_TRUE(CGRectIsNull(CGRectNull));
    EXPECT_TRUE(CGRectIsEmpty(CGRectNull));
    EXPECT_FALSE(CGRectIsNull(CGRectZero));
    EXPECT_TRUE(CGRectIsEmpty(CGRectZero));
    EXPECT_TRUE(CGRectIsEmpty(CGRectMake(5, 5, 0, 10)));
    EXPECT_FALSE(CGRectIsEmpty(CGRectMake(5, 5, -1, 10)));
    EXPECT_TRUE(CGRectIsInfinite(CGRectInfinite));
    EXPECT_FALSE(CGRectIsEmpty(CGRectInfinite));
    EXPECT_FALSE(CGRectIsNull(CGRectInfinite));
    EXPECT_TRUE(CGRectEqualToRect(CGRectNull, CGRectNull));
    EXPECT_FALSE(CGRectEqualToRect(CGRectNull, CGRectZero));
    expectRect(CGRectStandardize(CGRectNull), CGRectNull);
    EXPECT_TRUE(std::isinf(CGRectGetMinX(CGRectNull)));
    EXPECT_EQ(CGRectGetWidth(CGRectNull), 0);
}

TEST(CGGeometry, IntersectionAndUnion)
{
    struct Case {
        const char* name;
        CGRect a, b;
        CGRect intersection, unionRect;
        bool intersects;
    } cases[] = {
        { "overlap", CGRectMake(0, 0, 10, 10), CGRectMake(5, 5, 10, 10), CGRectMake(5, 5, 5, 5), CGRectMake(0, 0, 15, 15), true },
        { "inside", CGRectMake(0, 0, 10, 10), CGRectMake(2, 3, 4, 5), CGRectMake(2, 3, 4, 5), CGRectMake(0, 0, 10, 10), true },
        { "apart", CGRectMake(0, 0, 10, 10), CGRectMake(20, 0, 5, 5), CGRectNull, CGRectMake(0, 0, 25, 10), false },
        { "touching", CGRectMake(0, 0, 10, 10), CGRectMake(10, 0, 5, 5), CGRectMake(10, 0, 0, 5), CGRectMake(0, 0, 15, 10), false },
        { "negative size", CGRectMake(10, 10, -10, -10), CGRectMake(5, 5, 10, 10), CGRectMake(5, 5, 5, 5), CGRectMake(0, 0, 15, 15), true },
        { "null first", CGRectNull, CGRectMake(1, 2, -3, 4), CGRectNull, CGRectMake(-2, 2, 3, 4), false },
        { "null second", CGRectMake(1, 2, 3, 4), CGRectNull, CGRectNull, CGRectMake(1, 2, 3, 4), false },
        { "empty joins union", CGRectMake(0, 0, 10, 10), CGRectMake(20, 20, 0, 0), CGRectNull, CGRectMake(0, 0, 20, 20), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectRect(CGRectIntersection(c.a, c.b), c.intersection);
        expectRect(CGRectIntersection(c.b, c.a), c.intersection);
        expectRect(CGRectUnion(c.a, c.b), c.unionRect);
        EXPECT_EQ(CGRectIntersectsRect(c.a, c.b), c.intersects);
    }
    EXPECT_TRUE(CGRectIsNull(CGRectUnion(CGRectNull, CGRectNull)));
}

TEST(CGGeometry, InsetOffsetIntegral)
{
    expectRect(CGRectInset(CGRectMake(0, 0, 10, 10), 2, 3), CGRectMake(2, 3, 6, 4));
    expectRect(CGRectInset(CGRectMake(0, 0, 10, 10), -2, -1), CGRectMake(-2, -1, 14, 12));
    expectRect(CGRectInset(CGRectMake(10, 10, -10, -10), 1, 1), CGRectMake(1, 1, 8, 8));
    EXPECT_TRUE(CGRectIsNull(CGRectInset(CGRectMake(0, 0, 10, 10), 6, 0)));
    expectRect(CGRectInset(CGRectMake(0, 0, 10, 10), 5, 5), CGRectMake(5, 5, 0, 0));
    EXPECT_TRUE(CGRectIsNull(CGRectInset(CGRectNull, -5, -5)));

    expectRect(CGRectOffset(CGRectMake(10, 10, -4, 4), 1, -1), CGRectMake(7, 9, 4, 4));
    EXPECT_TRUE(CGRectIsNull(CGRectOffset(CGRectNull, 1, 1)));

    expectRect(CGRectIntegral(CGRectMake(0.5f, 1.25f, 2.0f, 2.5f)), CGRectMake(0, 1, 3, 3));
    expectRect(CGRectIntegral(CGRectMake(-0.5f, -1.5f, 1.0f, 1.0f)), CGRectMake(-1, -2, 2, 2));
    EXPECT_TRUE(CGRectIsNull(CGRectIntegral(CGRectNull)));
}

TEST(CGGeometry, DivideCutsFromEachEdge)
{
    struct Case {
        CGRectEdge edge;
        CGFloat amount;
        CGRect slice, remainder;
    } cases[] = {
        { CGRectMinXEdge, 3, CGRectMake(0, 0, 3, 20), CGRectMake(3, 0, 7, 20) },
        { CGRectMaxXEdge, 3, CGRectMake(7, 0, 3, 20), CGRectMake(0, 0, 7, 20) },
        { CGRectMinYEdge, 5, CGRectMake(0, 0, 10, 5), CGRectMake(0, 5, 10, 15) },
        { CGRectMaxYEdge, 5, CGRectMake(0, 15, 10, 5), CGRectMake(0, 0, 10, 15) },
        { CGRectMinXEdge, 30, CGRectMake(0, 0, 10, 20), CGRectMake(10, 0, 0, 20) },
        { CGRectMaxYEdge, -1, CGRectMake(0, 20, 10, 0), CGRectMake(0, 0, 10, 20) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "edge " << c.edge << " amount " << c.amount);
        CGRect slice, remainder;
        CGRectDivide(CGRectMake(0, 0, 10, 20), &slice, &remainder, c.amount, c.edge);
        expectRect(slice, c.slice);
        expectRect(remainder, c.remainder);
    }
    CGRect slice, remainder;
    CGRectDivide(CGRectNull, &slice, &remainder, 1, CGRectMinXEdge);
    EXPECT_TRUE(CGRectIsNull(slice));
    EXPECT_TRUE(CGRectIsNull(remainder));
}

TEST(CGGeometry, ContainmentExcludesMaximumEdges)
{
    CGRect r = CGRectMake(0, 0, 10, 10);
    EXPECT_TRUE(CGRectContainsPoint(r, CGPointMake(0, 0)));
    EXPECT_TRUE(CGRectContainsPoint(r, CGPointMake(9.99f, 9.99f)));
    EXPECT_FALSE(CGRectContainsPoint(r, CGPointMake(10, 5)));
    EXPECT_FALSE(CGRectContainsPoint(r, CGPointMake(5, 10)));
    EXPECT_FALSE(CGRectContainsPoint(CGRectNull, CGPointMake(0, 0)));

    EXPECT_TRUE(CGRectContainsRect(r, r));
    EXPECT_TRUE(CGRectContainsRect(r, CGRectMake(5, 5, 5, 5)));
    EXPECT_TRUE(CGRectContainsRect(r, CGRectMake(10, 10, -5, -5)));
    EXPECT_FALSE(CGRectContainsRect(r, CGRectMake(5, 5, 6, 5)));
    EXPECT_TRUE(CGRectContainsRect(r, CGRectNull));
    EXPECT_FALSE(CGRectContainsRect(CGRectNull, r));
}
