#include <CoreGraphics/CGPath.h>

#include "CGInternal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

static CGPoint apply(const CGAffineTransform* transform, CGPoint point)
{
    return transform ? CGPointApplyAffineTransform(point, *transform) : point;
}

void CGPathImpl::moveTo(CGPoint point)
{
    elements.push_back({ kCGPathElementMoveToPoint, { point } });
    subpathStart = currentPoint = point;
    hasCurrentPoint = true;
}

void CGPathImpl::lineTo(CGPoint point)
{
    if (!hasCurrentPoint)
        moveTo(point);
    elements.push_back({ kCGPathElementAddLineToPoint, { point } });
    currentPoint = point;
}

void CGPathImpl::quadTo(CGPoint control, CGPoint end)
{
    if (!hasCurrentPoint)
        moveTo(control);
    elements.push_back({ kCGPathElementAddQuadCurveToPoint, { control, end } });
    currentPoint = end;
}

void CGPathImpl::curveTo(CGPoint control1, CGPoint control2, CGPoint end)
{
    if (!hasCurrentPoint)
        moveTo(control1);
    elements.push_back({ kCGPathElementAddCurveToPoint, { control1, control2, end } });
    currentPoint = end;
}

void CGPathImpl::close()
{
    if (!hasCurrentPoint || elements.back().type == kCGPathElementCloseSubpath)
        return;
    elements.push_back({ kCGPathElementCloseSubpath, {} });
    currentPoint = subpathStart;
}

void CGPathImplAddArc(CGPathImpl& path, const CGAffineTransform* transform, CGPoint center, CGFloat radius, CGFloat startAngle, CGFloat endAngle, bool clockwise)
{
    constexpr double twoPi = 2 * std::numbers::pi;
    double start = startAngle;
    double end = endAngle;
    // Counter-clockwise arcs go up in angle, clockwise ones down; a sweep
    // beyond a full turn is one full turn.
    double sweep = clockwise ? start - end : end - start;
    if (sweep < 0)
        sweep = std::fmod(sweep, twoPi) + twoPi;
    if (std::abs(end - start) >= twoPi)
        sweep = twoPi;
    double direction = clockwise ? -1 : 1;
    auto pointAt = [&](double angle) {
        return apply(transform, CGPointMake(center.x + radius * std::cos(angle), center.y + radius * std::sin(angle)));
    };
    CGPoint first = pointAt(start);
    if (path.hasCurrentPoint)
        path.lineTo(first);
    else
        path.moveTo(first);
    int segments = std::max(1, static_cast<int>(std::ceil(sweep / (std::numbers::pi / 2) - 1e-9)));
    double step = sweep / segments * direction;
    // Cubic approximation of an arc of `step` radians.
    double k = 4.0 / 3.0 * std::tan(step / 4);
    double angle = start;
    for (int i = 0; i < segments; ++i) {
        double next = angle + step;
        CGPoint control1 = apply(transform, CGPointMake(center.x + radius * (std::cos(angle) - k * std::sin(angle)), center.y + radius * (std::sin(angle) + k * std::cos(angle))));
        CGPoint control2 = apply(transform, CGPointMake(center.x + radius * (std::cos(next) + k * std::sin(next)), center.y + radius * (std::sin(next) - k * std::cos(next))));
        path.curveTo(control1, control2, pointAt(next));
        angle = next;
    }
}

Ref<CGPath> CGPathCreateMutable()
{
    return adopt<CGPath>(new CGPathImpl);
}

Ref<CGPath> CGPathCreateMutableCopy(CGPathRef path)
{
    auto* copy = new CGPathImpl;
    if (path)
        copy->copyFrom(*toImpl(path));
    return adopt<CGPath>(copy);
}

Ref<CGPath> CGPathCreateCopy(CGPathRef path)
{
    return path ? CGPathCreateMutableCopy(path) : nullptr;
}

Ref<CGPath> CGPathCreateWithRect(CGRect rect, const CGAffineTransform* transform)
{
    Ref<CGPath> path = CGPathCreateMutable();
    CGPathAddRect(path.get(), transform, rect);
    return path;
}

