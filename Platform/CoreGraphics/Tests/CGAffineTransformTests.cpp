#include <CoreGraphics/CGAffineTransform.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

static void expectNear(CGPoint actual, CGPoint expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-4);
    EXPECT_NEAR(actual.y, expected.y, 1e-4);
}

TEST(CGAffineTransform, ConcatAppliesFirstThenSecond)
{
    CGAffineTransform scale = CGAffineTransformMakeScale(2, 3);
    CGAffineTransform move = CGAffineTransformMakeTranslation(10, 20);
    CGPoint p = CGPointMake(1, 1);
    expectNear(CGPointApplyAffineTransform(p, CGAffineTransformConcat(scale, move)), CGPointMake(12, 23));
    expectNear(CGPointApplyAffineTransform(p, CGAffineTransformConcat(move, scale)), CGPointMake(22, 63));
    // Translate, Scale and Rotate act before the transform they modify.
    expectNear(CGPointApplyAffineTransform(p, CGAffineTransformTranslate(scale, 10, 20)), CGPointMake(22, 63));
    expectNear(CGPointApplyAffineTransform(p, CGAffineTransformScale(move, 2, 3)), CGPointMake(12, 23));
    expectNear(CGPointApplyAffineTransform(CGPointMake(1, 0), CGAffineTransformRotate(move, std::numbers::pi_v<float> / 2)), CGPointMake(10, 21));
}

TEST(CGAffineTransform, InvertUndoesTheTransform)
{
    CGAffineTransform t = CGAffineTransformConcat(CGAffineTransformMakeRotation(0.7f), CGAffineTransformMake(2, 0.5f, -1, 3, 7, -4));
    CGAffineTransform inverse = CGAffineTransformInvert(t);
    CGPoint p = CGPointMake(3.5f, -2);
    expectNear(CGPointApplyAffineTransform(CGPointApplyAffineTransform(p, t), inverse), p);

    CGAffineTransform singular = CGAffineTransformMake(1, 2, 2, 4, 5, 6);
    EXPECT_TRUE(CGAffineTransformEqualToTransform(CGAffineTransformInvert(singular), singular));
    EXPECT_TRUE(CGAffineTransformIsIdentity(CGAffineTransformInvert(CGAffineTransformIdentity)));
}

TEST(CGAffineTransform, RectsAndSizes)
{
    CGRect rotated = CGRectApplyAffineTransform(CGRectMake(0, 0, 10, 20), CGAffineTransformMakeRotation(std::numbers::pi_v<float> / 2));
    EXPECT_NEAR(rotated.origin.x, -20, 1e-4);
    EXPECT_NEAR(rotated.origin.y, 0, 1e-4);
    EXPECT_NEAR(rotated.size.width, 20, 1e-4);
    EXPECT_NEAR(rotated.size.height, 10, 1e-4);

    CGRect moved = CGRectApplyAffineTransform(CGRectMake(0, 0, 10, 20), CGAffineTransformMake(-1, 0, 0, 1, 5, 5));
    EXPECT_TRUE(CGRectEqualToRect(moved, CGRectMake(-5, 5, 10, 20)));
    EXPECT_TRUE(CGRectIsNull(CGRectApplyAffineTransform(CGRectNull, CGAffineTransformMakeScale(2, 2))));

    CGSize size = CGSizeApplyAffineTransform(CGSizeMake(2, 3), CGAffineTransformMake(2, 0, 0, -1, 100, 100));
    EXPECT_TRUE(CGSizeEqualToSize(size, CGSizeMake(4, -3)));
}
