#include "TextLayout.h"

#include <UIKit/NSShadow.h>
#include <UIKit/NSTextAttributes.h>
#include <UIKit/UIColor.h>

#include <CoreGraphics/CGPath.h>
#include <CoreText/CTFont.h>
#include <CoreText/CTFrame.h>
#include <CoreText/CTFramesetter.h>
#include <CoreText/CTRun.h>
#include <CoreText/CTStringAttributes.h>
#include <CoreText/CTTypesetter.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSMutableAttributedString.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSString.h>

#include <algorithm>
#include <cmath>

// The mode a paragraph had before coreTextString made it wrap, for cutting
// the last line. Private to this file's layouts.
static NSString* lineBreakModeKey()
{
    return NSSTR("UIKitTextLayoutLineBreakMode");
}

static CGFloat sanitized(CGFloat value)
{
    if (std::isnan(value) || value <= 0)
        return 0;
    return value;
}

static bool isUnbounded(CGFloat value)
{
    return value >= CGFLOAT_MAX;
}

static Ref<NSObject> coreTextColor(NSObject* value)
{
    if (auto* color = dyn_cast<UIColor>(value))
        return CTColorValueCreate(color->CGColor());
    return Ref<NSObject>(value);
}

Ref<NSAttributedString> TextLayout::coreTextString(const NSAttributedString* string, NSObject* defaultFont, bool colorFromContext, bool wrapsEverything)
{
    Ref<NSMutableAttributedString> result = NSMutableAttributedString::create(string);
    NSUInteger length = result->length();
    NSUInteger index = 0;
    // Attributes are replaced run by run, so that the edit does not merge
    // or split runs under the loop.
    while (index < length) {
        NSRange range { 0, 0 };
        Ref<NSDictionary> attributes = result->attributesAtIndex(index, &range);
        Ref<NSMutableDictionary> converted = NSMutableDictionary::dictionaryWithDictionary(attributes.get());
        if (NSObject* color = attributes->objectForKey(NSForegroundColorAttributeName))
            converted->setObject(coreTextColor(color).get(), kCTForegroundColorAttributeName);
        else if (colorFromContext && !attributes->objectForKey(kCTForegroundColorAttributeName))
            converted->setObject(NSNumber::numberWithBool(true).get(), kCTForegroundColorFromContextAttributeName);
        if (NSObject* color = attributes->objectForKey(NSStrokeColorAttributeName))
            converted->setObject(coreTextColor(color).get(), kCTStrokeColorAttributeName);
        if (NSObject* color = attributes->objectForKey(NSUnderlineColorAttributeName))
            converted->setObject(coreTextColor(color).get(), kCTUnderlineColorAttributeName);
        if (defaultFont && !attributes->objectForKey(NSFontAttributeName))
            converted->setObject(defaultFont, NSFontAttributeName);
        auto* style = dyn_cast<CTParagraphStyle>(attributes->objectForKey(NSParagraphStyleAttributeName));
        if (wrapsEverything && style && style->settings().lineBreakMode > kCTLineBreakByCharWrapping) {
            CTParagraphSettings settings = style->settings();
            converted->setObject(NSNumber::numberWithInt(settings.lineBreakMode).get(), lineBreakModeKey());
            settings.lineBreakMode = kCTLineBreakByWordWrapping;
            converted->setObject(make<CTParagraphStyle>(settings).get(), NSParagraphStyleAttributeName);
        }
        result->setAttributes(converted.get(), range);
        index = range.location + range.length;
    }
    return result;
}

TextLayout::TextLayout(const NSAttributedString* coreText, const Options& options, CTFramesetter* framesetter)
    : m_coreText(const_cast<NSAttributedString*>(coreText)) // kept, never changed
{
    m_width = isUnbounded(options.size.width) ? CGFLOAT_MAX : sanitized(options.size.width);
    m_padding = std::max<CGFloat>(0, options.lineFragmentPadding);
    if (options.breaking == Breaking::SingleLine)
        layOutSingleLine(framesetter);
    else
        layOutLines(options, framesetter);

    CGFloat width = 0;
    for (const auto& line : m_lines)
        width = std::max(width, line.indent + line.used.size.width);
    CGFloat height = m_lines.empty() ? 0 : CGRectGetMaxY(m_lines.back().used);
    m_measuredSize = CGSizeMake(width, height);
    if (!m_lines.empty()) {
        NSRange first = m_lines.front().characterRange;
        NSRange last = m_lines.back().characterRange;
        m_visibleRange = NSMakeRange(first.location, last.location + last.length - first.location);
    }
}

