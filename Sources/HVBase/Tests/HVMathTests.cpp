#include <HVBase/HVMath.h>

#include <HVBaseTestSupport/SoftAssertCapture.h>

#include <cmath>
#include <cstring>
#include <thread>

using HVMathTest = SoftAssertCapture;

TEST(HVMath, IntegerHashesFollowTheMixes)
{
    // Values of Thomas Wang's published mixes, worked out independently.
    struct Case {
        uint32_t key;
        uint32_t hash;
    } cases[] = {
        { 0, 0xCAA3CAA3u },
        { 1, 0x12D60BF6u },
        { 42, 0x7796CCB4u },
        { 0x80000000u, 0x6551E551u },
        { 0xFFFFFFFFu, 0xBD55FC18u },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(HVIntegerHash(c.key), c.hash);
    }
    float f = 1.5f;
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    EXPECT_EQ(HVFloatHash(1.5f), HVIntegerHash(bits));
    EXPECT_EQ(HVPointerHash(reinterpret_cast<void*>(uintptr_t(42))), 0x7796CCB4u);

    EXPECT_EQ(HVInteger64Hash(1), 0x15515FBCu);
    EXPECT_EQ(HVIntegerPairHash(3, 4), 0xBFA9F1EAu);
    EXPECT_NE(HVIntegerPairHash(3, 4), HVIntegerPairHash(4, 3));
}

TEST(HVMath, IntegerArrayHashFoldsPairs)
{
    const uint32_t one[] = { 77 };
    EXPECT_EQ(HVIntegerArrayHash(one, 1), 77u);
    const uint32_t two[] = { 5, 9 };
    EXPECT_EQ(HVIntegerArrayHash(two, 2), HVIntegerPairHash(5, 9));
    const uint32_t three[] = { 5, 9, 11 };
    EXPECT_EQ(HVIntegerArrayHash(three, 3), HVIntegerPairHash(HVIntegerPairHash(5, 9), 11));
}

TEST(HVMath, CStringHashSignExtendsHighBytes)
{
    EXPECT_EQ(HVCStringHash(""), 2166136261u);
    EXPECT_EQ(HVCStringHash("abc"), 0x1A47E90Bu); // published FNV-1a of "abc"
    // The published FNV-1a XORs the byte 0x80 itself; here it is
    // sign-extended first.
    EXPECT_NE(HVCStringHash("\x80"), (2166136261u ^ 0x80u) * 16777619u);
    EXPECT_EQ(HVCStringHash("\x80"), (2166136261u ^ 0xFFFFFF80u) * 16777619u);
}

TEST_F(HVMathTest, TimingCurveParameterInvertsTheCurve)
{
    struct Case {
        CGPoint p1, p2;
    } curves[] = {
        { { 0, 0 }, { 1, 1 } },
        { { 0.42f, 0 }, { 0.58f, 1 } },
        { { 0.25f, 0.1f }, { 0.25f, 1 } },
        { { 0, 0 }, { 0, 0 } },
    };
    for (const Case& c : curves) {
        for (float x : { 0.0f, 0.1f, 0.5f, 0.9f, 1.0f }) {
            SCOPED_TRACE(testing::Message() << "p1 " << c.p1.x << "," << c.p1.y << " x " << x);
            float t = HVTimingCurveParameterForX(x, c.p1, c.p2);
            EXPECT_NEAR(HVCubicBezierValue(t, c.p1.x, c.p2.x), x, 0.00001);
        }
    }
    // The curve of (0, 0) and (1, 1) is not the identity: x = 3t^2 - 2t^3.
    EXPECT_NEAR(HVTimingCurveParameterForX(0.5f, { 0, 0 }, { 1, 1 }), 0.5f, 0.00001);
    EXPECT_NEAR(HVTimingCurveParameterForX(0.3f, { 1.0f / 3, 0 }, { 2.0f / 3, 1 }), 0.3f, 0.00001);
    EXPECT_TRUE(takeAssertions().empty());
}

