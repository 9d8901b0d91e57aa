// StringTests.cpp: NSString and NSMutableString semantics: UTF-16 lengths
// and ranges, nil versus empty, searching, comparison, case, numbers, paths
// and percent escapes.
#include <Foundation/NSCharacterSet.h>
#include <Foundation/NSData.h>
#include <Foundation/NSLocale.h>
#include <Foundation/NSMutableString.h>
#include <Foundation/NSPathUtilities.h>
#include <Foundation/NSString.h>

#include "StringsTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <optional>

using namespace StringsTest;

namespace {

constexpr NSUInteger kNotFound = static_cast<NSUInteger>(NSNotFound);

std::string describeRange(NSRange range)
{
    return "{" + std::to_string(range.location) + ", " + std::to_string(range.length) + "}";
}

TEST(String, NilDiffersFromEmptyAndInvalidUTF8IsNil)
{
    EXPECT_FALSE(NSString::stringWithUTF8String(static_cast<const char*>(nullptr)));
    Ref<NSString> empty = ns("");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->length(), 0u);

    const char* invalid[] = {
        "\xff", // never valid
        "a\x80", // lone continuation
        "\xc3", // truncated
        "\xc0\x80", // overlong NUL
        "\xe0\x80\xaf", // overlong
        "\xed\xa0\x80", // UTF-16 surrogate
        "\xf4\x90\x80\x80", // beyond U+10FFFF
    };
    for (const char* bytes : invalid) {
        SCOPED_TRACE(testing::PrintToString(bytes));
        EXPECT_FALSE(NSString::stringWithUTF8String(bytes));
    }
}

TEST(String, LengthsAndIndexesCountUTF16Units)
{
    struct {
        const char* utf8;
        NSUInteger length;
    } cases[] = {
        { "abc", 3 },
        { "é", 1 },
        { "e\u0301", 2 },
        { "😀", 2 },
        { "a😀b", 4 },
        { "€", 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        Ref<NSString> s = ns(c.utf8);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->length(), c.length);
        EXPECT_EQ(str(s), c.utf8);
    }
    Ref<NSString> emoji = ns("a😀b");
    EXPECT_EQ(emoji->characterAtIndex(1), 0xd83d);
    EXPECT_EQ(emoji->characterAtIndex(2), 0xde00);
    EXPECT_EQ(str(emoji->substringWithRange(NSMakeRange(1, 2))), "😀");
    EXPECT_EQ(emoji->lengthOfBytesUsingEncoding(NSUTF8StringEncoding), 6u);

    // Half of a surrogate pair comes out as U+FFFD in UTF-8.
    EXPECT_EQ(str(emoji->substringToIndex(2)), "a\xef\xbf\xbd");
    unichar buffer[2] = {};
    emoji->getCharacters(buffer, NSMakeRange(1, 2));
    EXPECT_EQ(buffer[0], 0xd83d);
    EXPECT_EQ(buffer[1], 0xde00);
}

