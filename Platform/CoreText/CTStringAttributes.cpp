#include <CoreText/CTStringAttributes.h>

#include <Foundation/NSString.h>

OBJC_REGISTER_CLASS(CTColorValue)

NSString* const kCTFontAttributeName = NSString::constantString("NSFont");
NSString* const kCTForegroundColorAttributeName = NSString::constantString("CTForegroundColor");
NSString* const kCTForegroundColorFromContextAttributeName = NSString::constantString("CTForegroundColorFromContext");
NSString* const kCTKernAttributeName = NSString::constantString("NSKern");
NSString* const kCTLigatureAttributeName = NSString::constantString("NSLigature");
NSString* const kCTParagraphStyleAttributeName = NSString::constantString("NSParagraphStyle");
NSString* const kCTStrokeWidthAttributeName = NSString::constantString("NSStrokeWidth");
NSString* const kCTStrokeColorAttributeName = NSString::constantString("CTStrokeColor");
NSString* const kCTUnderlineStyleAttributeName = NSString::constantString("NSUnderline");
NSString* const kCTUnderlineColorAttributeName = NSString::constantString("CTUnderlineColor");
NSString* const kCTVerticalFormsAttributeName = NSString::constantString("CTVerticalForms");
NSString* const kCTRunDelegateAttributeName = NSString::constantString("CTRunDelegate");
NSString* const kCTWritingDirectionAttributeName = NSString::constantString("NSWritingDirection");
NSString* const kCTSuperscriptAttributeName = NSString::constantString("NSSuperScript");

CTColorValue::CTColorValue(Ref<CGColor> color)
    : m_color(std::move(color))
{
}

CTColorValue::~CTColorValue() = default;

bool CTColorValue::isEqual(const NSObject* other) const
{
    const auto* value = dyn_cast<CTColorValue>(other);
    return value && CGColorEqualToColor(m_color.get(), value->m_color.get());
}

NSUInteger CTColorValue::hash() const
{
    CGColorRGBA rgba = CGColorGetRGBA(m_color.get());
    return static_cast<NSUInteger>(rgba.red * 255) << 24 ^ static_cast<NSUInteger>(rgba.green * 255) << 16
        ^ static_cast<NSUInteger>(rgba.blue * 255) << 8 ^ static_cast<NSUInteger>(rgba.alpha * 255);
}

Ref<CTColorValue> CTColorValueCreate(CGColorRef color)
{
    return color ? make<CTColorValue>(Ref<CGColor>(color)) : nullptr;
}

CGColorRef CTColorValueGetColor(const NSObject* value)
{
    const auto* colorValue = dyn_cast<CTColorValue>(value);
    return colorValue ? colorValue->color() : nullptr;
}