Ref<CGPath> CGPathCreateWithEllipseInRect(CGRect rect, const CGAffineTransform* transform)
{
    Ref<CGPath> path = CGPathCreateMutable();
    CGPathAddEllipseInRect(path.get(), transform, rect);
    return path;
}

Ref<CGPath> CGPathCreateWithRoundedRect(CGRect rect, CGFloat cornerWidth, CGFloat cornerHeight, const CGAffineTransform* transform)
{
    rect = CGRectStandardize(rect);
    Ref<CGPath> path = CGPathCreateMutable();
    CGFloat rx = std::clamp<CGFloat>(cornerWidth, 0, rect.size.width / 2);
    CGFloat ry = std::clamp<CGFloat>(cornerHeight, 0, rect.size.height / 2);
    if (rx <= 0 || ry <= 0) {
        CGPathAddRect(path.get(), transform, rect);
        return path;
    }
    // Each corner is a quarter ellipse: a unit arc scaled into place.
    CGFloat minX = CGRectGetMinX(rect), maxX = CGRectGetMaxX(rect), minY = CGRectGetMinY(rect), maxY = CGRectGetMaxY(rect);
    auto corner = [&](CGFloat cx, CGFloat cy, double from) {
        CGAffineTransform place = CGAffineTransformConcat(CGAffineTransformMakeScale(rx, ry), CGAffineTransformMakeTranslation(cx, cy));
        if (transform)
            place = CGAffineTransformConcat(place, *transform);
        CGPathImplAddArc(*toImpl(path.get()), &place, CGPointZero, 1, from, from + std::numbers::pi / 2, false);
    };
    CGPathMoveToPoint(path.get(), transform, minX + rx, minY);
    corner(maxX - rx, minY + ry, -std::numbers::pi / 2);
    corner(maxX - rx, maxY - ry, 0);
    corner(minX + rx, maxY - ry, std::numbers::pi / 2);
    corner(minX + rx, minY + ry, std::numbers::pi);
    CGPathCloseSubpath(path.get());
    return path;
}

void CGPathMoveToPoint(CGMutablePathRef path, const CGAffineTransform* m, CGFloat x, CGFloat y)
{
    if (path)
        toImpl(path)->moveTo(apply(m, CGPointMake(x, y)));
}

void CGPathAddLineToPoint(CGMutablePathRef path, const CGAffineTransform* m, CGFloat x, CGFloat y)
{
    if (path)
        toImpl(path)->lineTo(apply(m, CGPointMake(x, y)));
}

void CGPathAddQuadCurveToPoint(CGMutablePathRef path, const CGAffineTransform* m, CGFloat cpx, CGFloat cpy, CGFloat x, CGFloat y)
{
    if (path)
        toImpl(path)->quadTo(apply(m, CGPointMake(cpx, cpy)), apply(m, CGPointMake(x, y)));
}

void CGPathAddCurveToPoint(CGMutablePathRef path, const CGAffineTransform* m, CGFloat cp1x, CGFloat cp1y, CGFloat cp2x, CGFloat cp2y, CGFloat x, CGFloat y)
{
    if (path)
        toImpl(path)->curveTo(apply(m, CGPointMake(cp1x, cp1y)), apply(m, CGPointMake(cp2x, cp2y)), apply(m, CGPointMake(x, y)));
}

void CGPathAddArc(CGMutablePathRef path, const CGAffineTransform* m, CGFloat x, CGFloat y, CGFloat radius, CGFloat startAngle, CGFloat endAngle, bool clockwise)
{
    if (path)
        CGPathImplAddArc(*toImpl(path), m, CGPointMake(x, y), radius, startAngle, endAngle, clockwise);
}

void CGPathAddRect(CGMutablePathRef path, const CGAffineTransform* m, CGRect rect)
{
    if (!path)
        return;
    CGPathImpl* impl = toImpl(path);
    impl->moveTo(apply(m, rect.origin));
    impl->lineTo(apply(m, CGPointMake(rect.origin.x + rect.size.width, rect.origin.y)));
    impl->lineTo(apply(m, CGPointMake(rect.origin.x + rect.size.width, rect.origin.y + rect.size.height)));
    impl->lineTo(apply(m, CGPointMake(rect.origin.x, rect.origin.y + rect.size.height)));
    impl->close();
}