TEST(String, OutOfBoundsRaisesRangeException)
{
    Ref<NSString> s = ns("abc");
    struct {
        const char* label;
        std::function<void()> body;
    } cases[] = {
        { "characterAtIndex", [&] { s->characterAtIndex(3); } },
        { "substringFromIndex", [&] { s->substringFromIndex(4); } },
        { "substringToIndex", [&] { s->substringToIndex(4); } },
        { "substringWithRange past end", [&] { s->substringWithRange(NSMakeRange(2, 2)); } },
        { "substringWithRange overflowing", [&] { s->substringWithRange(NSMakeRange(1, NSUIntegerMax)); } },
        { "rangeOfString range", [&] { s->rangeOfString(NSSTR("a"), NSStringCompareOptions {}, NSMakeRange(0, 4)); } },
        { "compare range", [&] { s->compare(NSSTR("a"), NSStringCompareOptions {}, NSMakeRange(4, 0)); } },
        { "getCharacters", [&] { unichar b[4]; s->getCharacters(b, NSMakeRange(0, 4)); } },
        { "stringByReplacingCharactersInRange", [&] { s->stringByReplacingCharactersInRange(NSMakeRange(3, 1), NSSTR("x")); } },
        { "rangeOfComposedCharacterSequenceAtIndex", [&] { s->rangeOfComposedCharacterSequenceAtIndex(3); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(raisedName(c.body), "NSRangeException");
    }
    // The edges themselves are fine.
    EXPECT_EQ(str(s->substringFromIndex(3)), "");
    EXPECT_EQ(str(s->substringToIndex(3)), "abc");
    EXPECT_EQ(str(s->substringWithRange(NSMakeRange(3, 0))), "");
}

TEST(String, NilArgumentsRaiseInvalidArgument)
{
    Ref<NSString> s = ns("abc");
    EXPECT_EQ(raisedName([&] { s->stringByAppendingString(nullptr); }), "NSInvalidArgumentException");
    EXPECT_EQ(raisedName([&] { s->rangeOfString(nullptr); }), "NSInvalidArgumentException");
    EXPECT_EQ(raisedName([&] { NSString::stringWithString(nullptr); }), "NSInvalidArgumentException");
    EXPECT_EQ(raisedName([&] { s->stringByReplacingOccurrencesOfString(NSSTR("a"), nullptr); }), "NSInvalidArgumentException");
}

TEST(String, RangeOfString)
{
    struct {
        const char* haystack;
        const char* needle;
        NSStringCompareOptions options;
        std::optional<NSRange> within;
        NSRange expected;
    } cases[] = {
        { "hello world", "o", {}, {}, { 4, 1 } },
        { "hello world", "o", NSBackwardsSearch, {}, { 7, 1 } },
        { "hello world", "O", {}, {}, { kNotFound, 0 } },
        { "hello world", "O", NSCaseInsensitiveSearch, {}, { 4, 1 } },
        { "hello world", "hello", NSAnchoredSearch, {}, { 0, 5 } },
        { "hello world", "world", NSAnchoredSearch, {}, { kNotFound, 0 } },
        { "hello world", "world", NSAnchoredSearch | NSBackwardsSearch, {}, { 6, 5 } },
        { "hello world", "hello", NSAnchoredSearch | NSBackwardsSearch, {}, { kNotFound, 0 } },
        { "hello", "", {}, {}, { kNotFound, 0 } },
        { "hello", "hello!", {}, {}, { kNotFound, 0 } },
        { "abcabc", "abc", {}, NSRange { 1, 5 }, { 3, 3 } },
        { "abcabc", "abc", NSBackwardsSearch, NSRange { 0, 5 }, { 0, 3 } },
        { "😀a😀", "a", {}, {}, { 2, 1 } },
        { "😀a😀", "😀", NSBackwardsSearch, {}, { 3, 2 } },
        // Canonically equivalent forms match unless the search is literal.
        { "caf\u00e9!", "cafe\u0301", {}, {}, { 0, 4 } },
        { "cafe\u0301!", "caf\u00e9", {}, {}, { 0, 5 } },
        { "caf\u00e9", "cafe\u0301", NSLiteralSearch, {}, { kNotFound, 0 } },
        // A match does not end inside a composed character...
        { "cafe\u0301", "cafe", {}, {}, { kNotFound, 0 } },
        { "cafe\u0301", "cafe", NSLiteralSearch, {}, { 0, 4 } },
        // ...unless marks are ignored.
        { "r\u00e9sum\u00e9", "resume", NSDiacriticInsensitiveSearch, {}, { 0, 6 } },
        { "cafe\u0301 ok", "cafe", NSDiacriticInsensitiveSearch, {}, { 0, 5 } },
        // Full case folding: ß matches ss.
        { "STRASSE", "stra\u00dfe", NSCaseInsensitiveSearch, {}, { 0, 7 } },
        { "Stra\u00dfe", "STRASSE", NSCaseInsensitiveSearch, {}, { 0, 6 } },
        { "\uff21\uff22\uff23", "ABC", NSWidthInsensitiveSearch, {}, { 0, 3 } },
        { "\uff21\uff22\uff23", "ABC", {}, {}, { kNotFound, 0 } },
        // Regular expression searches.
        { "order 1234 shipped", "[0-9]+", NSRegularExpressionSearch, {}, { 6, 4 } },
        { "Hello", "h.l", NSRegularExpressionSearch | NSCaseInsensitiveSearch, {}, { 0, 3 } },
        { "Hello", "h.l", NSRegularExpressionSearch, {}, { kNotFound, 0 } },
        { "ab12", "[0-9]", NSRegularExpressionSearch | NSAnchoredSearch, {}, { kNotFound, 0 } },
        { "ab12", "[0-9]", NSRegularExpressionSearch, NSRange { 3, 1 }, { 3, 1 } },
        { "a(b", "(", NSRegularExpressionSearch, {}, { kNotFound, 0 } }, // does not compile
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.haystack) + " / " + c.needle);
        Ref<NSString> haystack = ns(c.haystack);
        Ref<NSString> needle = ns(c.needle);
        NSRange found = c.within ? haystack->rangeOfString(needle, c.options, *c.within) : haystack->rangeOfString(needle, c.options);
        EXPECT_EQ(describeRange(found), describeRange(c.expected));
    }
    EXPECT_TRUE(ns("hello")->containsString(NSSTR("ell")));
    EXPECT_FALSE(ns("hello")->containsString(NSSTR("")));
}

