#include <CoreText/CTRun.h>

#include "CTFontRegistry.h"

#include <CoreText/CTFont.h>
#include <CoreText/CTRunDelegate.h>
#include <CoreText/CTStringAttributes.h>

#include <Foundation/NSDictionary.h>
#include <Foundation/NSNumber.h>

#include <algorithm>
#include <cmath>

OBJC_REGISTER_CLASS(CTRun)

CTRun::CTRun() = default;
CTRun::~CTRun() = default;

// The range's glyph indices, [first, last); length 0 means to the end.
static std::pair<size_t, size_t> glyphSpan(const CTRun& run, CFRange range)
{
    size_t count = run.glyphs.size();
    size_t first = std::min<size_t>(size_t(std::max<CFIndex>(range.location, 0)), count);
    size_t last = range.length > 0 ? std::min(count, first + size_t(range.length)) : count;
    return { first, last };
}

template<class T>
static void copySpan(const CTRun* run, const std::vector<T>& values, CFRange range, T* buffer)
{
    if (!run || !buffer)
        return;
    auto [first, last] = glyphSpan(*run, range);
    std::copy(values.begin() + long(first), values.begin() + long(last), buffer);
}

CFIndex CTRunGetGlyphCount(CTRunRef run)
{
    return run ? CFIndex(run->glyphs.size()) : 0;
}

NSDictionary* CTRunGetAttributes(CTRunRef run)
{
    return run ? run->attributes.get() : nullptr;
}

CTRunStatus CTRunGetStatus(CTRunRef run)
{
    return run ? CTRunStatus(run->status) : kCTRunStatusNoStatus;
}

const CGGlyph* CTRunGetGlyphsPtr(CTRunRef run)
{
    return run && !run->glyphs.empty() ? run->glyphs.data() : nullptr;
}

void CTRunGetGlyphs(CTRunRef run, CFRange range, CGGlyph* buffer)
{
    copySpan(run, run ? run->glyphs : std::vector<CGGlyph>(), range, buffer);
}

const CGPoint* CTRunGetPositionsPtr(CTRunRef run)
{
    return run && !run->positions.empty() ? run->positions.data() : nullptr;
}

void CTRunGetPositions(CTRunRef run, CFRange range, CGPoint* buffer)
{
    if (run)
        copySpan(run, run->positions, range, buffer);
}

const CGSize* CTRunGetAdvancesPtr(CTRunRef run)
{
    return run && !run->advances.empty() ? run->advances.data() : nullptr;
}

void CTRunGetAdvances(CTRunRef run, CFRange range, CGSize* buffer)
{
    if (run)
        copySpan(run, run->advances, range, buffer);
}

const CFIndex* CTRunGetStringIndicesPtr(CTRunRef run)
{
    return run && !run->stringIndices.empty() ? run->stringIndices.data() : nullptr;
}

void CTRunGetStringIndices(CTRunRef run, CFRange range, CFIndex* buffer)
{
    if (run)
        copySpan(run, run->stringIndices, range, buffer);
}

CFRange CTRunGetStringRange(CTRunRef run)
{
    return run ? run->stringRange : CFRangeMake(0, 0);
}

double CTRunGetTypographicBounds(CTRunRef run, CFRange range, CGFloat* ascent, CGFloat* descent, CGFloat* leading)
{
    if (ascent)
        *ascent = run ? run->ascent : 0;
    if (descent)
        *descent = run ? run->descent : 0;
    if (leading)
        *leading = run ? run->leading : 0;
    if (!run)
        return 0;
    auto [first, last] = glyphSpan(*run, range);
    double width = 0;
    for (size_t i = first; i < last; ++i)
        width += run->advances[i].width;
    return width;
}

CGAffineTransform CTRunGetTextMatrix(CTRunRef)
{
    return CGAffineTransformIdentity;
}

static CGColorRef colorOf(NSDictionary* attributes, NSString* name)
{
    return CTColorValueGetColor(attributes->objectForKey(name));
}

void CTRunDraw(CTRunRef run, CGContextRef context, CFRange range)
{
    if (!run || !context || run->glyphs.empty() || run->delegate)
        return;
    auto [first, last] = glyphSpan(*run, range);
    std::vector<CGGlyph> glyphs;
    std::vector<CGPoint> positions;
    for (size_t i = first; i < last; ++i) {
        if (run->isInvisible[i])
            continue;
        glyphs.push_back(run->glyphs[i]);
        positions.push_back(run->positions[i]);
    }
    NSDictionary* attributes = run->attributes.get();
    CGContextSaveGState(context);
    auto* fromContext = dyn_cast<NSNumber>(attributes->objectForKey(kCTForegroundColorFromContextAttributeName));
    CGColorRef foreground = colorOf(attributes, kCTForegroundColorAttributeName);
    if (!fromContext || !fromContext->boolValue()) {
        if (foreground)
            CGContextSetFillColorWithColor(context, foreground);
        else
            CGContextSetRGBFillColor(context, 0, 0, 0, 1);
    }
    CGTextDrawingMode mode = kCGTextFill;
    if (auto* strokeWidth = dyn_cast<NSNumber>(attributes->objectForKey(kCTStrokeWidthAttributeName)); strokeWidth && strokeWidth->floatValue() != 0) {
        CGFloat percent = strokeWidth->floatValue();
        mode = percent > 0 ? kCGTextStroke : kCGTextFillStroke;
        CGContextSetLineWidth(context, std::fabs(percent) * run->font->size() / 100);
        CGColorRef stroke = colorOf(attributes, kCTStrokeColorAttributeName);
        if (stroke || foreground)
            CGContextSetStrokeColorWithColor(context, stroke ? stroke : foreground);
    }
    CGContextSetTextDrawingMode(context, mode);
    CGContextSetFont(context, run->font->face().cgFont());
    CGContextSetFontSize(context, run->font->size());
    CGContextShowGlyphsAtPositions(context, glyphs.data(), positions.data(), glyphs.size());

    auto* underline = dyn_cast<NSNumber>(attributes->objectForKey(kCTUnderlineStyleAttributeName));
    int32_t style = underline ? underline->intValue() & 0xFF : 0;
    if (style) {
        double x0 = run->positions[first].x;
        double width = 0;
        for (size_t i = first; i < last; ++i)
            width += run->advances[i].width;
        if (run->status & kCTRunStatusRightToLeft)
            x0 = run->positions[first].x;
        CGFloat thickness = CTFontGetUnderlineThickness(run->font.get()) * (style == kCTUnderlineStyleThick ? 2 : 1);
        CGFloat y = CTFontGetUnderlinePosition(run->font.get());
        CGColorRef color = colorOf(attributes, kCTUnderlineColorAttributeName);
        if (color || (!fromContext && foreground))
            CGContextSetFillColorWithColor(context, color ? color : foreground);
        CGContextConcatCTM(context, CGContextGetTextMatrix(context));
        CGContextFillRect(context, CGRectMake(static_cast<CGFloat>(x0), y - thickness / 2, static_cast<CGFloat>(width), thickness));
        if (style == kCTUnderlineStyleDouble)
            CGContextFillRect(context, CGRectMake(static_cast<CGFloat>(x0), y - thickness * 2.5f, static_cast<CGFloat>(width), thickness));
    }
    CGContextRestoreGState(context);
}
