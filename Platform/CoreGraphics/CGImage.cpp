#include <CoreGraphics/CGImage.h>

#include "CGInternal.h"
#include "CGPixelLayout.h"

#include <cmath>
#include <cstring>

CGImageImpl::CGImageImpl(size_t width, size_t height, bool isOpaque, std::vector<uint8_t> pixels, size_t bytesPerRow)
    : m_width(width)
    , m_height(height)
    , m_isOpaque(isOpaque)
    , m_pixels(std::move(pixels))
    , m_bytesPerRow(bytesPerRow)
    , m_provider(CGDataProviderCreateWithData(nullptr, m_pixels.data(), m_pixels.size(), nullptr))
{
}

CairoSurfacePtr CGImageImpl::makeSurface() const
{
    // cairo only reads a source surface; the pixels stay unchanged.
    auto* data = const_cast<uint8_t*>(m_pixels.data());
    return CairoSurfacePtr(cairo_image_surface_create_for_data(data, m_isOpaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32,
        static_cast<int>(m_width), static_cast<int>(m_height), static_cast<int>(m_bytesPerRow)));
}

Ref<CGImage> CGImageCreateFromCairoData(const uint8_t* data, size_t width, size_t height, size_t stride, bool isOpaque)
{
    size_t bytesPerRow = width * 4;
    std::vector<uint8_t> pixels(bytesPerRow * height);
    for (size_t y = 0; y < height; ++y)
        std::memcpy(pixels.data() + y * bytesPerRow, data + y * stride, bytesPerRow);
    if (isOpaque) {
        // cairo leaves the unused byte undefined; keep it 255 for readers.
        for (size_t i = 3; i < pixels.size(); i += 4)
            pixels[i] = 255;
    }
    return adopt<CGImage>(new CGImageImpl(width, height, isOpaque, std::move(pixels), bytesPerRow));
}

Ref<CGImage> CGImageCreate(size_t width, size_t height, size_t bitsPerComponent, size_t bitsPerPixel, size_t bytesPerRow,
    CGColorSpaceRef space, CGBitmapInfo bitmapInfo, CGDataProviderRef provider, const CGFloat* decode, bool, CGColorRenderingIntent)
{
    if (!width || !height || !provider || !space || decode || bitsPerComponent != 8)
        return nullptr;
    const auto* source = static_cast<const uint8_t*>(CGDataProviderGetBytePointer(provider));
    size_t bytesPerPixel = bitsPerPixel / 8;
    if (!source || bytesPerRow < width * bytesPerPixel || CGDataProviderGetSize(provider) < bytesPerRow * (height - 1) + width * bytesPerPixel)
        return nullptr;

    auto alphaInfo = static_cast<CGImageAlphaInfo>(bitmapInfo & kCGBitmapAlphaInfoMask);
    std::vector<uint8_t> pixels(width * height * 4);
    bool isOpaque;
    if (CGColorSpaceGetModel(space) == kCGColorSpaceModelRGB && bitsPerPixel == 32) {
        std::optional<CGPixelLayout> layout = CGPixelLayoutFor(bitmapInfo);
        if (!layout)
            return nullptr;
        isOpaque = !layout->hasAlpha;
        for (size_t y = 0; y < height; ++y) {
            for (size_t x = 0; x < width; ++x)
                CGPixelToNative(source + y * bytesPerRow + x * 4, *layout, pixels.data() + (y * width + x) * 4);
        }
    } else if (CGColorSpaceGetModel(space) == kCGColorSpaceModelMonochrome && bitsPerPixel == 8 && alphaInfo == kCGImageAlphaNone) {
        isOpaque = true;
        for (size_t y = 0; y < height; ++y) {
            for (size_t x = 0; x < width; ++x) {
                uint8_t gray = source[y * bytesPerRow + x];
                uint8_t* to = pixels.data() + (y * width + x) * 4;
                to[0] = to[1] = to[2] = gray;
                to[3] = 255;
            }
        }
    } else if (CGColorSpaceGetModel(space) == kCGColorSpaceModelMonochrome && bitsPerPixel == 16
        && (alphaInfo == kCGImageAlphaLast || alphaInfo == kCGImageAlphaPremultipliedLast)) {
        isOpaque = false;
        for (size_t y = 0; y < height; ++y) {
            for (size_t x = 0; x < width; ++x) {
                const uint8_t* from = source + y * bytesPerRow + x * 2;
                uint8_t alpha = from[1];
                uint8_t gray = alphaInfo == kCGImageAlphaLast ? CGPremultiply(from[0], alpha) : from[0];
                uint8_t* to = pixels.data() + (y * width + x) * 4;
                to[0] = to[1] = to[2] = gray;
                to[3] = alpha;
            }
        }
    } else
        return nullptr;
    return adopt<CGImage>(new CGImageImpl(width, height, isOpaque, std::move(pixels), width * 4));
}

