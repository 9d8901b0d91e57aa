// NSMutableParagraphStyle.h: a paragraph style whose settings can be
// changed. Text that carries one reads the settings when it is laid out, so
// changing the style later does not change text already laid out. One
// thread at a time.
#pragma once

#include <UIKit/NSParagraphStyle.h>

class NSMutableParagraphStyle : public NSParagraphStyle {
    OBJC_CLASS(NSMutableParagraphStyle, NSParagraphStyle)
public:
    NSMutableParagraphStyle();
    explicit NSMutableParagraphStyle(const CTParagraphSettings& settings);
    ~NSMutableParagraphStyle() override;

    void setAlignment(NSTextAlignment alignment) { m_settings.alignment = NSTextAlignmentToCTTextAlignment(alignment); }
    void setFirstLineHeadIndent(CGFloat indent) { m_settings.firstLineHeadIndent = indent; }
    void setHeadIndent(CGFloat indent) { m_settings.headIndent = indent; }
    void setTailIndent(CGFloat indent) { m_settings.tailIndent = indent; }
    // A value outside the enumeration gives word wrapping.
    void setLineBreakMode(NSLineBreakMode mode);
    void setLineHeightMultiple(CGFloat multiple) { m_settings.lineHeightMultiple = multiple; }
    void setMaximumLineHeight(CGFloat height) { m_settings.maximumLineHeight = height; }
    void setMinimumLineHeight(CGFloat height) { m_settings.minimumLineHeight = height; }
    void setLineSpacing(CGFloat spacing) { m_settings.lineSpacing = spacing; }
    void setParagraphSpacing(CGFloat spacing) { m_settings.paragraphSpacing = spacing; }
    void setParagraphSpacingBefore(CGFloat spacing) { m_settings.paragraphSpacingBefore = spacing; }
    void setBaseWritingDirection(NSWritingDirection direction);
    void setDefaultTabInterval(CGFloat interval) { m_settings.defaultTabInterval = interval; }
    // setParagraphStyle:, every setting of the other style (nil: the
    // defaults).
    void setParagraphStyle(const NSParagraphStyle* style);
};
