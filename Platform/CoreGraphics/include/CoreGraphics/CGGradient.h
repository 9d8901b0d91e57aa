// CGGradient.h: colour ramps for linear and radial fills.
#pragma once

#include <CoreGraphics/CGColorSpace.h>
#include <CoreGraphics/CGBase.h>

#include <cstddef>

class CGGradient : public CFType {
protected:
    CGGradient() = default;
};
using CGGradientRef = CGGradient*;

using CGGradientDrawingOptions = uint32_t;
inline constexpr CGGradientDrawingOptions kCGGradientDrawsBeforeStartLocation = 1u << 0;
inline constexpr CGGradientDrawingOptions kCGGradientDrawsAfterEndLocation = 1u << 1;

// `count` colours of the space's components plus alpha, at `locations` in
// [0, 1] (evenly spread from 0 to 1 when null). Nil for a null space or no
// colours.
Ref<CGGradient> CGGradientCreateWithColorComponents(CGColorSpaceRef space, const CGFloat* components, const CGFloat* locations, size_t count);
