// FormattingNumberFormatterTests.cpp: number styles in fixed locales,
// fraction digits and rounding, separators, parsing and round trips.
#include <Foundation/NSNumberFormatter.h>

#include "FormattingTestSupport.h"

#include <Foundation/NSNumber.h>

#include <gtest/gtest.h>

using namespace FormattingTest;

namespace {

Ref<NSNumberFormatter> formatter(const char* localeIdentifier, NSNumberFormatterStyle style)
{
    Ref<NSNumberFormatter> formatter = make<NSNumberFormatter>();
    formatter->setLocale(locale(localeIdentifier));
    formatter->setNumberStyle(style);
    return formatter;
}

TEST(NumberFormatter, StylesInFixedLocales)
{
    struct {
        const char* locale;
        NSNumberFormatterStyle style;
        Ref<NSNumber> number;
        const char* expected;
    } cases[] = {
        { "en_US", NSNumberFormatterNoStyle, NSNumber::numberWithDouble(1234.56), "1235" },
        { "en_US", NSNumberFormatterNoStyle, NSNumber::numberWithInt(0), "0" },
        { "en_US", NSNumberFormatterNoStyle, NSNumber::numberWithInt(-1000), "-1000" },
        { "en_US", NSNumberFormatterNoStyle, NSNumber::numberWithBool(true), "1" },
        { "en_US", NSNumberFormatterDecimalStyle, NSNumber::numberWithDouble(1234567.891), "1,234,567.891" },
        { "en_US", NSNumberFormatterDecimalStyle, NSNumber::numberWithDouble(0.5), "0.5" },
        { "en_US", NSNumberFormatterDecimalStyle, NSNumber::numberWithDouble(2.0 / 3), "0.667" },
        { "en_US", NSNumberFormatterDecimalStyle, NSNumber::numberWithUnsignedLongLong(18446744073709551615ull), "18,446,744,073,709,551,615" },
        { "en_US", NSNumberFormatterDecimalStyle, NSNumber::numberWithLongLong(-9223372036854775807ll - 1), "-9,223,372,036,854,775,808" },
        { "de_DE", NSNumberFormatterDecimalStyle, NSNumber::numberWithDouble(1234567.891), "1.234.567,891" },
        { "fr_FR", NSNumberFormatterDecimalStyle, NSNumber::numberWithDouble(1234567.891), "1\u202F234\u202F567,891" },
        { "ja_JP", NSNumberFormatterDecimalStyle, NSNumber::numberWithDouble(1234567.891), "1,234,567.891" },
        { "en_US", NSNumberFormatterCurrencyStyle, NSNumber::numberWithDouble(1234.5), "$1,234.50" },
        { "en_US", NSNumberFormatterCurrencyStyle, NSNumber::numberWithDouble(-3), "-$3.00" },
        { "de_DE", NSNumberFormatterCurrencyStyle, NSNumber::numberWithDouble(1234.5), "1.234,50\u00A0€" },
        { "fr_FR", NSNumberFormatterCurrencyStyle, NSNumber::numberWithDouble(1234.5), "1\u202F234,50\u00A0€" },
        { "ja_JP", NSNumberFormatterCurrencyStyle, NSNumber::numberWithDouble(1234.5), "￥1,234" },
        { "en_US", NSNumberFormatterPercentStyle, NSNumber::numberWithDouble(0.256), "26%" },
        { "de_DE", NSNumberFormatterPercentStyle, NSNumber::numberWithDouble(0.256), "26\u00A0%" },
        { "fr_FR", NSNumberFormatterPercentStyle, NSNumber::numberWithDouble(0.256), "26\u00A0%" },
        { "en_US", NSNumberFormatterScientificStyle, NSNumber::numberWithInt(12345), "1.2345E4" },
        { "en_US", NSNumberFormatterSpellOutStyle, NSNumber::numberWithInt(42), "forty-two" },
        { "de_DE", NSNumberFormatterSpellOutStyle, NSNumber::numberWithInt(42), "zwei\u00ADund\u00ADvierzig" },
        { "fr_FR", NSNumberFormatterSpellOutStyle, NSNumber::numberWithInt(42), "quarante-deux" },
        { "ja_JP", NSNumberFormatterSpellOutStyle, NSNumber::numberWithInt(42), "四十二" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " style " + std::to_string(c.style) + " " + str(c.number->description()));
        EXPECT_EQ(str(formatter(c.locale, c.style)->stringFromNumber(c.number)), c.expected);
    }
    EXPECT_FALSE(formatter("en_US", NSNumberFormatterDecimalStyle)->stringFromNumber(nullptr));
    // A new formatter has no style.
    Ref<NSNumberFormatter> plain = make<NSNumberFormatter>();
    EXPECT_EQ(plain->numberStyle(), NSNumberFormatterNoStyle);
    EXPECT_EQ(str(plain->stringFromNumber(NSNumber::numberWithDouble(9.5))), "10");
}

TEST(NumberFormatter, FractionDigitsAndRoundingModes)
{
    struct {
        NSNumberFormatterRoundingMode mode;
        double value;
        const char* expected;
    } cases[] = {
        { NSNumberFormatterRoundHalfEven, 2.125, "2.12" },
        { NSNumberFormatterRoundHalfEven, 2.375, "2.38" },
        { NSNumberFormatterRoundHalfUp, 2.125, "2.13" },
        { NSNumberFormatterRoundHalfDown, 2.125, "2.12" },
        { NSNumberFormatterRoundHalfDown, 2.1251, "2.13" },
        { NSNumberFormatterRoundDown, 2.129, "2.12" },
        { NSNumberFormatterRoundDown, -2.129, "-2.12" },
        { NSNumberFormatterRoundUp, 2.121, "2.13" },
        { NSNumberFormatterRoundCeiling, -2.129, "-2.12" },
        { NSNumberFormatterRoundFloor, -2.121, "-2.13" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.value));
        Ref<NSNumberFormatter> rounding = formatter("en_US", NSNumberFormatterDecimalStyle);
        rounding->setMaximumFractionDigits(2);
        rounding->setRoundingMode(c.mode);
        EXPECT_EQ(rounding->roundingMode(), c.mode);
        EXPECT_EQ(str(rounding->stringFromNumber(NSNumber::numberWithDouble(c.value))), c.expected);
    }

