#include <HVBase/HVNameFormatter.h>
#include <HVBase/HVNumberFormatter.h>

#include <HVBaseTestSupport/SoftAssertCapture.h>

#include <CoreText/CTFont.h>
#include <CoreText/CTStringAttributes.h>
#include <Foundation/NSLocale.h>
#include <Foundation/NSMutableAttributedString.h>
#include <UIKit/UIFont.h>
#include <ObjC/Runtime.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSString.h>
#include <Testing/Strings.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

class TestName : public NSObject, public HVUserName {
    OBJC_CLASS(TestName, NSObject, HVUserName)
public:
    Ref<NSString> first, last, full;
    Ref<NSString> firstName() const override { return first; }
    Ref<NSString> lastName() const override { return last; }
    Ref<NSString> fullName() const override { return full; }
};

class TestMiddleName : public TestName {
    OBJC_CLASS(TestMiddleName, TestName)
public:
    Ref<NSString> middle;
    Ref<NSString> middleName() const override { return middle; }
};


} // namespace

OBJC_REGISTER_CLASS(TestName)
OBJC_REGISTER_CLASS(TestMiddleName)

namespace {

Ref<TestName> name(const char* first, const char* middle, const char* last, const char* full)
{
    Ref<TestName> n;
    if (middle) {
        Ref<TestMiddleName> m = make<TestMiddleName>();
        m->middle = ns(middle);
        n = m;
    } else {
        n = make<TestName>();
    }
    n->first = first ? ns(first) : nullptr;
    n->last = last ? ns(last) : nullptr;
    n->full = full ? ns(full) : nullptr;
    return n;
}

} // namespace

TEST(HVNameFormatter, ComposesNamesAndRanges)
{
    struct Case {
        const char* first;
        const char* middle;
        const char* last;
        const char* full;
        ABPersonCompositeNameFormat format;
        const char* text;
        NSRange firstRange;
        NSRange lastRange;
    } cases[] = {
        { "Ann", nullptr, "Lee", "Ann Lee", 0, "Ann Lee", { 0, 3 }, { 4, 3 } },
        { "Ann", nullptr, "Lee", "Ann Lee", 1, "Lee Ann", { 4, 3 }, { 0, 3 } },
        { "Ann", nullptr, "Lee", "Ann Lee", 7, "Lee Ann", { 4, 3 }, { 0, 3 } },
        { "Ann", "Marie", "Lee", "Ann Marie Lee", 0, "Ann Marie Lee", { 0, 3 }, { 10, 3 } },
        // Last name first with a middle name: the first range mirrors the other order.
        { "Ann", "Marie", "Lee", "Ann Marie Lee", 1, "Lee Ann Marie", { 10, 3 }, { 0, 3 } },
        { "Ann", "", "Lee", "Ann Lee", 0, "Ann Lee", { 0, 3 }, { 4, 3 } },
        { "", nullptr, "Lee", "Lee", 0, "Lee", { 0, 3 }, { 0, 3 } },
        { nullptr, nullptr, "Lee", "Lee", 1, "Lee", { 0, 3 }, { 0, 3 } },
        { "Ann", nullptr, nullptr, "Ann", 1, "Ann", { 0, 3 }, { 0, 3 } },
        { "", nullptr, "", "Cher Jones", 0, "Cher Jones", { 0, 10 }, { 0, 10 } },
        { "Cher", nullptr, "Cher", "Cher", 0, "Cher", { 0, 4 }, { 0, 4 } },
        // Han and Hangul names join without a separator.
        { "小明", nullptr, "王", "王小明", 1, "王小明", { 1, 2 }, { 0, 1 } },
        { "小明", nullptr, "王", "王小明", 0, "小明王", { 0, 2 }, { 2, 1 } },
        { "민수", nullptr, "김", "김민수", 1, "김민수", { 1, 2 }, { 0, 1 } },
        { "たろう", nullptr, "やまだ", "やまだたろう", 1, "やまだたろう", { 3, 3 }, { 0, 3 } },
        { "สมชาย", nullptr, "ใจดี", "สมชาย ใจดี", 0, "สมชายใจดี", { 0, 5 }, { 5, 4 } },
        // The script of the full name decides, not that of the parts.
        { "小明", nullptr, "王", "Wang", 0, "小明 王", { 0, 2 }, { 3, 1 } },
        { "", nullptr, "", "", 0, nullptr, { 9, 9 }, { 9, 9 } },
        { nullptr, nullptr, nullptr, nullptr, 0, nullptr, { 9, 9 }, { 9, 9 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.full ? c.full : "<nil>") + " format " + std::to_string(c.format));
        Ref<TestName> n = name(c.first, c.middle, c.last, c.full);
        NSRange firstRange = NSMakeRange(9, 9), lastRange = NSMakeRange(9, 9);
        Ref<NSString> text = HVNameFormatter::stringWithNameFormat(c.format, Id<HVUserName>(n), &firstRange, &lastRange);
        EXPECT_EQ(str(text), c.text ? c.text : "<nil>");
        EXPECT_EQ(firstRange.location, c.firstRange.location);
        EXPECT_EQ(firstRange.length, c.firstRange.length);
        EXPECT_EQ(lastRange.location, c.lastRange.location);
        EXPECT_EQ(lastRange.length, c.lastRange.length);
    }
}

