// NSTextCheckingResult.h: one match found in a text: the ranges of a regular
// expression's match and its groups, or a detected link or phone number.
// Immutable; may be shared between threads.
#pragma once

#include <Foundation/NSString.h>

#include <vector>

class NSRegularExpression;
class NSURL;

using NSTextCheckingTypes = uint64_t;

enum NSTextCheckingType : NSTextCheckingTypes {
    NSTextCheckingTypeOrthography = 1ull << 0,
    NSTextCheckingTypeSpelling = 1ull << 1,
    NSTextCheckingTypeGrammar = 1ull << 2,
    NSTextCheckingTypeDate = 1ull << 3,
    NSTextCheckingTypeAddress = 1ull << 4,
    NSTextCheckingTypeLink = 1ull << 5,
    NSTextCheckingTypeQuote = 1ull << 6,
    NSTextCheckingTypeDash = 1ull << 7,
    NSTextCheckingTypeReplacement = 1ull << 8,
    NSTextCheckingTypeCorrection = 1ull << 9,
    NSTextCheckingTypeRegularExpression = 1ull << 10,
    NSTextCheckingTypePhoneNumber = 1ull << 11,
    NSTextCheckingTypeTransitInformation = 1ull << 12,
};

inline constexpr NSTextCheckingTypes NSTextCheckingAllSystemTypes = 0xffffffffull;
inline constexpr NSTextCheckingTypes NSTextCheckingAllCustomTypes = 0xffffffffull << 32;
inline constexpr NSTextCheckingTypes NSTextCheckingAllTypes = NSTextCheckingAllSystemTypes | NSTextCheckingAllCustomTypes;

class NSTextCheckingResult : public NSObject {
    OBJC_CLASS(NSTextCheckingResult, NSObject)
public:
    // The ranges of a match: the whole match first, then each group ({NSNotFound,
    // 0} for a group that took no part).
    static Ref<NSTextCheckingResult> regularExpressionCheckingResultWithRanges(const NSRange* ranges, NSUInteger count, NSRegularExpression* regularExpression);
    static Ref<NSTextCheckingResult> linkCheckingResultWithRange(NSRange range, NSURL* url);
    static Ref<NSTextCheckingResult> phoneNumberCheckingResultWithRange(NSRange range, NSString* phoneNumber);

    NSTextCheckingType resultType() const { return m_type; }
    NSRange range() const { return m_ranges.front(); }
    NSUInteger numberOfRanges() const { return static_cast<NSUInteger>(m_ranges.size()); }
    // An index of numberOfRanges or more raises NSRangeException.
    NSRange rangeAtIndex(NSUInteger index) const;
    NSRegularExpression* regularExpression() const { return m_regularExpression; }
    NSURL* URL() const { return m_url; }
    NSString* phoneNumber() const { return m_phoneNumber; }

    // The same result with every found range moved by the offset.
    Ref<NSTextCheckingResult> resultByAdjustingRangesWithOffset(NSInteger offset) const;

    // "<NSTextCheckingResult: 0x...>{0, 5}{2, 1}".
    Ref<NSString> description() const override;
    Ref<NSObject> copyWithZone() const override { return Ref<NSObject>(const_cast<NSTextCheckingResult*>(this)); }

    NSTextCheckingResult(NSTextCheckingType type, std::vector<NSRange> ranges);

private:
    NSTextCheckingType m_type;
    std::vector<NSRange> m_ranges;
    Ref<NSRegularExpression> m_regularExpression;
    Ref<NSURL> m_url;
    Ref<NSString> m_phoneNumber;
};