    Ref<NSNumberFormatter> digits = formatter("en_US", NSNumberFormatterDecimalStyle);
    EXPECT_EQ(digits->minimumFractionDigits(), 0u);
    EXPECT_EQ(digits->maximumFractionDigits(), 3u);
    EXPECT_EQ(digits->roundingMode(), NSNumberFormatterRoundHalfEven);
    digits->setMinimumFractionDigits(2);
    EXPECT_EQ(str(digits->stringFromNumber(NSNumber::numberWithInt(3))), "3.00");
    EXPECT_EQ(str(digits->stringFromNumber(NSNumber::numberWithDouble(3.14159))), "3.142");
    // A new locale keeps the settings; a new style resets them.
    digits->setLocale(locale("de_DE"));
    EXPECT_EQ(str(digits->stringFromNumber(NSNumber::numberWithInt(3))), "3,00");
    digits->setNumberStyle(NSNumberFormatterDecimalStyle);
    EXPECT_EQ(str(digits->stringFromNumber(NSNumber::numberWithInt(3))), "3");
    EXPECT_EQ(formatter("en_US", NSNumberFormatterCurrencyStyle)->minimumFractionDigits(), 2u);
    EXPECT_EQ(formatter("en_US", NSNumberFormatterNoStyle)->maximumFractionDigits(), 0u);
}

TEST(NumberFormatter, Separators)
{
    Ref<NSNumberFormatter> english = formatter("en_US", NSNumberFormatterDecimalStyle);
    Ref<NSNumberFormatter> german = formatter("de_DE", NSNumberFormatterDecimalStyle);
    EXPECT_EQ(str(english->groupingSeparator()), ",");
    EXPECT_EQ(str(english->decimalSeparator()), ".");
    EXPECT_EQ(str(german->groupingSeparator()), ".");
    EXPECT_EQ(str(german->decimalSeparator()), ",");
    EXPECT_TRUE(english->usesGroupingSeparator());
    EXPECT_FALSE(formatter("en_US", NSNumberFormatterNoStyle)->usesGroupingSeparator());

    Ref<NSNumber> number = NSNumber::numberWithDouble(1234567.891);
    english->setUsesGroupingSeparator(false);
    EXPECT_EQ(str(english->stringFromNumber(number)), "1234567.891");
    english->setUsesGroupingSeparator(true);
    english->setGroupingSeparator(NSSTR("'"));
    EXPECT_EQ(str(english->stringFromNumber(number)), "1'234'567.891");
    english->setGroupingSeparator(NSSTR("."));
    english->setDecimalSeparator(NSSTR(","));
    EXPECT_EQ(str(english->decimalSeparator()), ",");
    EXPECT_EQ(str(english->stringFromNumber(number)), "1.234.567,891");
    EXPECT_DOUBLE_EQ(english->numberFromString(NSSTR("1.234,5"))->doubleValue(), 1234.5);
    english->setGroupingSeparator(nullptr);
    english->setDecimalSeparator(nullptr);
    EXPECT_EQ(str(english->stringFromNumber(number)), "1,234,567.891");
}

