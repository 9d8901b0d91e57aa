#include <UIKit/NSStringDrawing.h>

#include "TextLayout.h"

#include <UIKit/NSMutableParagraphStyle.h>
#include <UIKit/NSTextAttributes.h>
#include <UIKit/UIFont.h>
#include <UIKit/UIGraphics.h>

#include <Foundation/NSAttributedString.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSString.h>

#include <CoreText/CTFramesetter.h>

#include <algorithm>
#include <cmath>
#include <vector>

OBJC_REGISTER_CLASS(NSStringDrawingContext)

NSStringDrawingContext::NSStringDrawingContext() = default;
NSStringDrawingContext::~NSStringDrawingContext() = default;

static CGSize ceiled(CGSize size)
{
    return CGSizeMake(std::ceil(size.width), std::ceil(size.height));
}

// The string in the font, with a paragraph style when the mode or the
// alignment is not the default.
static Ref<NSAttributedString> fontString(NSString* string, UIFont* font, NSLineBreakMode mode, NSTextAlignment alignment)
{
    Ref<NSMutableDictionary> attributes = NSMutableDictionary::dictionary();
    if (font)
        attributes->setObject(font, NSFontAttributeName);
    Ref<NSMutableParagraphStyle> style = make<NSMutableParagraphStyle>();
    style->setLineBreakMode(mode);
    style->setAlignment(alignment);
    attributes->setObject(style.get(), NSParagraphStyleAttributeName);
    return NSAttributedString::create(string, attributes.get());
}

namespace {
// A string as Core Text sees it, shaped once.
struct ShapedString {
    Ref<NSAttributedString> source; // an immutable copy, the key
    bool wrapsEverything { false };
    Ref<NSAttributedString> coreText;
    Ref<CTFramesetter> framesetter;
};
}

// Text is usually measured and then drawn (or measured again at another
// size): each thread keeps its last few strings shaped. A string is found
// by equality, so a changed mutable string is shaped anew.
static ShapedString shapedString(const NSAttributedString* string, bool wrapsEverything)
{
    constexpr size_t kKept = 4;
    thread_local std::vector<ShapedString> kept;
    for (size_t i = 0; i < kept.size(); ++i) {
        if (kept[i].wrapsEverything != wrapsEverything || !kept[i].source->isEqual(string))
            continue;
        std::rotate(kept.begin(), kept.begin() + static_cast<long>(i), kept.begin() + static_cast<long>(i) + 1);
        return kept.front();
    }
    ShapedString shaped;
    shaped.source = NSAttributedString::create(string);
    shaped.wrapsEverything = wrapsEverything;
    shaped.coreText = TextLayout::coreTextString(shaped.source.get(), nullptr, false, wrapsEverything);
    shaped.framesetter = CTFramesetterCreateWithAttributedString(shaped.coreText.get());
    kept.insert(kept.begin(), shaped);
    if (kept.size() > kKept)
        kept.pop_back();
    return shaped;
}

static TextLayout layOut(const NSAttributedString* string, CGSize size, TextLayout::Breaking breaking, bool truncatesLastVisibleLine = false)
{
    TextLayout::Options options;
    options.size = size;
    options.breaking = breaking;
    options.truncatesLastVisibleLine = truncatesLastVisibleLine;
    ShapedString shaped = shapedString(string, breaking == TextLayout::Breaking::WrapAndTruncateLastLine);
    return TextLayout(shaped.coreText.get(), options, shaped.framesetter.get());
}

static void drawLayout(const TextLayout& layout, CGPoint origin)
{
    if (CGContextRef context = UIGraphicsGetCurrentContext())
        layout.draw(context, origin);
}

static const CGSize kUnbounded = CGSizeMake(CGFLOAT_MAX, CGFLOAT_MAX);

CGSize sizeWithFont(NSString* string, UIFont* font)
{
    if (!string)
        return CGSizeZero;
    return ceiled(layOut(fontString(string, font, NSLineBreakByWordWrapping, NSTextAlignmentLeft).get(), kUnbounded, TextLayout::Breaking::SingleLine).measuredSize());
}

CGSize sizeWithFont(NSString* string, UIFont* font, CGFloat width, NSLineBreakMode lineBreakMode)
{
    if (!string)
        return CGSizeZero;
    return ceiled(layOut(fontString(string, font, lineBreakMode, NSTextAlignmentLeft).get(), CGSizeMake(width, CGFLOAT_MAX), TextLayout::Breaking::SingleLine).measuredSize());
}

CGSize sizeWithFont(NSString* string, UIFont* font, CGSize size, NSLineBreakMode lineBreakMode)
{
    if (!string)
        return CGSizeZero;
    return ceiled(layOut(fontString(string, font, lineBreakMode, NSTextAlignmentLeft).get(), size, TextLayout::Breaking::WrapAndTruncateLastLine).measuredSize());
}

CGSize drawAtPoint(NSString* string, CGPoint point, UIFont* font)
{
    if (!string)
        return CGSizeZero;
    TextLayout layout = layOut(fontString(string, font, NSLineBreakByWordWrapping, NSTextAlignmentLeft).get(), kUnbounded, TextLayout::Breaking::SingleLine);
    drawLayout(layout, point);
    return ceiled(layout.measuredSize());
}

