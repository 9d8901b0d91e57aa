// CGContext.h: drawing destinations and their graphics state.
//
// A context draws into pixels through its current transformation matrix
// (CTM), which maps user space to device space. Device space has its origin
// at the bottom-left pixel and y going up, so a new bitmap context draws
// y-up; image contexts (UIGraphics) and layer contexts flip the CTM so that
// user space is y-down with the origin at the top-left.
//
// The graphics state (CTM, clip, colours, line settings, alpha) is saved
// and restored as a stack. A context belongs to one thread at a time;
// drawing off the main thread is allowed.
#pragma once

#include <CoreGraphics/CGAffineTransform.h>
#include <CoreGraphics/CGColor.h>
#include <CoreGraphics/CGFont.h>
#include <CoreGraphics/CGGradient.h>
#include <CoreGraphics/CGImage.h>
#include <CoreGraphics/CGPath.h>

class CGContext : public CFType {
protected:
    CGContext() = default;
};
using CGContextRef = CGContext*;

enum CGLineCap : int32_t { kCGLineCapButt, kCGLineCapRound, kCGLineCapSquare };
enum CGLineJoin : int32_t { kCGLineJoinMiter, kCGLineJoinRound, kCGLineJoinBevel };
enum CGPathDrawingMode : int32_t { kCGPathFill, kCGPathEOFill, kCGPathStroke, kCGPathFillStroke, kCGPathEOFillStroke };
enum CGInterpolationQuality : int32_t {
    kCGInterpolationDefault = 0,
    kCGInterpolationNone = 1,
    kCGInterpolationLow = 2,
    kCGInterpolationHigh = 3,
    kCGInterpolationMedium = 4,
};
enum CGBlendMode : int32_t {
    kCGBlendModeNormal = 0,
    kCGBlendModeMultiply = 1,
    kCGBlendModeScreen = 2,
    kCGBlendModeOverlay = 3,
    kCGBlendModeClear = 16,
    kCGBlendModeCopy = 17,
    kCGBlendModeSourceIn = 18,
    kCGBlendModeSourceOut = 19,
    kCGBlendModeSourceAtop = 20,
    kCGBlendModeDestinationOver = 21,
    kCGBlendModeDestinationIn = 22,
    kCGBlendModeDestinationOut = 23,
    kCGBlendModeDestinationAtop = 24,
    kCGBlendModeXOR = 25,
    // The sum of the source and the destination, clamped.
    kCGBlendModePlusLighter = 27,
};

enum CGTextDrawingMode : int32_t {
    kCGTextFill,
    kCGTextStroke,
    kCGTextFillStroke,
    kCGTextInvisible,
    kCGTextFillClip,
    kCGTextStrokeClip,
    kCGTextFillStrokeClip,
    kCGTextClip,
};

// All functions below ignore a null context.

void CGContextSaveGState(CGContextRef c);
// Restoring with nothing saved does nothing.
void CGContextRestoreGState(CGContextRef c);

void CGContextTranslateCTM(CGContextRef c, CGFloat tx, CGFloat ty);
void CGContextScaleCTM(CGContextRef c, CGFloat sx, CGFloat sy);
void CGContextRotateCTM(CGContextRef c, CGFloat angle);
// Applies `transform` before the current CTM.
void CGContextConcatCTM(CGContextRef c, CGAffineTransform transform);
// Identity for a null context.
CGAffineTransform CGContextGetCTM(CGContextRef c);
CGPoint CGContextConvertPointToDeviceSpace(CGContextRef c, CGPoint point);
CGPoint CGContextConvertPointToUserSpace(CGContextRef c, CGPoint point);

void CGContextSetFillColorWithColor(CGContextRef c, CGColorRef color);
void CGContextSetStrokeColorWithColor(CGContextRef c, CGColorRef color);
void CGContextSetRGBFillColor(CGContextRef c, CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha);
void CGContextSetRGBStrokeColor(CGContextRef c, CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha);
void CGContextSetGrayFillColor(CGContextRef c, CGFloat gray, CGFloat alpha);
void CGContextSetGrayStrokeColor(CGContextRef c, CGFloat gray, CGFloat alpha);
// The alpha every drawing is multiplied by, clamped to [0, 1].
void CGContextSetAlpha(CGContextRef c, CGFloat alpha);
void CGContextSetBlendMode(CGContextRef c, CGBlendMode mode);
void CGContextSetLineWidth(CGContextRef c, CGFloat width);
void CGContextSetLineCap(CGContextRef c, CGLineCap cap);
void CGContextSetLineJoin(CGContextRef c, CGLineJoin join);
void CGContextSetMiterLimit(CGContextRef c, CGFloat limit);
// Dashes of the given lengths (on, off, on...) starting `phase` into the
// pattern; no lengths (or all zero) draw solid lines.
void CGContextSetLineDash(CGContextRef c, CGFloat phase, const CGFloat* lengths, size_t count);
void CGContextSetShouldAntialias(CGContextRef c, bool shouldAntialias);
void CGContextSetAllowsAntialiasing(CGContextRef c, bool allowsAntialiasing);
void CGContextSetInterpolationQuality(CGContextRef c, CGInterpolationQuality quality);
CGInterpolationQuality CGContextGetInterpolationQuality(CGContextRef c);

