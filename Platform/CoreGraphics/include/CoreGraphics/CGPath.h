// CGPath.h: paths of lines and curves.
//
// A path is a list of elements (move, line, quadratic and cubic curve,
// close). Arcs, rectangles and ellipses are stored as those elements. Each
// adding function takes an optional transform applied to its points. A
// mutable path belongs to one thread at a time; an immutable one may be
// shared.
#pragma once

#include <CoreGraphics/CGAffineTransform.h>
#include <CoreFoundation/CFBase.h>

#include <functional>

class CGPath : public CFType {
protected:
    CGPath() = default;
};
using CGPathRef = const CGPath*;
using CGMutablePathRef = CGPath*;

enum CGPathElementType : int32_t {
    kCGPathElementMoveToPoint,
    kCGPathElementAddLineToPoint,
    kCGPathElementAddQuadCurveToPoint,
    kCGPathElementAddCurveToPoint,
    kCGPathElementCloseSubpath,
};

struct CGPathElement {
    CGPathElementType type;
    // 1 point (move, line), 2 (quad: control, end) or 3 (cubic), 0 (close).
    CGPoint* points;
};

Ref<CGPath> CGPathCreateMutable();
Ref<CGPath> CGPathCreateCopy(CGPathRef path);
Ref<CGPath> CGPathCreateMutableCopy(CGPathRef path);
Ref<CGPath> CGPathCreateWithRect(CGRect rect, const CGAffineTransform* transform);
Ref<CGPath> CGPathCreateWithEllipseInRect(CGRect rect, const CGAffineTransform* transform);
Ref<CGPath> CGPathCreateWithRoundedRect(CGRect rect, CGFloat cornerWidth, CGFloat cornerHeight, const CGAffineTransform* transform);

void CGPathMoveToPoint(CGMutablePathRef path, const CGAffineTransform* m, CGFloat x, CGFloat y);
// Adding to a path without a current point starts it at (x, y) first.
void CGPathAddLineToPoint(CGMutablePathRef path, const CGAffineTransform* m, CGFloat x, CGFloat y);
void CGPathAddQuadCurveToPoint(CGMutablePathRef path, const CGAffineTransform* m, CGFloat cpx, CGFloat cpy, CGFloat x, CGFloat y);
void CGPathAddCurveToPoint(CGMutablePathRef path, const CGAffineTransform* m, CGFloat cp1x, CGFloat cp1y, CGFloat cp2x, CGFloat cp2y, CGFloat x, CGFloat y);
// The arc from startAngle to endAngle around (x, y); `clockwise` in a
// y-up space (angles decrease). A line joins the current point to the arc's
// start.
void CGPathAddArc(CGMutablePathRef path, const CGAffineTransform* m, CGFloat x, CGFloat y, CGFloat radius, CGFloat startAngle, CGFloat endAngle, bool clockwise);
// A closed subpath: min corner, then along x first.
void CGPathAddRect(CGMutablePathRef path, const CGAffineTransform* m, CGRect rect);
void CGPathAddEllipseInRect(CGMutablePathRef path, const CGAffineTransform* m, CGRect rect);
void CGPathAddPath(CGMutablePathRef path, const CGAffineTransform* m, CGPathRef other);
void CGPathCloseSubpath(CGMutablePathRef path);

bool CGPathIsEmpty(CGPathRef path);
bool CGPathEqualToPath(CGPathRef path1, CGPathRef path2);
// CGPointZero for an empty path.
CGPoint CGPathGetCurrentPoint(CGPathRef path);
// The box of all points, control points included; null for an empty path.
CGRect CGPathGetBoundingBox(CGPathRef path);
void CGPathApply(CGPathRef path, const std::function<void(const CGPathElement*)>& function);
