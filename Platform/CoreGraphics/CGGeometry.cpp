#include <CoreGraphics/CGGeometry.h>

#include <algorithm>
#include <cmath>
#include <limits>

const CGPoint CGPointZero {};
const CGSize CGSizeZero {};
const CGRect CGRectZero {};
const CGRect CGRectNull { { std::numeric_limits<CGFloat>::infinity(), std::numeric_limits<CGFloat>::infinity() }, { 0, 0 } };
const CGRect CGRectInfinite { { -FLT_MAX / 2, -FLT_MAX / 2 }, { FLT_MAX, FLT_MAX } };

bool CGPointEqualToPoint(CGPoint point1, CGPoint point2)
{
    return point1.x == point2.x && point1.y == point2.y;
}

bool CGSizeEqualToSize(CGSize size1, CGSize size2)
{
    return size1.width == size2.width && size1.height == size2.height;
}

bool CGRectIsNull(CGRect rect)
{
    constexpr CGFloat infinity = std::numeric_limits<CGFloat>::infinity();
    return rect.origin.x == infinity || rect.origin.y == infinity;
}

bool CGRectIsInfinite(CGRect rect)
{
    return rect.origin.x == CGRectInfinite.origin.x && rect.origin.y == CGRectInfinite.origin.y
        && rect.size.width == CGRectInfinite.size.width && rect.size.height == CGRectInfinite.size.height;
}

CGRect CGRectStandardize(CGRect rect)
{
    if (CGRectIsNull(rect))
        return CGRectNull;
    if (rect.size.width < 0) {
        rect.origin.x += rect.size.width;
        rect.size.width = -rect.size.width;
    }
    if (rect.size.height < 0) {
        rect.origin.y += rect.size.height;
        rect.size.height = -rect.size.height;
    }
    return rect;
}

bool CGRectIsEmpty(CGRect rect)
{
    return CGRectIsNull(rect) || rect.size.width == 0 || rect.size.height == 0;
}

bool CGRectEqualToRect(CGRect rect1, CGRect rect2)
{
    bool isNull1 = CGRectIsNull(rect1);
    bool isNull2 = CGRectIsNull(rect2);
    if (isNull1 || isNull2)
        return isNull1 == isNull2;
    CGRect a = CGRectStandardize(rect1);
    CGRect b = CGRectStandardize(rect2);
    return CGPointEqualToPoint(a.origin, b.origin) && CGSizeEqualToSize(a.size, b.size);
}

CGFloat CGRectGetMinX(CGRect rect) { return CGRectStandardize(rect).origin.x; }
CGFloat CGRectGetMinY(CGRect rect) { return CGRectStandardize(rect).origin.y; }
CGFloat CGRectGetWidth(CGRect rect) { return std::fabs(rect.size.width); }
CGFloat CGRectGetHeight(CGRect rect) { return std::fabs(rect.size.height); }

CGFloat CGRectGetMidX(CGRect rect)
{
    CGRect r = CGRectStandardize(rect);
    return r.origin.x + r.size.width / 2;
}

CGFloat CGRectGetMaxX(CGRect rect)
{
    CGRect r = CGRectStandardize(rect);
    return r.origin.x + r.size.width;
}

CGFloat CGRectGetMidY(CGRect rect)
{
    CGRect r = CGRectStandardize(rect);
    return r.origin.y + r.size.height / 2;
}

CGFloat CGRectGetMaxY(CGRect rect)
{
    CGRect r = CGRectStandardize(rect);
    return r.origin.y + r.size.height;
}

CGRect CGRectIntersection(CGRect rect1, CGRect rect2)
{
    if (CGRectIsNull(rect1) || CGRectIsNull(rect2))
        return CGRectNull;
    CGRect a = CGRectStandardize(rect1);
    CGRect b = CGRectStandardize(rect2);
    CGFloat minX = std::max(a.origin.x, b.origin.x);
    CGFloat minY = std::max(a.origin.y, b.origin.y);
    CGFloat maxX = std::min(a.origin.x + a.size.width, b.origin.x + b.size.width);
    CGFloat maxY = std::min(a.origin.y + a.size.height, b.origin.y + b.size.height);
    if (minX > maxX || minY > maxY)
        return CGRectNull;
    return CGRectMake(minX, minY, maxX - minX, maxY - minY);
}

