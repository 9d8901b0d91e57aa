// StringFormatTests.cpp: the format engine with the platform's directive
// widths and its handling of odd argument lists.
#include <Foundation/NSNumber.h>
#include <Foundation/NSString.h>

#include "StringsTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <unistd.h>

using namespace StringsTest;

namespace {

enum Color { Red, Green, Blue };

struct FormatCase {
    const char* label;
    Ref<NSString> actual;
    const char* expected;
};

void check(std::initializer_list<FormatCase> cases)
{
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(str(c.actual), c.expected);
    }
}

TEST(StringFormat, ObjectsStringsAndPointers)
{
    Ref<NSString> nilString;
    const char* nullCString = nullptr;
    const char16_t* nullUTF16 = nullptr;
    const void* nullPointer = nullptr;
    check({
        { "%@ string", NSString::stringWithFormat("<%@>", NSSTR("hi")), "<hi>" },
        { "%@ nil Ref", NSString::stringWithFormat("%@", nilString), "(null)" },
        { "%@ nullptr", NSString::stringWithFormat("%@", nullptr), "(null)" },
        { "%@ number", NSString::stringWithFormat("%@", NSNumber::numberWithInt(42)), "42" },
        { "%@ bool number", NSString::stringWithFormat("%@", NSNumber::numberWithBool(true)), "1" },
        { "%s UTF-8", NSString::stringWithFormat("%s!", "héllo"), "héllo!" },
        { "%s null", NSString::stringWithFormat("%s", nullCString), "(null)" },
        { "%s precision counts bytes", NSString::stringWithFormat("%.3s", "abcdef"), "abc" },
        { "%S UTF-16", NSString::stringWithFormat("%S", u"wörld😀"), "wörld😀" },
        { "%S null", NSString::stringWithFormat("%S", nullUTF16), "(null)" },
        { "%p", NSString::stringWithFormat("%p", reinterpret_cast<const void*>(0xbeef12)), "0xbeef12" },
        { "%p null", NSString::stringWithFormat("%p", nullPointer), "0x0" },
        { "%c", NSString::stringWithFormat("%c%c", 'O', 'K'), "OK" },
        { "%C", NSString::stringWithFormat("%C", static_cast<unichar>(0x263a)), "☺" },
        { "%%", NSString::stringWithFormat("100%% %d", 1), "100% 1" },
        { "%@ width", NSString::stringWithFormat("[%5@][%-5@]", NSSTR("ab"), NSSTR("cd")), "[   ab][cd   ]" },
        { "%s width", NSString::stringWithFormat("[%4s]", "x"), "[   x]" },
        { "NSString format", NSString::stringWithFormat(NSSTR("%@-%d"), NSSTR("x"), 7), "x-7" },
    });
}

TEST(StringFormat, IntegerWidthsFollowThePlatform)
{
    check({
        { "%d", NSString::stringWithFormat("%d", 42), "42" },
        { "%i negative", NSString::stringWithFormat("%i", -42), "-42" },
        { "%d takes the low 32 bits of a 64-bit value", NSString::stringWithFormat("%d", int64_t(0x100000005)), "5" },
        { "%d of UINT32_MAX", NSString::stringWithFormat("%d", UINT32_MAX), "-1" },
        { "%ld is 32 bits", NSString::stringWithFormat("%ld", int64_t(0x100000007)), "7" },
        { "%zd is 32 bits", NSString::stringWithFormat("%zd", size_t(0x100000003)), "3" },
        { "%lu is 32 bits", NSString::stringWithFormat("%lu", uint64_t(0x1ffffffff)), "4294967295" },
        { "%lld is 64 bits", NSString::stringWithFormat("%lld", int64_t(0x100000005)), "4294967301" },
        { "%qd is 64 bits", NSString::stringWithFormat("%qd", LLONG_MIN), "-9223372036854775808" },
        { "%llu", NSString::stringWithFormat("%llu", UINT64_MAX), "18446744073709551615" },
        { "%u of -1", NSString::stringWithFormat("%u", -1), "4294967295" },
        { "%x", NSString::stringWithFormat("%x", 255), "ff" },
        { "%X", NSString::stringWithFormat("%X", 0xabc), "ABC" },
        { "%x of 64-bit -1", NSString::stringWithFormat("%x", int64_t(-1)), "ffffffff" },
        { "%llx", NSString::stringWithFormat("%llx", int64_t(-1)), "ffffffffffffffff" },
        { "%o", NSString::stringWithFormat("%o", 8), "10" },
        { "%#x", NSString::stringWithFormat("%#x", 255), "0xff" },
        { "%hd", NSString::stringWithFormat("%hd", 65537), "1" },
        { "%hhd", NSString::stringWithFormat("%hhd", 255), "-1" },
        { "bool", NSString::stringWithFormat("%d", true), "1" },
        { "enum", NSString::stringWithFormat("%d", Blue), "2" },
        { "%D is %ld", NSString::stringWithFormat("%D", int64_t(0x100000009)), "9" },
    });
}

TEST(StringFormat, FloatingPoint)
{
    check({
        { "%.2f", NSString::stringWithFormat("%.2f", 3.14159), "3.14" },
        { "%f", NSString::stringWithFormat("%f", 1.5), "1.500000" },
        { "%f of a float", NSString::stringWithFormat("%.1f", 2.5f), "2.5" },
        { "%e", NSString::stringWithFormat("%e", 12345.678), "1.234568e+04" },
        { "%E", NSString::stringWithFormat("%.1E", 0.5), "5.0E-01" },
        { "%g small", NSString::stringWithFormat("%g", 0.0001), "0.0001" },
        { "%g large", NSString::stringWithFormat("%g", 1e20), "1e+20" },
        { "%a", NSString::stringWithFormat("%a", 1.0), "0x1p+0" },
        { "%f integer argument", NSString::stringWithFormat("%.0f", 3), "0" },
        { "%Lf", NSString::stringWithFormat("%.1Lf", 0.25), "0.2" },
    });
}

