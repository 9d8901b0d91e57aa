// HVGeometry.h: rectangle, point and size functions used by nearly every
// screen. Pure functions of their arguments; floats are the platform's
// CGFloat. Rectangles are taken as given (no standardizing) unless a
// function says otherwise.
#pragma once

#include <CoreGraphics/CGGeometry.h>

class NSString;

CGPoint HVRectGetCenter(CGRect rect);
// The same as HVRectGetCenter.
CGPoint HVRectGetMidPoint(CGRect rect);
CGPoint HVRectGetMaxXMidY(CGRect rect);
CGPoint HVRectGetMidXMinY(CGRect rect);

CGRect HVRectMakeWithOriginAndSize(CGPoint origin, CGSize size);
CGRect HVRectMakeWithSize(CGSize size);
// Centred on the rectangle's centre, not rounded.
CGRect HVRectWithSizeCenteredInRect(CGSize size, CGRect rect);
// The rectangle moved so that its right (bottom) edge is at x (y).
CGRect HVRectWithMaxX(CGRect rect, CGFloat x);
CGRect HVRectWithMaxY(CGRect rect, CGFloat y);
// The square of side max(width, height) with the same centre.
CGRect HVSquareRectAroundRect(CGRect rect);
// Origin and size multiplied by the factors.
CGRect HVRectScaled(CGRect rect, CGPoint scale);
// The frame of a layer from its bounds (origin ignored), position and
// anchor point.
CGRect HVFrameFromBoundsPositionAndAnchorPoint(CGRect bounds, CGPoint position, CGPoint anchorPoint);
// The bounding rectangle of the rectangle turned by -pi/2 about its centre
// and scaled by the factor about its centre.
CGRect HVRectRotatedQuarterTurnAndScaled(CGRect rect, CGFloat scale);

// Edges included on all four sides.
bool HVRectContainsPointInclusive(CGRect rect, CGPoint point);
CGPoint HVPointClampedToRect(CGPoint point, CGRect rect);
// Shrunk to fit the bounds when larger, then moved inside them.
CGRect HVRectConstrainedToRect(CGRect rect, CGRect bounds);
// The rectangle's aspect ratio fitted into the bounds (never enlarged) and
// moved inside them.
CGRect HVRectFittedInsideRect(CGRect rect, CGRect bounds);
// From 0 to 1: the intersection's area over the smaller area; for empty
// rectangles whether an origin lies in the other (or the origins match).
CGFloat HVRectOverlapRatio(CGRect rect1, CGRect rect2);

CGFloat HVSizeAspectRatio(CGSize size);
CGSize HVSizeWithAspectRatioFittingSize(CGFloat aspectRatio, CGSize boundingSize);
CGSize HVSizeWithAspectRatioFillingSize(CGFloat aspectRatio, CGSize boundingSize);
CGSize HVSizeCeil(CGSize size);
// Scaled down (rounding up) to the maximum height, then to the maximum width.
CGSize HVSizeScaledToFitSize(CGSize size, CGSize maximumSize);
// "320x480" -> (320, 480); anything but exactly two parts gives (0, 0).
CGSize HVSizeFromString(NSString* string);

CGSize HVThreePointFiveInchScreenSize();
CGSize HVFourInchScreenSize();
