#include <HVBase/NSString+HVBase.h>

#include <HVBaseTestSupport/SoftAssertCapture.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSCharacterSet.h>
#include <Foundation/NSData.h>
#include <Foundation/NSMutableString.h>
#include <Testing/Strings.h>

#include <string>
#include <vector>

using NSStringHVBaseTest = SoftAssertCapture;

TEST(NSStringHVBase, BlankAndRangeTests)
{
    EXPECT_TRUE(hv::isNilOrWhiteSpace(nullptr));
    EXPECT_TRUE(hv::isNilOrWhiteSpace(ns("")));
    EXPECT_TRUE(hv::isNilOrWhiteSpace(ns(" \t\n\u00A0")));
    EXPECT_FALSE(hv::isNilOrWhiteSpace(ns(" x ")));

    Ref<NSString> abc = ns("abc");
    EXPECT_TRUE(hv::isValidRange(abc, NSMakeRange(0, 3)));
    EXPECT_TRUE(hv::isValidRange(abc, NSMakeRange(2, 0)));
    EXPECT_FALSE(hv::isValidRange(abc, NSMakeRange(3, 0)));
    EXPECT_FALSE(hv::isValidRange(abc, NSMakeRange(1, 3)));
    EXPECT_FALSE(hv::isValidRange(abc, NSMakeRange(1, NSUIntegerMax)));
    EXPECT_FALSE(hv::isValidRange(ns(""), NSMakeRange(0, 0)));
    EXPECT_FALSE(hv::isValidRange(nullptr, NSMakeRange(0, 0)));
}