TEST(StringFormat, FlagsWidthPrecisionAndStar)
{
    check({
        { "width", NSString::stringWithFormat("[%5d]", 42), "[   42]" },
        { "left", NSString::stringWithFormat("[%-5d]", 42), "[42   ]" },
        { "zero", NSString::stringWithFormat("[%05d]", -42), "[-0042]" },
        { "plus", NSString::stringWithFormat("%+d %+d", 5, -5), "+5 -5" },
        { "space", NSString::stringWithFormat("[% d]", 5), "[ 5]" },
        { "integer precision", NSString::stringWithFormat("%.3d", 7), "007" },
        { "star width", NSString::stringWithFormat("[%*d]", 6, 42), "[    42]" },
        { "negative star width left-justifies", NSString::stringWithFormat("[%*d]", -4, 1), "[1   ]" },
        { "star precision", NSString::stringWithFormat("%.*f", 3, 1.5), "1.500" },
        { "thousands flag ignored", NSString::stringWithFormat("%'d", 1234567), "1234567" },
    });
}

TEST(StringFormat, PositionalArguments)
{
    check({
        { "swap", NSString::stringWithFormat("%2$@ %1$@", NSSTR("a"), NSSTR("b")), "b a" },
        { "repeat", NSString::stringWithFormat("%1$d-%1$d", 7), "7-7" },
        { "mixed kinds", NSString::stringWithFormat("%2$s=%1$.1f", 2.25, "x"), "x=2.2" },
        { "positional star", NSString::stringWithFormat("[%2$*1$d]", 4, 9), "[   9]" },
        { "position past the end", NSString::stringWithFormat("<%3$@>", NSSTR("a")), "<>" },
    });
}

// The platform reads a mismatched argument's bits under the directive's
// type; here that must never crash or read memory.
TEST(StringFormat, MismatchedAndMissingArgumentsAreSafe)
{
    check({
        { "missing argument", NSString::stringWithFormat("%d and %@|"), " and |" },
        { "one of two missing", NSString::stringWithFormat("%d,%d", 1), "1," },
        { "missing star", NSString::stringWithFormat("[%*d]"), "[]" },
        { "%d of a double reads its low bits", NSString::stringWithFormat("%d", 1.5), "0" },
        { "%x of a double", NSString::stringWithFormat("%llx", 1.5), "3ff8000000000000" },
        { "%s of an integer", NSString::stringWithFormat("[%s]", 42), "[]" },
        { "%s of zero", NSString::stringWithFormat("%s", 0), "(null)" },
        { "%@ of zero", NSString::stringWithFormat("%@", 0), "(null)" },
        { "%@ of a C string", NSString::stringWithFormat("%@", "plain"), "plain" },
        { "%s of an object", NSString::stringWithFormat("%s", NSSTR("obj")), "obj" },
        { "%p of an integer", NSString::stringWithFormat("%p", 0x10), "0x10" },
        { "%n writes nothing", NSString::stringWithFormat("a%nb", 5), "ab" },
        { "unknown directive stands", NSString::stringWithFormat("%k%d", 3), "%k3" },
        { "unfinished directive at the end", NSString::stringWithFormat("abc%5"), "abc" },
        { "lone percent at the end", NSString::stringWithFormat("abc%"), "abc" },
        { "huge width is clamped", Ref<NSString>(NSString::stringWithFormat("%999999999d", 1)->length() <= 100000 ? NSSTR("ok") : NSSTR("huge")), "ok" },
    });
}

TEST(StringFormat, NilFormatRaises)
{
    NSString* const nilString = nullptr;
    const char* const nilText = nullptr;
    EXPECT_EQ(raisedName([&] { NSString::stringWithFormatArguments(nilString, {}); }), "NSInvalidArgumentException");
    EXPECT_EQ(raisedName([&] { NSString::stringWithFormatArguments(nilText, {}); }), "NSInvalidArgumentException");
}

TEST(StringFormat, NonASCIIFormatText)
{
    Ref<NSString> formatted = NSString::stringWithFormat("😀%d€", 5);
    EXPECT_EQ(str(formatted), "😀5€");
    EXPECT_EQ(formatted->length(), 4u);
    Ref<NSString> appended = NSSTR("a")->stringByAppendingFormat(" %@", NSSTR("b"));
    EXPECT_EQ(str(appended), "a b");
}

TEST(StringFormat, NSLogWritesOneLineToStandardError)
{
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    int savedError = dup(STDERR_FILENO);
    dup2(pipeEnds[1], STDERR_FILENO);
    NSLog("logged %@ %d", NSSTR("value"), 7);
    dup2(savedError, STDERR_FILENO);
    close(savedError);
    close(pipeEnds[1]);
    std::string output;
    char buffer[512];
    ssize_t count;
    while ((count = read(pipeEnds[0], buffer, sizeof buffer)) > 0)
        output.append(buffer, count);
    close(pipeEnds[0]);
    // "2014-03-01 12:34:56.789 Name[pid:tid] logged value 7\n"
    ASSERT_GE(output.size(), 24u);
    EXPECT_EQ(output[4], '-');
    EXPECT_EQ(output[10], ' ');
    EXPECT_EQ(output[19], '.');
    EXPECT_NE(output.find("[" + std::to_string(getpid()) + ":"), std::string::npos);
    EXPECT_TRUE(output.ends_with("] logged value 7\n")) << output;
}

}
