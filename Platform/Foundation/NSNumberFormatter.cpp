// NSNumberFormatter.cpp
#include <Foundation/NSNumberFormatter.h>

#include "FormattingInternal.h"

#include <Foundation/NSLocale.h>
#include <Foundation/NSNumber.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include <unicode/dcfmtsym.h>
#include <unicode/decimfmt.h>
#include <unicode/numfmt.h>
#include <unicode/rbnf.h>

OBJC_REGISTER_CLASS(NSNumberFormatter)

struct NSNumberFormatter::State {
    NSNumberFormatterStyle style { NSNumberFormatterNoStyle };
    Ref<NSLocale> locale;
    // Settings made since the style was chosen.
    std::optional<NSUInteger> minimumFractionDigits;
    std::optional<NSUInteger> maximumFractionDigits;
    std::optional<bool> usesGroupingSeparator;
    Ref<NSString> groupingSeparator;
    Ref<NSString> decimalSeparator;
    std::optional<NSNumberFormatterRoundingMode> roundingMode;

    std::unique_ptr<icu::NumberFormat> formatter; // built on first use after a change
};

namespace {

std::unique_ptr<icu::NumberFormat> makeFormatter(NSNumberFormatterStyle style, const icu::Locale& locale)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> formatter;
    switch (style) {
    case NSNumberFormatterNoStyle: {
        // Plain digits: the pattern "#", no fraction.
        auto* symbols = new icu::DecimalFormatSymbols(locale, status);
        auto decimal = std::make_unique<icu::DecimalFormat>(icu::UnicodeString(u"#"), symbols, status);
        decimal->setMaximumIntegerDigits(42);
        decimal->setMaximumFractionDigits(0);
        formatter = std::move(decimal);
        break;
    }
    case NSNumberFormatterDecimalStyle:
        formatter.reset(icu::NumberFormat::createInstance(locale, UNUM_DECIMAL, status));
        break;
    case NSNumberFormatterCurrencyStyle:
        formatter.reset(icu::NumberFormat::createInstance(locale, UNUM_CURRENCY, status));
        break;
    case NSNumberFormatterPercentStyle:
        formatter.reset(icu::NumberFormat::createInstance(locale, UNUM_PERCENT, status));
        break;
    case NSNumberFormatterScientificStyle:
        formatter.reset(icu::NumberFormat::createInstance(locale, UNUM_SCIENTIFIC, status));
        break;
    case NSNumberFormatterSpellOutStyle:
        formatter = std::make_unique<icu::RuleBasedNumberFormat>(icu::URBNF_SPELLOUT, locale, status);
        break;
    }
    if (U_FAILURE(status))
        return nullptr;
    return formatter;
}

icu::DecimalFormatSymbols::ENumberFormatSymbol separatorSymbol(NSNumberFormatterStyle style, bool isGrouping)
{
    if (style == NSNumberFormatterCurrencyStyle)
        return isGrouping ? icu::DecimalFormatSymbols::kMonetaryGroupingSeparatorSymbol : icu::DecimalFormatSymbols::kMonetarySeparatorSymbol;
    return isGrouping ? icu::DecimalFormatSymbols::kGroupingSeparatorSymbol : icu::DecimalFormatSymbols::kDecimalSeparatorSymbol;
}

