#include "CAPathFlattening.h"

#include <cmath>

static CGPoint quadPoint(CGPoint a, CGPoint c, CGPoint b, double t)
{
    double u = 1 - t;
    return CGPointMake(CGFloat(u * u * a.x + 2 * u * t * c.x + t * t * b.x), CGFloat(u * u * a.y + 2 * u * t * c.y + t * t * b.y));
}

static CGPoint cubicPoint(CGPoint a, CGPoint c1, CGPoint c2, CGPoint b, double t)
{
    double u = 1 - t;
    return CGPointMake(CGFloat(u * u * u * a.x + 3 * u * u * t * c1.x + 3 * u * t * t * c2.x + t * t * t * b.x),
        CGFloat(u * u * u * a.y + 3 * u * u * t * c1.y + 3 * u * t * t * c2.y + t * t * t * b.y));
}

double CAPolylineLength(const std::vector<CGPoint>& points)
{
    double length = 0;
    for (size_t i = 1; i < points.size(); ++i)
        length += std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y);
    return length;
}

std::vector<CAPathPiece> CAFlattenPath(CGPathRef path, CGPoint* start)
{
    std::vector<CAPathPiece> pieces;
    CGPoint current {}, subpathStart {};
    bool hasPoint = false;
    *start = CGPointZero;
    auto add = [&](std::vector<CGPoint> points, CGPoint end, bool isMove) {
        if (!hasPoint) {
            *start = current;
            hasPoint = true;
        }
        pieces.push_back({ std::move(points), isMove });
        current = end;
    };
    CGPathApply(path, [&](const CGPathElement* element) {
        const CGPoint* p = element->points;
        switch (element->type) {
        case kCGPathElementMoveToPoint:
            subpathStart = p[0];
            if (!hasPoint) {
                current = *start = p[0];
                hasPoint = true;
                return;
            }
            add({ current, p[0] }, p[0], true);
            return;
        case kCGPathElementAddLineToPoint:
            add({ current, p[0] }, p[0], false);
            return;
        case kCGPathElementAddQuadCurveToPoint: {
            std::vector<CGPoint> points;
            for (int i = 0; i <= kCAPathCurveSteps; ++i)
                points.push_back(quadPoint(current, p[0], p[1], double(i) / kCAPathCurveSteps));
            add(std::move(points), p[1], false);
            return;
        }
        case kCGPathElementAddCurveToPoint: {
            std::vector<CGPoint> points;
            for (int i = 0; i <= kCAPathCurveSteps; ++i)
                points.push_back(cubicPoint(current, p[0], p[1], p[2], double(i) / kCAPathCurveSteps));
            add(std::move(points), p[2], false);
            return;
        }
        case kCGPathElementCloseSubpath:
            add({ current, subpathStart }, subpathStart, false);
            return;
        }
    });
    return pieces;
}