TEST(String, Compare)
{
    struct {
        const char* a;
        const char* b;
        NSStringCompareOptions options;
        NSComparisonResult expected;
    } cases[] = {
        { "a", "b", {}, NSOrderedAscending },
        { "b", "a", {}, NSOrderedDescending },
        { "abc", "ab", {}, NSOrderedDescending },
        { "", "", {}, NSOrderedSame },
        { "a", "B", {}, NSOrderedDescending },
        { "a", "B", NSCaseInsensitiveSearch, NSOrderedAscending },
        { "abc", "ABC", NSCaseInsensitiveSearch, NSOrderedSame },
        { "abc", "ABC", NSCaseInsensitiveSearch | NSForcedOrderingSearch, NSOrderedDescending },
        { "file2", "file10", {}, NSOrderedDescending },
        { "file2", "file10", NSNumericSearch, NSOrderedAscending },
        { "file02", "file2", NSNumericSearch, NSOrderedSame },
        { "v1.10.0", "v1.9.3", NSNumericSearch, NSOrderedDescending },
        { "caf\u00e9", "cafe\u0301", {}, NSOrderedSame },
        { "caf\u00e9", "cafe\u0301", NSLiteralSearch, NSOrderedDescending },
        { "resume", "r\u00e9sum\u00e9", NSDiacriticInsensitiveSearch, NSOrderedSame },
        { "stra\u00dfe", "STRASSE", NSCaseInsensitiveSearch, NSOrderedSame },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(ns(c.a)->compare(ns(c.b), c.options), c.expected);
    }
    EXPECT_EQ(ns("xabcx")->compare(NSSTR("abc"), NSStringCompareOptions {}, NSMakeRange(1, 3)), NSOrderedSame);
    EXPECT_EQ(ns("a")->compare(nullptr), NSOrderedDescending);
}

TEST(String, LocalizedCompareCollates)
{
    struct {
        const char* a;
        const char* b;
        NSComparisonResult localized;
        NSComparisonResult caseInsensitive;
        NSComparisonResult standard;
    } cases[] = {
        { "apple", "Banana", NSOrderedAscending, NSOrderedAscending, NSOrderedAscending },
        { "a", "A", NSOrderedAscending, NSOrderedSame, NSOrderedSame },
        { "\u00e9clair", "fig", NSOrderedAscending, NSOrderedAscending, NSOrderedAscending },
        { "file2", "file10", NSOrderedDescending, NSOrderedDescending, NSOrderedAscending },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(ns(c.a)->localizedCompare(ns(c.b)), c.localized);
        EXPECT_EQ(ns(c.a)->localizedCaseInsensitiveCompare(ns(c.b)), c.caseInsensitive);
        EXPECT_EQ(ns(c.a)->localizedStandardCompare(ns(c.b)), c.standard);
    }
    // Code unit order puts é after f; collation does not.
    EXPECT_EQ(ns("\u00e9")->compare(NSSTR("f"), NSLiteralSearch), NSOrderedDescending);
}

TEST(String, PrefixSuffixAndEquality)
{
    Ref<NSString> s = ns("prefix-body-suffix");
    EXPECT_TRUE(s->hasPrefix(NSSTR("prefix")));
    EXPECT_FALSE(s->hasPrefix(NSSTR("body")));
    EXPECT_TRUE(s->hasSuffix(NSSTR("suffix")));
    EXPECT_FALSE(s->hasPrefix(NSSTR("")));
    EXPECT_FALSE(s->hasSuffix(nullptr));

    Ref<NSMutableString> mutableCopy = s->mutableCopy();
    EXPECT_TRUE(s->isEqual(mutableCopy));
    EXPECT_TRUE(mutableCopy->isEqual(s));
    EXPECT_EQ(s->hash(), mutableCopy->hash());
    EXPECT_FALSE(s->isEqual(nullptr));
    EXPECT_FALSE(ns("caf\u00e9")->isEqualToString(ns("cafe\u0301")));
}

