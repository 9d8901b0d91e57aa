// CGImage.h: immutable bitmap images.
//
// An image is a grid of pixels whose first row is the top of the picture.
// Whatever layout it is made from, it keeps its pixels as 32-bit native-
// endian words, premultiplied alpha first (or the alpha byte skipped for
// opaque images), and reports that layout. Images may be used from any
// thread.
#pragma once

#include <CoreGraphics/CGColorSpace.h>
#include <CoreGraphics/CGDataProvider.h>
#include <CoreGraphics/CGGeometry.h>

#include <cstdint>

enum CGImageAlphaInfo : uint32_t {
    kCGImageAlphaNone = 0,
    kCGImageAlphaPremultipliedLast = 1,
    kCGImageAlphaPremultipliedFirst = 2,
    kCGImageAlphaLast = 3,
    kCGImageAlphaFirst = 4,
    kCGImageAlphaNoneSkipLast = 5,
    kCGImageAlphaNoneSkipFirst = 6,
    kCGImageAlphaOnly = 7,
};

using CGBitmapInfo = uint32_t;
inline constexpr CGBitmapInfo kCGBitmapAlphaInfoMask = 0x1F;
inline constexpr CGBitmapInfo kCGBitmapFloatComponents = 1u << 8;
inline constexpr CGBitmapInfo kCGBitmapByteOrderMask = 0x7000;
inline constexpr CGBitmapInfo kCGBitmapByteOrderDefault = 0u << 12;
inline constexpr CGBitmapInfo kCGBitmapByteOrder16Little = 1u << 12;
inline constexpr CGBitmapInfo kCGBitmapByteOrder32Little = 2u << 12;
inline constexpr CGBitmapInfo kCGBitmapByteOrder16Big = 3u << 12;
inline constexpr CGBitmapInfo kCGBitmapByteOrder32Big = 4u << 12;

enum CGColorRenderingIntent : int32_t {
    kCGRenderingIntentDefault = 0,
};

class CGImage : public CFType {
protected:
    CGImage() = default;
};
using CGImageRef = CGImage*;

// An image over a copy of the provider's pixels. Supported layouts: 8 bits
// per component, RGB at 32 bits per pixel with any alpha placement and byte
// order, and gray at 8 (no alpha) or 16 bits (alpha last). Nil for any
// other layout, zero sizes or too few bytes. `decode` must be null.
Ref<CGImage> CGImageCreate(size_t width, size_t height, size_t bitsPerComponent, size_t bitsPerPixel, size_t bytesPerRow,
    CGColorSpaceRef space, CGBitmapInfo bitmapInfo, CGDataProviderRef provider, const CGFloat* decode, bool shouldInterpolate,
    CGColorRenderingIntent intent);
// Decodes PNG bytes; nil when they are not a PNG image.
Ref<CGImage> CGImageCreateWithPNGDataProvider(CGDataProviderRef source, const CGFloat* decode, bool shouldInterpolate,
    CGColorRenderingIntent intent);
// The part of the image inside `rect` (pixels, origin at the top-left),
// after rounding the rectangle out to whole pixels; nil when they do not
// meet.
Ref<CGImage> CGImageCreateWithImageInRect(CGImageRef image, CGRect rect);
Ref<CGImage> CGImageCreateCopy(CGImageRef image);

// Zero (or null) for a null image.
size_t CGImageGetWidth(CGImageRef image);
size_t CGImageGetHeight(CGImageRef image);
size_t CGImageGetBitsPerComponent(CGImageRef image);
size_t CGImageGetBitsPerPixel(CGImageRef image);
size_t CGImageGetBytesPerRow(CGImageRef image);
CGBitmapInfo CGImageGetBitmapInfo(CGImageRef image);
CGImageAlphaInfo CGImageGetAlphaInfo(CGImageRef image);
CGColorSpaceRef CGImageGetColorSpace(CGImageRef image);
// A provider of the image's pixels in the layout reported above.
CGDataProviderRef CGImageGetDataProvider(CGImageRef image);