TEST_F(HVMathTest, TimingCurveParameterRejectsOutsideValues)
{
    EXPECT_EQ(HVTimingCurveParameterForX(1.5f, { 0, 0 }, { 1, 1 }), 0);
    EXPECT_EQ(HVTimingCurveParameterForX(NAN, { 0, 0 }, { 1, 1 }), 0);
    EXPECT_EQ(HVTimingCurveParameterForX(0.5f, { 1.2f, 0 }, { 1, 1 }), 0);
    EXPECT_EQ(HVTimingCurveParameterForX(0.5f, { 0, 0 }, { 1, -0.1f }), 0);
    std::vector<std::string> expected {
        "*** Assertion failure: Invalid value of x.",
        "*** Assertion failure: Invalid value of x.",
        "*** Assertion failure: Control point one must be within the unit rect",
        "*** Assertion failure: Control point two must be within the unit rect",
    };
    EXPECT_EQ(takeAssertions(), expected);
}

TEST_F(HVMathTest, TimingCurveSlope)
{
    EXPECT_FLOAT_EQ(HVTimingCurveSlope(0, { 0.25f, 0.1f }, { 0.25f, 1 }), 0.4f);
    EXPECT_FLOAT_EQ(HVTimingCurveSlope(0, { 0, 0 }, { 0.5f, 0.25f }), 0.5f);
    EXPECT_FLOAT_EQ(HVTimingCurveSlope(0, { 0, 0 }, { 0, 0 }), 1);
    EXPECT_FLOAT_EQ(HVTimingCurveSlope(1, { 0.25f, 0.1f }, { 0.5f, 0.75f }), 0.5f);
    EXPECT_FLOAT_EQ(HVTimingCurveSlope(1, { 0.5f, 0.25f }, { 1, 1 }), 1.5f);
    EXPECT_FLOAT_EQ(HVTimingCurveSlope(1, { 1, 1 }, { 1, 1 }), 1);
    // The linear curve has slope 1 everywhere.
    EXPECT_NEAR(HVTimingCurveSlope(0.3f, { 1.0f / 3, 1.0f / 3 }, { 2.0f / 3, 2.0f / 3 }), 1, 1e-5);
    EXPECT_TRUE(takeAssertions().empty());

    HVTimingCurveSlope(2, { 0, 0 }, { 1, 1 });
    HVTimingCurveSlope(0.5f, { 0, 2 }, { 1, 1 });
    std::vector<std::string> expected {
        "*** Assertion failure: (t >= 0.0 && t <= 1.0)",
        "*** Assertion failure: (HVRectContainsPointInclusive(CGRectMake(0.0, 0.0, 1.0, 1.0), p1))",
    };
    auto reported = takeAssertions();
    ASSERT_GE(reported.size(), 2u);
    EXPECT_EQ(reported[0], expected[0]);
    EXPECT_EQ(reported.back(), expected[1]);
}

TEST_F(HVMathTest, RangesAndClamp)
{
    HVFloatRange range = HVFloatRangeMake(3, 1);
    EXPECT_EQ(range.minimum, 0);
    EXPECT_EQ(range.maximum, 0);
    range = HVFloatRangeMake(1, 3);
    EXPECT_TRUE(HVFloatRangeContainsValue(range, 1));
    EXPECT_TRUE(HVFloatRangeContainsValue(range, 3));
    EXPECT_FALSE(HVFloatRangeContainsValue(range, 3.01f));

    EXPECT_EQ(HVFloatClamp(5, 0, 2), 2);
    EXPECT_EQ(HVFloatClamp(-5, 0, 2), 0);
    EXPECT_EQ(HVFloatClamp(1, 0, 2), 1);
    EXPECT_TRUE(takeAssertions().empty());
    EXPECT_EQ(HVFloatClamp(1, 4, 2), 2);
    EXPECT_EQ(takeAssertions(), std::vector<std::string> { "*** Assertion failure: (max >= min)" });
}

TEST(HVMath, MonotonicClocksAgree)
{
    uint64_t nanoseconds = HVMonotonicTimeNanoseconds();
    double seconds = HVMonotonicTimeSeconds();
    uint64_t milliseconds = HVMonotonicTimeMilliseconds();
    EXPECT_NEAR(seconds, nanoseconds / 1e9, 0.5);
    EXPECT_NEAR(double(milliseconds), nanoseconds / 1e6, 500);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GE(HVMonotonicTimeNanoseconds() - nanoseconds, 5000000u);
}
