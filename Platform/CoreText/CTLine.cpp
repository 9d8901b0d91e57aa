#include <CoreText/CTLine.h>

#include "CTShapedText.h"

#include <CoreText/CTFont.h>
#include <CoreText/CTRun.h>
#include <CoreText/CTRunDelegate.h>
#include <CoreText/CTTypesetter.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSAttributedString.h>
#include <Foundation/NSDictionary.h>

#include <cmath>
#include <limits>

OBJC_REGISTER_CLASS(CTLine)

CTLine::CTLine() = default;
CTLine::~CTLine() = default;

Ref<CTLine> CTLineCreateWithAttributedString(const NSAttributedString* string)
{
    if (!string)
        return nullptr;
    Ref<CTTypesetter> typesetter = CTTypesetterCreateWithAttributedString(string);
    return CTTypesetterCreateLine(typesetter.get(), CFRangeMake(0, 0));
}

Ref<CTLine> CTLineCreateTruncatedLine(CTLineRef line, double width, CTLineTruncationType truncationType, CTLineRef truncationToken)
{
    if (!line || !line->source || !(width >= 0))
        return nullptr;
    return CTTruncateLine(*line->source, line, width, truncationType, truncationToken);
}

Ref<CTLine> CTLineCreateJustifiedLine(CTLineRef line, CGFloat justificationFactor, double justificationWidth)
{
    if (!line)
        return nullptr;
    double extra = justificationWidth - line->width;
    if (justificationFactor <= 0 || extra <= 0 || !line->source)
        return line;
    const std::u16string& text = line->source->text();
    // Spaces before the trailing white space take the room, equally.
    CFIndex trailingStart = line->stringRange.location + line->stringRange.length;
    trailingStart = line->source->trimmedEnd(int32_t(line->stringRange.location), int32_t(trailingStart));
    auto isStretchable = [&](CFIndex index) { return index < trailingStart && index < CFIndex(text.size()) && text[size_t(index)] == u' '; };
    size_t spaces = 0;
    for (NSObject* object : *line->runs) {
        for (CFIndex index : cast<CTRun>(object)->stringIndices)
            spaces += isStretchable(index);
    }
    if (!spaces)
        return line;
    double share = extra * justificationFactor / double(spaces);
    Ref<CTLine> justified = make<CTLine>();
    justified->source = line->source;
    justified->stringRange = line->stringRange;
    justified->ascent = line->ascent;
    justified->descent = line->descent;
    justified->leading = line->leading;
    justified->isRightToLeft = line->isRightToLeft;
    justified->glyphCount = line->glyphCount;
    justified->trailingWhitespaceWidth = line->trailingWhitespaceWidth;
    Ref<NSMutableArray> runs = NSMutableArray::array();
    double shift = 0;
    for (NSObject* object : *line->runs) {
        auto* run = cast<CTRun>(object);
        Ref<CTRun> copy = make<CTRun>();
        copy->attributes = run->attributes;
        copy->font = run->font;
        copy->delegate = run->delegate;
        copy->status = run->status;
        copy->glyphs = run->glyphs;
        copy->stringIndices = run->stringIndices;
        copy->isInvisible = run->isInvisible;
        copy->stringRange = run->stringRange;
        copy->ascent = run->ascent;
        copy->descent = run->descent;
        copy->leading = run->leading;
        copy->advances = run->advances;
        copy->positions = run->positions;
        double width = 0;
        for (size_t i = 0; i < run->glyphs.size(); ++i) {
            copy->positions[i].x += static_cast<CGFloat>(shift);
            if (isStretchable(run->stringIndices[i])) {
                copy->advances[i].width += static_cast<CGFloat>(share);
                shift += share;
            }
            width += copy->advances[i].width;
        }
        copy->width = static_cast<CGFloat>(width);
        runs->addObject(copy);
    }
    justified->runs = runs;
    justified->width = line->width + shift;
    return justified;
}

CFIndex CTLineGetGlyphCount(CTLineRef line)
{
    return line ? line->glyphCount : 0;
}

NSArray* CTLineGetGlyphRuns(CTLineRef line)
{
    return line ? line->runs.get() : nullptr;
}

CFRange CTLineGetStringRange(CTLineRef line)
{
    return line ? line->stringRange : CFRangeMake(0, 0);
}

