// NSStringDrawing.h: measuring and drawing strings and attributed strings
// in the interface's text attributes (the platform's NSString(UIStringDrawing)
// and NSAttributedString(NSStringDrawing) categories, as free functions with
// the receiver first).
//
// Text is laid out by Core Text. A nil string measures as zero and draws
// nothing; zero, negative or NaN sizes and widths count as zero, and
// CGFLOAT_MAX as unbounded. The forms with a font (the older family) give
// sizes rounded up to whole points; the forms with attributes give the
// exact sizes. Drawing goes into the current UIGraphics context (y down);
// without one it only measures. docs/UI.md ("String drawing") gives the
// rules. Any thread; each thread draws into its own context.
#pragma once

#include <UIKit/NSParagraphStyle.h>

#include <CoreGraphics/CGGeometry.h>

class NSAttributedString;
class NSDictionary;
class NSString;
class UIFont;

enum NSStringDrawingOptions : NSInteger {
    NSStringDrawingTruncatesLastVisibleLine = 1 << 5,
    NSStringDrawingUsesLineFragmentOrigin = 1 << 0,
    NSStringDrawingUsesFontLeading = 1 << 1,
    NSStringDrawingUsesDeviceMetrics = 1 << 3,
};

inline NSStringDrawingOptions operator|(NSStringDrawingOptions a, NSStringDrawingOptions b)
{
    return static_cast<NSStringDrawingOptions>(static_cast<NSInteger>(a) | static_cast<NSInteger>(b));
}

// What a measurement or drawing with a context found.
class NSStringDrawingContext : public NSObject {
    OBJC_CLASS(NSStringDrawingContext, NSObject)
public:
    NSStringDrawingContext();
    ~NSStringDrawingContext() override;

    // Always 1: text is never shrunk to fit (minimumScaleFactor is kept
    // and not read).
    CGFloat minimumScaleFactor() const { return m_minimumScaleFactor; }
    void setMinimumScaleFactor(CGFloat factor) { m_minimumScaleFactor = factor; }
    CGFloat actualScaleFactor() const { return 1; }
    // The rectangle the text took in the last call.
    CGRect totalBounds() const { return m_totalBounds; }
    void setTotalBounds(CGRect bounds) { m_totalBounds = bounds; }

private:
    CGFloat m_minimumScaleFactor { 0 };
    CGRect m_totalBounds { { 0, 0 }, { 0, 0 } };
};

// MARK: Strings with a font

// sizeWithFont:: one line, line breaks take no room.
CGSize sizeWithFont(NSString* string, UIFont* font);
// sizeWithFont:forWidth:lineBreakMode:: one line cut at the width by the
// mode (wrapping keeps the words or clusters that fit, clipping the whole
// text clipped to the width, the truncating modes cut it with "…").
CGSize sizeWithFont(NSString* string, UIFont* font, CGFloat width, NSLineBreakMode lineBreakMode);
// sizeWithFont:constrainedToSize:(lineBreakMode:): the text wrapped at
// words (clusters for char wrapping) in the size; the last line that fits
// is cut by the truncating modes.
CGSize sizeWithFont(NSString* string, UIFont* font, CGSize size, NSLineBreakMode lineBreakMode = NSLineBreakByWordWrapping);

// drawAtPoint:withFont: and drawAtPoint:forWidth:withFont:lineBreakMode::
// one line whose top-left corner is the point; the size drawn.
CGSize drawAtPoint(NSString* string, CGPoint point, UIFont* font);
CGSize drawAtPoint(NSString* string, CGPoint point, CGFloat width, UIFont* font, NSLineBreakMode lineBreakMode);
// drawInRect:withFont:(lineBreakMode:(alignment:)): laid out as
// sizeWithFont:constrainedToSize:lineBreakMode:, aligned in the rectangle's
// width; the size drawn.
CGSize drawInRect(NSString* string, CGRect rect, UIFont* font, NSLineBreakMode lineBreakMode = NSLineBreakByWordWrapping, NSTextAlignment alignment = NSTextAlignmentLeft);

// MARK: Strings with attributes

// sizeWithAttributes:: each paragraph on its own line, nothing wraps.
CGSize sizeWithAttributes(NSString* string, NSDictionary* attributes);
// boundingRectWithSize:options:attributes:context:: with
// NSStringDrawingUsesLineFragmentOrigin, the text laid out in the size
// (paragraph styles' modes; NSStringDrawingTruncatesLastVisibleLine cuts
// the last line that fits) and the rectangle from (0, 0); without it, one
// line and the rectangle from its baseline (y = -ascent). Context may be
// null.
CGRect boundingRectWithSize(NSString* string, CGSize size, NSStringDrawingOptions options, NSDictionary* attributes, NSStringDrawingContext* context);
// drawAtPoint:withAttributes: and drawInRect:withAttributes:: as
// sizeWithAttributes: from the point, as boundingRect (line fragment
// origin) in the rectangle.
void drawAtPoint(NSString* string, CGPoint point, NSDictionary* attributes);
void drawInRect(NSString* string, CGRect rect, NSDictionary* attributes);
// drawWithRect:options:attributes:context:: as the bounding rectangle with
// the same options, from the rectangle's origin (its baseline without
// NSStringDrawingUsesLineFragmentOrigin).
void drawWithRect(NSString* string, CGRect rect, NSStringDrawingOptions options, NSDictionary* attributes, NSStringDrawingContext* context);

// MARK: Attributed strings

CGSize size(const NSAttributedString* string);
CGRect boundingRectWithSize(const NSAttributedString* string, CGSize size, NSStringDrawingOptions options, NSStringDrawingContext* context);
void drawAtPoint(const NSAttributedString* string, CGPoint point);
void drawInRect(const NSAttributedString* string, CGRect rect);
void drawWithRect(const NSAttributedString* string, CGRect rect, NSStringDrawingOptions options, NSStringDrawingContext* context);
