#include <CoreText/CTFont.h>

#include <CoreText/CTStringAttributes.h>

#include <Foundation/NSString.h>

#include <functional>

OBJC_REGISTER_CLASS(CTFont)

NSString* const kCTFontAttributeName = NSString::constantString("NSFont");

static constexpr CGFloat kDefaultFontSize = 12;

CTFont::CTFont(NSString* name, CGFloat size, const CGAffineTransform& matrix)
    : m_name(name->copy())
    , m_size(size)
    , m_matrix(matrix)
{
}

CTFont::~CTFont() = default;

bool CTFont::isEqual(const NSObject* other) const
{
    const auto* font = dyn_cast<CTFont>(other);
    return font && (font == this || (m_name->isEqualToString(font->m_name) && m_size == font->m_size && CGAffineTransformEqualToTransform(m_matrix, font->m_matrix)));
}

NSUInteger CTFont::hash() const
{
    return m_name->hash() ^ static_cast<NSUInteger>(std::hash<CGFloat>()(m_size));
}

Ref<NSString> CTFont::description() const
{
    return NSString::stringWithFormat("<CTFont: %p> name: %@ size: %.2f", this, m_name.get(), static_cast<double>(m_size));
}

Ref<CTFont> CTFontCreateWithName(NSString* name, CGFloat size, const CGAffineTransform* matrix)
{
    if (!name)
        return nullptr;
    return make<CTFont>(name, size > 0 ? size : kDefaultFontSize, matrix ? *matrix : CGAffineTransformIdentity);
}

Ref<NSString> CTFontCopyPostScriptName(CTFontRef font)
{
    return font ? Ref<NSString>(font->name()) : nullptr;
}

CGFloat CTFontGetSize(CTFontRef font)
{
    return font ? font->size() : 0;
}

CGAffineTransform CTFontGetMatrix(CTFontRef font)
{
    return font ? font->matrix() : CGAffineTransformIdentity;
}