TEST(NumberFormatter, ParsesWholeStrings)
{
    struct {
        const char* locale;
        NSNumberFormatterStyle style;
        const char* string;
        const char* expected; // description of the number, "<nil>" for none
        bool isInteger = false;
    } cases[] = {
        { "en_US", NSNumberFormatterDecimalStyle, "1,234.5", "1234.5" },
        { "en_US", NSNumberFormatterDecimalStyle, "1234", "1234", true },
        { "en_US", NSNumberFormatterDecimalStyle, "-0.25", "-0.25" },
        { "de_DE", NSNumberFormatterDecimalStyle, "1.234,5", "1234.5" },
        { "fr_FR", NSNumberFormatterDecimalStyle, "1\u202F234,5", "1234.5" },
        { "en_US", NSNumberFormatterPercentStyle, "50%", "0.5" },
        { "en_US", NSNumberFormatterCurrencyStyle, "$1,234.50", "1234.5" },
        { "de_DE", NSNumberFormatterCurrencyStyle, "1.234,50\u00A0€", "1234.5" },
        { "en_US", NSNumberFormatterSpellOutStyle, "forty-two", "42", true },
        { "en_US", NSNumberFormatterNoStyle, "17", "17", true },
        { "en_US", NSNumberFormatterDecimalStyle, "12abc", "<nil>" },
        { "en_US", NSNumberFormatterDecimalStyle, "abc", "<nil>" },
        { "en_US", NSNumberFormatterDecimalStyle, "", "<nil>" },
        { "en_US", NSNumberFormatterPercentStyle, "50", "<nil>" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.string);
        Ref<NSNumber> number = formatter(c.locale, c.style)->numberFromString(ns(c.string));
        EXPECT_EQ(str(number ? number->description() : nullptr), c.expected);
        if (number) {
            EXPECT_EQ(number->kind(), c.isInteger ? NSNumber::Kind::LongLong : NSNumber::Kind::Double);
        }
    }
    EXPECT_FALSE(formatter("en_US", NSNumberFormatterDecimalStyle)->numberFromString(nullptr));

    Ref<NSObject> value;
    Ref<NSString> error;
    Ref<NSNumberFormatter> decimal = formatter("en_US", NSNumberFormatterDecimalStyle);
    EXPECT_TRUE(decimal->getObjectValue(&value, NSSTR("2.5"), &error));
    EXPECT_EQ(str(value->description()), "2.5");
    EXPECT_FALSE(decimal->getObjectValue(&value, NSSTR("two"), &error));
    EXPECT_FALSE(value);
    EXPECT_TRUE(error);
    EXPECT_EQ(str(decimal->stringForObjectValue(NSNumber::numberWithInt(1000))), "1,000");
    EXPECT_FALSE(decimal->stringForObjectValue(NSSTR("1000")));
}

TEST(NumberFormatter, RoundTripsInEveryLocale)
{
    const char* locales[] = { "en_US", "de_DE", "fr_FR", "ja_JP" };
    NSNumberFormatterStyle styles[] = { NSNumberFormatterNoStyle, NSNumberFormatterDecimalStyle, NSNumberFormatterCurrencyStyle,
        NSNumberFormatterPercentStyle, NSNumberFormatterScientificStyle, NSNumberFormatterSpellOutStyle };
    double values[] = { 0, 7, -42, 1234567, 0.25, -1234.5 };
    for (const char* localeIdentifier : locales) {
        for (NSNumberFormatterStyle style : styles) {
            Ref<NSNumberFormatter> numbers = formatter(localeIdentifier, style);
            for (double value : values) {
                // Yen have no fraction digits; integers survive every style.
                if (value != static_cast<long long>(value) && (style == NSNumberFormatterNoStyle || (style == NSNumberFormatterCurrencyStyle && std::string(localeIdentifier) == "ja_JP")))
                    continue;
                SCOPED_TRACE(std::string(localeIdentifier) + " style " + std::to_string(style) + " " + std::to_string(value));
                Ref<NSString> string = numbers->stringFromNumber(NSNumber::numberWithDouble(value));
                Ref<NSNumber> back = numbers->numberFromString(string);
                ASSERT_TRUE(back) << str(string);
                EXPECT_DOUBLE_EQ(back->doubleValue(), value) << str(string);
            }
        }
    }
}

}
