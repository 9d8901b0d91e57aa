// NSAttributedString.h: text with attribute dictionaries over its ranges.
//
// A class cluster. Subclasses implement the two primitives, string() and
// attributesAtIndex(index, effectiveRange); every other method is built on
// them. create() makes the platform's concrete class, which keeps runs of
// equal attributes coalesced. Indexes and ranges count UTF-16 units, as in
// NSString. Out-of-bounds indexes and ranges raise NSRangeException.
// Immutable attributed strings may be shared between threads.
#pragma once

#include <Foundation/NSRange.h>
#include <ObjC/NSObject.h>

#include <functional>

class NSDictionary;
class NSMutableAttributedString;
class NSString;

enum NSAttributedStringEnumerationOptions : NSUInteger {
    NSAttributedStringEnumerationReverse = 1u << 1,
    NSAttributedStringEnumerationLongestEffectiveRangeNotRequired = 1u << 20,
};
inline NSAttributedStringEnumerationOptions operator|(NSAttributedStringEnumerationOptions a, NSAttributedStringEnumerationOptions b)
{
    return static_cast<NSAttributedStringEnumerationOptions>(static_cast<NSUInteger>(a) | static_cast<NSUInteger>(b));
}

class NSAttributedString : public NSObject, public NSCopying, public NSMutableCopying {
    OBJC_CLASS(NSAttributedString, NSObject, NSCopying, NSMutableCopying)
public:
    // initWithString:, initWithString:attributes: (nil attributes: none) and
    // initWithAttributedString:. A nil string raises NSInvalidArgumentException.
    static Ref<NSAttributedString> create(NSString* string, NSDictionary* attributes = nullptr);
    static Ref<NSAttributedString> create(const NSAttributedString* attributedString);

    // MARK: Primitives
    virtual Ref<NSString> string() const = 0;
    // The attributes of the character at `index` and, when asked, a range
    // around it over which they hold. The concrete classes answer an empty
    // dictionary for characters without attributes.
    virtual Ref<NSDictionary> attributesAtIndex(NSUInteger index, NSRange* effectiveRange) const = 0;

    // MARK: Derived
    // The string's length; subclasses that know it answer it directly.
    virtual NSUInteger length() const;
    // attributesAtIndex:longestEffectiveRange:inRange:: the widest range
    // inside `rangeLimit` over which the attributes are equal.
    Ref<NSDictionary> attributesAtIndex(NSUInteger index, NSRange* longestEffectiveRange, NSRange rangeLimit) const;
    // The attribute's value at `index` (nil when absent); the effective range
    // is where the attributes (not only this one) hold.
    Ref<NSObject> attribute(NSString* name, NSUInteger index, NSRange* effectiveRange) const;
    Ref<NSObject> attribute(NSString* name, NSUInteger index, NSRange* longestEffectiveRange, NSRange rangeLimit) const;
    Ref<NSAttributedString> attributedSubstringFromRange(NSRange range) const;
    bool isEqualToAttributedString(const NSAttributedString* other) const;

    // Calls the block for each range of `range` over which the attributes
    // (or the one attribute's value) stay the same: the longest such ranges
    // unless NSAttributedStringEnumerationLongestEffectiveRangeNotRequired is
    // given, from the end with NSAttributedStringEnumerationReverse. The
    // ranges are taken before the first call, so the block may change a
    // mutable receiver. Setting *stop ends the enumeration.
    void enumerateAttributesInRange(NSRange range, NSAttributedStringEnumerationOptions options,
        const std::function<void(NSDictionary* attributes, NSRange range, bool* stop)>& block) const;
    void enumerateAttribute(NSString* name, NSRange range, NSAttributedStringEnumerationOptions options,
        const std::function<void(NSObject* value, NSRange range, bool* stop)>& block) const;

    // MARK: NSObject
    bool isEqual(const NSObject* other) const override;
    NSUInteger hash() const override;
    // Each run's text followed by its attributes: "Hi{\n    key = value;\n}".
    Ref<NSString> description() const override;
    // An immutable concrete copy, or a mutable concrete one.
    Ref<NSObject> copyWithZone() const override;
    Ref<NSObject> mutableCopyWithZone() const override;
    Ref<NSAttributedString> copy() const;
    Ref<NSMutableAttributedString> mutableCopy() const;

protected:
    NSAttributedString() = default;
    ~NSAttributedString() override;

    // Raises NSRangeException for a range that does not lie within the text.
    void checkRange(NSRange range, const char* method) const;
};
