// HVAttributedString.h: an immutable attributed string that keeps its text
// and the attribute ranges it was given.
//
// The ranges may overlap; at an index covered by several, their attributes
// merge in the order the ranges were added (later values win). Copying
// answers the same object. Never changes once made, so any thread may read
// it.
#pragma once

#include <Foundation/NSAttributedString.h>

#include <vector>

class NSDictionary;
class NSString;

// One attribute range of an HVAttributedString.
struct HVRangeAttributes {
    NSRange range;
    Ref<NSDictionary> attributes; // immutable
};

class HVAttributedString : public NSAttributedString {
    OBJC_CLASS(HVAttributedString, NSAttributedString)
public:
    // initWithString: and initWithString:attributes:: a copy of the text and,
    // when attributes are given, one range over all of it.
    explicit HVAttributedString(NSString* string, NSDictionary* attributes = nullptr);
    // initWithAttributedString:: the text and one range per attribute run
    // (the longest runs, in order, also those without attributes).
    explicit HVAttributedString(const NSAttributedString* attributedString);
    // A copy of the text with these ranges, in order (they may overlap).
    HVAttributedString(NSString* string, std::vector<HVRangeAttributes> elements);
    ~HVAttributedString() override;

    using NSAttributedString::attributesAtIndex;
    Ref<NSString> string() const override { return m_string; }
    // The attributes of the ranges that cover the index, merged, and their
    // intersection as the effective range; nil and the whole text when no
    // range covers it. An index not below the length raises NSRangeException.
    Ref<NSDictionary> attributesAtIndex(NSUInteger index, NSRange* effectiveRange) const override;
    Ref<NSObject> copyWithZone() const override;

    // The class's load hook, run when the library loads: on systems older
    // than 7.1, copies of the platform's concrete attributed strings
    // (copyWithZone: sent through the method table) become HVAttributedStrings,
    // and the platform's copy stays reachable as mangledCopyWithZone:. Does
    // nothing once it has installed that.
    static void load();

private:
    Ref<NSString> m_string;
    std::vector<HVRangeAttributes> m_elements;
};