icu::NumberFormat* formatterLocked(NSNumberFormatter::State& state)
{
    if (state.formatter)
        return state.formatter.get();
    icu::Locale locale = formatting::icuLocale(state.locale);
    std::unique_ptr<icu::NumberFormat> formatter = makeFormatter(state.style, locale);
    if (!formatter)
        formatter = makeFormatter(NSNumberFormatterNoStyle, icu::Locale::getRoot());
    if (state.minimumFractionDigits)
        formatter->setMinimumFractionDigits(static_cast<int32_t>(*state.minimumFractionDigits));
    if (state.maximumFractionDigits)
        formatter->setMaximumFractionDigits(static_cast<int32_t>(*state.maximumFractionDigits));
    if (state.usesGroupingSeparator)
        formatter->setGroupingUsed(*state.usesGroupingSeparator);
    formatter->setRoundingMode(static_cast<icu::NumberFormat::ERoundingMode>(state.roundingMode.value_or(NSNumberFormatterRoundHalfEven)));
    // ICU's own class test (its factories make no subclasses of it).
    bool isDecimal = formatter->getDynamicClassID() == icu::DecimalFormat::getStaticClassID();
    if (auto* decimal = isDecimal ? static_cast<icu::DecimalFormat*>(formatter.get()) : nullptr; decimal && (state.groupingSeparator || state.decimalSeparator)) {
        icu::DecimalFormatSymbols symbols(*decimal->getDecimalFormatSymbols());
        if (state.groupingSeparator)
            symbols.setSymbol(separatorSymbol(state.style, true), formatting::aliasString(state.groupingSeparator));
        if (state.decimalSeparator)
            symbols.setSymbol(separatorSymbol(state.style, false), formatting::aliasString(state.decimalSeparator));
        decimal->setDecimalFormatSymbols(symbols);
    }
    state.formatter = std::move(formatter);
    return state.formatter.get();
}

}

NSNumberFormatter::NSNumberFormatter()
    : m_state(std::make_unique<State>())
{
    m_state->locale = NSLocale::currentLocale();
}

NSNumberFormatter::~NSNumberFormatter() = default;

NSNumberFormatterStyle NSNumberFormatter::numberStyle() const
{
    Locker locker { m_lock };
    return m_state->style;
}

void NSNumberFormatter::setNumberStyle(NSNumberFormatterStyle style)
{
    Locker locker { m_lock };
    State& state = *m_state;
    state.style = style;
    state.minimumFractionDigits.reset();
    state.maximumFractionDigits.reset();
    state.usesGroupingSeparator.reset();
    state.groupingSeparator = nullptr;
    state.decimalSeparator = nullptr;
    state.roundingMode.reset();
    state.formatter.reset();
}

Ref<NSLocale> NSNumberFormatter::locale() const
{
    Locker locker { m_lock };
    return m_state->locale;
}

void NSNumberFormatter::setLocale(NSLocale* locale)
{
    Ref<NSLocale> value = locale ? Ref<NSLocale>(locale) : NSLocale::currentLocale();
    Locker locker { m_lock };
    m_state->locale = value;
    m_state->formatter.reset();
}

NSUInteger NSNumberFormatter::minimumFractionDigits() const
{
    Locker locker { m_lock };
    return static_cast<NSUInteger>(formatterLocked(*m_state)->getMinimumFractionDigits());
}

void NSNumberFormatter::setMinimumFractionDigits(NSUInteger digits)
{
    Locker locker { m_lock };
    m_state->minimumFractionDigits = digits;
    m_state->formatter.reset();
}

NSUInteger NSNumberFormatter::maximumFractionDigits() const
{
    Locker locker { m_lock };
    return static_cast<NSUInteger>(formatterLocked(*m_state)->getMaximumFractionDigits());
}

void NSNumberFormatter::setMaximumFractionDigits(NSUInteger digits)
{
    Locker locker { m_lock };
    m_state->maximumFractionDigits = digits;
    m_state->formatter.reset();
}

bool NSNumberFormatter::usesGroupingSeparator() const
{
    Locker locker { m_lock };
    return formatterLocked(*m_state)->isGroupingUsed();
}

void NSNumberFormatter::setUsesGroupingSeparator(bool uses)
{
    Locker locker { m_lock };
    m_state->usesGroupingSeparator = uses;
    m_state->formatter.reset();
}

static Ref<NSString> localeSeparator(const NSNumberFormatter::State& state, bool isGrouping)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::DecimalFormatSymbols symbols(formatting::icuLocale(state.locale), status);
    return formatting::nsString(symbols.getSymbol(separatorSymbol(state.style, isGrouping)));
}

Ref<NSString> NSNumberFormatter::groupingSeparator() const
{
    Locker locker { m_lock };
    return m_state->groupingSeparator ? m_state->groupingSeparator : localeSeparator(*m_state, true);
}

void NSNumberFormatter::setGroupingSeparator(NSString* separator)
{
    Ref<NSString> value = separator ? Ref<NSString>(separator->copy()) : nullptr;
    Locker locker { m_lock };
    m_state->groupingSeparator = value;
    m_state->formatter.reset();
}

