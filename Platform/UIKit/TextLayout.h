// TextLayout.h: interface text laid out by Core Text, for the string
// drawing and the layout manager. Private to UIKit.
//
// The text's attributes are the interface's (NSTextAttributes.h); the
// layout gives Core Text the colours it reads (coreTextString) and lays the
// text out with a framesetter in a container whose top-left corner is the
// origin, y down. Lines keep Core Text's lines; the interface's additions
// (backgrounds, shadows, strikethrough, baseline offsets) are drawn here.
// docs/UI.md ("Text layout", "String drawing and the layout manager"). A layout is
// immutable once made and may be read and drawn from any thread.
#pragma once

#include <UIKit/NSParagraphStyle.h>

#include <CoreGraphics/CGContext.h>
#include <CoreGraphics/CGGeometry.h>
#include <CoreText/CTLine.h>
#include <Foundation/NSRange.h>

#include <vector>

class CTFramesetter;
class NSAttributedString;

class TextLayout {
public:
    enum class Breaking {
        // Each paragraph's own line break mode: clipping and the truncating
        // modes keep a paragraph on one line, cut at the width.
        ParagraphStyle,
        // Every paragraph wraps (at clusters for char wrapping, else at
        // words); when the text does not fit the height, the last line
        // placed is cut with the truncating mode of its paragraph (a
        // wrapping or clipping paragraph is not cut).
        WrapAndTruncateLastLine,
        // The whole text is one line (line breaks take no room), cut at the
        // width by the mode of its first paragraph: wrapping keeps the
        // words that fit, clipping keeps it whole, the truncating
        // modes cut it with "…".
        SingleLine,
    };

    struct Options {
        // A dimension of CGFLOAT_MAX is unbounded; zero, negative or not a
        // number is zero.
        CGSize size { CGFLOAT_MAX, CGFLOAT_MAX };
        Breaking breaking { Breaking::ParagraphStyle };
        // With ParagraphStyle: a text that does not fit the height has its
        // last line placed cut at the end (or as its truncating mode says).
        bool truncatesLastVisibleLine { false };
        // At most this many lines are placed (0: as many as fit); the text
        // left over counts as not fitting the height.
        NSInteger maximumNumberOfLines { 0 };
        // Room kept free at both ends of every line.
        CGFloat lineFragmentPadding { 0 };
        // Rectangles (in the container) no line crosses. A line takes the
        // widest free span beside them.
        std::vector<CGRect> exclusions;
    };

    struct Line {
        Ref<CTLine> line;
        // The baseline's start, from the container's top-left corner.
        CGPoint origin;
        // The band the line takes across the container, down to the next
        // line (the last: its leading).
        CGRect fragment;
        // Its text: from the first glyph, as wide as its glyphs without the
        // trailing white space, as high as the line and its leading.
        CGRect used;
        NSRange characterRange;
        // The head indent that applied (for the measured width).
        CGFloat indent { 0 };
    };

    // The text in the interface's attributes, as Core Text must see it:
    // colours as CGColors, a missing font as `defaultFont` (may be null:
    // Helvetica 12); with `colorFromContext`, glyphs without a colour of
    // their own draw in the context's fill colour; with `wrapsEverything`,
    // truncating and clipping paragraph styles wrap at words (the mode is
    // kept for cutting the last line).
    static Ref<NSAttributedString> coreTextString(const NSAttributedString* string, NSObject* defaultFont, bool colorFromContext, bool wrapsEverything);

    // Lays out `coreText` (made by coreTextString, or by the layout
    // manager). `framesetter` may be null or one made from `coreText`.
    TextLayout(const NSAttributedString* coreText, const Options& options, CTFramesetter* framesetter = nullptr);
    ~TextLayout();

    const std::vector<Line>& lines() const { return m_lines; }
    const NSAttributedString* coreText() const { return m_coreText.get(); }
    // The characters placed in lines.
    NSRange visibleRange() const { return m_visibleRange; }
    // The size the text takes: the widest line's text and head indent; the
    // last line's bottom (leading included).
    CGSize measuredSize() const { return m_measuredSize; }

    // Draws the lines' backgrounds and then their glyphs into a y-down
    // context with the container's corner at `origin`; only the glyphs of
    // `characters` when given. The context's state is kept.
    void draw(CGContextRef context, CGPoint origin) const;
    void drawBackgrounds(CGContextRef context, CGPoint origin, NSRange characters) const;
    void drawGlyphs(CGContextRef context, CGPoint origin, NSRange characters) const;

private:
    void layOutLines(const Options& options, CTFramesetter* framesetter);
    void layOutSingleLine(CTFramesetter* framesetter);
    void truncateLastLine(const Options& options);
    void drawRuns(CGContextRef context, CGPoint origin, NSRange characters, bool backgrounds) const;

    Ref<NSAttributedString> m_coreText;
    std::vector<Line> m_lines;
    NSRange m_visibleRange { 0, 0 };
    CGSize m_measuredSize { 0, 0 };
    CGFloat m_width { 0 };
    CGFloat m_padding { 0 };
};
