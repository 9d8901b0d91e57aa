// CGGeometry.h: points, sizes, vectors and rectangles, with the platform's
// rectangle functions.
//
// A rectangle may have a negative width or height: it then extends left of
// (or above) its origin. The functions below work on the standardized
// rectangle (positive size) unless they say otherwise, and their results
// are standardized. The null rectangle (CGRectNull, origin at infinity)
// stands for "no rectangle", the result of intersecting rectangles that do
// not meet; it differs from an empty rectangle, which has a place but a zero
// width or height. All functions are pure.
#pragma once

#include <CoreGraphics/CGBase.h>

struct CGPoint {
    CGFloat x { 0 };
    CGFloat y { 0 };
};

struct CGSize {
    CGFloat width { 0 };
    CGFloat height { 0 };
};

struct CGVector {
    CGFloat dx { 0 };
    CGFloat dy { 0 };
};

struct CGRect {
    CGPoint origin;
    CGSize size;
};

enum CGRectEdge : int {
    CGRectMinXEdge,
    CGRectMinYEdge,
    CGRectMaxXEdge,
    CGRectMaxYEdge,
};

extern const CGPoint CGPointZero;
extern const CGSize CGSizeZero;
extern const CGRect CGRectZero;
// Origin (+inf, +inf), size zero.
extern const CGRect CGRectNull;
// The largest rectangle: origin (-FLT_MAX / 2, -FLT_MAX / 2), size FLT_MAX.
extern const CGRect CGRectInfinite;

inline CGPoint CGPointMake(CGFloat x, CGFloat y) { return { x, y }; }
inline CGSize CGSizeMake(CGFloat width, CGFloat height) { return { width, height }; }
inline CGVector CGVectorMake(CGFloat dx, CGFloat dy) { return { dx, dy }; }
inline CGRect CGRectMake(CGFloat x, CGFloat y, CGFloat width, CGFloat height) { return { { x, y }, { width, height } }; }

// Exact comparisons of the components.
bool CGPointEqualToPoint(CGPoint point1, CGPoint point2);
bool CGSizeEqualToSize(CGSize size1, CGSize size2);
// Compares the standardized rectangles: (0, 0, -10, -10) equals
// (-10, -10, 10, 10). Two null rectangles are equal.
bool CGRectEqualToRect(CGRect rect1, CGRect rect2);

// Edges and extents of the standardized rectangle. For the null rectangle
// the edges are infinite and the extents zero.
CGFloat CGRectGetMinX(CGRect rect);
CGFloat CGRectGetMidX(CGRect rect);
CGFloat CGRectGetMaxX(CGRect rect);
CGFloat CGRectGetMinY(CGRect rect);
CGFloat CGRectGetMidY(CGRect rect);
CGFloat CGRectGetMaxY(CGRect rect);
// Never negative.
CGFloat CGRectGetWidth(CGRect rect);
CGFloat CGRectGetHeight(CGRect rect);

// The same rectangle with a non-negative width and height. Null stays null.
CGRect CGRectStandardize(CGRect rect);
// True for the null rectangle and for a zero width or height.
bool CGRectIsEmpty(CGRect rect);
bool CGRectIsNull(CGRect rect);
bool CGRectIsInfinite(CGRect rect);

// The common part; null when either is null or when they are apart.
// Rectangles that only touch give a rectangle of zero width or height.
CGRect CGRectIntersection(CGRect rect1, CGRect rect2);
// The smallest rectangle holding both; a null argument gives the other one.
CGRect CGRectUnion(CGRect rect1, CGRect rect2);
// Moves each edge inwards by dx (left and right) and dy (top and bottom);
// negative values grow the rectangle. Null when the result's width or
// height would be negative, or for a null rectangle.
CGRect CGRectInset(CGRect rect, CGFloat dx, CGFloat dy);
// Null stays null.
CGRect CGRectOffset(CGRect rect, CGFloat dx, CGFloat dy);
// The smallest rectangle with integral edges holding the rectangle (minimum
// edges floored, maximum edges ceiled). Null stays null.
CGRect CGRectIntegral(CGRect rect);
// Cuts `amount` off the given edge into *slice and leaves the rest in
// *remainder. A negative amount counts as 0, an amount beyond the extent
// takes the whole rectangle. A null rectangle gives two null rectangles.
void CGRectDivide(CGRect rect, CGRect* slice, CGRect* remainder, CGFloat amount, CGRectEdge edge);

// Minimum edges included, maximum edges excluded; never inside null.
bool CGRectContainsPoint(CGRect rect, CGPoint point);
// Whether rect2 lies within rect1 (edges included). A null rect1 contains
// nothing; a null rect2 is contained by any non-null rectangle.
bool CGRectContainsRect(CGRect rect1, CGRect rect2);
// Whether the rectangles share some area: their intersection is neither
// null nor empty.
bool CGRectIntersectsRect(CGRect rect1, CGRect rect2);
