#include <UIKit/UIFont.h>

#include <Foundation/NSString.h>

#include <cmath>

OBJC_REGISTER_CLASS(UIFont)

static constexpr CGFloat kDefaultFontSize = 12;

static CGFloat usableSize(CGFloat size)
{
    return size > 0 && std::isfinite(size) ? size : kDefaultFontSize;
}

UIFont::UIFont(NSString* postScriptName, CGFloat pointSize)
    : CTFont(postScriptName, usableSize(pointSize), CGAffineTransformIdentity)
{
}

UIFont::~UIFont() = default;

Ref<UIFont> UIFont::fontWithName(NSString* fontName, CGFloat fontSize)
{
    if (!fontName)
        return nullptr;
    Ref<CTFont> font = CTFontCreateWithName(fontName, usableSize(fontSize), nullptr);
    if (!font->hasNamedFace())
        return nullptr;
    return make<UIFont>(CTFontCopyPostScriptName(font.get()).get(), fontSize);
}

Ref<UIFont> UIFont::systemFontOfSize(CGFloat fontSize)
{
    return make<UIFont>(NSSTR(".HelveticaNeueInterface-Regular"), fontSize);
}

Ref<UIFont> UIFont::boldSystemFontOfSize(CGFloat fontSize)
{
    return make<UIFont>(NSSTR(".HelveticaNeueInterface-MediumP4"), fontSize);
}

Ref<UIFont> UIFont::italicSystemFontOfSize(CGFloat fontSize)
{
    return make<UIFont>(NSSTR(".HelveticaNeueInterface-Italic"), fontSize);
}

Ref<UIFont> UIFont::fontWithSize(CGFloat fontSize) const
{
    return make<UIFont>(name(), fontSize);
}

Ref<NSString> UIFont::familyName() const
{
    return CTFontCopyFamilyName(this);
}

CGFloat UIFont::ascender() const
{
    return CTFontGetAscent(this);
}

CGFloat UIFont::descender() const
{
    return -CTFontGetDescent(this);
}

CGFloat UIFont::capHeight() const
{
    return CTFontGetCapHeight(this);
}

CGFloat UIFont::xHeight() const
{
    return CTFontGetXHeight(this);
}

CGFloat UIFont::leading() const
{
    return CTFontGetLeading(this);
}

CGFloat UIFont::lineHeight() const
{
    return ascender() - descender() + leading();
}

Ref<NSString> UIFont::description() const
{
    CTFontSymbolicTraits traits = CTFontGetSymbolicTraits(this);
    return NSString::stringWithFormat("<UIFont: %p> font-family: \"%@\"; font-weight: %s; font-style: %s; font-size: %.2fpt", this, familyName().get(),
        traits & kCTFontBoldTrait ? "bold" : "normal", traits & kCTFontItalicTrait ? "italic" : "normal", static_cast<double>(pointSize()));
}