TEST(HVNameFormatter, NamesWithoutAMiddleNameHaveNone)
{
    Ref<TestName> n = make<TestName>();
    n->first = ns("Ann");
    n->last = ns("Lee");
    n->full = ns("Ann Lee");
    EXPECT_EQ(str(HVNameFormatter::stringWithNameFormat(0, Id<HVUserName>(n), nullptr, nullptr)), "Ann Lee");
}

TEST(HVNameFormatter, SeparatorOfUnpairedSurrogateIsSpace)
{
    unichar lone[] = { 0xD840, 'a' };
    EXPECT_EQ(str(HVNameFormatter::separatorForFullName(NSString::stringWithCharacters(lone, 2))), " ");
    unichar pair[] = { 0xD840, 0xDC00 }; // U+20000, a Han ideograph
    EXPECT_EQ(str(HVNameFormatter::separatorForFullName(NSString::stringWithCharacters(pair, 2))), "");
}

using HVNameFormatterAssertions = SoftAssertCapture;

TEST_F(HVNameFormatterAssertions, NilAndEmptyNamesAssert)
{
    EXPECT_EQ(HVNameFormatter::stringWithNameFormat(0, Id<HVUserName>(), nullptr, nullptr), nullptr);
    std::vector<std::string> messages = takeAssertions();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("Name must not be nil"), std::string::npos) << messages[0];

    EXPECT_EQ(HVNameFormatter::stringWithNameFormat(0, Id<HVUserName>(name("", nullptr, "", "")), nullptr, nullptr), nullptr);
    messages = takeAssertions();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("Name must be non-empty"), std::string::npos) << messages[0];

    EXPECT_EQ(str(HVNameFormatter::stringWithNameFormat(0, Id<HVUserName>(name("Ann", nullptr, "Lee", "Ann Lee")), nullptr, nullptr)), "Ann Lee");
    EXPECT_TRUE(takeAssertions().empty());
}

namespace {

class HVNumberFormatterTest : public testing::Test {
protected:
    void TearDown() override { NSLocale::setCurrentLocaleIdentifierOverride(nullptr); }
};

} // namespace

