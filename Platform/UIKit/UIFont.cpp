#include <UIKit/UIFont.h>

#include <Foundation/NSString.h>

#include <functional>

OBJC_REGISTER_CLASS(UIFont)

UIFont::UIFont(NSString* fontName, CGFloat pointSize)
    : m_fontName(fontName->copy())
    , m_pointSize(pointSize)
{
}

UIFont::~UIFont() = default;

Ref<UIFont> UIFont::fontWithName(NSString* fontName, CGFloat fontSize)
{
    if (!fontName)
        return nullptr;
    return make<UIFont>(fontName, fontSize);
}

bool UIFont::isEqual(const NSObject* other) const
{
    const auto* font = dyn_cast<UIFont>(other);
    return font && (font == this || (m_fontName->isEqualToString(font->m_fontName) && m_pointSize == font->m_pointSize));
}

NSUInteger UIFont::hash() const
{
    return m_fontName->hash() ^ static_cast<NSUInteger>(std::hash<CGFloat>()(m_pointSize));
}