double CTLineGetPenOffsetForFlush(CTLineRef line, CGFloat flushFactor, double flushWidth)
{
    if (!line)
        return 0;
    double room = flushWidth - (line->width - line->trailingWhitespaceWidth);
    return room > 0 ? room * std::clamp<double>(flushFactor, 0, 1) : 0;
}

void CTLineDraw(CTLineRef line, CGContextRef context)
{
    if (!line || !context)
        return;
    for (NSObject* object : *line->runs)
        CTRunDraw(cast<CTRun>(object), context, CFRangeMake(0, 0));
}

double CTLineGetTypographicBounds(CTLineRef line, CGFloat* ascent, CGFloat* descent, CGFloat* leading)
{
    if (ascent)
        *ascent = line ? line->ascent : 0;
    if (descent)
        *descent = line ? line->descent : 0;
    if (leading)
        *leading = line ? line->leading : 0;
    return line ? line->width : 0;
}

double CTLineGetTrailingWhitespaceWidth(CTLineRef line)
{
    return line ? line->trailingWhitespaceWidth : 0;
}

CGRect CTLineGetImageBounds(CTLineRef line, CGContextRef)
{
    if (!line)
        return CGRectNull;
    return CGRectMake(0, -line->descent, static_cast<CGFloat>(line->width), line->ascent + line->descent);
}

namespace {

// A caret position: the string index and its x.
struct Caret {
    CFIndex index;
    double x;
};

// Each character's leading edge, and the line's end.
std::vector<Caret> caretsOf(CTLine& line)
{
    std::vector<Caret> carets;
    for (NSObject* object : *line.runs) {
        auto* run = cast<CTRun>(object);
        bool isRightToLeft = run->status & kCTRunStatusRightToLeft;
        for (size_t i = 0; i < run->glyphs.size(); ++i) {
            double left = run->positions[i].x;
            double right = left + run->advances[i].width;
            // The first glyph of a cluster (in logical order) gives its caret.
            bool isClusterStart = isRightToLeft ? (i + 1 == run->glyphs.size() || run->stringIndices[i + 1] != run->stringIndices[i])
                                                : (i == 0 || run->stringIndices[i - 1] != run->stringIndices[i]);
            if (!isClusterStart)
                continue;
            carets.push_back({ run->stringIndices[i], isRightToLeft ? right : left });
        }
    }
    return carets;
}

}

CFIndex CTLineGetStringIndexForPosition(CTLineRef line, CGPoint position)
{
    if (!line)
        return kCFNotFound;
    CFIndex end = line->stringRange.location + line->stringRange.length;
    std::vector<Caret> carets = caretsOf(*line);
    carets.push_back({ end, line->isRightToLeft ? 0 : line->width });
    CFIndex best = line->stringRange.location;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (const Caret& caret : carets) {
        double distance = std::fabs(caret.x - position.x);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = caret.index;
        }
    }
    return best;
}

CGFloat CTLineGetOffsetForStringIndex(CTLineRef line, CFIndex charIndex, CGFloat* secondaryOffset)
{
    if (!line) {
        if (secondaryOffset)
            *secondaryOffset = 0;
        return 0;
    }
    double end = line->isRightToLeft ? 0 : line->width;
    double offset = end;
    for (NSObject* object : *line->runs) {
        auto* run = cast<CTRun>(object);
        bool isRightToLeft = run->status & kCTRunStatusRightToLeft;
        bool found = false;
        // The character's cluster: the glyphs of the last index at or
        // before it.
        CFIndex cluster = -1;
        for (CFIndex index : run->stringIndices) {
            if (index <= charIndex && index > cluster)
                cluster = index;
        }
        if (cluster < 0 || charIndex >= run->stringRange.location + run->stringRange.length || charIndex < run->stringRange.location)
            continue;
        double left = std::numeric_limits<double>::infinity(), right = -left;
        for (size_t i = 0; i < run->glyphs.size(); ++i) {
            if (run->stringIndices[i] != cluster)
                continue;
            left = std::min(left, double(run->positions[i].x));
            right = std::max(right, double(run->positions[i].x + run->advances[i].width));
            found = true;
        }
        if (!found)
            continue;
        offset = isRightToLeft ? right : left;
        break;
    }
    // One caret per index: the secondary offset is the primary one.
    if (secondaryOffset)
        *secondaryOffset = static_cast<CGFloat>(offset);
    return static_cast<CGFloat>(offset);
}