TextLayout::~TextLayout() = default;

static const CTParagraphSettings& settingsAt(const NSAttributedString* text, NSUInteger index)
{
    static const CTParagraphSettings defaults;
    if (index >= text->length())
        return defaults;
    Ref<NSObject> value = text->attribute(NSParagraphStyleAttributeName, index, nullptr);
    auto* style = dyn_cast<CTParagraphStyle>(value.get());
    // The style stays alive in the text, which outlives the call.
    return style ? style->settings() : defaults;
}

static bool startsParagraph(const NSAttributedString* text, NSUInteger index)
{
    if (!index)
        return true;
    Ref<NSString> string = text->string();
    unichar previous = string->characterAtIndex(index - 1);
    return previous == '\n' || previous == '\r' || previous == 0x2029 || previous == 0x85;
}

static CGFloat headIndentAt(const NSAttributedString* text, NSUInteger index)
{
    const CTParagraphSettings& settings = settingsAt(text, index);
    return startsParagraph(text, index) ? settings.firstLineHeadIndent : settings.headIndent;
}

// The width a line's text takes: white space where the line wraps takes
// none; before a break or at the end of the text it counts.
static CGFloat textWidthOf(const NSAttributedString* text, const CTLine* line)
{
    NSUInteger end = static_cast<NSUInteger>(line->stringRange.location + line->stringRange.length);
    bool wraps = end < text->length() && !startsParagraph(text, end);
    return static_cast<CGFloat>(wraps ? line->width - line->trailingWhitespaceWidth : line->width);
}

void TextLayout::layOutLines(const Options& options, CTFramesetter* framesetter)
{
    Ref<CTFramesetter> ownFramesetter;
    if (!framesetter) {
        ownFramesetter = CTFramesetterCreateWithAttributedString(m_coreText.get());
        framesetter = ownFramesetter.get();
    }
    // The container in Core Text's space: y up, its top at 0, without the
    // padding at both ends.
    double width = std::max<double>(0, isUnbounded(m_width) ? CGFLOAT_MAX : m_width - 2 * m_padding);
    double height = isUnbounded(options.size.height) ? CGFLOAT_MAX : sanitized(options.size.height);
    CGRect container = CGRectMake(0, static_cast<CGFloat>(-height), static_cast<CGFloat>(width), static_cast<CGFloat>(height));
    Ref<CGPath> path = CGPathCreateMutable();
    CGPathAddRect(path.get(), nullptr, container);
    // Even-odd: each exclusion, cut to the container, is a hole in it.
    for (CGRect exclusion : options.exclusions) {
        CGRect flipped = CGRectMake(exclusion.origin.x - m_padding, -CGRectGetMaxY(exclusion), exclusion.size.width, exclusion.size.height);
        CGRect hole = CGRectIntersection(CGRectStandardize(flipped), container);
        if (!CGRectIsNull(hole) && !CGRectIsEmpty(hole))
            CGPathAddRect(path.get(), nullptr, hole);
    }
    Ref<CTFrame> frame = CTFramesetterCreateFrame(framesetter, CFRangeMake(0, 0), path.get(), nullptr);
    if (!frame)
        return;
    NSArray* lines = CTFrameGetLines(frame.get());
    CGFloat fullWidth = isUnbounded(m_width) ? CGFLOAT_MAX : m_width;
    NSUInteger count = lines->count();
    if (options.maximumNumberOfLines > 0)
        count = std::min<NSUInteger>(count, static_cast<NSUInteger>(options.maximumNumberOfLines));
    for (NSUInteger i = 0; i < count; ++i) {
        Line placed;
        placed.line = cast<CTLine>(lines->objectAtIndex(i));
        const CTFrame::LineBox& box = frame->lineBoxes[i];
        placed.origin = CGPointMake(m_padding + frame->origins[i].x, static_cast<CGFloat>(box.baseline));
        CFRange range = placed.line->stringRange;
        placed.characterRange = NSMakeRange(static_cast<NSUInteger>(range.location), static_cast<NSUInteger>(range.length));
        placed.indent = headIndentAt(m_coreText.get(), placed.characterRange.location);
        CGFloat textWidth = textWidthOf(m_coreText.get(), placed.line.get());
        // A clipped line takes no more than its room.
        if (!isUnbounded(m_width))
            textWidth = std::min<CGFloat>(textWidth, std::max<CGFloat>(0, static_cast<CGFloat>(width) - placed.indent));
        CGFloat lineHeight = static_cast<CGFloat>(box.height) + placed.line->leading;
        placed.used = CGRectMake(placed.origin.x, static_cast<CGFloat>(box.top), textWidth, lineHeight);
        placed.fragment = CGRectMake(0, static_cast<CGFloat>(box.top), fullWidth, lineHeight);
        if (!m_lines.empty()) {
            // The previous band reaches down to this line.
            CGRect& previous = m_lines.back().fragment;
            previous.size.height = std::max(previous.size.height, placed.fragment.origin.y - previous.origin.y);
        }
        m_lines.push_back(placed);
    }
    bool isCut = !m_lines.empty() && NSMaxRange(m_lines.back().characterRange) < m_coreText->length();
    if (isCut && (options.breaking == Breaking::WrapAndTruncateLastLine || options.truncatesLastVisibleLine))
        truncateLastLine(options);
}

