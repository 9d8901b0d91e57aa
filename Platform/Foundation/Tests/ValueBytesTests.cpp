// ValueBytesTests.cpp: NSValue made from bytes and a type encoding, read
// back with getValue:size:, and how encodings and C++ types meet.
#include <Foundation/NSException.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSValue.h>

#include "StringsTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace StringsTest;

namespace {

std::vector<unsigned char> pattern(size_t size)
{
    std::vector<unsigned char> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<unsigned char>(i * 7 + 1);
    return bytes;
}

TEST(ValueBytes, EncodingsGiveThisMachinesSizes)
{
    struct CharThenLong {
        char c;
        int64_t q;
    };
    struct LongThenChar {
        int64_t q;
        char c;
    };
    union CharOrDouble {
        char c;
        double d;
    };
    struct Case {
        const char* encoding;
        size_t size;
    } cases[] = {
        { "c", 1 },
        { "B", 1 },
        { "S", 2 },
        { "i", 4 },
        { "l", 4 }, // the platform's long
        { "Q", 8 },
        { "f", 4 },
        { "d", 8 },
        { "*", sizeof(char*) },
        { "@", sizeof(void*) },
        { "@\"NSString\"", sizeof(void*) },
        { "@?", sizeof(void*) },
        { "#", sizeof(void*) },
        { ":", sizeof(void*) },
        { "^v", sizeof(void*) },
        { "^?", sizeof(void*) },
        { "r^{Opaque}", sizeof(void*) },
        { "{_NSRange=II}", sizeof(NSRange) },
        { "{CGRect={CGPoint=ff}{CGSize=ff}}", 16 },
        { "{?=cq}", sizeof(CharThenLong) },
        { "{?=qc}", sizeof(LongThenChar) },
        { "{Named=\"x\"c\"y\"d}", 16 },
        { "(?=cd)", sizeof(CharOrDouble) },
        { "[3s]", 6 },
        { "{?=[2c]i}", 8 },
        { "{?=}", 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoding);
        std::vector<unsigned char> bytes = pattern(c.size + 8);
        Ref<NSValue> value = NSValue::valueWithBytes(bytes.data(), c.encoding);
        EXPECT_STREQ(value->objCType(), c.encoding);
        ASSERT_EQ(value->valueSize(), c.size);
        std::vector<unsigned char> out(c.size + 1, 0xEE);
        value->getValue(out.data(), static_cast<NSUInteger>(c.size));
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + static_cast<ptrdiff_t>(c.size), bytes.begin()));
        EXPECT_EQ(out[c.size], 0xEE) << "wrote past the value";
    }
}

TEST(ValueBytes, RejectsEncodingsWithoutASize)
{
    const char* encodings[] = { "", "v", "?", "{Opaque}", "b3", "{?=ib3}", "[x]", "[4i", "{CGPoint=ff", "(?=c", "ii", "^", "@\"NSString", "{?=\"x\"" };
    int64_t bytes[8] {};
    for (const char* encoding : encodings) {
        SCOPED_TRACE(encoding);
        EXPECT_EQ(raisedName([&] { NSValue::valueWithBytes(bytes, encoding); }), "NSInvalidArgumentException");
    }
    EXPECT_EQ(raisedName([&] { NSValue::valueWithBytes(bytes, nullptr); }), "NSInvalidArgumentException");
    EXPECT_EQ(raisedName([&] { NSValue::valueWithBytes(nullptr, "i"); }), "NSInvalidArgumentException");

    // Nesting is bounded, so a runaway encoding cannot exhaust the stack.
    std::string nested = "{?=" + std::string(10, '^') + "i}";
    EXPECT_EQ(NSValue::valueWithBytes(bytes, nested.c_str())->valueSize(), sizeof(void*));
    std::string runaway = std::string(100000, '^') + "i";
    EXPECT_EQ(raisedName([&] { NSValue::valueWithBytes(bytes, runaway.c_str()); }), "NSInvalidArgumentException");
}