// Text below U+0100 made from UTF-8 is kept one byte a character; the same
// text made from UTF-16 (or edited) is kept as UTF-16. The two must be one
// string to every caller: equal both ways, the same hash (so either finds
// the other in a dictionary), the same units and UTF-8.
TEST(String, OneByteAndUTF16FormsAgree)
{
    const std::string texts[] = {
        "",
        "key",
        "a string longer than the twenty-three bytes kept after the object",
        "caf\xc3\xa9 na\xc3\xafve \xc3\x9f \xc3\xbf",
        std::string("nul\0inside", 10),
        std::string(300, 'x') + "\xc3\xa9",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        Ref<NSString> narrow = NSString::stringWithUTF8String(std::string_view(text));
        ASSERT_TRUE(narrow);
        Ref<NSString> wide = make<NSString>(std::u16string(narrow->characters()));
        Ref<NSMutableString> edited = NSMutableString::string();
        edited->appendString(wide);
        for (NSString* other : std::initializer_list<NSString*> { wide.get(), edited.get() }) {
            EXPECT_TRUE(narrow->isEqual(other));
            EXPECT_TRUE(other->isEqual(narrow));
            EXPECT_EQ(narrow->hash(), other->hash());
            EXPECT_EQ(narrow->compare(other), NSOrderedSame);
            EXPECT_EQ(narrow->length(), other->length());
            EXPECT_EQ(narrow->utf8(), other->utf8());
            EXPECT_STREQ(narrow->UTF8String(), other->UTF8String());
        }
        EXPECT_EQ(narrow->utf8(), text);
        EXPECT_EQ(str(NSString::stringWithString(narrow)), text);
        if (narrow->length()) {
            NSUInteger last = narrow->length() - 1;
            EXPECT_EQ(narrow->characterAtIndex(last), wide->characterAtIndex(last));
            unichar first[1];
            narrow->getCharacters(first, NSMakeRange(0, 1));
            EXPECT_EQ(first[0], wide->characters()[0]);
        }
        Ref<NSData> bytes = narrow->dataUsingEncoding(NSUTF8StringEncoding);
        EXPECT_EQ(std::string(bytes->view()), text);
        EXPECT_EQ(narrow->lengthOfBytesUsingEncoding(NSUTF8StringEncoding), text.size());
    }
    // Strings differing only past the first bytes, or by trailing NULs.
    EXPECT_FALSE(ns("abcdefgh1")->isEqual(make<NSString>(std::u16string(u"abcdefgh2"))));
    EXPECT_FALSE(NSString::stringWithUTF8String(std::string_view("a\0", 2))->isEqual(ns("a")));
    EXPECT_NE(NSString::stringWithUTF8String(std::string_view("a\0", 2))->hash(), ns("a")->hash());
}

TEST(String, CopiesAndMutableCopies)
{
    Ref<NSString> immutable = ns("abc");
    EXPECT_EQ(immutable->copy().get(), immutable.get());

    Ref<NSMutableString> mutableString = immutable->mutableCopy();
    mutableString->appendString(NSSTR("d"));
    EXPECT_EQ(str(immutable), "abc");

    Ref<NSString> snapshot = mutableString->copy();
    EXPECT_NE(snapshot.get(), mutableString.get());
    EXPECT_TRUE(snapshot->isMemberOfClass(NSString::classObject()));
    mutableString->appendString(NSSTR("e"));
    EXPECT_EQ(str(snapshot), "abcd");
    EXPECT_EQ(str(mutableString), "abcde");

    const NSObject* object = immutable.get();
    Ref<NSObject> generic = object->mutableCopy();
    EXPECT_TRUE(generic->isKindOfClass(NSMutableString::classObject()));
}

