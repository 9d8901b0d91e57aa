// CGColorSpace.h: the device colour spaces.
//
// Only the two device spaces exist: gray (one component plus alpha) and RGB
// (three plus alpha). Colour spaces are immutable and may be used from any
// thread.
#pragma once

#include <CoreFoundation/CFBase.h>

#include <cstddef>

enum CGColorSpaceModel : int32_t {
    kCGColorSpaceModelUnknown = -1,
    kCGColorSpaceModelMonochrome = 0,
    kCGColorSpaceModelRGB = 1,
};

class CGColorSpace : public CFType {
protected:
    CGColorSpace() = default;
};
using CGColorSpaceRef = CGColorSpace*;

// Each call answers a new reference to the one shared space of its kind.
Ref<CGColorSpace> CGColorSpaceCreateDeviceRGB();
Ref<CGColorSpace> CGColorSpaceCreateDeviceGray();

// Unknown for a null space.
CGColorSpaceModel CGColorSpaceGetModel(CGColorSpaceRef space);
// Without alpha: 1 for gray, 3 for RGB, 0 for a null space.
size_t CGColorSpaceGetNumberOfComponents(CGColorSpaceRef space);
