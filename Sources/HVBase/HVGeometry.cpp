#include <HVBase/HVGeometry.h>

#include <HVBase/HVMath.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSString.h>

#include <algorithm>
#include <cmath>

CGPoint HVRectGetCenter(CGRect rect)
{
    return CGPointMake(CGRectGetMidX(rect), CGRectGetMidY(rect));
}

CGPoint HVRectGetMidPoint(CGRect rect)
{
    return HVRectGetCenter(rect);
}

CGPoint HVRectGetMaxXMidY(CGRect rect)
{
    return CGPointMake(CGRectGetMaxX(rect), CGRectGetMidY(rect));
}

CGPoint HVRectGetMidXMinY(CGRect rect)
{
    return CGPointMake(CGRectGetMidX(rect), CGRectGetMinY(rect));
}

CGRect HVRectMakeWithOriginAndSize(CGPoint origin, CGSize size)
{
    return CGRectMake(origin.x, origin.y, size.width, size.height);
}

CGRect HVRectMakeWithSize(CGSize size)
{
    return CGRectMake(0, 0, size.width, size.height);
}

CGRect HVRectWithSizeCenteredInRect(CGSize size, CGRect rect)
{
    return CGRectMake(CGRectGetMidX(rect) - size.width / 2, CGRectGetMidY(rect) - size.height / 2, size.width, size.height);
}

CGRect HVRectWithMaxX(CGRect rect, CGFloat x)
{
    return CGRectMake(x - rect.size.width, rect.origin.y, rect.size.width, rect.size.height);
}

CGRect HVRectWithMaxY(CGRect rect, CGFloat y)
{
    return CGRectMake(rect.origin.x, y - rect.size.height, rect.size.width, rect.size.height);
}

CGRect HVSquareRectAroundRect(CGRect rect)
{
    CGFloat side = std::max(rect.size.width, rect.size.height);
    return HVRectWithSizeCenteredInRect(CGSizeMake(side, side), rect);
}

CGRect HVRectScaled(CGRect rect, CGPoint scale)
{
    return CGRectMake(rect.origin.x * scale.x, rect.origin.y * scale.y, rect.size.width * scale.x, rect.size.height * scale.y);
}

CGRect HVFrameFromBoundsPositionAndAnchorPoint(CGRect bounds, CGPoint position, CGPoint anchorPoint)
{
    CGFloat width = bounds.size.width;
    CGFloat height = bounds.size.height;
    return CGRectMake(position.x - width * anchorPoint.x, position.y - height * anchorPoint.y, width, height);
}

CGRect HVRectRotatedQuarterTurnAndScaled(CGRect rect, CGFloat scale)
{
    // A quarter turn about the centre swaps the extents; computed directly
    // rather than through sin and cos, whose float results at pi/2 are not
    // exact.
    CGRect r = CGRectStandardize(rect);
    CGSize turned = CGSizeMake(r.size.height * std::fabs(scale), r.size.width * std::fabs(scale));
    return HVRectWithSizeCenteredInRect(turned, r);
}

bool HVRectContainsPointInclusive(CGRect rect, CGPoint point)
{
    return CGRectGetMinX(rect) <= point.x && point.x <= CGRectGetMaxX(rect)
        && CGRectGetMinY(rect) <= point.y && point.y <= CGRectGetMaxY(rect);
}

CGPoint HVPointClampedToRect(CGPoint point, CGRect rect)
{
    return CGPointMake(HVFloatClamp(point.x, CGRectGetMinX(rect), CGRectGetMaxX(rect)),
        HVFloatClamp(point.y, CGRectGetMinY(rect), CGRectGetMaxY(rect)));
}

CGRect HVRectConstrainedToRect(CGRect rect, CGRect bounds)
{
    CGFloat width = rect.size.width < bounds.size.width ? rect.size.width : bounds.size.width;
    CGFloat height = rect.size.height < bounds.size.height ? rect.size.height : bounds.size.height;
    CGRect allowedOrigins = CGRectMake(bounds.origin.x, bounds.origin.y, bounds.size.width - width, bounds.size.height - height);
    CGPoint origin = HVPointClampedToRect(rect.origin, allowedOrigins);
    return CGRectMake(origin.x, origin.y, width, height);
}