TEST(ValueBytes, GetValueWantsTheValuesSize)
{
    Ref<NSValue> range = NSValue::valueWithRange(NSMakeRange(3, 4));
    NSRange out {};
    range->getValue(&out, sizeof out);
    EXPECT_EQ(out, NSMakeRange(3, 4));
    uint32_t narrow = 0;
    EXPECT_EQ(raisedName([&] { range->getValue(&narrow, sizeof narrow); }), "NSInvalidArgumentException");
    EXPECT_EQ(narrow, 0u);
    uint64_t wide[2] {};
    EXPECT_EQ(raisedName([&] { range->getValue(wide, sizeof wide); }), "NSInvalidArgumentException");

    // Numbers keep no bytes of their own: theirs are those of their objCType.
    int32_t integer = 0;
    Ref<NSNumber> seven = NSNumber::numberWithInt(7);
    EXPECT_STREQ(seven->objCType(), "i");
    seven->getValue(&integer, sizeof integer);
    EXPECT_EQ(integer, 7);
    double real = 0;
    Ref<NSNumber> half = NSNumber::numberWithDouble(0.5);
    EXPECT_EQ(half->valueSize(), sizeof real);
    half->getValue(&real, sizeof real);
    EXPECT_EQ(real, 0.5);
    char flag = 0;
    NSNumber::numberWithBool(true)->getValue(&flag, 1);
    EXPECT_EQ(flag, 1);
}

TEST(ValueBytes, NamedEncodingsReadAsTheirType)
{
    NSRange range = NSMakeRange(1, 2);
    Ref<NSValue> fromBytes = NSValue::valueWithBytes(&range, "{_NSRange=II}");
    Ref<NSValue> typed = NSValue::valueWithRange(range);
    EXPECT_STREQ(typed->objCType(), "{_NSRange=II}");
    EXPECT_STREQ(NSValue::valueWithPointer(&range)->objCType(), "^v");
    EXPECT_TRUE(fromBytes->holds<NSRange>());
    EXPECT_EQ(fromBytes->rangeValue(), range);
    EXPECT_EQ(str(fromBytes->description()), "NSRange: {1, 2}");
    EXPECT_TRUE(fromBytes->isEqual(typed));
    EXPECT_TRUE(typed->isEqual(fromBytes));
    EXPECT_EQ(fromBytes->hash(), typed->hash());

    // Same bytes under another encoding are another value.
    Ref<NSValue> otherName = NSValue::valueWithBytes(&range, "{Other=II}");
    EXPECT_FALSE(otherName->holds<NSRange>());
    EXPECT_EQ(otherName->rangeValue(), NSRange {});
    EXPECT_FALSE(otherName->isEqual(typed));
}

TEST(ValueBytes, UnnamedStructuresStayApartByType)
{
    struct Pair {
        uint32_t a;
        uint32_t b;
    };
    struct Couple {
        uint32_t a;
        uint32_t b;
    };
    Ref<NSValue> pair = NSValue::valueWithValue(Pair { 1, 2 });
    Ref<NSValue> couple = NSValue::valueWithValue(Couple { 1, 2 });
    EXPECT_STREQ(pair->objCType(), "{?=II}");
    EXPECT_STREQ(couple->objCType(), "{?=II}");
    EXPECT_FALSE(pair->isEqual(couple));
    EXPECT_FALSE(pair->holds<Couple>());
    EXPECT_EQ(couple->value<Couple>().b, 2u);

    // Made from the encoding alone, the value reads as any type of it.
    Pair bytes { 3, 4 };
    Ref<NSValue> anonymous = NSValue::valueWithBytes(&bytes, "{?=II}");
    EXPECT_EQ(anonymous->value<Pair>().b, 4u);
    EXPECT_EQ(anonymous->value<Couple>().a, 3u);
    EXPECT_TRUE(anonymous->isEqual(NSValue::valueWithValue(Pair { 3, 4 })));
}

}
