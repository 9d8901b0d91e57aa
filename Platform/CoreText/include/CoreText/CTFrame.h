// CTFrame.h: lines laid out in a path. Line origins are relative to the
// bottom-left corner of the path's bounding box, y up. Immutable; any
// thread.
#pragma once

#include <CoreFoundation/CFBase.h>
#include <CoreGraphics/CGContext.h>
#include <CoreGraphics/CGPath.h>
#include <ObjC/NSObject.h>

#include <vector>

class NSArray;
class NSDictionary;

class CTFrame : public NSObject {
    OBJC_CLASS(CTFrame, NSObject)
public:
    CTFrame();
    ~CTFrame() override;

    // Where a line lies below the top of the path's bounding box, y down,
    // in double precision whatever the box's size: the top of its height
    // (the paragraph style's heights applied), that height, and its
    // baseline.
    struct LineBox {
        double top { 0 };
        double height { 0 };
        double baseline { 0 };
    };

    // Filled by the framesetter before the frame is shared.
    Ref<NSArray> lines;
    std::vector<CGPoint> origins;
    std::vector<LineBox> lineBoxes; // one per line
    CFRange stringRange;
    CFRange visibleRange;
    Ref<CGPath> path;
};
using CTFrameRef = CTFrame*;

// The lines (CTLine), top first; owned by the frame.
NSArray* CTFrameGetLines(CTFrameRef frame);
// Copies the origins of the range of lines (length 0: to the end).
void CTFrameGetLineOrigins(CTFrameRef frame, CFRange range, CGPoint* origins);
CFRange CTFrameGetStringRange(CTFrameRef frame);
CFRange CTFrameGetVisibleStringRange(CTFrameRef frame);
CGPathRef CTFrameGetPath(CTFrameRef frame);
// Always nil: frames take no attributes here.
NSDictionary* CTFrameGetFrameAttributes(CTFrameRef frame);
// Draws each line at the path's corner plus its origin.
void CTFrameDraw(CTFrameRef frame, CGContextRef context);
