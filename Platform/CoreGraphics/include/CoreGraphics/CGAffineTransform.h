// CGAffineTransform.h: 2-D affine transforms with the platform's row-vector
// convention: a point (x, y) becomes (a x + c y + tx, b x + d y + ty).
#pragma once

#include <CoreGraphics/CGGeometry.h>

struct CGAffineTransform {
    CGFloat a { 1 };
    CGFloat b { 0 };
    CGFloat c { 0 };
    CGFloat d { 1 };
    CGFloat tx { 0 };
    CGFloat ty { 0 };
};

extern const CGAffineTransform CGAffineTransformIdentity;

inline CGAffineTransform CGAffineTransformMake(CGFloat a, CGFloat b, CGFloat c, CGFloat d, CGFloat tx, CGFloat ty) { return { a, b, c, d, tx, ty }; }
CGAffineTransform CGAffineTransformMakeTranslation(CGFloat tx, CGFloat ty);
CGAffineTransform CGAffineTransformMakeScale(CGFloat sx, CGFloat sy);
// Counter-clockwise in a y-up space (clockwise on a y-down screen).
CGAffineTransform CGAffineTransformMakeRotation(CGFloat angle);

bool CGAffineTransformIsIdentity(CGAffineTransform transform);
bool CGAffineTransformEqualToTransform(CGAffineTransform t1, CGAffineTransform t2);

// t1 followed by t2.
CGAffineTransform CGAffineTransformConcat(CGAffineTransform t1, CGAffineTransform t2);
// The translation, scale or rotation applied before the transform.
CGAffineTransform CGAffineTransformTranslate(CGAffineTransform transform, CGFloat tx, CGFloat ty);
CGAffineTransform CGAffineTransformScale(CGAffineTransform transform, CGFloat sx, CGFloat sy);
CGAffineTransform CGAffineTransformRotate(CGAffineTransform transform, CGFloat angle);
// The transform unchanged when it cannot be inverted.
CGAffineTransform CGAffineTransformInvert(CGAffineTransform transform);

CGPoint CGPointApplyAffineTransform(CGPoint point, CGAffineTransform transform);
// Applies the linear part only (no translation).
CGSize CGSizeApplyAffineTransform(CGSize size, CGAffineTransform transform);
// The bounding box of the transformed corners; null stays null.
CGRect CGRectApplyAffineTransform(CGRect rect, CGAffineTransform transform);