TEST(NSStringHVBase, Digests)
{
    EXPECT_EQ(str(hv::md5HexDigest(ns("abc"))), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(str(hv::sha1HexDigest(ns("abc"))), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(str(hv::md5HexDigest(ns(""))), "d41d8cd98f00b204e9800998ecf8427e");
    // Up to the first zero byte.
    const unichar withNul[] = { u'a', u'b', u'c', 0, u'd' };
    EXPECT_EQ(str(hv::md5HexDigest(NSString::stringWithCharacters(withNul, 5))), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(hv::md5HexDigest(nullptr), nullptr);
}

TEST(NSStringHVBase, UnsignedIntegerValue)
{
    EXPECT_EQ(hv::unsignedIntegerValue(ns("-1")), NSUIntegerMax);
    EXPECT_EQ(hv::unsignedIntegerValue(ns("  42abc")), 42u);
    EXPECT_EQ(hv::unsignedIntegerValue(ns("x")), 0u);
    EXPECT_EQ(hv::unsignedIntegerValue(nullptr), 0u);
}

TEST(NSStringHVBase, KanaAndCase)
{
    // Hiragana "ひらがな" and half-width "ｶﾀｶﾅ" both become full-width katakana.
    EXPECT_EQ(str(hv::kanaNormalizedString(ns("ひらがな ｶﾀｶﾅ abc"))), "ヒラガナ カタカナ abc");
    EXPECT_TRUE(dyn_cast<NSMutableString>(hv::kanaNormalizedString(ns("x")).get()));
    EXPECT_EQ(str(hv::lowercaseStringForCurrentLocale(ns("ÄBC"))), "äbc");
    EXPECT_EQ(hv::lowercaseStringForCurrentLocale(nullptr), nullptr);
}

TEST(NSStringHVBase, Truncation)
{
    struct Case {
        const char* text;
        NSUInteger length;
        NSUInteger maxLength;
        const char* expected;
    } cases[] = {
        { "abcde", 5, 5, "abcd…" },
        { "abcdefghij", 5, 5, "abcde…" },
        { "abcd", 5, 5, "abcd" },
        { "abcdefghij", 3, 8, "abc…" },
        { "abcdefghij", 3, 11, "abcdefghij" },
        { "", 0, 0, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(str(hv::stringTruncatedToLength(ns(c.text), c.length, c.maxLength)), c.expected);
    }
    EXPECT_EQ(str(hv::stringTruncatedToLength(ns("abcde"), 5)), "abcd…");
    Ref<NSString> shortString = ns("ab");
    EXPECT_EQ(hv::stringTruncatedToLength(shortString, 5).get(), shortString);
}

TEST(NSStringHVBase, TrimmingAndKeyPaths)
{
    Ref<NSMutableString> trimmed = hv::newStringByTrimmingWhitespace(ns("\n a b \t"));
    EXPECT_EQ(str(trimmed), "a b");
    trimmed->appendString(ns("!"));
    EXPECT_EQ(str(hv::keyPathWithComponents({ ns("a"), ns("b"), ns("c") })), "a.b.c");
    EXPECT_EQ(str(hv::keyPathWithComponents({ ns("a") })), "a");
    EXPECT_EQ(str(hv::keyPathWithComponents({ ns("a"), nullptr, ns("c") })), "a");
    EXPECT_EQ(hv::keyPathWithComponents({ nullptr, ns("b") }), nullptr);
}

TEST(NSStringHVBase, ComposedCharacterCount)
{
    // e + combining acute, a flag (two regional indicators), an emoji.
    EXPECT_EQ(hv::hv_composedCharacterCount(ns("e\u0301\U0001F1EF\U0001F1F5\U0001F600x")), 4u);
    EXPECT_EQ(hv::hv_composedCharacterCount(ns("")), 0u);
}

TEST(NSStringHVBase, Base32Decoding)
{
    struct Case {
        const char* text;
        const char* bytes; // nullptr: nil
    } cases[] = {
        { "", "" },
        { "MY", "f" },
        { "MZXQ", "fo" },
        { "MZXW6", "foo" },
        { "MZXW6YQ", "foob" },
        { "MZXW6YTB", "fooba" },
        { "MZXW6YTBOI", "foobar" },
        { "mzxw6ytboi", "foobar" },
        { "MZXW6YTBOI======", nullptr },
        { "M", nullptr },
        { "MZX", nullptr },
        { "MZXW6Y", nullptr },
        { "MZ", nullptr }, // unused bits of "Z" are not zero
        { "MZXW6YTB OI", nullptr },
        { "{~", nullptr },
        { "MZXW6YT1", nullptr },
        { "MZXW6YTBÖI", nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Ref<NSData> data = hv::dataWithBase32String(ns(c.text));
        if (!c.bytes) {
            EXPECT_EQ(data, nullptr);
            continue;
        }
        ASSERT_TRUE(data);
        EXPECT_EQ(std::string(data->view()), c.bytes);
    }
}

TEST(NSStringHVBase, CodePointRanges)
{
    // An emoji (a surrogate pair) followed by "ab".
    Ref<NSString> string = ns("\U0001F600ab");
    NSRange out {};
    EXPECT_TRUE(hv::hv_convertCodePointRange(string, NSMakeRange(1, 1), &out));
    EXPECT_EQ(out, NSMakeRange(2, 1));
    EXPECT_TRUE(hv::hv_convertCodePointRange(string, NSMakeRange(0, 3), &out));
    EXPECT_EQ(out, NSMakeRange(0, 4));
    EXPECT_TRUE(hv::hv_convertCodePointRange(string, NSMakeRange(3, 0), &out));
    EXPECT_EQ(out, NSMakeRange(4, 0));
    EXPECT_FALSE(hv::hv_convertCodePointRange(string, NSMakeRange(4, 0), &out));
    EXPECT_FALSE(hv::hv_convertCodePointRange(string, NSMakeRange(2, 2), &out));

    const NSRange input[] = { NSMakeRange(0, 1), NSMakeRange(2, 5), NSMakeRange(1, 1) };
    NSRange output[3] = { NSMakeRange(9, 9), NSMakeRange(9, 9), NSMakeRange(9, 9) };
    EXPECT_FALSE(hv::hv_convertCodePointRanges(string, input, output, 3));
    EXPECT_EQ(output[0], NSMakeRange(0, 2));
    EXPECT_EQ(output[1], NSMakeRange(9, 9));

    // A lone surrogate counts as one code point.
    const unichar lone[] = { 0xD800, u'x' };
    EXPECT_TRUE(hv::hv_convertCodePointRange(NSString::stringWithCharacters(lone, 2), NSMakeRange(1, 1), &out));
    EXPECT_EQ(out, NSMakeRange(1, 1));
}

TEST(NSStringHVBase, SnakeCase)
{
    struct Case {
        bool withSpaces;
        bool capitalizeFirstWord;
        const char* expected;
    } cases[] = {
        { true, true, "User First Name" },
        { true, false, "user First Name" },
        { false, true, "Userfirstname" },
        { false, false, "userfirstname" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(str(hv::hv_snakeCaseToCamelCaseWithSpaces(ns("user_first_name"), c.withSpaces, c.capitalizeFirstWord)), c.expected);
    }
    EXPECT_EQ(str(hv::hv_snakeCaseToCamelCaseWithSpaces(ns(""), true, false)), "");
}

TEST_F(NSStringHVBaseTest, KeyPathFold)
{
    auto fold = [](const char* keyPath, size_t stopAfter = SIZE_MAX) {
        std::vector<std::string> calls;
        Ref<NSObject> result = hv::hv_enumerateKeyPathComponentsWithContext(ns(keyPath), ns("start"), [&](NSString* component, NSObject* context, bool* stop) -> Ref<NSObject> {
            calls.push_back(component->utf8());
            if (calls.size() == stopAfter)
                *stop = true;
            return NSString::stringWithFormat("%@/%@", context, component);
        });
        calls.push_back("=> " + str(result));
        return calls;
    };
    using Calls = std::vector<std::string>;
    EXPECT_EQ(fold("a.b"), (Calls { "a", "b", "=> start/a/b" }));
    EXPECT_EQ(fold("a.b.c", 2), (Calls { "a", "b", "=> start/a/b" }));
    EXPECT_EQ(fold("a."), (Calls { "a", "", "=> start/a/" }));
    EXPECT_EQ(fold(""), (Calls { "=> start" }));
    EXPECT_TRUE(takeAssertions().empty());

    EXPECT_EQ(fold(".a"), (Calls { "=> start" }));
    EXPECT_EQ(fold("a..b"), (Calls { "a", "=> start/a" }));
    std::vector<std::string> expected {
        "*** Assertion failure: found \"..\" in the keyPath: .a",
        "*** Assertion failure: found \"..\" in the keyPath: a..b",
    };
    EXPECT_EQ(takeAssertions(), expected);
    EXPECT_EQ(str(hv::hv_enumerateKeyPathComponentsWithContext(ns("a"), ns("c"), nullptr)), "c");
}

TEST(NSStringHVBase, CountCharactersInSet)
{
    EXPECT_EQ(hv::hv_countCharactersInSet(ns("a1b22c333"), NSCharacterSet::decimalDigitCharacterSet()), 6u);
    EXPECT_EQ(hv::hv_countCharactersInSet(ns("abc"), NSCharacterSet::decimalDigitCharacterSet()), 0u);
    EXPECT_EQ(hv::hv_countCharactersInSet(ns("abc"), nullptr), 0u);
}

TEST(NSStringHVBase, UUIDs)
{
    Ref<NSString> uuid = hv::hv_newUUID();
    ASSERT_EQ(uuid->length(), 36u);
    std::string text = uuid->utf8();
    for (size_t i = 0; i < text.size(); ++i) {
        SCOPED_TRACE(i);
        if (i == 8 || i == 13 || i == 18 || i == 23)
            EXPECT_EQ(text[i], '-');
        else
            EXPECT_TRUE(std::isdigit(text[i]) || (text[i] >= 'A' && text[i] <= 'F'));
    }
    EXPECT_FALSE(hv::hv_UUID()->isEqualToString(hv::hv_UUID()));
}

TEST(NSStringHVBase, StringsEqual)
{
    Ref<NSString> a1 = NSString::stringWithUTF8String("a");
    Ref<NSString> a2 = NSString::stringWithUTF8String("a");
    Ref<NSString> empty = NSString::string();
    struct Case {
        Ref<NSString> first;
        Ref<NSString> second;
        bool withFlag;
        bool withoutFlag;
    } cases[] = {
        { nullptr, nullptr, true, true },
        { nullptr, ns(""), true, false },
        { ns(""), empty, true, true },
        { a1, a2, true, true },
        { a1, ns("b"), false, false },
        { a1, nullptr, false, false },
        // No normalisation: precomposed and decomposed differ.
        { ns("\u00E9"), ns("e\u0301"), false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << str(c.first) << " / " << str(c.second));
        EXPECT_EQ(hv::HVStringsEqual(c.first, c.second, true), c.withFlag);
        EXPECT_EQ(hv::HVStringsEqual(c.first, c.second, false), c.withoutFlag);
    }
}
