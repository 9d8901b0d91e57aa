#include <CoreGraphics/CGAffineTransform.h>

#include <algorithm>
#include <cmath>

const CGAffineTransform CGAffineTransformIdentity {};

CGAffineTransform CGAffineTransformMakeTranslation(CGFloat tx, CGFloat ty)
{
    return { 1, 0, 0, 1, tx, ty };
}

CGAffineTransform CGAffineTransformMakeScale(CGFloat sx, CGFloat sy)
{
    return { sx, 0, 0, sy, 0, 0 };
}

CGAffineTransform CGAffineTransformMakeRotation(CGFloat angle)
{
    CGFloat sine = std::sin(angle);
    CGFloat cosine = std::cos(angle);
    return { cosine, sine, -sine, cosine, 0, 0 };
}

bool CGAffineTransformEqualToTransform(CGAffineTransform t1, CGAffineTransform t2)
{
    return t1.a == t2.a && t1.b == t2.b && t1.c == t2.c && t1.d == t2.d && t1.tx == t2.tx && t1.ty == t2.ty;
}

bool CGAffineTransformIsIdentity(CGAffineTransform transform)
{
    return CGAffineTransformEqualToTransform(transform, CGAffineTransformIdentity);
}

CGAffineTransform CGAffineTransformConcat(CGAffineTransform t1, CGAffineTransform t2)
{
    return {
        t1.a * t2.a + t1.b * t2.c,
        t1.a * t2.b + t1.b * t2.d,
        t1.c * t2.a + t1.d * t2.c,
        t1.c * t2.b + t1.d * t2.d,
        t1.tx * t2.a + t1.ty * t2.c + t2.tx,
        t1.tx * t2.b + t1.ty * t2.d + t2.ty,
    };
}

CGAffineTransform CGAffineTransformTranslate(CGAffineTransform transform, CGFloat tx, CGFloat ty)
{
    return CGAffineTransformConcat(CGAffineTransformMakeTranslation(tx, ty), transform);
}

CGAffineTransform CGAffineTransformScale(CGAffineTransform transform, CGFloat sx, CGFloat sy)
{
    return CGAffineTransformConcat(CGAffineTransformMakeScale(sx, sy), transform);
}

CGAffineTransform CGAffineTransformRotate(CGAffineTransform transform, CGFloat angle)
{
    return CGAffineTransformConcat(CGAffineTransformMakeRotation(angle), transform);
}

CGAffineTransform CGAffineTransformInvert(CGAffineTransform t)
{
    // Computed in double: float determinants of large scales lose the
    // digits that decide whether the transform can be inverted at all.
    double determinant = double(t.a) * t.d - double(t.b) * t.c;
    if (determinant == 0 || !std::isfinite(determinant))
        return t;
    double a = t.d / determinant;
    double b = -t.b / determinant;
    double c = -t.c / determinant;
    double d = t.a / determinant;
    return {
        CGFloat(a), CGFloat(b), CGFloat(c), CGFloat(d),
        CGFloat(-(t.tx * a + t.ty * c)),
        CGFloat(-(t.tx * b + t.ty * d)),
    };
}

CGPoint CGPointApplyAffineTransform(CGPoint point, CGAffineTransform t)
{
    return { t.a * point.x + t.c * point.y + t.tx, t.b * point.x + t.d * point.y + t.ty };
}

CGSize CGSizeApplyAffineTransform(CGSize size, CGAffineTransform t)
{
    return { t.a * size.width + t.c * size.height, t.b * size.width + t.d * size.height };
}

CGRect CGRectApplyAffineTransform(CGRect rect, CGAffineTransform transform)
{
    if (CGRectIsNull(rect))
        return CGRectNull;
    CGRect r = CGRectStandardize(rect);
    const CGPoint corners[] = {
        CGPointApplyAffineTransform(r.origin, transform),
        CGPointApplyAffineTransform({ r.origin.x + r.size.width, r.origin.y }, transform),
        CGPointApplyAffineTransform({ r.origin.x, r.origin.y + r.size.height }, transform),
        CGPointApplyAffineTransform({ r.origin.x + r.size.width, r.origin.y + r.size.height }, transform),
    };
    CGFloat minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const CGPoint& corner : corners) {
        minX = std::min(minX, corner.x);
        maxX = std::max(maxX, corner.x);
        minY = std::min(minY, corner.y);
        maxY = std::max(maxY, corner.y);
    }
    return CGRectMake(minX, minY, maxX - minX, maxY - minY);
}
