// CTRun.h: a glyph run, the glyphs of one line that share a font, a
// direction and attributes. Glyphs are stored left to right (so a
// right-to-left run's string indices decrease); positions are relative to
// the line's origin, y up. Runs belong to their line, are immutable and may
// be read from any thread.
#pragma once

#include <CoreFoundation/CFBase.h>
#include <CoreGraphics/CGContext.h>
#include <CoreGraphics/CGFont.h>
#include <CoreGraphics/CGGeometry.h>
#include <ObjC/NSObject.h>

#include <vector>

class CTFont;
class CTRunDelegate;
class NSDictionary;

enum CTRunStatus : uint32_t {
    kCTRunStatusNoStatus = 0,
    kCTRunStatusRightToLeft = 1 << 0,
    kCTRunStatusNonMonotonic = 1 << 1,
    kCTRunStatusHasNonIdentityMatrix = 1 << 2,
};

class CTRun : public NSObject {
    OBJC_CLASS(CTRun, NSObject)
public:
    CTRun();
    ~CTRun() override;

    // Filled by the typesetter before the run is shared.
    Ref<NSDictionary> attributes;
    Ref<CTFont> font;
    Ref<CTRunDelegate> delegate;
    uint32_t status { kCTRunStatusNoStatus };
    std::vector<CGGlyph> glyphs;
    std::vector<CGPoint> positions;
    std::vector<CGSize> advances;
    std::vector<CFIndex> stringIndices;
    // Glyphs that occupy room but draw nothing (line breaks, controls,
    // delegated glyphs).
    std::vector<bool> isInvisible;
    CFRange stringRange;
    CGFloat ascent { 0 };
    CGFloat descent { 0 };
    CGFloat leading { 0 };
    CGFloat width { 0 };
};
using CTRunRef = CTRun*;

CFIndex CTRunGetGlyphCount(CTRunRef run);
// The run's attributes (the font a fallback chose stands under the font
// name); owned by the run.
NSDictionary* CTRunGetAttributes(CTRunRef run);
CTRunStatus CTRunGetStatus(CTRunRef run);
// The Ptr forms point into the run (null for an empty run); the copying
// forms copy the range (length 0: to the end).
const CGGlyph* CTRunGetGlyphsPtr(CTRunRef run);
void CTRunGetGlyphs(CTRunRef run, CFRange range, CGGlyph* buffer);
const CGPoint* CTRunGetPositionsPtr(CTRunRef run);
void CTRunGetPositions(CTRunRef run, CFRange range, CGPoint* buffer);
const CGSize* CTRunGetAdvancesPtr(CTRunRef run);
void CTRunGetAdvances(CTRunRef run, CFRange range, CGSize* buffer);
const CFIndex* CTRunGetStringIndicesPtr(CTRunRef run);
void CTRunGetStringIndices(CTRunRef run, CFRange range, CFIndex* buffer);
CFRange CTRunGetStringRange(CTRunRef run);
// The width of the range's glyphs (length 0: all) and the run's metrics.
double CTRunGetTypographicBounds(CTRunRef run, CFRange range, CGFloat* ascent, CGFloat* descent, CGFloat* leading);
CGAffineTransform CTRunGetTextMatrix(CTRunRef run);
// Draws the range's glyphs (length 0: all) at the context's text
// position, in the run's font and colour; the graphics state is kept.
void CTRunDraw(CTRunRef run, CGContextRef context, CFRange range);