TEST_F(HVNumberFormatterTest, FormatsAndParsesInTheCurrentLocale)
{
    struct Case {
        const char* locale;
        double number;
        NSNumberFormatterStyle style;
        const char* text;
    } cases[] = {
        { "en_US", 1234567.5, NSNumberFormatterDecimalStyle, "1,234,567.5" },
        { "de_DE", 1234567.5, NSNumberFormatterDecimalStyle, "1.234.567,5" },
        { "en_US", 1234, NSNumberFormatterNoStyle, "1234" },
        { "en_US", 0.25, NSNumberFormatterPercentStyle, "25%" },
        { "fr_FR", 1234.5, NSNumberFormatterDecimalStyle, "1\u202f234,5" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.text);
        NSLocale::setCurrentLocaleIdentifierOverride(ns(c.locale));
        EXPECT_EQ(str(HVNumberFormatter::stringFromNumber(NSNumber::numberWithDouble(c.number), c.style)), c.text);
        Ref<NSNumber> parsed = HVNumberFormatter::numberFromString(ns(c.text), c.style);
        ASSERT_TRUE(parsed);
        EXPECT_DOUBLE_EQ(parsed->doubleValue(), c.number);
    }
    NSLocale::setCurrentLocaleIdentifierOverride(ns("en_US"));
    EXPECT_EQ(HVNumberFormatter::numberFromString(ns("twelve"), NSNumberFormatterDecimalStyle), nullptr);
    EXPECT_EQ(HVNumberFormatter::stringFromNumber(nullptr, NSNumberFormatterDecimalStyle), nullptr);
}

TEST_F(HVNumberFormatterTest, ConcurrentStylesDoNotLeak)
{
    NSLocale::setCurrentLocaleIdentifierOverride(ns("en_US"));
    auto run = [](NSNumberFormatterStyle style, const char* expected, int* failures) {
        for (int i = 0; i < 300; ++i)
            if (str(HVNumberFormatter::stringFromNumber(NSNumber::numberWithDouble(0.5), style)) != expected)
                ++*failures;
    };
    int percentFailures = 0, decimalFailures = 0;
    std::thread a(run, NSNumberFormatterPercentStyle, "50%", &percentFailures);
    std::thread b(run, NSNumberFormatterDecimalStyle, "0.5", &decimalFailures);
    a.join();
    b.join();
    EXPECT_EQ(percentFailures, 0);
    EXPECT_EQ(decimalFailures, 0);
}

namespace {

// Each run's text and its font's name: "Ann [Regular]Lee[Bold]".
std::string fontRuns(NSAttributedString* string)
{
    if (!string)
        return "<nil>";
    std::string out;
    string->enumerateAttribute(kCTFontAttributeName, NSMakeRange(0, string->length()), {}, [&](NSObject* value, NSRange range, bool*) {
        auto* font = dyn_cast<CTFont>(value);
        out += str(string->string()->substringWithRange(range)) + "[" + (font ? str(font->name()) : "none") + "]";
    });
    return out;
}

} // namespace

