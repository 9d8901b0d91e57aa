// JPEGDecoder.h: decoding baseline and progressive JPEG data (gray, RGB and
// YCbCr) with libjpeg.
#pragma once

#include <CoreGraphics/CGImage.h>

#include <cstddef>
#include <cstdint>

namespace ImageIO {

// Whether the bytes start like JPEG data (a start-of-image marker).
bool hasJPEGSignature(const uint8_t* bytes, size_t length);
// An opaque image of the data, top row first; nil for data libjpeg cannot
// decode, colour spaces other than those above, or images of more than
// kMaximumJPEGPixels pixels.
Ref<CGImage> createImageFromJPEGData(const uint8_t* bytes, size_t length);

inline constexpr size_t kMaximumJPEGPixels = size_t(1) << 26;

}