namespace {
struct PNGReader {
    const uint8_t* bytes;
    size_t size;
    size_t offset { 0 };
};
}

static cairo_status_t readPNGBytes(void* closure, unsigned char* data, unsigned int length)
{
    auto* reader = static_cast<PNGReader*>(closure);
    if (reader->size - reader->offset < length)
        return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, reader->bytes + reader->offset, length);
    reader->offset += length;
    return CAIRO_STATUS_SUCCESS;
}

Ref<CGImage> CGImageCreateWithPNGDataProvider(CGDataProviderRef source, const CGFloat* decode, bool, CGColorRenderingIntent)
{
    static const uint8_t signature[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
    if (!source || decode)
        return nullptr;
    PNGReader reader { static_cast<const uint8_t*>(CGDataProviderGetBytePointer(source)), CGDataProviderGetSize(source) };
    // cairo reports some damaged files only as a nil-sized surface; check
    // the signature first so that other formats fail cleanly.
    if (reader.size < sizeof signature || std::memcmp(reader.bytes, signature, sizeof signature))
        return nullptr;
    CairoSurfacePtr surface(cairo_image_surface_create_from_png_stream(readPNGBytes, &reader));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    cairo_surface_flush(surface.get());
    int width = cairo_image_surface_get_width(surface.get());
    int height = cairo_image_surface_get_height(surface.get());
    if (width <= 0 || height <= 0)
        return nullptr;
    cairo_format_t format = cairo_image_surface_get_format(surface.get());
    if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24)
        return nullptr;
    return CGImageCreateFromCairoData(cairo_image_surface_get_data(surface.get()), width, height,
        cairo_image_surface_get_stride(surface.get()), format == CAIRO_FORMAT_RGB24);
}

Ref<CGImage> CGImageCreateWithImageInRect(CGImageRef image, CGRect rect)
{
    if (!image)
        return nullptr;
    CGImageImpl* source = toImpl(image);
    CGRect bounds = CGRectMake(0, 0, source->width(), source->height());
    CGRect part = CGRectIntersection(CGRectIntegral(rect), bounds);
    if (CGRectIsEmpty(part))
        return nullptr;
    auto x = static_cast<size_t>(part.origin.x);
    auto y = static_cast<size_t>(part.origin.y);
    auto width = static_cast<size_t>(part.size.width);
    auto height = static_cast<size_t>(part.size.height);
    return CGImageCreateFromCairoData(source->pixels().data() + y * source->bytesPerRow() + x * 4, width, height,
        source->bytesPerRow(), source->isOpaque());
}

Ref<CGImage> CGImageCreateCopy(CGImageRef image)
{
    if (!image)
        return nullptr;
    return CGImageCreateFromCairoData(toImpl(image)->pixels().data(), toImpl(image)->width(), toImpl(image)->height(),
        toImpl(image)->bytesPerRow(), toImpl(image)->isOpaque());
}

size_t CGImageGetWidth(CGImageRef image)
{
    return image ? toImpl(image)->width() : 0;
}

size_t CGImageGetHeight(CGImageRef image)
{
    return image ? toImpl(image)->height() : 0;
}

size_t CGImageGetBitsPerComponent(CGImageRef image)
{
    return image ? 8 : 0;
}

size_t CGImageGetBitsPerPixel(CGImageRef image)
{
    return image ? 32 : 0;
}

size_t CGImageGetBytesPerRow(CGImageRef image)
{
    return image ? toImpl(image)->bytesPerRow() : 0;
}

CGImageAlphaInfo CGImageGetAlphaInfo(CGImageRef image)
{
    if (!image)
        return kCGImageAlphaNone;
    return toImpl(image)->isOpaque() ? kCGImageAlphaNoneSkipFirst : kCGImageAlphaPremultipliedFirst;
}

CGBitmapInfo CGImageGetBitmapInfo(CGImageRef image)
{
    if (!image)
        return 0;
    return CGImageGetAlphaInfo(image) | kCGBitmapByteOrder32Little;
}

CGColorSpaceRef CGImageGetColorSpace(CGImageRef image)
{
    if (!image)
        return nullptr;
    static CGColorSpace* const rgb = CGColorSpaceCreateDeviceRGB().leakRef();
    return rgb;
}

CGDataProviderRef CGImageGetDataProvider(CGImageRef image)
{
    return image ? toImpl(image)->provider() : nullptr;
}
