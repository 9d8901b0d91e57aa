// CGPixelLayout.h: where the bytes of a 32-bit pixel sit for a bitmap
// layout, and conversion to and from cairo's native words. Private.
#pragma once

#include <CoreGraphics/CGImage.h>

#include <bit>
#include <cstdint>
#include <optional>

static_assert(std::endian::native == std::endian::little, "cairo's ARGB32 words are read as B, G, R, A bytes");

struct CGPixelLayout {
    // Byte offsets within a 4-byte pixel.
    int alpha;
    int red;
    int green;
    int blue;
    bool hasAlpha; // false: the alpha byte is skipped
    bool isPremultiplied;

    static constexpr CGPixelLayout native(bool hasAlpha) { return { 3, 2, 1, 0, hasAlpha, true }; }
    bool isNative() const { return alpha == 3 && red == 2 && green == 1 && blue == 0 && (isPremultiplied || !hasAlpha); }
};

// The layout of 8-bit RGB 32-bit pixels, or nothing when unsupported
// (16-bit byte orders, alpha none or only).
inline std::optional<CGPixelLayout> CGPixelLayoutFor(CGBitmapInfo info)
{
    auto alphaInfo = static_cast<CGImageAlphaInfo>(info & kCGBitmapAlphaInfoMask);
    CGBitmapInfo order = info & kCGBitmapByteOrderMask;
    if (info & kCGBitmapFloatComponents)
        return std::nullopt;
    if (order != kCGBitmapByteOrderDefault && order != kCGBitmapByteOrder32Big && order != kCGBitmapByteOrder32Little)
        return std::nullopt;
    bool first;
    bool hasAlpha = true;
    bool premultiplied = true;
    switch (alphaInfo) {
    case kCGImageAlphaPremultipliedFirst:
        first = true;
        break;
    case kCGImageAlphaPremultipliedLast:
        first = false;
        break;
    case kCGImageAlphaFirst:
        first = true;
        premultiplied = false;
        break;
    case kCGImageAlphaLast:
        first = false;
        premultiplied = false;
        break;
    case kCGImageAlphaNoneSkipFirst:
        first = true;
        hasAlpha = false;
        break;
    case kCGImageAlphaNoneSkipLast:
        first = false;
        hasAlpha = false;
        break;
    case kCGImageAlphaNone:
    case kCGImageAlphaOnly:
        return std::nullopt;
    default:
        return std::nullopt;
    }
    // Big-endian (memory) order first: A R G B, or R G B A.
    CGPixelLayout layout = first ? CGPixelLayout { 0, 1, 2, 3, hasAlpha, premultiplied } : CGPixelLayout { 3, 0, 1, 2, hasAlpha, premultiplied };
    if (order == kCGBitmapByteOrder32Little) {
        layout.alpha = 3 - layout.alpha;
        layout.red = 3 - layout.red;
        layout.green = 3 - layout.green;
        layout.blue = 3 - layout.blue;
    }
    return layout;
}

inline uint8_t CGPremultiply(uint8_t component, uint8_t alpha)
{
    return static_cast<uint8_t>((component * alpha + 127) / 255);
}

inline uint8_t CGUnpremultiply(uint8_t component, uint8_t alpha)
{
    if (!alpha)
        return 0;
    int value = (component * 255 + alpha / 2) / alpha;
    return static_cast<uint8_t>(value > 255 ? 255 : value);
}

// One pixel from `layout` into cairo's premultiplied native bytes.
inline void CGPixelToNative(const uint8_t* from, const CGPixelLayout& layout, uint8_t* to)
{
    uint8_t alpha = layout.hasAlpha ? from[layout.alpha] : 255;
    uint8_t red = from[layout.red];
    uint8_t green = from[layout.green];
    uint8_t blue = from[layout.blue];
    if (layout.hasAlpha && !layout.isPremultiplied) {
        red = CGPremultiply(red, alpha);
        green = CGPremultiply(green, alpha);
        blue = CGPremultiply(blue, alpha);
    }
    to[0] = blue;
    to[1] = green;
    to[2] = red;
    to[3] = alpha;
}

// One pixel from cairo's native bytes into `layout`; a skipped alpha byte
// is written as 255.
inline void CGPixelFromNative(const uint8_t* from, const CGPixelLayout& layout, uint8_t* to)
{
    uint8_t alpha = from[3];
    uint8_t red = from[2];
    uint8_t green = from[1];
    uint8_t blue = from[0];
    if (!layout.hasAlpha)
        alpha = 255;
    else if (!layout.isPremultiplied) {
        red = CGUnpremultiply(red, alpha);
        green = CGUnpremultiply(green, alpha);
        blue = CGUnpremultiply(blue, alpha);
    }
    to[layout.alpha] = alpha;
    to[layout.red] = red;
    to[layout.green] = green;
    to[layout.blue] = blue;
}

// Rec. 601 luma of 8-bit components.
inline uint8_t CGGrayFromRGB(uint8_t red, uint8_t green, uint8_t blue)
{
    return static_cast<uint8_t>((299 * red + 587 * green + 114 * blue + 500) / 1000);
}
