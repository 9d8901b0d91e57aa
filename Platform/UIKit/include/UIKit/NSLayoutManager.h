// NSLayoutManager.h: lays the text of a text storage out in text containers
// and draws it, over Core Text.
//
// Glyphs here are the text's UTF-16 units, one glyph per unit, so glyph
// and character indexes and ranges are the same; a glyph's value is the
// font's glyph for the unit (0 for a half of a surrogate pair after the
// first). Glyph generation asks the delegate first (the glyph hook); a
// glyph marked a control character then takes the action the delegate
// chooses; a whitespace action takes the width of the delegate's bounding
// box, asked once per glyph with the container's width and the font's line
// height as the proposed fragment and a zero glyph position (the box is
// asked before lines are placed). Layout is lazy: any query lays out what
// changed. Only the first text container is laid out. docs/UI.md ("Text
// layout") gives the rules. One thread at a time, with its storage and
// containers.
#pragma once

#include <CoreGraphics/CGFont.h>
#include <CoreGraphics/CGGeometry.h>
#include <Foundation/NSRange.h>
#include <ObjC/Id.h>
#include <ObjC/NSObject.h>
#include <ObjC/Weak.h>

#include <functional>
#include <memory>
#include <vector>

class NSLayoutManager;
class NSTextContainer;
class NSTextStorage;
class TextLayout;
class UIFont;

enum NSGlyphProperty : NSInteger {
    NSGlyphPropertyNull = 1 << 0,
    NSGlyphPropertyControlCharacter = 1 << 1,
    NSGlyphPropertyElastic = 1 << 2,
    NSGlyphPropertyNonBaseCharacter = 1 << 3,
};

enum NSControlCharacterAction : NSInteger {
    NSControlCharacterActionZeroAdvancement = 1 << 0,
    NSControlCharacterActionWhitespace = 1 << 1,
    NSControlCharacterActionHorizontalTab = 1 << 2,
    NSControlCharacterActionLineBreak = 1 << 3,
    NSControlCharacterActionParagraphBreak = 1 << 4,
    NSControlCharacterActionContainerBreak = 1 << 5,
};

class NSLayoutManagerDelegate {
    OBJC_PROTOCOL(NSLayoutManagerDelegate)
public:
    virtual ~NSLayoutManagerDelegate() = default;
    // The number of glyphs the delegate handed over itself with setGlyphs
    // (0: the layout manager's own glyphs stand).
    virtual NSUInteger layoutManagerShouldGenerateGlyphs(NSLayoutManager*, const CGGlyph* glyphs, const NSGlyphProperty* properties, const NSUInteger* characterIndexes, UIFont* font, NSRange glyphRange) { return 0; }
    virtual NSControlCharacterAction layoutManagerShouldUseAction(NSLayoutManager*, NSControlCharacterAction action, NSUInteger characterIndex) { return action; }
    virtual CGRect layoutManagerBoundingBoxForControlGlyphAtIndex(NSLayoutManager*, NSUInteger glyphIndex, NSTextContainer*, CGRect proposedLineFragment, CGPoint glyphPosition, NSUInteger characterIndex) { return CGRectZero; }
};
OBJC_METHOD_SELECTORS(NSLayoutManagerDelegate,
    (layoutManagerShouldGenerateGlyphs, "layoutManager:shouldGenerateGlyphs:properties:characterIndexes:font:forGlyphRange:"),
    (layoutManagerShouldUseAction, "layoutManager:shouldUseAction:forControlCharacterAtIndex:"),
    (layoutManagerBoundingBoxForControlGlyphAtIndex, "layoutManager:boundingBoxForControlGlyphAtIndex:forTextContainer:proposedLineFragment:glyphPosition:characterIndex:"))

class NSLayoutManager : public NSObject {
    OBJC_CLASS(NSLayoutManager, NSObject)
public:
    NSLayoutManager();
    ~NSLayoutManager() override;

