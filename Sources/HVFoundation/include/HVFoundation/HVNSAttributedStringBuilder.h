// HVNSAttributedStringBuilder.h: builds a platform attributed string from a
// text and attributes over ranges, in chained calls:
//   HVNSAttributedStringBuilder::anAttributedStringWithText(text)
//       ->withAttribute(NSFontAttributeName, font, range)->build();
// No lock: one thread at a time.
#pragma once

#include <Foundation/NSRange.h>
#include <ObjC/NSObject.h>

class NSAttributedString;
class NSMutableAttributedString;
class NSString;

class HVNSAttributedStringBuilder : public NSObject {
    OBJC_CLASS(HVNSAttributedStringBuilder, NSObject)
public:
    // The text without attributes; nil text raises NSInvalidArgumentException.
    explicit HVNSAttributedStringBuilder(NSString* text);
    ~HVNSAttributedStringBuilder() override;

    static Ref<HVNSAttributedStringBuilder> anAttributedStringWithText(NSString* text);

    // Adds the attribute over the range (NSRangeException outside the text)
    // and answers the builder.
    HVNSAttributedStringBuilder* withAttribute(NSString* attribute, NSObject* value, NSRange range);
    // An immutable copy of what is built so far; the builder stays usable.
    Ref<NSAttributedString> build() const;

private:
    Ref<NSMutableAttributedString> m_attributedStringBeingBuilt;
};