static CTLineTruncationType truncationType(NSInteger mode)
{
    if (mode == kCTLineBreakByTruncatingHead)
        return kCTLineTruncationStart;
    if (mode == kCTLineBreakByTruncatingMiddle)
        return kCTLineTruncationMiddle;
    return kCTLineTruncationEnd;
}

static double flushFactor(const CTParagraphSettings& settings, bool isRightToLeft)
{
    switch (settings.alignment) {
    case kCTTextAlignmentRight:
        return 1;
    case kCTTextAlignmentCenter:
        return 0.5;
    case kCTTextAlignmentLeft:
    case kCTTextAlignmentJustified:
        return 0;
    case kCTTextAlignmentNatural:
        return isRightToLeft ? 1 : 0;
    }
    return 0;
}

static NSUInteger paragraphContentEnd(NSString* string, NSUInteger from)
{
    NSUInteger length = string->length();
    for (NSUInteger i = from; i < length; ++i) {
        unichar c = string->characterAtIndex(i);
        if (c == '\n' || c == '\r' || c == 0x2029 || c == 0x85)
            return i;
    }
    return length;
}

void TextLayout::truncateLastLine(const Options& options)
{
    Line& last = m_lines.back();
    NSUInteger start = last.characterRange.location;
    const CTParagraphSettings& settings = settingsAt(m_coreText.get(), start);
    NSInteger mode = settings.lineBreakMode;
    if (Ref<NSObject> kept = m_coreText->attribute(lineBreakModeKey(), start, nullptr))
        mode = cast<NSNumber>(kept.get())->intValue();
    bool isTruncating = mode >= kCTLineBreakByTruncatingHead;
    // Wrapping and clipping paragraphs are cut only when asked to truncate
    // the last visible line, and then at the end.
    if (!isTruncating && !options.truncatesLastVisibleLine)
        return;
    Ref<NSString> string = m_coreText->string();
    NSUInteger end = paragraphContentEnd(string.get(), start);
    if (end <= start)
        return;
    Ref<NSAttributedString> rest = m_coreText->attributedSubstringFromRange(NSMakeRange(start, end - start));
    Ref<CTLine> whole = CTLineCreateWithAttributedString(rest.get());
    Ref<NSDictionary> tokenAttributes = m_coreText->attributesAtIndex(end - 1, nullptr);
    Ref<CTLine> token = CTLineCreateWithAttributedString(NSAttributedString::create(NSSTR("\u2026"), tokenAttributes.get()).get());
    double available = last.fragment.size.width >= CGFLOAT_MAX ? CGFLOAT_MAX : last.fragment.size.width - 2 * m_padding - last.indent;
    if (settings.tailIndent > 0)
        available = std::min<double>(available, settings.tailIndent - last.indent);
    else if (!isUnbounded(last.fragment.size.width))
        available += settings.tailIndent;
    Ref<CTLine> cut = CTLineCreateTruncatedLine(whole.get(), std::max(0.0, available), truncationType(mode), token.get());
    if (!cut)
        return;
    // The cut line's indices count from the line's start in the text.
    cut->stringRange = CFRangeMake(static_cast<CFIndex>(start), static_cast<CFIndex>(end - start));
    double offset = available >= CGFLOAT_MAX ? 0 : CTLineGetPenOffsetForFlush(cut.get(), static_cast<CGFloat>(flushFactor(settings, cut->isRightToLeft)), available);
    last.line = cut;
    last.origin.x = m_padding + last.indent + static_cast<CGFloat>(offset);
    last.characterRange = NSMakeRange(start, end - start);
    last.used.origin.x = last.origin.x;
    last.used.size.width = textWidthOf(m_coreText.get(), cut.get());
}

