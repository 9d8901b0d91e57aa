// Conversions: text to numbers and bools with their errors, numbers to
// text, and the exact numeric conversions.
#include <mossbank/Conv.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

using mossbank::CharRange;
using mossbank::hvstring;
using mossbank::to;

namespace {

// The message of the range_error `fn` throws, or "" when it does not throw.
std::string rangeError(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const std::range_error& e) {
        return e.what();
    }
    return "";
}

} // namespace

TEST(ConvTest, TextToInt64)
{
    struct Case {
        const char* text;
        int64_t value;
        const char* error;
    } cases[] = {
        {" 42 ", 42, ""},
        {"+17", 17, ""},
        {"-0", 0, ""},
        {"9223372036854775807", std::numeric_limits<int64_t>::max(), ""},
        {"-9223372036854775808", std::numeric_limits<int64_t>::min(), ""},
        {"000000000000000000000001", 1, ""},
        {"9223372036854775808", 0, "Overflow"},
        {"-9223372036854775809", 0, "Negative overflow"},
        {"18446744073709551616", 0, "Numeric overflow upon conversion"},
        {"42x", 0, "Non-whitespace: x"},
        {"", 0, "No digits found in input string"},
        {"   ", 0, "No digits found in input string"},
        {"-", 0, "No digits found in input string"},
        {"- 1", 0, "Non-digit character found"},
        {"x1", 0, "Invalid leading character in conversion to integral"},
        {"\xc3\xa9" "1", 0, "Invalid leading character in conversion to integral"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        if (*c.error == '\0') {
            EXPECT_EQ(to<int64_t>(std::string(c.text)), c.value);
            continue;
        }
        EXPECT_EQ(rangeError([&] { to<int64_t>(c.text); }), c.error);
    }
}

TEST(ConvTest, TextToNarrowAndUnsignedIntegers)
{
    EXPECT_EQ(to<uint8_t>("255"), 255);
    EXPECT_EQ(rangeError([] { to<uint8_t>("256"); }), "Numeric overflow upon conversion");
    EXPECT_EQ(to<int8_t>("-128"), -128);
    EXPECT_EQ(rangeError([] { to<int8_t>("128"); }), "Overflow");
    EXPECT_EQ(rangeError([] { to<int8_t>("-129"); }), "Negative overflow");
    EXPECT_EQ(to<uint64_t>("18446744073709551615"), std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(rangeError([] { to<uint32_t>("+5"); }), "Non-digit character found");
    EXPECT_EQ(rangeError([] { to<uint32_t>("-5"); }), "Non-digit character found");
    EXPECT_EQ(to<uint16_t>(hvstring("443")), 443);
}

TEST(ConvTest, RangeVariantsStopAfterTheValue)
{
    std::string text = "12abc";
    CharRange range(text);
    EXPECT_EQ(to<int>(&range), 12);
    EXPECT_EQ(range.view(), "abc");

    std::string number = "2.5e1 rest";
    CharRange doubleRange(number);
    EXPECT_EQ(to<double>(&doubleRange), 25.0);
    EXPECT_EQ(doubleRange.view(), " rest");

    std::string word = "truex";
    CharRange boolRange(word);
    EXPECT_TRUE(to<bool>(&boolRange));
    EXPECT_EQ(boolRange.view(), "x");
}

TEST(ConvTest, TextToDouble)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {"1e3", 1000.0}, {"  INF", inf}, {"-Infinity", -inf}, {"inf", inf}, {"-inf", -inf}, {"0.25 ", 0.25},
        {"   ", 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(to<double>(c.text), c.value);
    }
    EXPECT_TRUE(std::isnan(to<double>("nan")));
    double negativeNan = to<double>("-NaN");
    EXPECT_TRUE(std::isnan(negativeNan));
    EXPECT_TRUE(std::signbit(negativeNan));

    EXPECT_EQ(rangeError([] { to<double>("abc"); }), "Unable to convert \"abc\" to a floating point value.");
    EXPECT_EQ(rangeError([] { to<double>(""); }), "No digits found in input string");
    EXPECT_EQ(rangeError([] { to<double>("1.5x"); }), "Non-whitespace: x");
    std::string spaces = "  ";
    CharRange blank(spaces.data() + 2, spaces.data() + 2);
    EXPECT_EQ(rangeError([&] { to<double>(&blank); }), "No digits found in input string");
}

TEST(ConvTest, TextToBool)
{
    struct Case {
        const char* text;
        bool value;
        const char* error;
    } cases[] = {
        {"yes", true, ""},
        {"Y", true, ""},
        {"on", true, ""},
        {"1", true, ""},
        {" TRUE ", true, ""},
        {"t", true, ""},
        {"no", false, ""},
        {"false", false, ""},
        {"0", false, ""},
        {"Off", false, ""},
        {"n", false, ""},
        {"10", false, "Integer overflow when parsing bool: must be 0 or 1"},
        {"2", false, "Invalid value for bool"},
        {"maybe", false, "Invalid value for bool"},
        {"of", false, "Invalid value for bool"},
        {"truex", false, "Non-whitespace: x"},
        {"  ", false, "No non-whitespace characters found in input string"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        if (*c.error == '\0') {
            EXPECT_EQ(to<bool>(c.text), c.value);
            continue;
        }
        EXPECT_EQ(rangeError([&] { to<bool>(c.text); }), c.error);
    }
}

TEST(ConvTest, NumbersToText)
{
    EXPECT_EQ(to<std::string>(0), "0");
    EXPECT_EQ(to<std::string>(-42), "-42");
    EXPECT_EQ(to<std::string>(10000), "10000");
    EXPECT_EQ(to<std::string>(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
    EXPECT_EQ(to<std::string>(std::numeric_limits<uint64_t>::max()), "18446744073709551615");
    EXPECT_EQ(to<std::string>(true), "1");
    EXPECT_EQ(to<std::string>(false), "0");

    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {2.5, "2.5"},
        {0.1, "0.1"},
        {1e21, "1E21"},
        {1e20, "100000000000000000000"},
        {0.000001, "0.000001"},
        {0.0000001, "1E-7"},
        {std::numeric_limits<double>::infinity(), "infinity"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(std::string(to<hvstring>(c.value).c_str()), c.text);
    }

    std::string out;
    mossbank::toAppend(3.14159, &out, mossbank::DtoaMode::FIXED, 2);
    out += ' ';
    mossbank::toAppend(3.14159, &out, mossbank::DtoaMode::PRECISION, 3);
    EXPECT_EQ(out, "3.14 3.14");
}

TEST(ConvDeathTest, UnsupportedDoubleModeIsFatal)
{
    std::string out;
    EXPECT_DEATH(mossbank::toAppend(1.0, &out, mossbank::DtoaMode::SHORTEST_SINGLE, 0),
        "Check failed: mode == DoubleToStringConverter::PRECISION");
}

TEST(ConvTest, ExactNumericConversions)
{
    const int64_t twoTo53Plus1 = (int64_t(1) << 53) + 1;
    EXPECT_EQ(rangeError([&] { to<double>(twoTo53Plus1); }),
        "to<>: loss of precision when converting 9007199254740993 to type d");
    EXPECT_EQ(to<double>(int64_t(1) << 53), 9007199254740992.0);
    EXPECT_EQ(rangeError([] { to<int64_t>(2.5); }), "to<>: loss of precision when converting 2.5 to type x");
    EXPECT_EQ(to<int64_t>(-3.0), -3);
    EXPECT_EQ(rangeError([] { to<int64_t>(1e19); }), "to<>: loss of precision when converting 10000000000000000000 to type x");
    EXPECT_NE(rangeError([] { to<int64_t>(std::nan("")); }), "");
    EXPECT_TRUE(to<bool>(1.0));
    EXPECT_FALSE(to<bool>(0.0));
    EXPECT_EQ(rangeError([] { to<bool>(0.5); }), "to<>: loss of precision when converting 0.5 to type b");
    EXPECT_TRUE(to<bool>(int64_t(1)));
    EXPECT_EQ(rangeError([] { to<bool>(int64_t(-1)); }), "Negative overflow");
    EXPECT_EQ(rangeError([] { to<bool>(int64_t(2)); }), "Overflow");
}
