// HVNSAttributedStringBuilder.cpp: a chained attributed-string builder.
#include <HVFoundation/HVNSAttributedStringBuilder.h>

#include <Foundation/NSMutableAttributedString.h>
#include <Foundation/NSString.h>

OBJC_REGISTER_CLASS(HVNSAttributedStringBuilder)

HVNSAttributedStringBuilder::HVNSAttributedStringBuilder(NSString* text)
    : m_attributedStringBeingBuilt(NSMutableAttributedString::create(text))
{
}

HVNSAttributedStringBuilder::~HVNSAttributedStringBuilder() = default;

Ref<HVNSAttributedStringBuilder> HVNSAttributedStringBuilder::anAttributedStringWithText(NSString* text)
{
    return make<HVNSAttributedStringBuilder>(text);
}

HVNSAttributedStringBuilder* HVNSAttributedStringBuilder::withAttribute(NSString* attribute, NSObject* value, NSRange range)
{
    m_attributedStringBeingBuilt->addAttribute(attribute, value, range);
    return this;
}

Ref<NSAttributedString> HVNSAttributedStringBuilder::build() const
{
    return m_attributedStringBeingBuilt->copy();
}