CGSize drawAtPoint(NSString* string, CGPoint point, CGFloat width, UIFont* font, NSLineBreakMode lineBreakMode)
{
    if (!string)
        return CGSizeZero;
    TextLayout layout = layOut(fontString(string, font, lineBreakMode, NSTextAlignmentLeft).get(), CGSizeMake(width, CGFLOAT_MAX), TextLayout::Breaking::SingleLine);
    drawLayout(layout, point);
    return ceiled(layout.measuredSize());
}

CGSize drawInRect(NSString* string, CGRect rect, UIFont* font, NSLineBreakMode lineBreakMode, NSTextAlignment alignment)
{
    if (!string)
        return CGSizeZero;
    rect = CGRectStandardize(rect);
    TextLayout layout = layOut(fontString(string, font, lineBreakMode, alignment).get(), rect.size, TextLayout::Breaking::WrapAndTruncateLastLine);
    drawLayout(layout, rect.origin);
    return ceiled(layout.measuredSize());
}

static Ref<NSAttributedString> attributedString(NSString* string, NSDictionary* attributes)
{
    return NSAttributedString::create(string, attributes);
}

CGSize sizeWithAttributes(NSString* string, NSDictionary* attributes)
{
    if (!string)
        return CGSizeZero;
    return size(attributedString(string, attributes).get());
}

CGRect boundingRectWithSize(NSString* string, CGSize size, NSStringDrawingOptions options, NSDictionary* attributes, NSStringDrawingContext* context)
{
    if (!string)
        return CGRectZero;
    return boundingRectWithSize(attributedString(string, attributes).get(), size, options, context);
}

void drawAtPoint(NSString* string, CGPoint point, NSDictionary* attributes)
{
    if (string)
        drawAtPoint(attributedString(string, attributes).get(), point);
}

void drawInRect(NSString* string, CGRect rect, NSDictionary* attributes)
{
    if (string)
        drawInRect(attributedString(string, attributes).get(), rect);
}

void drawWithRect(NSString* string, CGRect rect, NSStringDrawingOptions options, NSDictionary* attributes, NSStringDrawingContext* context)
{
    if (string)
        drawWithRect(attributedString(string, attributes).get(), rect, options, context);
}

CGSize size(const NSAttributedString* string)
{
    if (!string)
        return CGSizeZero;
    return layOut(string, kUnbounded, TextLayout::Breaking::ParagraphStyle).measuredSize();
}

// The layout of the options, and the rectangle it takes relative to the
// point the text is drawn from.
static TextLayout layOut(const NSAttributedString* string, CGSize size, NSStringDrawingOptions options, CGRect* bounds)
{
    bool usesLineFragmentOrigin = options & NSStringDrawingUsesLineFragmentOrigin;
    bool truncates = options & NSStringDrawingTruncatesLastVisibleLine;
    if (!usesLineFragmentOrigin) {
        TextLayout layout = layOut(string, CGSizeMake(size.width, CGFLOAT_MAX), TextLayout::Breaking::SingleLine);
        CGFloat ascent = layout.lines().empty() ? 0 : layout.lines().front().origin.y;
        *bounds = CGRectMake(0, -ascent, layout.measuredSize().width, layout.measuredSize().height);
        return layout;
    }
    TextLayout layout = layOut(string, size, TextLayout::Breaking::ParagraphStyle, truncates);
    *bounds = CGRectMake(0, 0, layout.measuredSize().width, layout.measuredSize().height);
    return layout;
}

CGRect boundingRectWithSize(const NSAttributedString* string, CGSize size, NSStringDrawingOptions options, NSStringDrawingContext* context)
{
    if (!string)
        return CGRectZero;
    CGRect bounds;
    layOut(string, size, options, &bounds);
    if (context)
        context->setTotalBounds(bounds);
    return bounds;
}

void drawAtPoint(const NSAttributedString* string, CGPoint point)
{
    if (string)
        drawLayout(layOut(string, kUnbounded, TextLayout::Breaking::ParagraphStyle), point);
}

void drawInRect(const NSAttributedString* string, CGRect rect)
{
    if (!string)
        return;
    rect = CGRectStandardize(rect);
    drawLayout(layOut(string, rect.size, TextLayout::Breaking::ParagraphStyle), rect.origin);
}

void drawWithRect(const NSAttributedString* string, CGRect rect, NSStringDrawingOptions options, NSStringDrawingContext* context)
{
    if (!string)
        return;
    rect = CGRectStandardize(rect);
    CGRect bounds;
    TextLayout layout = layOut(string, rect.size, options, &bounds);
    if (context)
        context->setTotalBounds(bounds);
    // Without the line fragment origin the rectangle's origin is the
    // baseline's start.
    CGPoint origin = rect.origin;
    if (!(options & NSStringDrawingUsesLineFragmentOrigin))
        origin.y += bounds.origin.y;
    drawLayout(layout, origin);
}