TEST(String, DerivedStrings)
{
    struct {
        const char* label;
        Ref<NSString> actual;
        const char* expected;
    } cases[] = {
        { "append", ns("ab")->stringByAppendingString(NSSTR("cd")), "abcd" },
        { "replace all", ns("aXbXc")->stringByReplacingOccurrencesOfString(NSSTR("X"), NSSTR("--")), "a--b--c" },
        { "replace case-insensitively", ns("aXbxc")->stringByReplacingOccurrencesOfString(NSSTR("x"), NSSTR("_"), NSCaseInsensitiveSearch, NSMakeRange(0, 5)), "a_b_c" },
        { "replace within range", ns("xxxx")->stringByReplacingOccurrencesOfString(NSSTR("x"), NSSTR("y"), NSStringCompareOptions {}, NSMakeRange(1, 2)), "xyyx" },
        { "replace anchored", ns("xax")->stringByReplacingOccurrencesOfString(NSSTR("x"), NSSTR("y"), NSAnchoredSearch, NSMakeRange(0, 3)), "yax" },
        { "replace with empty target", ns("abc")->stringByReplacingOccurrencesOfString(NSSTR(""), NSSTR("y")), "abc" },
        { "replace target in replacement", ns("aa")->stringByReplacingOccurrencesOfString(NSSTR("a"), NSSTR("aa")), "aaaa" },
        { "replace characters", ns("hello")->stringByReplacingCharactersInRange(NSMakeRange(1, 3), NSSTR("ipp")), "hippo" },
        { "pad", ns("abc")->stringByPaddingToLength(6, NSSTR("."), 0), "abc..." },
        { "pad cycling", ns("abc")->stringByPaddingToLength(7, NSSTR("12"), 1), "abc2121" },
        { "pad truncates", ns("abc")->stringByPaddingToLength(2, NSSTR("."), 0), "ab" },
        { "trim whitespace and newlines", ns(" \t hi there \n")->stringByTrimmingCharactersInSet(NSCharacterSet::whitespaceAndNewlineCharacterSet()), "hi there" },
        { "trim whitespace keeps newline", ns(" hi \n")->stringByTrimmingCharactersInSet(NSCharacterSet::whitespaceCharacterSet()), "hi \n" },
        { "trim everything", ns("   ")->stringByTrimmingCharactersInSet(NSCharacterSet::whitespaceCharacterSet()), "" },
        { "trim astral", ns("😀x😀")->stringByTrimmingCharactersInSet(NSCharacterSet::characterSetWithCharactersInString(NSSTR("😀"))), "x" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(str(c.actual), c.expected);
    }
}

TEST(String, CaseMappingIsFullUnicode)
{
    struct {
        const char* label;
        Ref<NSString> actual;
        const char* expected;
    } cases[] = {
        { "upper ß", ns("stra\u00dfe")->uppercaseString(), "STRASSE" },
        { "lower accents", ns("\u00c0\u00c9\u00ce")->lowercaseString(), "\u00e0\u00e9\u00ee" },
        { "lower dotted I", ns("\u0130")->lowercaseString(), "i\u0307" },
        { "upper Greek", ns("\u03b1\u03b2\u03b3")->uppercaseString(), "\u0391\u0392\u0393" },
        { "capitalized", ns("hello wORLD\tagain\nnow")->capitalizedString(), "Hello World\tAgain\nNow" },
        { "capitalized digits", ns("3rd place")->capitalizedString(), "3Rd Place" },
        { "capitalized apostrophe", ns("it's fine")->capitalizedString(), "It's Fine" },
        { "capitalized dz digraph", ns("\u01c6ungla")->capitalizedString(), "\u01c5ungla" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(str(c.actual), c.expected);
    }
}

TEST(String, NumericValues)
{
    struct {
        const char* text;
        int32_t intValue;
        long long longLongValue;
    } integers[] = {
        { "42", 42, 42 },
        { "  -17abc", -17, -17 },
        { "\n\t+5", 5, 5 },
        { "abc", 0, 0 },
        { "", 0, 0 },
        { "- 5", 0, 0 },
        { "99999999999", INT32_MAX, 99999999999LL },
        { "-99999999999", INT32_MIN, -99999999999LL },
        { "2147483648", INT32_MAX, 2147483648LL },
        { "-2147483648", INT32_MIN, -2147483648LL },
        { "99999999999999999999", INT32_MAX, LLONG_MAX },
        { "-99999999999999999999", INT32_MIN, LLONG_MIN },
        { "12.9", 12, 12 },
    };
    for (const auto& c : integers) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ns(c.text)->intValue(), c.intValue);
        EXPECT_EQ(ns(c.text)->integerValue(), c.intValue);
        EXPECT_EQ(ns(c.text)->longLongValue(), c.longLongValue);
    }

    struct {
        const char* text;
        double value;
    } doubles[] = {
        { "1e3", 1000 },
        { " 3.5xyz", 3.5 },
        { ".5", 0.5 },
        { "-2.5e-1", -0.25 },
        { "1e", 1 },
        { "1e+", 1 },
        { "abc", 0 },
        { "-", 0 },
        { "12,5", 12 },
        { "1e400", HUGE_VAL },
    };
    for (const auto& c : doubles) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ns(c.text)->doubleValue(), c.value);
        EXPECT_EQ(ns(c.text)->floatValue(), static_cast<float>(c.value));
    }

    struct {
        const char* text;
        bool value;
    } bools[] = {
        { "YES", true },
        { "yes", true },
        { "true", true },
        { "T", true },
        { "1", true },
        { "007", true },
        { "-1", true },
        { "+y", true },
        { "  9 lives", true },
        { "NO", false },
        { "no", false },
        { "false", false },
        { "0", false },
        { "0.5", false },
        { "", false },
        { "abc", false },
    };
    for (const auto& c : bools) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ns(c.text)->boolValue(), c.value);
    }
}