void TextLayout::layOutSingleLine(CTFramesetter* framesetter)
{
    NSUInteger length = m_coreText->length();
    const CTParagraphSettings& settings = settingsAt(m_coreText.get(), 0);
    Ref<CTTypesetter> typesetter = framesetter ? Ref<CTTypesetter>(CTFramesetterGetTypesetter(framesetter)) : CTTypesetterCreateWithAttributedString(m_coreText.get());
    Ref<CTLine> line = CTTypesetterCreateLine(typesetter.get(), CFRangeMake(0, 0));
    double available = isUnbounded(m_width) ? CGFLOAT_MAX : std::max<double>(0, m_width - 2 * m_padding);
    CGFloat indent = settings.firstLineHeadIndent;
    if (!isUnbounded(m_width))
        available = std::max<double>(0, available - indent);
    if (line && line->width - line->trailingWhitespaceWidth > available) {
        switch (settings.lineBreakMode) {
        case kCTLineBreakByWordWrapping:
        case kCTLineBreakByCharWrapping: {
            bool byCluster = settings.lineBreakMode == kCTLineBreakByCharWrapping;
            CFIndex count = byCluster ? CTTypesetterSuggestClusterBreak(typesetter.get(), 0, available) : CTTypesetterSuggestLineBreak(typesetter.get(), 0, available);
            line = CTTypesetterCreateLine(typesetter.get(), CFRangeMake(0, count));
            break;
        }
        case kCTLineBreakByClipping:
            break;
        case kCTLineBreakByTruncatingHead:
        case kCTLineBreakByTruncatingTail:
        case kCTLineBreakByTruncatingMiddle: {
            Ref<NSDictionary> tokenAttributes = m_coreText->attributesAtIndex(length - 1, nullptr);
            Ref<CTLine> token = CTLineCreateWithAttributedString(NSAttributedString::create(NSSTR("\u2026"), tokenAttributes.get()).get());
            line = CTLineCreateTruncatedLine(line.get(), available, truncationType(settings.lineBreakMode), token.get());
            break;
        }
        }
    }
    if (!line)
        return;
    Line placed;
    placed.line = line;
    placed.indent = indent;
    double offset = isUnbounded(m_width) ? 0 : CTLineGetPenOffsetForFlush(line.get(), static_cast<CGFloat>(flushFactor(settings, line->isRightToLeft)), available);
    placed.origin = CGPointMake(m_padding + indent + static_cast<CGFloat>(offset), line->ascent);
    CFRange range = line->stringRange;
    placed.characterRange = NSMakeRange(static_cast<NSUInteger>(range.location), static_cast<NSUInteger>(range.length));
    CGFloat textWidth = textWidthOf(m_coreText.get(), line.get());
    if (settings.lineBreakMode == kCTLineBreakByClipping && !isUnbounded(m_width))
        textWidth = std::min<CGFloat>(textWidth, static_cast<CGFloat>(available));
    CGFloat lineHeight = line->ascent + line->descent + line->leading;
    placed.used = CGRectMake(placed.origin.x, 0, textWidth, lineHeight);
    placed.fragment = CGRectMake(0, 0, m_width, lineHeight);
    m_lines.push_back(placed);
}

static bool intersects(NSRange range, CFRange run)
{
    NSUInteger from = std::max<NSUInteger>(range.location, static_cast<NSUInteger>(run.location));
    NSUInteger to = std::min<NSUInteger>(NSMaxRange(range), static_cast<NSUInteger>(run.location + run.length));
    return from < to || (run.length == 0 && range.length == 0);
}

