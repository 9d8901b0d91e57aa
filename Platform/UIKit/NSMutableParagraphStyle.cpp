#include <UIKit/NSMutableParagraphStyle.h>

OBJC_REGISTER_CLASS(NSMutableParagraphStyle)

NSMutableParagraphStyle::NSMutableParagraphStyle() = default;

NSMutableParagraphStyle::NSMutableParagraphStyle(const CTParagraphSettings& settings)
    : NSParagraphStyle(settings)
{
}

NSMutableParagraphStyle::~NSMutableParagraphStyle() = default;

void NSMutableParagraphStyle::setLineBreakMode(NSLineBreakMode mode)
{
    bool isKnown = mode >= NSLineBreakByWordWrapping && mode <= NSLineBreakByTruncatingMiddle;
    m_settings.lineBreakMode = isKnown ? static_cast<CTLineBreakMode>(mode) : kCTLineBreakByWordWrapping;
}

void NSMutableParagraphStyle::setBaseWritingDirection(NSWritingDirection direction)
{
    bool isKnown = direction >= NSWritingDirectionNatural && direction <= NSWritingDirectionRightToLeft;
    m_settings.baseWritingDirection = isKnown ? static_cast<CTWritingDirection>(direction) : kCTWritingDirectionNatural;
}

void NSMutableParagraphStyle::setParagraphStyle(const NSParagraphStyle* style)
{
    m_settings = style ? style->settings() : CTParagraphSettings();
}
