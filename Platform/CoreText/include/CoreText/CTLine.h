// CTLine.h: one line of shaped text, its runs in visual order (left to
// right). Lines are immutable and may be used from any thread.
//
// A line's width is the sum of its glyphs' advances, trailing white space
// included; its ascent, descent and leading are the largest of its runs.
// docs/UI.md ("Text layout") gives the truncation rules.
#pragma once

#include <CoreFoundation/CFBase.h>
#include <CoreGraphics/CGContext.h>
#include <CoreGraphics/CGGeometry.h>
#include <ObjC/NSObject.h>

#include <memory>

class CTRun;
class CTShapedText;
class NSArray;
class NSAttributedString;

enum CTLineTruncationType : uint32_t {
    kCTLineTruncationStart = 0,
    kCTLineTruncationEnd = 1,
    kCTLineTruncationMiddle = 2,
};

class CTLine : public NSObject {
    OBJC_CLASS(CTLine, NSObject)
public:
    CTLine();
    ~CTLine() override;

    // Filled by the typesetter before the line is shared.
    Ref<NSArray> runs;
    CFRange stringRange;
    double width { 0 };
    double trailingWhitespaceWidth { 0 };
    CGFloat ascent { 0 };
    CGFloat descent { 0 };
    CGFloat leading { 0 };
    bool isRightToLeft { false }; // the paragraph's direction
    CFIndex glyphCount { 0 };
    // The shaped text the line was cut from (truncation and justification
    // rebuild from it); null for a token-only line.
    std::shared_ptr<const CTShapedText> source;
};
using CTLineRef = CTLine*;

// A line of the whole string, as typeset without a width. Nil for nil.
Ref<CTLine> CTLineCreateWithAttributedString(const NSAttributedString* string);
// The line cut to `width` with the token in place of what was cut (see
// docs/UI.md). The line itself (a new reference) when it fits; nil when
// the token alone is wider than the width. A nil token cuts without one.
Ref<CTLine> CTLineCreateTruncatedLine(CTLineRef line, double width, CTLineTruncationType truncationType, CTLineRef truncationToken);
// The line with the room up to `justificationWidth` spread over its spaces
// (factor 1; a factor of 0 or a line without spaces gives the line).
Ref<CTLine> CTLineCreateJustifiedLine(CTLineRef line, CGFloat justificationFactor, double justificationWidth);

CFIndex CTLineGetGlyphCount(CTLineRef line);
// The line's runs (CTRun), left to right; owned by the line.
NSArray* CTLineGetGlyphRuns(CTLineRef line);
CFRange CTLineGetStringRange(CTLineRef line);
// The offset that places the line's text (trailing white space excluded)
// flush left (0), centred (0.5) or right (1) in `flushWidth`.
double CTLineGetPenOffsetForFlush(CTLineRef line, CGFloat flushFactor, double flushWidth);
// Draws the runs at the context's text position (the line's origin).
void CTLineDraw(CTLineRef line, CGContextRef context);
// Width; the metrics through the pointers (each may be null). 0 for null.
double CTLineGetTypographicBounds(CTLineRef line, CGFloat* ascent, CGFloat* descent, CGFloat* leading);
double CTLineGetTrailingWhitespaceWidth(CTLineRef line);
// The rectangle from the origin covering the glyphs' advances, ascent and
// descent (the context is not read).
CGRect CTLineGetImageBounds(CTLineRef line, CGContextRef context);
// The string index of the caret position nearest to x (y is ignored);
// -1 (kCFNotFound) for a null line.
CFIndex CTLineGetStringIndexForPosition(CTLineRef line, CGPoint position);
// The x of the caret before the character at `charIndex` (its leading
// edge: the left for a left-to-right character, the right for a
// right-to-left one); the other edge through `secondaryOffset`. An index
// at or past the end gives the line's end.
CGFloat CTLineGetOffsetForStringIndex(CTLineRef line, CFIndex charIndex, CGFloat* secondaryOffset);
