// CGColor.h: immutable colours in a device colour space.
//
// A colour has its space's components followed by alpha, each in [0, 1].
// Colours may be used from any thread.
#pragma once

#include <CoreGraphics/CGBase.h>
#include <CoreGraphics/CGColorSpace.h>

class CGColor : public CFType {
protected:
    CGColor() = default;
};
using CGColorRef = CGColor*;

// `components` holds the space's component count plus one (alpha). Values
// are clamped to [0, 1]. Nil for a null space or components.
Ref<CGColor> CGColorCreate(CGColorSpaceRef space, const CGFloat* components);
// The same colour with another alpha; nil for a null colour.
Ref<CGColor> CGColorCreateCopyWithAlpha(CGColorRef color, CGFloat alpha);

// Same space and components. Two null colours are equal.
bool CGColorEqualToColor(CGColorRef color1, CGColorRef color2);
// Components plus alpha (0 for a null colour).
size_t CGColorGetNumberOfComponents(CGColorRef color);
// Points into the colour; lives as long as it. Null for a null colour.
const CGFloat* CGColorGetComponents(CGColorRef color);
CGFloat CGColorGetAlpha(CGColorRef color);
CGColorSpaceRef CGColorGetColorSpace(CGColorRef color);

// The colour in RGB with alpha (gray g becomes g, g, g), for drawing code.
struct CGColorRGBA {
    CGFloat red { 0 };
    CGFloat green { 0 };
    CGFloat blue { 0 };
    CGFloat alpha { 0 };
};
// Transparent black for a null colour.
CGColorRGBA CGColorGetRGBA(CGColorRef color);
