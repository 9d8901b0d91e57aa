// ValueNumberTests.cpp: NSNumber kinds, descriptions, comparison and
// hashing across kinds; NSValue and NSNull.
#include <Foundation/NSNull.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSValue.h>

#include "StringsTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

using namespace StringsTest;

namespace {

TEST(Number, KeepsItsKind)
{
    struct {
        const char* label;
        Ref<NSNumber> number;
        const char* description;
        const char* objCType;
        bool isBoolean;
    } cases[] = {
        { "bool YES", NSNumber::numberWithBool(true), "1", "c", true },
        { "bool NO", NSNumber::numberWithBool(false), "0", "c", true },
        { "char", NSNumber::numberWithChar('A'), "65", "c", false },
        { "unsigned char", NSNumber::numberWithUnsignedChar(200), "200", "C", false },
        { "short", NSNumber::numberWithShort(-3), "-3", "s", false },
        { "int", NSNumber::numberWithInt(-5), "-5", "i", false },
        { "unsigned int", NSNumber::numberWithUnsignedInt(UINT32_MAX), "4294967295", "I", false },
        { "long long", NSNumber::numberWithLongLong(LLONG_MIN), "-9223372036854775808", "q", false },
        { "unsigned long long", NSNumber::numberWithUnsignedLongLong(ULLONG_MAX), "18446744073709551615", "Q", false },
        { "double 1.5", NSNumber::numberWithDouble(1.5), "1.5", "d", false },
        { "double 3.0", NSNumber::numberWithDouble(3.0), "3", "d", false },
        { "double 0.1", NSNumber::numberWithDouble(0.1), "0.1", "d", false },
        { "double third", NSNumber::numberWithDouble(1.0 / 3), "0.3333333333333333", "d", false },
        { "double 1e20", NSNumber::numberWithDouble(1e20), "1e+20", "d", false },
        { "float 0.1", NSNumber::numberWithFloat(0.1f), "0.1", "f", false },
        { "integer is int", NSNumber::numberWithInteger(7), "7", "i", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(str(c.number->description()), c.description);
        EXPECT_EQ(str(c.number->stringValue()), c.description);
        EXPECT_STREQ(c.number->numberObjCType(), c.objCType);
        EXPECT_EQ(c.number->isBoolean(), c.isBoolean);
    }
}

TEST(Number, ComparesByValueAcrossKinds)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct {
        const char* label;
        Ref<NSNumber> a;
        Ref<NSNumber> b;
        NSComparisonResult expected;
    } cases[] = {
        { "int and double equal", NSNumber::numberWithInt(1), NSNumber::numberWithDouble(1.0), NSOrderedSame },
        { "int below double", NSNumber::numberWithInt(1), NSNumber::numberWithDouble(1.5), NSOrderedAscending },
        { "bool and int", NSNumber::numberWithBool(true), NSNumber::numberWithInt(1), NSOrderedSame },
        { "negative zero", NSNumber::numberWithDouble(-0.0), NSNumber::numberWithInt(0), NSOrderedSame },
        { "float and double", NSNumber::numberWithFloat(0.5f), NSNumber::numberWithDouble(0.5), NSOrderedSame },
        { "huge unsigned above INT64_MAX", NSNumber::numberWithUnsignedLongLong(ULLONG_MAX), NSNumber::numberWithLongLong(LLONG_MAX), NSOrderedDescending },
        { "unsigned 2^63 above INT64_MAX", NSNumber::numberWithUnsignedLongLong(1ull << 63), NSNumber::numberWithLongLong(LLONG_MAX), NSOrderedDescending },
        { "negative below unsigned", NSNumber::numberWithLongLong(-1), NSNumber::numberWithUnsignedLongLong(0), NSOrderedAscending },
        { "unsigned max below 2^64 double", NSNumber::numberWithUnsignedLongLong(ULLONG_MAX), NSNumber::numberWithDouble(18446744073709551616.0), NSOrderedAscending },
        { "INT64_MAX below 2^63 double", NSNumber::numberWithLongLong(LLONG_MAX), NSNumber::numberWithDouble(9223372036854775808.0), NSOrderedAscending },
        { "2^53+1 above 2^53 double", NSNumber::numberWithLongLong((1LL << 53) + 1), NSNumber::numberWithDouble(9007199254740992.0), NSOrderedDescending },
        { "unsigned 2^63 equals double 2^63", NSNumber::numberWithUnsignedLongLong(1ull << 63), NSNumber::numberWithDouble(9223372036854775808.0), NSOrderedSame },
        { "double fraction above integer", NSNumber::numberWithDouble(-1.5), NSNumber::numberWithInt(-2), NSOrderedDescending },
        { "NaN equals NaN", NSNumber::numberWithDouble(nan), NSNumber::numberWithDouble(nan), NSOrderedSame },
        { "NaN sorts first", NSNumber::numberWithDouble(nan), NSNumber::numberWithInt(INT32_MIN), NSOrderedAscending },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.a->compare(c.b), c.expected);
        EXPECT_EQ(c.b->compare(c.a), static_cast<NSComparisonResult>(-c.expected));
        EXPECT_EQ(c.a->isEqual(c.b), c.expected == NSOrderedSame);
        if (c.expected == NSOrderedSame) {
            EXPECT_EQ(c.a->hash(), c.b->hash());
        }
    }
}

