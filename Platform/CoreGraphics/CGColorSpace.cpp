#include <CoreGraphics/CGColorSpace.h>

#include "CGInternal.h"

// The shared spaces live for the process.
static CGColorSpaceImpl* sharedSpace(CGColorSpaceModel model)
{
    static CGColorSpaceImpl* const rgb = new CGColorSpaceImpl(kCGColorSpaceModelRGB);
    static CGColorSpaceImpl* const gray = new CGColorSpaceImpl(kCGColorSpaceModelMonochrome);
    return model == kCGColorSpaceModelRGB ? rgb : gray;
}

Ref<CGColorSpace> CGColorSpaceCreateDeviceRGB()
{
    return Ref<CGColorSpace>(sharedSpace(kCGColorSpaceModelRGB));
}

Ref<CGColorSpace> CGColorSpaceCreateDeviceGray()
{
    return Ref<CGColorSpace>(sharedSpace(kCGColorSpaceModelMonochrome));
}

CGColorSpaceModel CGColorSpaceGetModel(CGColorSpaceRef space)
{
    return space ? toImpl(space)->model() : kCGColorSpaceModelUnknown;
}

size_t CGColorSpaceGetNumberOfComponents(CGColorSpaceRef space)
{
    return space ? toImpl(space)->componentCount() : 0;
}