// The current path, in user space at the time each point is added. Filling
// or stroking it (and clipping to it) empties it.
void CGContextBeginPath(CGContextRef c);
void CGContextMoveToPoint(CGContextRef c, CGFloat x, CGFloat y);
void CGContextAddLineToPoint(CGContextRef c, CGFloat x, CGFloat y);
void CGContextAddCurveToPoint(CGContextRef c, CGFloat cp1x, CGFloat cp1y, CGFloat cp2x, CGFloat cp2y, CGFloat x, CGFloat y);
void CGContextAddQuadCurveToPoint(CGContextRef c, CGFloat cpx, CGFloat cpy, CGFloat x, CGFloat y);
// As CGPathAddArc.
void CGContextAddArc(CGContextRef c, CGFloat x, CGFloat y, CGFloat radius, CGFloat startAngle, CGFloat endAngle, int clockwise);
void CGContextAddRect(CGContextRef c, CGRect rect);
void CGContextAddEllipseInRect(CGContextRef c, CGRect rect);
void CGContextAddPath(CGContextRef c, CGPathRef path);
void CGContextClosePath(CGContextRef c);
bool CGContextIsPathEmpty(CGContextRef c);
CGPoint CGContextGetPathCurrentPoint(CGContextRef c);

void CGContextFillPath(CGContextRef c);
void CGContextEOFillPath(CGContextRef c);
void CGContextStrokePath(CGContextRef c);
void CGContextDrawPath(CGContextRef c, CGPathDrawingMode mode);
void CGContextFillRect(CGContextRef c, CGRect rect);
void CGContextFillRects(CGContextRef c, const CGRect* rects, size_t count);
void CGContextStrokeRect(CGContextRef c, CGRect rect);
void CGContextStrokeRectWithWidth(CGContextRef c, CGRect rect, CGFloat width);
// Makes the rectangle transparent black, whatever the blend mode.
void CGContextClearRect(CGContextRef c, CGRect rect);
void CGContextFillEllipseInRect(CGContextRef c, CGRect rect);
void CGContextStrokeEllipseInRect(CGContextRef c, CGRect rect);
// Lines between the points of each pair.
void CGContextStrokeLineSegments(CGContextRef c, const CGPoint* points, size_t count);

// Intersects the clip with the current path (and empties the path).
void CGContextClip(CGContextRef c);
void CGContextEOClip(CGContextRef c);
void CGContextClipToRect(CGContextRef c, CGRect rect);
// The clip's bounding box in user space.
CGRect CGContextGetClipBoundingBox(CGContextRef c);

// Draws the image scaled into `rect` with its top row at the rectangle's
// maximum y: upright in a y-up context, upside down in a y-down one.
void CGContextDrawImage(CGContextRef c, CGRect rect, CGImageRef image);
void CGContextDrawLinearGradient(CGContextRef c, CGGradientRef gradient, CGPoint startPoint, CGPoint endPoint, CGGradientDrawingOptions options);
void CGContextDrawRadialGradient(CGContextRef c, CGGradientRef gradient, CGPoint startCenter, CGFloat startRadius, CGPoint endCenter, CGFloat endRadius, CGGradientDrawingOptions options);

// Everything drawn until the matching end is composited as one group, with
// the alpha and blend mode current at the begin (inside, alpha starts at
// 1). `auxiliaryInfo` must be null. Ends without a begin do nothing.
void CGContextBeginTransparencyLayer(CGContextRef c, const void* auxiliaryInfo);
void CGContextEndTransparencyLayer(CGContextRef c);

// MARK: Text
//
// Glyphs are drawn in text space: the text matrix maps it to user space,
// and a glyph's outline is scaled by the font size, so with the identity
// text matrix a glyph stands upright in a y-up user space (and upside down
// in a y-down one, as on the platform). The text matrix is not part of the
// graphics state: saving and restoring leave it alone. The font, its size
// and the drawing mode are part of the state.
void CGContextSetFont(CGContextRef c, CGFontRef font);
void CGContextSetFontSize(CGContextRef c, CGFloat size);
void CGContextSetTextMatrix(CGContextRef c, CGAffineTransform transform);
// Identity for a null context.
CGAffineTransform CGContextGetTextMatrix(CGContextRef c);
// The text matrix's translation.
void CGContextSetTextPosition(CGContextRef c, CGFloat x, CGFloat y);
CGPoint CGContextGetTextPosition(CGContextRef c);
// Fill, stroke, both or nothing; the clip modes draw as their drawing part
// and do not clip.
void CGContextSetTextDrawingMode(CGContextRef c, CGTextDrawingMode mode);
// Each glyph's origin is its position in text space. Nothing without a
// font; glyphs the font lacks draw nothing.
void CGContextShowGlyphsAtPositions(CGContextRef c, const CGGlyph* glyphs, const CGPoint* positions, size_t count);

// MARK: Shadows
//
// Every drawing after this casts a shadow: its coverage, blurred, in the
// colour, moved by `offset`. Offset and blur are in pixels of the picture
// and do not follow the CTM; a positive height moves the shadow down in the
// picture (towards the first row of CGBitmapContextCreateImage), as the
// platform does in its image and layer contexts. A null colour or one with
// zero alpha, with a zero offset and blur, turns shadows off. Part of the
// graphics state.
void CGContextSetShadowWithColor(CGContextRef c, CGSize offset, CGFloat blur, CGColorRef color);
// Black at a third of full alpha, the platform's default shadow colour.
void CGContextSetShadow(CGContextRef c, CGSize offset, CGFloat blur);

// Drawing is complete in the pixels when each drawing function returns;
// these do nothing more.
void CGContextFlush(CGContextRef c);
void CGContextSynchronize(CGContextRef c);