Ref<NSString> NSNumberFormatter::decimalSeparator() const
{
    Locker locker { m_lock };
    return m_state->decimalSeparator ? m_state->decimalSeparator : localeSeparator(*m_state, false);
}

void NSNumberFormatter::setDecimalSeparator(NSString* separator)
{
    Ref<NSString> value = separator ? Ref<NSString>(separator->copy()) : nullptr;
    Locker locker { m_lock };
    m_state->decimalSeparator = value;
    m_state->formatter.reset();
}

NSNumberFormatterRoundingMode NSNumberFormatter::roundingMode() const
{
    Locker locker { m_lock };
    return m_state->roundingMode.value_or(NSNumberFormatterRoundHalfEven);
}

void NSNumberFormatter::setRoundingMode(NSNumberFormatterRoundingMode mode)
{
    Locker locker { m_lock };
    m_state->roundingMode = mode;
    m_state->formatter.reset();
}

Ref<NSString> NSNumberFormatter::stringFromNumber(const NSNumber* number) const
{
    if (!number)
        return nullptr;
    Locker locker { m_lock };
    icu::NumberFormat* formatter = formatterLocked(*m_state);
    icu::UnicodeString text;
    switch (number->kind()) {
    case NSNumber::Kind::Float:
    case NSNumber::Kind::Double:
        formatter->format(number->doubleValue(), text);
        break;
    case NSNumber::Kind::UnsignedLongLong:
        if (number->unsignedLongLongValue() > static_cast<unsigned long long>(std::numeric_limits<int64_t>::max())) {
            UErrorCode status = U_ZERO_ERROR;
            std::string digits = std::to_string(number->unsignedLongLongValue());
            formatter->format(icu::StringPiece(digits), text, nullptr, status);
            break;
        }
        [[fallthrough]];
    case NSNumber::Kind::Bool:
    case NSNumber::Kind::Char:
    case NSNumber::Kind::Short:
    case NSNumber::Kind::Int:
    case NSNumber::Kind::LongLong:
    case NSNumber::Kind::UnsignedChar:
    case NSNumber::Kind::UnsignedShort:
    case NSNumber::Kind::UnsignedInt:
        formatter->format(static_cast<int64_t>(number->longLongValue()), text);
        break;
    }
    return formatting::nsString(text);
}

Ref<NSNumber> NSNumberFormatter::numberFromString(NSString* string) const
{
    if (!string || !string->length())
        return nullptr;
    Locker locker { m_lock };
    icu::NumberFormat* formatter = formatterLocked(*m_state);
    icu::UnicodeString text = formatting::aliasString(string);
    icu::Formattable result;
    icu::ParsePosition position(0);
    formatter->parse(text, result, position);
    if (position.getErrorIndex() >= 0 || position.getIndex() != text.length())
        return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    switch (result.getType()) {
    case icu::Formattable::kLong:
    case icu::Formattable::kInt64:
        return NSNumber::numberWithLongLong(result.getInt64(status));
    case icu::Formattable::kDouble: {
        double value = result.getDouble(status);
        if (std::trunc(value) == value && std::fabs(value) < 9.2e18)
            return NSNumber::numberWithLongLong(static_cast<long long>(value));
        return NSNumber::numberWithDouble(value);
    }
    case icu::Formattable::kDate:
    case icu::Formattable::kString:
    case icu::Formattable::kArray:
    case icu::Formattable::kObject:
        return nullptr;
    }
    return nullptr;
}

Ref<NSString> NSNumberFormatter::stringForObjectValue(NSObject* object) const
{
    auto* number = dyn_cast<NSNumber>(object);
    return number ? stringFromNumber(number) : nullptr;
}

bool NSNumberFormatter::getObjectValue(Ref<NSObject>* object, NSString* string, Ref<NSString>* errorDescription) const
{
    Ref<NSNumber> number = numberFromString(string);
    if (object)
        *object = number;
    if (!number && errorDescription)
        *errorDescription = NSSTR("Invalid number");
    return number;
}
