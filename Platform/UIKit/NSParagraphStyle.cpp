#include <UIKit/NSParagraphStyle.h>

#include <UIKit/NSMutableParagraphStyle.h>

OBJC_REGISTER_CLASS(NSParagraphStyle)

CTTextAlignment NSTextAlignmentToCTTextAlignment(NSTextAlignment alignment)
{
    switch (alignment) {
    case NSTextAlignmentLeft:
        return kCTTextAlignmentLeft;
    case NSTextAlignmentCenter:
        return kCTTextAlignmentCenter;
    case NSTextAlignmentRight:
        return kCTTextAlignmentRight;
    case NSTextAlignmentJustified:
        return kCTTextAlignmentJustified;
    case NSTextAlignmentNatural:
        return kCTTextAlignmentNatural;
    }
    return kCTTextAlignmentNatural;
}

NSTextAlignment NSTextAlignmentFromCTTextAlignment(CTTextAlignment alignment)
{
    switch (alignment) {
    case kCTTextAlignmentLeft:
        return NSTextAlignmentLeft;
    case kCTTextAlignmentRight:
        return NSTextAlignmentRight;
    case kCTTextAlignmentCenter:
        return NSTextAlignmentCenter;
    case kCTTextAlignmentJustified:
        return NSTextAlignmentJustified;
    case kCTTextAlignmentNatural:
        return NSTextAlignmentNatural;
    }
    return NSTextAlignmentNatural;
}

NSParagraphStyle::NSParagraphStyle()
    : CTParagraphStyle(CTParagraphSettings())
{
}

NSParagraphStyle::NSParagraphStyle(const CTParagraphSettings& settings)
    : CTParagraphStyle(settings)
{
}

NSParagraphStyle::~NSParagraphStyle() = default;

NSParagraphStyle* NSParagraphStyle::defaultParagraphStyle()
{
    static NSParagraphStyle* const shared = make<NSParagraphStyle>().leakRef();
    return shared;
}

Ref<NSObject> NSParagraphStyle::copyWithZone() const
{
    if (!dyn_cast<NSMutableParagraphStyle>(this))
        return Ref<NSObject>(const_cast<NSParagraphStyle*>(this));
    return make<NSParagraphStyle>(m_settings);
}

Ref<NSObject> NSParagraphStyle::mutableCopyWithZone() const
{
    return make<NSMutableParagraphStyle>(m_settings);
}

Ref<NSMutableParagraphStyle> NSParagraphStyle::mutableCopy() const
{
    return make<NSMutableParagraphStyle>(m_settings);
}