CGRect HVRectFittedInsideRect(CGRect rect, CGRect bounds)
{
    CGFloat ratio = rect.size.width / rect.size.height;
    CGSize fitted = bounds.size.width / bounds.size.height < ratio
        ? CGSizeMake(bounds.size.width, bounds.size.width / ratio)
        : CGSizeMake(bounds.size.height * ratio, bounds.size.height);
    CGSize size = fitted.width > rect.size.width ? rect.size : fitted;

    CGFloat x = std::max(rect.origin.x, bounds.origin.x);
    if (rect.origin.x + size.width > CGRectGetMaxX(bounds))
        x -= rect.origin.x + size.width - CGRectGetMaxX(bounds);
    CGFloat y = std::max(rect.origin.y, bounds.origin.y);
    if (rect.origin.y + size.height > CGRectGetMaxY(bounds))
        y -= rect.origin.y + size.height - CGRectGetMaxY(bounds);
    return CGRectMake(x, y, size.width, size.height);
}

static CGFloat area(CGRect rect)
{
    return CGRectGetWidth(rect) * CGRectGetHeight(rect);
}

CGFloat HVRectOverlapRatio(CGRect rect1, CGRect rect2)
{
    bool isEmpty1 = CGRectIsEmpty(rect1);
    bool isEmpty2 = CGRectIsEmpty(rect2);
    if (isEmpty1 && isEmpty2)
        return CGPointEqualToPoint(rect1.origin, rect2.origin) ? 1 : 0;
    if (isEmpty1)
        return CGRectContainsPoint(rect2, rect1.origin) ? 1 : 0;
    if (isEmpty2)
        return CGRectContainsPoint(rect1, rect2.origin) ? 1 : 0;
    CGRect intersection = CGRectIntersection(rect1, rect2);
    if (CGRectIsNull(intersection))
        return 0;
    return std::min<CGFloat>(1, area(intersection) / std::min(area(rect1), area(rect2)));
}

CGFloat HVSizeAspectRatio(CGSize size)
{
    return size.width / size.height;
}

CGSize HVSizeWithAspectRatioFittingSize(CGFloat aspectRatio, CGSize boundingSize)
{
    if (aspectRatio > boundingSize.width / boundingSize.height)
        return CGSizeMake(boundingSize.width, boundingSize.width / aspectRatio);
    return CGSizeMake(boundingSize.height * aspectRatio, boundingSize.height);
}

CGSize HVSizeWithAspectRatioFillingSize(CGFloat aspectRatio, CGSize boundingSize)
{
    if (aspectRatio > boundingSize.width / boundingSize.height)
        return CGSizeMake(boundingSize.height * aspectRatio, boundingSize.height);
    return CGSizeMake(boundingSize.width, std::floor(boundingSize.width / aspectRatio));
}

CGSize HVSizeCeil(CGSize size)
{
    return CGSizeMake(std::ceil(size.width), std::ceil(size.height));
}

CGSize HVSizeScaledToFitSize(CGSize size, CGSize maximumSize)
{
    if (size.height > maximumSize.height) {
        size.width = std::ceil(size.width * maximumSize.height / size.height);
        size.height = maximumSize.height;
    }
    if (maximumSize.width < size.width) {
        size.height = std::ceil(maximumSize.width * size.height / size.width);
        size.width = maximumSize.width;
    }
    return size;
}

CGSize HVSizeFromString(NSString* string)
{
    if (!string)
        return CGSizeZero;
    Ref<NSArray> parts = string->componentsSeparatedByString(NSSTR("x"));
    if (parts->count() != 2)
        return CGSizeZero;
    auto* width = cast<NSString>(parts->objectAtIndex(0));
    auto* height = cast<NSString>(parts->objectAtIndex(1));
    return CGSizeMake(width->floatValue(), height->floatValue());
}

CGSize HVThreePointFiveInchScreenSize()
{
    return CGSizeMake(320, 480);
}

CGSize HVFourInchScreenSize()
{
    return CGSizeMake(320, 568);
}
