// LayerTestSupport.h: reading pixels of rendered images in tests.
#pragma once

#include <CoreGraphics/CGBitmapContext.h>

#include <array>
#include <vector>

// Premultiplied RGBA bytes of an image, top row first.
class PixelReader {
public:
    explicit PixelReader(CGImageRef image)
        : m_width(CGImageGetWidth(image))
        , m_height(CGImageGetHeight(image))
        , m_bytes(m_width * m_height * 4)
    {
        Ref<CGColorSpace> rgb = CGColorSpaceCreateDeviceRGB();
        Ref<CGContext> context = CGBitmapContextCreate(m_bytes.data(), m_width, m_height, 8, m_width * 4, rgb.get(), kCGImageAlphaPremultipliedLast);
        CGContextDrawImage(context.get(), CGRectMake(0, 0, m_width, m_height), image);
    }

    std::array<int, 4> at(size_t x, size_t y) const
    {
        const uint8_t* p = &m_bytes[(y * m_width + x) * 4];
        return { p[0], p[1], p[2], p[3] };
    }
    size_t width() const { return m_width; }
    size_t height() const { return m_height; }

private:
    size_t m_width;
    size_t m_height;
    std::vector<uint8_t> m_bytes;
};

inline Ref<CGColor> makeRGBColor(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha = 1)
{
    Ref<CGColorSpace> rgb = CGColorSpaceCreateDeviceRGB();
    const CGFloat components[] = { red, green, blue, alpha };
    return CGColorCreate(rgb.get(), components);
}
