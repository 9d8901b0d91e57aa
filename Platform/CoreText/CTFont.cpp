#include <CoreText/CTFont.h>

#include "CTFontRegistry.h"

#include <Foundation/NSString.h>

#include <functional>

OBJC_REGISTER_CLASS(CTFont)

static constexpr CGFloat kDefaultFontSize = 12;

CTFont::CTFont(NSString* name, CGFloat size, const CGAffineTransform& matrix)
    : m_name(name->copy())
    , m_size(size)
    , m_matrix(matrix)
    , m_description(CTFontRegistry::descriptionForName(name->utf8()))
    , m_hasNamedFace(m_description)
{
    if (!m_description)
        m_description = &CTFontRegistry::defaultDescription();
    m_scale = size / static_cast<CGFloat>(m_description->face->unitsPerEm());
}

CTFont::~CTFont() = default;

const CTFontFace& CTFont::face() const
{
    return *m_description->face;
}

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

Ref<CTFont> CTFontCreateCopyWithAttributes(CTFontRef font, CGFloat size, const CGAffineTransform* matrix, const void*)
{
    if (!font)
        return nullptr;
    return make<CTFont>(font->name(), size > 0 ? size : font->size(), matrix ? *matrix : font->matrix());
}

Ref<CTFont> CTFontCreateUIFontForLanguage(CTFontUIFontType type, CGFloat size, NSString*)
{
    NSString* name = type == kCTFontUIFontEmphasizedSystem ? NSSTR(".HelveticaNeueInterface-MediumP4") : NSSTR(".HelveticaNeueInterface-Regular");
    return CTFontCreateWithName(name, size, nullptr);
}

Ref<NSString> CTFontCopyPostScriptName(CTFontRef font)
{
    if (!font)
        return nullptr;
    if (!font->hasNamedFace())
        return font->name();
    return NSString::stringWithUTF8String(font->fontDescription().postScriptName);
}

Ref<NSString> CTFontCopyFamilyName(CTFontRef font)
{
    return font ? NSString::stringWithUTF8String(font->fontDescription().familyName) : nullptr;
}

Ref<NSString> CTFontCopyFullName(CTFontRef font)
{
    return font ? NSString::stringWithUTF8String(font->fontDescription().fullName) : nullptr;
}

Ref<NSString> CTFontCopyDisplayName(CTFontRef font)
{
    return CTFontCopyFullName(font);
}

CGFloat CTFontGetSize(CTFontRef font)
{
    return font ? font->size() : 0;
}

CGAffineTransform CTFontGetMatrix(CTFontRef font)
{
    return font ? font->matrix() : CGAffineTransformIdentity;
}

CGFloat CTFontGetAscent(CTFontRef font)
{
    return font ? static_cast<CGFloat>(font->face().ascender()) * font->scale() : 0;
}

CGFloat CTFontGetDescent(CTFontRef font)
{
    return font ? static_cast<CGFloat>(font->face().descender()) * font->scale() : 0;
}

CGFloat CTFontGetLeading(CTFontRef font)
{
    return font ? static_cast<CGFloat>(font->face().lineGap()) * font->scale() : 0;
}

CGFloat CTFontGetCapHeight(CTFontRef font)
{
    return font ? static_cast<CGFloat>(font->face().capHeight()) * font->scale() : 0;
}

CGFloat CTFontGetXHeight(CTFontRef font)
{
    return font ? static_cast<CGFloat>(font->face().xHeight()) * font->scale() : 0;
}

CGFloat CTFontGetUnderlinePosition(CTFontRef font)
{
    return font ? static_cast<CGFloat>(font->face().underlinePosition()) * font->scale() : 0;
}

CGFloat CTFontGetUnderlineThickness(CTFontRef font)
{
    return font ? static_cast<CGFloat>(font->face().underlineThickness()) * font->scale() : 0;
}

CGFloat CTFontGetSlantAngle(CTFontRef font)
{
    return font ? static_cast<CGFloat>(font->face().slantAngleTimes1000()) / 1000 : 0;
}

uint32_t CTFontGetUnitsPerEm(CTFontRef font)
{
    return font ? static_cast<uint32_t>(font->face().unitsPerEm()) : 0;
}

CFIndex CTFontGetGlyphCount(CTFontRef font)
{
    return font ? static_cast<CFIndex>(CGFontGetNumberOfGlyphs(font->face().cgFont())) : 0;
}

CTFontSymbolicTraits CTFontGetSymbolicTraits(CTFontRef font)
{
    if (!font)
        return CTFontSymbolicTraits(0);
    uint32_t traits = 0;
    const CTFontDescription& description = font->fontDescription();
    if (description.isBold)
        traits |= kCTFontBoldTrait;
    if (description.isItalic)
        traits |= kCTFontItalicTrait;
    if (description.familyName.find("Courier") != std::string::npos)
        traits |= kCTFontMonoSpaceTrait;
    if (font->face().hasColorGlyphs())
        traits |= kCTFontColorGlyphsTrait;
    return CTFontSymbolicTraits(traits);
}

Ref<CGFont> CTFontCopyGraphicsFont(CTFontRef font, void*)
{
    return font ? Ref<CGFont>(font->face().cgFont()) : nullptr;
}

bool CTFontGetGlyphsForCharacters(CTFontRef font, const uint16_t* characters, CGGlyph* glyphs, CFIndex count)
{
    if (!font || !characters || !glyphs || count <= 0)
        return false;
    bool all = true;
    for (CFIndex i = 0; i < count; ++i) {
        uint32_t codePoint = characters[i];
        bool isPair = codePoint >= 0xD800 && codePoint <= 0xDBFF && i + 1 < count && characters[i + 1] >= 0xDC00 && characters[i + 1] <= 0xDFFF;
        if (isPair)
            codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (characters[i + 1] - 0xDC00u);
        glyphs[i] = static_cast<CGGlyph>(font->face().glyphForCodePoint(codePoint));
        all = all && glyphs[i];
        if (isPair)
            glyphs[++i] = 0;
    }
    return all;
}

double CTFontGetAdvancesForGlyphs(CTFontRef font, CTFontOrientation, const CGGlyph* glyphs, CGSize* advances, CFIndex count)
{
    if (!font || !glyphs || count <= 0)
        return 0;
    double total = 0;
    for (CFIndex i = 0; i < count; ++i) {
        CGFloat advance = static_cast<CGFloat>(font->face().advanceForGlyph(glyphs[i])) * font->scale();
        if (advances)
            advances[i] = CGSizeMake(advance, 0);
        total += advance;
    }
    return total;
}