TEST(HVNameFormatter, AttributedNamesBoldTheSortedComponent)
{
    Ref<CTFont> regular = CTFontCreateWithName(ns("Regular"), 15, nullptr);
    Ref<CTFont> bold = CTFontCreateWithName(ns("Bold"), 15, nullptr);
    struct Case {
        ABPersonSortOrdering sortOrder;
        ABPersonCompositeNameFormat nameFormat;
        bool bolden;
        Ref<TestName> person;
        const char* expected;
    };
    const Case cases[] = {
        { kABPersonSortByLastName, kABPersonCompositeNameFormatFirstNameFirst, true, name("Ann", nullptr, "Lee", "Ann Lee"), "Ann [Regular]Lee[Bold]" },
        { kABPersonSortByFirstName, kABPersonCompositeNameFormatFirstNameFirst, true, name("Ann", nullptr, "Lee", "Ann Lee"), "Ann[Bold] Lee[Regular]" },
        { kABPersonSortByFirstName, kABPersonCompositeNameFormatLastNameFirst, true, name("Ann", nullptr, "Lee", "Ann Lee"), "Lee [Regular]Ann[Bold]" },
        { kABPersonSortByLastName, kABPersonCompositeNameFormatFirstNameFirst, false, name("Ann", nullptr, "Lee", "Ann Lee"), "Ann Lee[Regular]" },
        { 2, kABPersonCompositeNameFormatFirstNameFirst, true, name("Ann", nullptr, "Lee", "Ann Lee"), "Ann Lee[Regular]" },
        { kABPersonSortByLastName, kABPersonCompositeNameFormatLastNameFirst, true, name("\xE6\x98\x8E", nullptr, "\xE7\x8E\x8B", "\xE7\x8E\x8B\xE6\x98\x8E"), "\xE7\x8E\x8B[Bold]\xE6\x98\x8E[Regular]" },
        { kABPersonSortByFirstName, kABPersonCompositeNameFormatFirstNameFirst, true, name(nullptr, nullptr, "Lee", "Lee"), "Lee[Bold]" },
        { kABPersonSortByFirstName, kABPersonCompositeNameFormatFirstNameFirst, true, name("", nullptr, "", ""), "<nil>" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(fontRuns(HVNameFormatter::stringWithSortOrder(c.sortOrder, c.nameFormat, Id<HVUserName>(c.person), regular.get(), bold.get(), c.bolden)), c.expected);
    }

    Ref<TestName> ann = name("Ann", nullptr, "Lee", "Ann Lee");
    CTFont* noFont = nullptr;
    EXPECT_FALSE(HVNameFormatter::stringWithSortOrder(kABPersonSortByLastName, kABPersonCompositeNameFormatFirstNameFirst, Id<HVUserName>(ann), noFont, bold.get(), true));
    EXPECT_EQ(fontRuns(HVNameFormatter::stringWithSortOrder(kABPersonSortByLastName, kABPersonCompositeNameFormatFirstNameFirst, Id<HVUserName>(ann), regular.get(), nullptr, true)), "Ann Lee[Regular]");
}

TEST(HVNameFormatter, AttributedNamesFromTextAndInterfaceFonts)
{
    Ref<CTFont> regular = CTFontCreateWithName(ns("Regular"), 15, nullptr);
    Ref<NSMutableAttributedString> text = HVNameFormatter::stringWithText(ns("Ann Lee"), regular.get());
    EXPECT_EQ(fontRuns(text), "Ann Lee[Regular]");
    text->appendAttributedString(NSAttributedString::create(ns("!"))); // mutable, and new each time
    EXPECT_EQ(fontRuns(HVNameFormatter::stringWithText(ns("Ann Lee"), regular.get())), "Ann Lee[Regular]");
    EXPECT_FALSE(HVNameFormatter::stringWithText(ns("Ann Lee"), nullptr));

    Ref<TestName> ann = name("Ann", nullptr, "Lee", "Ann Lee");
    Ref<UIFont> font = UIFont::fontWithName(ns("HelveticaNeue"), 17);
    Ref<UIFont> boldFont = UIFont::fontWithName(ns("HelveticaNeue-Bold"), 18);
    Ref<NSAttributedString> string = HVNameFormatter::stringWithSortOrder(kABPersonSortByLastName, kABPersonCompositeNameFormatFirstNameFirst, Id<HVUserName>(ann), font.get(), boldFont.get(), true);
    EXPECT_EQ(fontRuns(string), "Ann [HelveticaNeue]Lee[HelveticaNeue-Bold]");
    EXPECT_TRUE(string->attribute(kCTFontAttributeName, 0, nullptr)->isEqual(CTFontCreateWithName(ns("HelveticaNeue"), 17, nullptr)));
    EXPECT_TRUE(string->attribute(kCTFontAttributeName, 4, nullptr)->isEqual(CTFontCreateWithName(ns("HelveticaNeue-Bold"), 18, nullptr)));
    UIFont* noFont = nullptr;
    EXPECT_FALSE(HVNameFormatter::stringWithSortOrder(kABPersonSortByLastName, kABPersonCompositeNameFormatFirstNameFirst, Id<HVUserName>(ann), font.get(), noFont, true));
    EXPECT_FALSE(HVNameFormatter::stringWithSortOrder(kABPersonSortByLastName, kABPersonCompositeNameFormatFirstNameFirst, Id<HVUserName>(ann), noFont, boldFont.get(), true));
}