TEST(Number, EqualNumbersOfEveryKindHashAlike)
{
    Ref<NSNumber> ones[] = {
        NSNumber::numberWithBool(true),
        NSNumber::numberWithChar(1),
        NSNumber::numberWithShort(1),
        NSNumber::numberWithInt(1),
        NSNumber::numberWithUnsignedInt(1),
        NSNumber::numberWithLongLong(1),
        NSNumber::numberWithUnsignedLongLong(1),
        NSNumber::numberWithFloat(1.0f),
        NSNumber::numberWithDouble(1.0),
    };
    for (const Ref<NSNumber>& a : ones) {
        for (const Ref<NSNumber>& b : ones) {
            SCOPED_TRACE(std::string(a->numberObjCType()) + " vs " + b->numberObjCType());
            EXPECT_TRUE(a->isEqual(b));
            EXPECT_EQ(a->hash(), b->hash());
        }
    }
    EXPECT_FALSE(NSNumber::numberWithInt(1)->isEqual(NSSTR("1")));
    EXPECT_FALSE(NSNumber::numberWithInt(1)->isEqual(nullptr));
    EXPECT_EQ(raisedName([] { NSNumber::numberWithInt(1)->compare(nullptr); }), "NSInvalidArgumentException");
}

TEST(Number, ConvertsBetweenKinds)
{
    EXPECT_EQ(NSNumber::numberWithDouble(3.9)->intValue(), 3);
    EXPECT_EQ(NSNumber::numberWithDouble(-3.9)->intValue(), -3);
    // Out of range conversions saturate, NaN gives zero.
    EXPECT_EQ(NSNumber::numberWithDouble(1e20)->intValue(), INT32_MAX);
    EXPECT_EQ(NSNumber::numberWithDouble(-1e20)->intValue(), INT32_MIN);
    EXPECT_EQ(NSNumber::numberWithDouble(1e30)->longLongValue(), LLONG_MAX);
    EXPECT_EQ(NSNumber::numberWithDouble(std::nan(""))->intValue(), 0);
    EXPECT_EQ(NSNumber::numberWithDouble(-1)->unsignedIntValue(), 0u);
    // Integer narrowing keeps the low bits.
    EXPECT_EQ(NSNumber::numberWithLongLong(0x100000005)->intValue(), 5);
    EXPECT_EQ(NSNumber::numberWithInt(-1)->unsignedIntValue(), UINT32_MAX);
    EXPECT_EQ(NSNumber::numberWithInt(300)->charValue(), 44);
    EXPECT_EQ(NSNumber::numberWithUnsignedLongLong(ULLONG_MAX)->doubleValue(), 18446744073709551616.0);
    EXPECT_TRUE(NSNumber::numberWithDouble(0.1)->boolValue());
    EXPECT_FALSE(NSNumber::numberWithDouble(0.0)->boolValue());
    EXPECT_TRUE(NSNumber::numberWithInt(2)->boolValue());
    EXPECT_FLOAT_EQ(NSNumber::numberWithInt(3)->floatValue(), 3.0f);
}

TEST(Value, BoxesPlainValues)
{
    Ref<NSValue> range = NSValue::valueWithRange(NSMakeRange(1, 2));
    EXPECT_EQ(range->rangeValue(), NSMakeRange(1, 2));
    EXPECT_TRUE(range->isEqual(NSValue::valueWithRange(NSMakeRange(1, 2))));
    EXPECT_EQ(range->hash(), NSValue::valueWithRange(NSMakeRange(1, 2))->hash());
    EXPECT_FALSE(range->isEqual(NSValue::valueWithRange(NSMakeRange(1, 3))));
    EXPECT_EQ(str(range->description()), "NSRange: {1, 2}");

    // Same bytes under another type are another value.
    struct TwoWords {
        uint32_t a;
        uint32_t b;
    };
    Ref<NSValue> words = NSValue::valueWithValue(TwoWords { 1, 2 });
    EXPECT_FALSE(range->isEqual(words));
    EXPECT_EQ(words->value<NSRange>(), NSRange {});
    EXPECT_EQ(words->value<TwoWords>().b, 2u);
    EXPECT_EQ(str(words->description()), "<01000000 02000000>");

    int target = 0;
    Ref<NSValue> pointer = NSValue::valueWithPointer(&target);
    EXPECT_EQ(pointer->pointerValue(), &target);
    EXPECT_FALSE(pointer->isEqual(NSNumber::numberWithInt(0)));
    EXPECT_FALSE(NSNumber::numberWithInt(0)->isEqual(pointer));
}

TEST(Null, IsOneSharedObject)
{
    EXPECT_EQ(NSNull::null(), NSNull::null());
    EXPECT_EQ(str(NSNull::null()->description()), "<null>");
    EXPECT_TRUE(NSNull::null()->isEqual(NSNull::null()));
    EXPECT_FALSE(NSNull::null()->isEqual(NSSTR("<null>")));
    EXPECT_EQ(NSNull::null()->copy().get(), NSNull::null());
    // One made through the class's factory is equal to the shared one.
    Ref<NSObject> other = NSNull::classObject()->createInstance();
    ASSERT_TRUE(other);
    EXPECT_TRUE(NSNull::null()->isEqual(other));
    EXPECT_TRUE(other->isEqual(NSNull::null()));
    EXPECT_EQ(other->hash(), NSNull::null()->hash());
}

}
