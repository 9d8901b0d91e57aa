#include <CoreText/CTParagraphStyle.h>

#include <cstring>
#include <functional>

OBJC_REGISTER_CLASS(CTParagraphStyle)

CTParagraphStyle::CTParagraphStyle(const CTParagraphSettings& settings)
    : m_settings(settings)
{
}

CTParagraphStyle::~CTParagraphStyle() = default;

bool CTParagraphStyle::isEqual(const NSObject* other) const
{
    const auto* style = dyn_cast<CTParagraphStyle>(other);
    if (!style)
        return false;
    if (style == this)
        return true;
    const CTParagraphSettings& a = m_settings;
    const CTParagraphSettings& b = style->m_settings;
    return a.alignment == b.alignment && a.firstLineHeadIndent == b.firstLineHeadIndent && a.headIndent == b.headIndent
        && a.tailIndent == b.tailIndent && a.defaultTabInterval == b.defaultTabInterval && a.lineBreakMode == b.lineBreakMode
        && a.lineHeightMultiple == b.lineHeightMultiple && a.maximumLineHeight == b.maximumLineHeight
        && a.minimumLineHeight == b.minimumLineHeight && a.lineSpacing == b.lineSpacing && a.paragraphSpacing == b.paragraphSpacing
        && a.paragraphSpacingBefore == b.paragraphSpacingBefore && a.baseWritingDirection == b.baseWritingDirection
        && a.maximumLineSpacing == b.maximumLineSpacing && a.minimumLineSpacing == b.minimumLineSpacing
        && a.lineSpacingAdjustment == b.lineSpacingAdjustment;
}

NSUInteger CTParagraphStyle::hash() const
{
    return static_cast<NSUInteger>(m_settings.alignment) * 31 + static_cast<NSUInteger>(m_settings.lineBreakMode) * 7
        + static_cast<NSUInteger>(std::hash<CGFloat>()(m_settings.minimumLineHeight + m_settings.lineSpacing + m_settings.headIndent));
}

Ref<NSObject> CTParagraphStyle::copyWithZone() const
{
    return make<CTParagraphStyle>(m_settings);
}

namespace {

// Where each specifier's value sits in the record, and its size.
struct Field {
    size_t offset;
    size_t size;
};

bool fieldFor(CTParagraphStyleSpecifier spec, Field& field)
{
    switch (spec) {
    case kCTParagraphStyleSpecifierAlignment:
        field = { offsetof(CTParagraphSettings, alignment), sizeof(CTTextAlignment) };
        return true;
    case kCTParagraphStyleSpecifierFirstLineHeadIndent:
        field = { offsetof(CTParagraphSettings, firstLineHeadIndent), sizeof(CGFloat) };
        return true;
    case kCTParagraphStyleSpecifierHeadIndent:
        field = { offsetof(CTParagraphSettings, headIndent), sizeof(CGFloat) };
        return true;
    case kCTParagraphStyleSpecifierTailIndent:
        field = { offsetof(CTParagraphSettings, tailIndent), sizeof(CGFloat) };
        return true;
    case kCTParagraphStyleSpecifierDefaultTabInterval:
        field = { offsetof(CTParagraphSettings, defaultTabInterval), sizeof(CGFloat) };
        return true;
    case kCTParagraphStyleSpecifierLineBreakMode:
        field = { offsetof(CTParagraphSettings, lineBreakMode), sizeof(CTLineBreakMode) };
        return true;
    case kCTParagraphStyleSpecifierLineHeightMultiple:
        field = { offsetof(CTParagraphSettings, lineHeightMultiple), sizeof(CGFloat) };
        return true;
    case kCTParagraphStyleSpecifierMaximumLineHeight:
        field = { offsetof(CTParagraphSettings, maximumLineHeight), sizeof(CGFloat) };
        return true;
    case kCTParagraphStyleSpecifierMinimumLineHeight:
        field = { offsetof(CTParagraphSettings, minimumLineHeight), sizeof(CGFloat) };
        return true;
    case kCTParagraphStyleSpecifierLineSpacing:
        field = { offsetof(CTParagraphSettings, lineSpacing), sizeof(CGFloat) };
        return true;
    case kCTParagraphStyleSpecifierParagraphSpacing:
        field = { offsetof(CTParagraphSettings, paragraphSpacing), sizeof(CGFloat) };
        return true;
    case kCTParagraphStyleSpecifierParagraphSpacingBefore:
        field = { offsetof(CTParagraphSettings, paragraphSpacingBefore), sizeof(CGFloat) };
        return true;
    case kCTParagraphStyleSpecifierBaseWritingDirection:
        field = { offsetof(CTParagraphSettings, baseWritingDirection), sizeof(CTWritingDirection) };
        return true;
    case kCTParagraphStyleSpecifierMaximumLineSpacing:
        field = { offsetof(CTParagraphSettings, maximumLineSpacing), sizeof(CGFloat) };
        return true;
    case kCTParagraphStyleSpecifierMinimumLineSpacing:
        field = { offsetof(CTParagraphSettings, minimumLineSpacing), sizeof(CGFloat) };
        return true;
    case kCTParagraphStyleSpecifierLineSpacingAdjustment:
        field = { offsetof(CTParagraphSettings, lineSpacingAdjustment), sizeof(CGFloat) };
        return true;
    case kCTParagraphStyleSpecifierTabStops:
    case kCTParagraphStyleSpecifierCount:
        return false;
    }
    return false;
}

}

Ref<CTParagraphStyle> CTParagraphStyleCreate(const CTParagraphStyleSetting* settings, size_t settingCount)
{
    CTParagraphSettings record;
    for (size_t i = 0; settings && i < settingCount; ++i) {
        Field field;
        if (!fieldFor(settings[i].spec, field) || settings[i].valueSize != field.size || !settings[i].value)
            continue;
        std::memcpy(reinterpret_cast<char*>(&record) + field.offset, settings[i].value, field.size);
    }
    return make<CTParagraphStyle>(record);
}

Ref<CTParagraphStyle> CTParagraphStyleCreateCopy(CTParagraphStyleRef paragraphStyle)
{
    return make<CTParagraphStyle>(paragraphStyle ? paragraphStyle->settings() : CTParagraphSettings());
}

bool CTParagraphStyleGetValueForSpecifier(CTParagraphStyleRef paragraphStyle, CTParagraphStyleSpecifier spec, size_t valueBufferSize, void* valueBuffer)
{
    Field field;
    if (!paragraphStyle || !valueBuffer || !fieldFor(spec, field) || valueBufferSize != field.size)
        return false;
    std::memcpy(valueBuffer, reinterpret_cast<const char*>(&paragraphStyle->settings()) + field.offset, field.size);
    return true;
}
