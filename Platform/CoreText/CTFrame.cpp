#include <CoreText/CTFrame.h>

#include <CoreText/CTLine.h>

#include <Foundation/NSArray.h>

#include <algorithm>

OBJC_REGISTER_CLASS(CTFrame)

CTFrame::CTFrame() = default;
CTFrame::~CTFrame() = default;

NSArray* CTFrameGetLines(CTFrameRef frame)
{
    return frame ? frame->lines.get() : nullptr;
}

void CTFrameGetLineOrigins(CTFrameRef frame, CFRange range, CGPoint* origins)
{
    if (!frame || !origins)
        return;
    size_t count = frame->origins.size();
    size_t first = std::min<size_t>(size_t(std::max<CFIndex>(range.location, 0)), count);
    size_t last = range.length > 0 ? std::min(count, first + size_t(range.length)) : count;
    std::copy(frame->origins.begin() + long(first), frame->origins.begin() + long(last), origins);
}

CFRange CTFrameGetStringRange(CTFrameRef frame)
{
    return frame ? frame->stringRange : CFRangeMake(0, 0);
}

CFRange CTFrameGetVisibleStringRange(CTFrameRef frame)
{
    return frame ? frame->visibleRange : CFRangeMake(0, 0);
}

CGPathRef CTFrameGetPath(CTFrameRef frame)
{
    return frame ? frame->path.get() : nullptr;
}

NSDictionary* CTFrameGetFrameAttributes(CTFrameRef)
{
    return nullptr;
}

void CTFrameDraw(CTFrameRef frame, CGContextRef context)
{
    if (!frame || !context)
        return;
    CGRect box = CGPathGetBoundingBox(frame->path.get());
    CGAffineTransform saved = CGContextGetTextMatrix(context);
    for (size_t i = 0; i < frame->origins.size(); ++i) {
        CGContextSetTextPosition(context, box.origin.x + frame->origins[i].x, box.origin.y + frame->origins[i].y);
        CTLineDraw(cast<CTLine>(frame->lines->objectAtIndex(NSUInteger(i))), context);
    }
    CGContextSetTextMatrix(context, saved);
}
