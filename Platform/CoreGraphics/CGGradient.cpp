#include <CoreGraphics/CGGradient.h>

#include "CGInternal.h"

Ref<CGGradient> CGGradientCreateWithColorComponents(CGColorSpaceRef space, const CGFloat* components, const CGFloat* locations, size_t count)
{
    if (!space || !components || !count)
        return nullptr;
    size_t stride = CGColorSpaceGetNumberOfComponents(space) + 1;
    auto* gradient = new CGGradientImpl;
    for (size_t i = 0; i < count; ++i) {
        Ref<CGColor> color = CGColorCreate(space, components + i * stride);
        CGFloat location = locations ? locations[i] : (count == 1 ? 0 : static_cast<CGFloat>(i) / (count - 1));
        gradient->stops.push_back({ location, CGColorGetRGBA(color.get()) });
    }
    return adopt<CGGradient>(gradient);
}