    // The storage that keeps this layout manager (set by addLayoutManager).
    Ref<NSTextStorage> textStorage() const;
    void setTextStorage(NSTextStorage* textStorage);
    void addTextContainer(NSTextContainer* container);
    const std::vector<Ref<NSTextContainer>>& textContainers() const { return m_textContainers; }

    Id<NSLayoutManagerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const Id<NSLayoutManagerDelegate>& delegate);

    // Drops the layout (the storage and the containers call it on change).
    void invalidateLayout();
    void ensureLayoutForTextContainer(NSTextContainer* container);
    // The whole container is laid out whatever the rectangle.
    void ensureLayoutForBoundingRect(CGRect bounds, NSTextContainer* container);

    // Glyphs as the glyph hook hands them over: replaces the properties
    // (and glyphs) of the range.
    void setGlyphs(const CGGlyph* glyphs, const NSGlyphProperty* properties, const NSUInteger* characterIndexes, UIFont* font, NSRange glyphRange);
    NSUInteger numberOfGlyphs();
    CGGlyph CGGlyphAtIndex(NSUInteger glyphIndex);
    NSGlyphProperty propertyForGlyphAtIndex(NSUInteger glyphIndex);
    NSUInteger characterIndexForGlyphAtIndex(NSUInteger glyphIndex) { return glyphIndex; }
    NSUInteger glyphIndexForCharacterAtIndex(NSUInteger characterIndex) { return characterIndex; }
    // The ranges cut to the text.
    NSRange glyphRangeForCharacterRange(NSRange characterRange, NSRange* actualCharacterRange);
    NSRange characterRangeForGlyphRange(NSRange glyphRange, NSRange* actualGlyphRange);

    // The glyphs placed in the container.
    NSRange glyphRangeForTextContainer(NSTextContainer* container);
    // The glyphs of the lines whose bands meet the rectangle.
    NSRange glyphRangeForBoundingRect(CGRect bounds, NSTextContainer* container);
    // The rectangle the placed lines' text takes (their used rectangles).
    CGRect usedRectForTextContainer(NSTextContainer* container);
    // The line holding the glyph: its band across the container, and its
    // text; the line's glyph range through `effectiveGlyphRange`. Zero
    // rectangles for a glyph not placed.
    CGRect lineFragmentRectForGlyphAtIndex(NSUInteger glyphIndex, NSRange* effectiveGlyphRange);
    CGRect lineFragmentUsedRectForGlyphAtIndex(NSUInteger glyphIndex, NSRange* effectiveGlyphRange);
    // The lines holding glyphs of the range, top first: band, used
    // rectangle, container, the line's glyph range; set the flag to stop.
    void enumerateLineFragmentsForGlyphRange(NSRange glyphRange, const std::function<void(CGRect rect, CGRect usedRect, NSTextContainer* container, NSRange glyphRange, bool* stop)>& block);
    // The union of the glyphs' boxes: from each glyph's caret to the next,
    // the height of its line.
    CGRect boundingRectForGlyphRange(NSRange glyphRange, NSTextContainer* container);
    // The glyph under or nearest the point (the line nearest in y, then the
    // glyph whose box is nearest in x).
    NSUInteger glyphIndexForPoint(CGPoint point, NSTextContainer* container);
    // A line after the text when it is empty or ends with a line break:
    // below the last line, the width of the container, the height of the
    // font at the end. Zero otherwise.
    CGRect extraLineFragmentRect();

    // Draw into the current UIGraphics context (y down) with the
    // container's corner at `origin`.
    void drawBackgroundForGlyphRange(NSRange glyphRange, CGPoint origin);
    void drawGlyphsForGlyphRange(NSRange glyphRange, CGPoint origin);

private:
    const TextLayout* layout();
    void generateGlyphs();

    Weak<NSTextStorage> m_textStorage;
    std::vector<Ref<NSTextContainer>> m_textContainers;
    WeakId<NSLayoutManagerDelegate> m_delegate;
    std::vector<CGGlyph> m_glyphs;
    std::vector<NSGlyphProperty> m_properties;
    bool m_hasGlyphs { false };
    std::unique_ptr<TextLayout> m_layout;
};