void TextLayout::draw(CGContextRef context, CGPoint origin) const
{
    NSRange all = NSMakeRange(0, m_coreText->length());
    drawBackgrounds(context, origin, all);
    drawGlyphs(context, origin, all);
}

void TextLayout::drawBackgrounds(CGContextRef context, CGPoint origin, NSRange characters) const
{
    drawRuns(context, origin, characters, true);
}

void TextLayout::drawGlyphs(CGContextRef context, CGPoint origin, NSRange characters) const
{
    drawRuns(context, origin, characters, false);
}

// Runs draw one by one: each may carry its own shadow, background,
// strikethrough and baseline offset, which Core Text does not draw.
void TextLayout::drawRuns(CGContextRef context, CGPoint origin, NSRange characters, bool backgrounds) const
{
    if (!context)
        return;
    for (const auto& placed : m_lines) {
        CGPoint baseline = CGPointMake(origin.x + placed.origin.x, origin.y + placed.origin.y);
        CGFloat x = 0;
        for (NSObject* object : *placed.line->runs) {
            auto* run = cast<CTRun>(object);
            CGFloat runWidth = static_cast<CGFloat>(CTRunGetTypographicBounds(run, CFRangeMake(0, 0), nullptr, nullptr, nullptr));
            CGFloat runX = x;
            x += runWidth;
            if (!intersects(characters, CTRunGetStringRange(run)))
                continue;
            NSDictionary* attributes = CTRunGetAttributes(run);
            if (backgrounds) {
                auto* color = dyn_cast<UIColor>(attributes ? attributes->objectForKey(NSBackgroundColorAttributeName) : nullptr);
                if (!color)
                    continue;
                CGContextSaveGState(context);
                CGContextSetFillColorWithColor(context, color->CGColor());
                CGContextFillRect(context, CGRectMake(baseline.x + runX, origin.y + placed.used.origin.y, runWidth, placed.used.size.height));
                CGContextRestoreGState(context);
                continue;
            }
            CGFloat raise = 0;
            if (auto* offset = dyn_cast<NSNumber>(attributes ? attributes->objectForKey(NSBaselineOffsetAttributeName) : nullptr))
                raise = offset->floatValue();
            CGContextSaveGState(context);
            if (auto* shadow = dyn_cast<NSShadow>(attributes ? attributes->objectForKey(NSShadowAttributeName) : nullptr)) {
                Ref<UIColor> color = shadow->shadowColor() ? Ref<UIColor>(shadow->shadowColor()) : UIColor::colorWithWhite(0, 1.0f / 3);
                CGContextSetShadowWithColor(context, shadow->shadowOffset(), shadow->shadowBlurRadius(), color->CGColor());
            }
            // Glyphs draw y up from the baseline.
            CGContextTranslateCTM(context, baseline.x, baseline.y - raise);
            CGContextScaleCTM(context, 1, -1);
            CGContextSetTextMatrix(context, CGAffineTransformIdentity);
            CGContextSetTextPosition(context, 0, 0);
            CTRunDraw(run, context, CFRangeMake(0, 0));
            auto* strike = dyn_cast<NSNumber>(attributes ? attributes->objectForKey(NSStrikethroughStyleAttributeName) : nullptr);
            if (strike && strike->intValue() != NSUnderlineStyleNone) {
                CTFont* font = run->font.get();
                CGFloat thickness = font ? CTFontGetUnderlineThickness(font) : 1;
                if (strike->intValue() == NSUnderlineStyleThick)
                    thickness *= 2;
                CGFloat middle = font ? CTFontGetXHeight(font) / 2 : 0;
                NSObject* colorValue = attributes->objectForKey(NSStrikethroughColorAttributeName);
                auto* color = dyn_cast<UIColor>(colorValue ? colorValue : attributes->objectForKey(NSForegroundColorAttributeName));
                Ref<UIColor> black = UIColor::colorWithWhite(0, 1);
                CGContextSetFillColorWithColor(context, color ? color->CGColor() : black->CGColor());
                CGContextFillRect(context, CGRectMake(runX, middle - thickness / 2, runWidth, thickness));
                if (strike->intValue() == NSUnderlineStyleDouble)
                    CGContextFillRect(context, CGRectMake(runX, middle + thickness, runWidth, thickness));
            }
            CGContextRestoreGState(context);
        }
    }
}
