// CGBitmapContext.h: contexts that draw into memory.
//
// Supported layouts (8 bits per component): RGB at 32 bits per pixel with
// premultiplied alpha or a skipped alpha byte, first or last, in either byte
// order; gray at 8 bits per pixel without alpha; alpha only at 8 bits (null
// colour space). The pixels are in `data` after every drawing function.
#pragma once

#include <CoreGraphics/CGContext.h>

// Nil for an unsupported layout, a zero width or height, or bytesPerRow
// smaller than a row. Null data makes the context allocate zeroed memory it
// owns; bytesPerRow 0 then picks the smallest row. Given data is used in
// place and must outlive the context.
Ref<CGContext> CGBitmapContextCreate(void* data, size_t width, size_t height, size_t bitsPerComponent, size_t bytesPerRow,
    CGColorSpaceRef space, CGBitmapInfo bitmapInfo);

// Zero or null for a context that is not a bitmap context.
void* CGBitmapContextGetData(CGContextRef c);
size_t CGBitmapContextGetWidth(CGContextRef c);
size_t CGBitmapContextGetHeight(CGContextRef c);
size_t CGBitmapContextGetBitsPerComponent(CGContextRef c);
size_t CGBitmapContextGetBitsPerPixel(CGContextRef c);
size_t CGBitmapContextGetBytesPerRow(CGContextRef c);
CGColorSpaceRef CGBitmapContextGetColorSpace(CGContextRef c);
CGBitmapInfo CGBitmapContextGetBitmapInfo(CGContextRef c);
CGImageAlphaInfo CGBitmapContextGetAlphaInfo(CGContextRef c);
// A copy of the pixels as an image (top row first).
Ref<CGImage> CGBitmapContextCreateImage(CGContextRef c);
