// NSNumberFormatter.h: numbers to text and back in a locale's conventions
// (decimal, currency, percent, scientific, spelled out), backed by ICU.
//
// A new formatter has no style (plain digits, no fraction, no grouping) and
// the current locale of the moment it was made. Setting a style resets the
// settings made before it (fraction digits, grouping, separators, rounding)
// to the style's; a change of locale keeps them. Parsing must consume the
// whole string; an integral result is a long long number, any other a
// double.
//
// A formatter may be used from several threads (its state is under a lock).
#pragma once

#include <Foundation/NSFormatter.h>
#include <ObjC/Lock.h>

#include <memory>

class NSLocale;
class NSNumber;

enum NSNumberFormatterStyle : NSUInteger {
    NSNumberFormatterNoStyle = 0,
    NSNumberFormatterDecimalStyle = 1,
    NSNumberFormatterCurrencyStyle = 2,
    NSNumberFormatterPercentStyle = 3,
    NSNumberFormatterScientificStyle = 4,
    NSNumberFormatterSpellOutStyle = 5,
};

enum NSNumberFormatterRoundingMode : NSUInteger {
    NSNumberFormatterRoundCeiling = 0,
    NSNumberFormatterRoundFloor = 1,
    NSNumberFormatterRoundDown = 2,
    NSNumberFormatterRoundUp = 3,
    NSNumberFormatterRoundHalfEven = 4,
    NSNumberFormatterRoundHalfDown = 5,
    NSNumberFormatterRoundHalfUp = 6,
};

class NSNumberFormatter : public NSFormatter {
    OBJC_CLASS(NSNumberFormatter, NSFormatter)
public:
    NSNumberFormatter();
    ~NSNumberFormatter() override;

    NSNumberFormatterStyle numberStyle() const;
    void setNumberStyle(NSNumberFormatterStyle style);
    Ref<NSLocale> locale() const;
    // nil: the current locale of this moment.
    void setLocale(NSLocale* locale);

    NSUInteger minimumFractionDigits() const;
    void setMinimumFractionDigits(NSUInteger digits);
    NSUInteger maximumFractionDigits() const;
    void setMaximumFractionDigits(NSUInteger digits);
    bool usesGroupingSeparator() const;
    void setUsesGroupingSeparator(bool uses);
    // The locale's separators unless set; nil returns to the locale's.
    Ref<NSString> groupingSeparator() const;
    void setGroupingSeparator(NSString* separator);
    Ref<NSString> decimalSeparator() const;
    void setDecimalSeparator(NSString* separator);
    // Half-even unless set.
    NSNumberFormatterRoundingMode roundingMode() const;
    void setRoundingMode(NSNumberFormatterRoundingMode mode);

    // nil for a nil number.
    Ref<NSString> stringFromNumber(const NSNumber* number) const;
    // nil for a nil string or one that does not parse as a whole.
    Ref<NSNumber> numberFromString(NSString* string) const;

    // Numbers only.
    Ref<NSString> stringForObjectValue(NSObject* object) const override;
    bool getObjectValue(Ref<NSObject>* object, NSString* string, Ref<NSString>* errorDescription) const override;

    struct State;

private:
    mutable Lock m_lock;
    const std::unique_ptr<State> m_state PT_GUARDED_BY(m_lock);
};