void CGPathAddEllipseInRect(CGMutablePathRef path, const CGAffineTransform* m, CGRect rect)
{
    if (!path)
        return;
    rect = CGRectStandardize(rect);
    CGAffineTransform place = CGAffineTransformConcat(CGAffineTransformMakeScale(rect.size.width / 2, rect.size.height / 2),
        CGAffineTransformMakeTranslation(CGRectGetMidX(rect), CGRectGetMidY(rect)));
    if (m)
        place = CGAffineTransformConcat(place, *m);
    CGPathImpl* impl = toImpl(path);
    impl->hasCurrentPoint = false; // an ellipse is a subpath of its own
    CGPathImplAddArc(*impl, &place, CGPointZero, 1, 0, 2 * std::numbers::pi, false);
    impl->close();
}

void CGPathAddPath(CGMutablePathRef path, const CGAffineTransform* m, CGPathRef other)
{
    if (!path || !other)
        return;
    // Copied first: a path may be added to itself.
    std::vector<CGPathImpl::Element> elements = toImpl(other)->elements;
    CGPathImpl* impl = toImpl(path);
    for (const auto& element : elements) {
        switch (element.type) {
        case kCGPathElementMoveToPoint:
            impl->moveTo(apply(m, element.points[0]));
            break;
        case kCGPathElementAddLineToPoint:
            impl->lineTo(apply(m, element.points[0]));
            break;
        case kCGPathElementAddQuadCurveToPoint:
            impl->quadTo(apply(m, element.points[0]), apply(m, element.points[1]));
            break;
        case kCGPathElementAddCurveToPoint:
            impl->curveTo(apply(m, element.points[0]), apply(m, element.points[1]), apply(m, element.points[2]));
            break;
        case kCGPathElementCloseSubpath:
            impl->close();
            break;
        }
    }
}

void CGPathCloseSubpath(CGMutablePathRef path)
{
    if (path)
        toImpl(path)->close();
}

bool CGPathIsEmpty(CGPathRef path)
{
    return !path || toImpl(path)->elements.empty();
}

bool CGPathEqualToPath(CGPathRef path1, CGPathRef path2)
{
    if (path1 == path2)
        return true;
    if (!path1 || !path2)
        return false;
    const auto& a = toImpl(path1)->elements;
    const auto& b = toImpl(path2)->elements;
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const CGPathImpl::Element& x, const CGPathImpl::Element& y) {
        if (x.type != y.type)
            return false;
        for (int i = 0; i < 3; ++i) {
            if (!CGPointEqualToPoint(x.points[i], y.points[i]))
                return false;
        }
        return true;
    });
}

CGPoint CGPathGetCurrentPoint(CGPathRef path)
{
    return path && toImpl(path)->hasCurrentPoint ? toImpl(path)->currentPoint : CGPointZero;
}

static int pointCount(CGPathElementType type)
{
    switch (type) {
    case kCGPathElementMoveToPoint:
    case kCGPathElementAddLineToPoint:
        return 1;
    case kCGPathElementAddQuadCurveToPoint:
        return 2;
    case kCGPathElementAddCurveToPoint:
        return 3;
    case kCGPathElementCloseSubpath:
        return 0;
    }
    return 0;
}

CGRect CGPathGetBoundingBox(CGPathRef path)
{
    if (CGPathIsEmpty(path))
        return CGRectNull;
    CGFloat minX = CGFLOAT_MAX, minY = CGFLOAT_MAX, maxX = -CGFLOAT_MAX, maxY = -CGFLOAT_MAX;
    for (const auto& element : toImpl(path)->elements) {
        for (int i = 0; i < pointCount(element.type); ++i) {
            minX = std::min(minX, element.points[i].x);
            minY = std::min(minY, element.points[i].y);
            maxX = std::max(maxX, element.points[i].x);
            maxY = std::max(maxY, element.points[i].y);
        }
    }
    return CGRectMake(minX, minY, maxX - minX, maxY - minY);
}

void CGPathApply(CGPathRef path, const std::function<void(const CGPathElement*)>& function)
{
    if (!path)
        return;
    // The caller may not change the path while it is applied.
    for (auto element : toImpl(path)->elements) {
        CGPathElement info { element.type, element.points };
        function(&info);
    }
}
