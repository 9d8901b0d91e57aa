// NSParagraphStyle.h: the text system's paragraph settings (alignment,
// indents, line breaks, heights and spacing), and the alignment and line
// break values.
//
// A paragraph style is a CTParagraphStyle holding the same settings, so Core
// Text lays out text that carries one under the shared attribute name
// ("NSParagraphStyle"). The text system reads the style at the first
// character of each paragraph; docs/UI.md ("Text layout") gives the rules.
// Immutable (the mutable subclass is one thread at a time); any thread.
#pragma once

#include <CoreText/CTParagraphStyle.h>

enum NSLineBreakMode : NSInteger {
    NSLineBreakByWordWrapping = 0,
    NSLineBreakByCharWrapping = 1,
    NSLineBreakByClipping = 2,
    NSLineBreakByTruncatingHead = 3,
    NSLineBreakByTruncatingTail = 4,
    NSLineBreakByTruncatingMiddle = 5,
};

// The interface's numbering, which differs from Core Text's for centre and
// right.
enum NSTextAlignment : NSInteger {
    NSTextAlignmentLeft = 0,
    NSTextAlignmentCenter = 1,
    NSTextAlignmentRight = 2,
    NSTextAlignmentJustified = 3,
    NSTextAlignmentNatural = 4,
};

enum NSWritingDirection : NSInteger {
    NSWritingDirectionNatural = -1,
    NSWritingDirectionLeftToRight = 0,
    NSWritingDirectionRightToLeft = 1,
};

CTTextAlignment NSTextAlignmentToCTTextAlignment(NSTextAlignment alignment);
NSTextAlignment NSTextAlignmentFromCTTextAlignment(CTTextAlignment alignment);

class NSMutableParagraphStyle;

class NSParagraphStyle : public CTParagraphStyle, public NSMutableCopying {
    OBJC_CLASS(NSParagraphStyle, CTParagraphStyle, NSMutableCopying)
public:
    // Every setting at its default: natural alignment, word wrapping, no
    // indents, heights or spacing.
    NSParagraphStyle();
    explicit NSParagraphStyle(const CTParagraphSettings& settings);
    ~NSParagraphStyle() override;

    // The shared default style.
    static NSParagraphStyle* defaultParagraphStyle();

    NSTextAlignment alignment() const { return NSTextAlignmentFromCTTextAlignment(m_settings.alignment); }
    CGFloat firstLineHeadIndent() const { return m_settings.firstLineHeadIndent; }
    CGFloat headIndent() const { return m_settings.headIndent; }
    CGFloat tailIndent() const { return m_settings.tailIndent; }
    NSLineBreakMode lineBreakMode() const { return static_cast<NSLineBreakMode>(m_settings.lineBreakMode); }
    CGFloat lineHeightMultiple() const { return m_settings.lineHeightMultiple; }
    CGFloat maximumLineHeight() const { return m_settings.maximumLineHeight; }
    CGFloat minimumLineHeight() const { return m_settings.minimumLineHeight; }
    CGFloat lineSpacing() const { return m_settings.lineSpacing; }
    CGFloat paragraphSpacing() const { return m_settings.paragraphSpacing; }
    CGFloat paragraphSpacingBefore() const { return m_settings.paragraphSpacingBefore; }
    NSWritingDirection baseWritingDirection() const { return static_cast<NSWritingDirection>(m_settings.baseWritingDirection); }
    CGFloat defaultTabInterval() const { return m_settings.defaultTabInterval; }

    // An immutable style (the receiver itself when it is immutable), or a
    // mutable one, with the same settings.
    Ref<NSObject> copyWithZone() const override;
    Ref<NSObject> mutableCopyWithZone() const override;
    Ref<NSMutableParagraphStyle> mutableCopy() const;
};