CGRect CGRectUnion(CGRect rect1, CGRect rect2)
{
    if (CGRectIsNull(rect1))
        return CGRectStandardize(rect2);
    if (CGRectIsNull(rect2))
        return CGRectStandardize(rect1);
    CGRect a = CGRectStandardize(rect1);
    CGRect b = CGRectStandardize(rect2);
    CGFloat minX = std::min(a.origin.x, b.origin.x);
    CGFloat minY = std::min(a.origin.y, b.origin.y);
    CGFloat maxX = std::max(a.origin.x + a.size.width, b.origin.x + b.size.width);
    CGFloat maxY = std::max(a.origin.y + a.size.height, b.origin.y + b.size.height);
    return CGRectMake(minX, minY, maxX - minX, maxY - minY);
}

CGRect CGRectInset(CGRect rect, CGFloat dx, CGFloat dy)
{
    if (CGRectIsNull(rect))
        return CGRectNull;
    CGRect r = CGRectStandardize(rect);
    r.origin.x += dx;
    r.origin.y += dy;
    r.size.width -= 2 * dx;
    r.size.height -= 2 * dy;
    if (r.size.width < 0 || r.size.height < 0)
        return CGRectNull;
    return r;
}

CGRect CGRectOffset(CGRect rect, CGFloat dx, CGFloat dy)
{
    if (CGRectIsNull(rect))
        return CGRectNull;
    CGRect r = CGRectStandardize(rect);
    r.origin.x += dx;
    r.origin.y += dy;
    return r;
}

CGRect CGRectIntegral(CGRect rect)
{
    if (CGRectIsNull(rect))
        return CGRectNull;
    CGRect r = CGRectStandardize(rect);
    CGFloat minX = std::floor(r.origin.x);
    CGFloat minY = std::floor(r.origin.y);
    CGFloat maxX = std::ceil(r.origin.x + r.size.width);
    CGFloat maxY = std::ceil(r.origin.y + r.size.height);
    return CGRectMake(minX, minY, maxX - minX, maxY - minY);
}

void CGRectDivide(CGRect rect, CGRect* slice, CGRect* remainder, CGFloat amount, CGRectEdge edge)
{
    CGRect sliceRect = CGRectNull;
    CGRect remainderRect = CGRectNull;
    if (!CGRectIsNull(rect)) {
        CGRect r = CGRectStandardize(rect);
        bool horizontal = edge == CGRectMinXEdge || edge == CGRectMaxXEdge;
        CGFloat extent = horizontal ? r.size.width : r.size.height;
        CGFloat cut = std::clamp(amount, CGFloat(0), extent);
        sliceRect = r;
        remainderRect = r;
        switch (edge) {
        case CGRectMinXEdge:
            sliceRect.size.width = cut;
            remainderRect.origin.x += cut;
            remainderRect.size.width -= cut;
            break;
        case CGRectMaxXEdge:
            sliceRect.origin.x += extent - cut;
            sliceRect.size.width = cut;
            remainderRect.size.width -= cut;
            break;
        case CGRectMinYEdge:
            sliceRect.size.height = cut;
            remainderRect.origin.y += cut;
            remainderRect.size.height -= cut;
            break;
        case CGRectMaxYEdge:
            sliceRect.origin.y += extent - cut;
            sliceRect.size.height = cut;
            remainderRect.size.height -= cut;
            break;
        }
    }
    if (slice)
        *slice = sliceRect;
    if (remainder)
        *remainder = remainderRect;
}

bool CGRectContainsPoint(CGRect rect, CGPoint point)
{
    if (CGRectIsNull(rect))
        return false;
    CGRect r = CGRectStandardize(rect);
    return point.x >= r.origin.x && point.x < r.origin.x + r.size.width
        && point.y >= r.origin.y && point.y < r.origin.y + r.size.height;
}

bool CGRectContainsRect(CGRect rect1, CGRect rect2)
{
    if (CGRectIsNull(rect1))
        return false;
    return CGRectEqualToRect(CGRectUnion(rect1, rect2), rect1);
}

bool CGRectIntersectsRect(CGRect rect1, CGRect rect2)
{
    return !CGRectIsEmpty(CGRectIntersection(rect1, rect2));
}
