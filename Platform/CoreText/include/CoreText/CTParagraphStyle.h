// CTParagraphStyle.h: paragraph settings read by the typesetter and frames.
//
// A style is read at the first character of each paragraph. Immutable;
// any thread. The settings live in one record (CTParagraphSettings) that
// UIKit's NSParagraphStyle shares, so the text system reads either under
// the shared attribute name. docs/UI.md ("Text layout") gives the rules
// each setting follows.
#pragma once

#include <CoreFoundation/CFBase.h>
#include <CoreGraphics/CGBase.h>
#include <ObjC/NSObject.h>

#include <cstdint>

enum CTTextAlignment : uint8_t {
    kCTTextAlignmentLeft = 0,
    kCTTextAlignmentRight = 1,
    kCTTextAlignmentCenter = 2,
    kCTTextAlignmentJustified = 3,
    kCTTextAlignmentNatural = 4,
    kCTLeftTextAlignment = kCTTextAlignmentLeft,
    kCTRightTextAlignment = kCTTextAlignmentRight,
    kCTCenterTextAlignment = kCTTextAlignmentCenter,
    kCTJustifiedTextAlignment = kCTTextAlignmentJustified,
    kCTNaturalTextAlignment = kCTTextAlignmentNatural,
};

enum CTLineBreakMode : uint8_t {
    kCTLineBreakByWordWrapping = 0,
    kCTLineBreakByCharWrapping = 1,
    kCTLineBreakByClipping = 2,
    kCTLineBreakByTruncatingHead = 3,
    kCTLineBreakByTruncatingTail = 4,
    kCTLineBreakByTruncatingMiddle = 5,
};

enum CTWritingDirection : int8_t {
    kCTWritingDirectionNatural = -1,
    kCTWritingDirectionLeftToRight = 0,
    kCTWritingDirectionRightToLeft = 1,
};

enum CTParagraphStyleSpecifier : uint32_t {
    kCTParagraphStyleSpecifierAlignment = 0,
    kCTParagraphStyleSpecifierFirstLineHeadIndent = 1,
    kCTParagraphStyleSpecifierHeadIndent = 2,
    kCTParagraphStyleSpecifierTailIndent = 3,
    kCTParagraphStyleSpecifierTabStops = 4,
    kCTParagraphStyleSpecifierDefaultTabInterval = 5,
    kCTParagraphStyleSpecifierLineBreakMode = 6,
    kCTParagraphStyleSpecifierLineHeightMultiple = 7,
    kCTParagraphStyleSpecifierMaximumLineHeight = 8,
    kCTParagraphStyleSpecifierMinimumLineHeight = 9,
    kCTParagraphStyleSpecifierLineSpacing = 10,
    kCTParagraphStyleSpecifierParagraphSpacing = 11,
    kCTParagraphStyleSpecifierParagraphSpacingBefore = 12,
    kCTParagraphStyleSpecifierBaseWritingDirection = 13,
    kCTParagraphStyleSpecifierMaximumLineSpacing = 14,
    kCTParagraphStyleSpecifierMinimumLineSpacing = 15,
    kCTParagraphStyleSpecifierLineSpacingAdjustment = 16,
    kCTParagraphStyleSpecifierCount = 17,
};

struct CTParagraphStyleSetting {
    CTParagraphStyleSpecifier spec;
    size_t valueSize;
    const void* value;
};

// Every setting, at the platform's defaults.
struct CTParagraphSettings {
    CTTextAlignment alignment { kCTTextAlignmentNatural };
    CGFloat firstLineHeadIndent { 0 };
    CGFloat headIndent { 0 };
    // Positive: the line's end measured from the leading margin; zero or
    // negative: from the trailing margin.
    CGFloat tailIndent { 0 };
    CGFloat defaultTabInterval { 0 };
    CTLineBreakMode lineBreakMode { kCTLineBreakByWordWrapping };
    CGFloat lineHeightMultiple { 0 };
    CGFloat maximumLineHeight { 0 }; // 0: no maximum
    CGFloat minimumLineHeight { 0 };
    CGFloat lineSpacing { 0 };
    CGFloat paragraphSpacing { 0 };
    CGFloat paragraphSpacingBefore { 0 };
    CTWritingDirection baseWritingDirection { kCTWritingDirectionNatural };
    CGFloat maximumLineSpacing { 0 }; // 0: no maximum
    CGFloat minimumLineSpacing { 0 };
    CGFloat lineSpacingAdjustment { 0 };
};

class CTParagraphStyle : public NSObject, public NSCopying {
    OBJC_CLASS(CTParagraphStyle, NSObject, NSCopying)
public:
    explicit CTParagraphStyle(const CTParagraphSettings& settings);
    ~CTParagraphStyle() override;

    const CTParagraphSettings& settings() const { return m_settings; }

    bool isEqual(const NSObject* other) const override;
    NSUInteger hash() const override;
    Ref<NSObject> copyWithZone() const override;

protected:
    CTParagraphSettings m_settings;
};
using CTParagraphStyleRef = CTParagraphStyle*;

// Settings with an unknown specifier or a value of the wrong size are
// skipped. A null array with count 0 gives the defaults.
Ref<CTParagraphStyle> CTParagraphStyleCreate(const CTParagraphStyleSetting* settings, size_t settingCount);
Ref<CTParagraphStyle> CTParagraphStyleCreateCopy(CTParagraphStyleRef paragraphStyle);
// Writes the setting's value (the default when the style does not set it);
// false for a null style, an unknown specifier, the tab stops or a buffer
// of the wrong size.
bool CTParagraphStyleGetValueForSpecifier(CTParagraphStyleRef paragraphStyle, CTParagraphStyleSpecifier spec, size_t valueBufferSize, void* valueBuffer);