TEST(String, PathMethods)
{
    struct {
        const char* input;
        const char* lastPathComponent;
        const char* pathExtension;
        const char* deletingLastPathComponent;
        const char* deletingPathExtension;
    } cases[] = {
        { "/tmp/scratch.tiff", "scratch.tiff", "tiff", "/tmp", "/tmp/scratch" },
        { "/tmp/scratch", "scratch", "", "/tmp", "/tmp/scratch" },
        { "/tmp/lock/", "lock", "", "/tmp", "/tmp/lock" },
        { "/tmp/", "tmp", "", "/", "/tmp" },
        { "/tmp", "tmp", "", "/", "/tmp" },
        { "/", "/", "", "/", "/" },
        { "", "", "", "", "" },
        { "scratch.tiff", "scratch.tiff", "tiff", "", "scratch" },
        { "scratch///", "scratch", "", "", "scratch" },
        { ".scratch.tiff", ".scratch.tiff", "tiff", "", ".scratch" },
        { "scratch..tiff", "scratch..tiff", "tiff", "", "scratch." },
        { ".tiff", ".tiff", "", "", ".tiff" },
        { "scratch.bundle/", "scratch.bundle", "bundle", "", "scratch" },
        { "/a.b/c", "c", "", "/a.b", "/a.b/c" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        Ref<NSString> path = ns(c.input);
        EXPECT_EQ(str(path->lastPathComponent()), c.lastPathComponent);
        EXPECT_EQ(str(path->pathExtension()), c.pathExtension);
        EXPECT_EQ(str(path->stringByDeletingLastPathComponent()), c.deletingLastPathComponent);
        EXPECT_EQ(str(path->stringByDeletingPathExtension()), c.deletingPathExtension);
    }

    struct {
        const char* base;
        const char* component;
        const char* appended;
    } appends[] = {
        { "/tmp", "scratch.tiff", "/tmp/scratch.tiff" },
        { "/tmp/", "scratch.tiff", "/tmp/scratch.tiff" },
        { "/", "scratch.tiff", "/scratch.tiff" },
        { "", "scratch.tiff", "scratch.tiff" },
        { "/tmp", "/sub/", "/tmp/sub" },
        { "/tmp", "", "/tmp" },
    };
    for (const auto& c : appends) {
        SCOPED_TRACE(std::string(c.base) + " + " + c.component);
        EXPECT_EQ(str(ns(c.base)->stringByAppendingPathComponent(ns(c.component))), c.appended);
    }

    EXPECT_EQ(str(ns("/tmp/scratch.old")->stringByAppendingPathExtension(NSSTR("tiff"))), "/tmp/scratch.old.tiff");
    EXPECT_EQ(str(ns("/tmp/scratch.")->stringByAppendingPathExtension(NSSTR("tiff"))), "/tmp/scratch..tiff");
    EXPECT_EQ(str(ns("/tmp/")->stringByAppendingPathExtension(NSSTR("tiff"))), "/tmp.tiff");
    EXPECT_FALSE(ns("")->stringByAppendingPathExtension(NSSTR("tiff")));

    EXPECT_EQ(str(ns("/a/./b/../c//")->stringByStandardizingPath()), "/a/c");
    EXPECT_EQ(str(ns("a//b/./c")->stringByStandardizingPath()), "a/b/c");
    EXPECT_TRUE(ns("/x")->isAbsolutePath());
    EXPECT_TRUE(ns("~/x")->isAbsolutePath());
    EXPECT_FALSE(ns("x/y")->isAbsolutePath());
}

TEST(String, TildeExpansionUsesTheContainer)
{
    std::string home = str(NSHomeDirectory());
    ASSERT_FALSE(home.empty());
    EXPECT_EQ(str(ns("~/Documents/")->stringByExpandingTildeInPath()), home + "/Documents");
    EXPECT_EQ(str(ns("~")->stringByExpandingTildeInPath()), home);
    EXPECT_EQ(str(ns("/~x")->stringByExpandingTildeInPath()), "/~x");
    EXPECT_EQ(str(ns("~/a/../b")->stringByStandardizingPath()), home + "/b");
    EXPECT_EQ(str(ns("~root/x")->stringByExpandingTildeInPath()), "/root/x");
}

TEST(String, LocaleSensitiveCaseAndCollation)
{
    Ref<NSLocale> turkish = NSLocale::localeWithLocaleIdentifier(NSSTR("tr_TR"));
    EXPECT_EQ(str(ns("I")->lowercaseStringWithLocale(turkish)), "\u0131");
    EXPECT_EQ(str(ns("i")->uppercaseStringWithLocale(turkish)), "\u0130");
    EXPECT_EQ(str(ns("I")->lowercaseStringWithLocale(nullptr)), "i");
    // Swedish sorts å after z; English does not.
    Ref<NSLocale> swedish = NSLocale::localeWithLocaleIdentifier(NSSTR("sv_SE"));
    Ref<NSLocale> english = NSLocale::localeWithLocaleIdentifier(NSSTR("en_US"));
    Ref<NSString> ring = ns("\u00e5");
    NSRange whole = NSMakeRange(0, 1);
    EXPECT_EQ(ring->compare(NSSTR("z"), NSStringCompareOptions {}, whole, swedish), NSOrderedDescending);
    EXPECT_EQ(ring->compare(NSSTR("z"), NSStringCompareOptions {}, whole, english), NSOrderedAscending);
    EXPECT_EQ(ns("A")->compare(NSSTR("a"), NSCaseInsensitiveSearch, whole, english), NSOrderedSame);
    EXPECT_EQ(ns("\u00e9")->compare(NSSTR("E"), NSDiacriticInsensitiveSearch, whole, english), NSOrderedSame);
}

TEST(String, PercentEscapes)
{
    EXPECT_EQ(str(ns("a b&c/\u00e9?")->stringByAddingPercentEncodingWithAllowedCharacters(NSCharacterSet::URLQueryAllowedCharacterSet())), "a%20b&c/%C3%A9?");
    EXPECT_EQ(str(ns("a/b?c")->stringByAddingPercentEncodingWithAllowedCharacters(NSCharacterSet::URLPathAllowedCharacterSet())), "a/b%3Fc");
    EXPECT_EQ(str(ns("😀")->stringByAddingPercentEncodingWithAllowedCharacters(NSCharacterSet::URLQueryAllowedCharacterSet())), "%F0%9F%98%80");
    EXPECT_EQ(str(ns("a b%\"<>\u00e9#")->stringByAddingPercentEscapesUsingEncoding(NSUTF8StringEncoding)), "a%20b%25%22%3C%3E%C3%A9#");

    struct {
        const char* escaped;
        const char* expected; // "<nil>" for nil
    } removals[] = {
        { "a%20b%C3%A9", "a b\u00e9" },
        { "%f0%9f%98%80", "😀" },
        { "plain", "plain" },
        { "%zz", "<nil>" },
        { "100%", "<nil>" },
        { "%4", "<nil>" },
        { "%C3", "<nil>" }, // not UTF-8
    };
    for (const auto& c : removals) {
        SCOPED_TRACE(c.escaped);
        EXPECT_EQ(str(ns(c.escaped)->stringByRemovingPercentEncoding()), c.expected);
    }
    EXPECT_EQ(str(ns("caf%E9")->stringByReplacingPercentEscapesUsingEncoding(NSISOLatin1StringEncoding)), "caf\u00e9");
}

TEST(String, Encodings)
{
    Ref<NSString> s = ns("h\u00e9llo");
    Ref<NSData> utf8 = s->dataUsingEncoding(NSUTF8StringEncoding);
    ASSERT_TRUE(utf8);
    EXPECT_EQ(utf8->length(), 6u);
    EXPECT_FALSE(s->dataUsingEncoding(NSASCIIStringEncoding));
    Ref<NSData> lossy = s->dataUsingEncoding(NSASCIIStringEncoding, true);
    ASSERT_TRUE(lossy);
    EXPECT_EQ(lossy->view(), "h?llo");
    Ref<NSData> latin1 = s->dataUsingEncoding(NSISOLatin1StringEncoding);
    ASSERT_TRUE(latin1);
    EXPECT_EQ(latin1->view(), "h\xe9llo");
    EXPECT_TRUE(NSString::stringWithData(latin1, NSISOLatin1StringEncoding)->isEqualToString(s));
    EXPECT_FALSE(NSString::stringWithData(latin1, NSUTF8StringEncoding));
    EXPECT_FALSE(NSString::stringWithBytes("\x80", 1, NSASCIIStringEncoding));

    Ref<NSData> utf16 = s->dataUsingEncoding(NSUTF16StringEncoding);
    ASSERT_TRUE(utf16);
    EXPECT_EQ(utf16->length(), 2u + 10u); // byte order mark first
    EXPECT_TRUE(NSString::stringWithData(utf16, NSUTF16StringEncoding)->isEqualToString(s));
    EXPECT_EQ(str(NSString::stringWithBytes("\xfe\xff\x00h\x00i", 6, NSUTF16StringEncoding)), "hi");
    EXPECT_EQ(str(NSString::stringWithBytes("\x00h\x00i", 4, NSUTF16BigEndianStringEncoding)), "hi");
    EXPECT_FALSE(NSString::stringWithBytes("\x00h\x00", 3, NSUTF16BigEndianStringEncoding));
    EXPECT_EQ(str(NSString::stringWithBytes("\xef\xbb\xbfhi", 5, NSUTF8StringEncoding)), "hi");
}

TEST(String, SearchingForCharacters)
{
    Ref<NSString> s = ns("ab\u00e912😀3");
    NSCharacterSet* digits = NSCharacterSet::decimalDigitCharacterSet();
    EXPECT_EQ(describeRange(s->rangeOfCharacterFromSet(digits)), "{3, 1}");
    EXPECT_EQ(describeRange(s->rangeOfCharacterFromSet(digits, NSBackwardsSearch)), "{7, 1}");
    EXPECT_EQ(describeRange(s->rangeOfCharacterFromSet(digits, NSAnchoredSearch)), describeRange({ kNotFound, 0 }));
    Ref<NSCharacterSet> emoji = NSCharacterSet::characterSetWithCharactersInString(NSSTR("😀"));
    EXPECT_EQ(describeRange(s->rangeOfCharacterFromSet(emoji)), "{5, 2}");
    EXPECT_EQ(describeRange(s->rangeOfCharacterFromSet(emoji, NSBackwardsSearch)), "{5, 2}");
    EXPECT_EQ(describeRange(s->rangeOfCharacterFromSet(NSCharacterSet::uppercaseLetterCharacterSet(), NSCaseInsensitiveSearch)), "{0, 1}");

    Ref<NSString> composed = ns("a😀e\u0301x");
    EXPECT_EQ(describeRange(composed->rangeOfComposedCharacterSequenceAtIndex(2)), "{1, 2}");
    EXPECT_EQ(describeRange(composed->rangeOfComposedCharacterSequenceAtIndex(4)), "{3, 2}");
    EXPECT_EQ(describeRange(composed->rangeOfComposedCharacterSequenceAtIndex(5)), "{5, 1}");
}

// MARK: - NSMutableString

TEST(MutableString, Editing)
{
    Ref<NSMutableString> s = NSMutableString::stringWithString(NSSTR("hello"));
    s->appendString(NSSTR(" world"));
    s->insertString(NSSTR(">> "), 0);
    s->deleteCharactersInRange(NSMakeRange(0, 1));
    s->replaceCharactersInRange(NSMakeRange(2, 5), NSSTR("HELLO"));
    s->appendFormat(" %d%%", 100);
    EXPECT_EQ(str(s), "> HELLO world 100%");
    s->setString(NSSTR("reset"));
    EXPECT_EQ(str(s), "reset");
    s->insertString(NSSTR("!"), s->length());
    EXPECT_EQ(str(s), "reset!");

    EXPECT_EQ(raisedName([&] { s->insertString(NSSTR("x"), 7); }), "NSRangeException");
    EXPECT_EQ(raisedName([&] { s->deleteCharactersInRange(NSMakeRange(5, 2)); }), "NSRangeException");
    EXPECT_EQ(raisedName([&] { s->replaceCharactersInRange(NSMakeRange(7, 0), NSSTR("x")); }), "NSRangeException");
    EXPECT_EQ(raisedName([&] { s->appendString(nullptr); }), "NSInvalidArgumentException");
    EXPECT_EQ(str(s), "reset!");
}

TEST(MutableString, UTF8TextFollowsEdits)
{
    Ref<NSMutableString> s = NSMutableString::stringWithString(NSSTR("abc"));
    EXPECT_STREQ(s->UTF8String(), "abc");
    s->appendString(NSSTR("\u00e9"));
    EXPECT_STREQ(s->UTF8String(), "abc\u00e9");
    s->deleteCharactersInRange(NSMakeRange(0, 1));
    EXPECT_STREQ(s->UTF8String(), "bc\u00e9");
}

TEST(MutableString, ReplaceOccurrences)
{
    struct {
        const char* start;
        const char* target;
        const char* replacement;
        NSStringCompareOptions options;
        NSUInteger count;
        const char* result;
    } cases[] = {
        { "a-b-c", "-", "+", {}, 2, "a+b+c" },
        { "aa", "a", "aa", {}, 2, "aaaa" },
        { "aAa", "a", "", NSCaseInsensitiveSearch, 3, "" },
        { "abc", "x", "y", {}, 0, "abc" },
        { "xax", "x", "y", NSAnchoredSearch | NSBackwardsSearch, 1, "xay" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        Ref<NSMutableString> s = NSMutableString::stringWithUTF8String(c.start);
        EXPECT_EQ(s->replaceOccurrencesOfString(ns(c.target), ns(c.replacement), c.options, NSMakeRange(0, s->length())), c.count);
        EXPECT_EQ(str(s), c.result);
    }
    // The receiver as its own target.
    Ref<NSMutableString> self = NSMutableString::stringWithString(NSSTR("ab"));
    EXPECT_EQ(self->replaceOccurrencesOfString(self, NSSTR("x"), NSStringCompareOptions {}, NSMakeRange(0, 2)), 1u);
    EXPECT_EQ(str(self), "x");
}

}
