#include <CoreGraphics/CGBitmapContext.h>

#include "CGContextInternal.h"

#include <cstring>

void CGContextImpl::didDraw()
{
    cairo_surface_flush(surface.get());
    if (storage == Storage::NativeARGB || storage == Storage::NativeRGB)
        return;
    for (size_t y = 0; y < height; ++y) {
        const uint8_t* from = shadow.data() + y * shadowStride;
        uint8_t* to = data + y * bytesPerRow;
        switch (storage) {
        case Storage::Converted32:
            for (size_t x = 0; x < width; ++x)
                CGPixelFromNative(from + x * 4, layout, to + x * 4);
            break;
        case Storage::Gray8:
            for (size_t x = 0; x < width; ++x)
                to[x] = CGGrayFromRGB(from[x * 4 + 2], from[x * 4 + 1], from[x * 4]);
            break;
        case Storage::AlphaOnly:
            std::memcpy(to, from, width);
            break;
        case Storage::NativeARGB:
        case Storage::NativeRGB:
            break;
        }
    }
}

void CGContextImpl::loadShadow()
{
    for (size_t y = 0; y < height; ++y) {
        const uint8_t* from = data + y * bytesPerRow;
        uint8_t* to = shadow.data() + y * shadowStride;
        switch (storage) {
        case Storage::Converted32:
            for (size_t x = 0; x < width; ++x)
                CGPixelToNative(from + x * 4, layout, to + x * 4);
            break;
        case Storage::Gray8:
            for (size_t x = 0; x < width; ++x) {
                to[x * 4] = to[x * 4 + 1] = to[x * 4 + 2] = from[x];
                to[x * 4 + 3] = 255;
            }
            break;
        case Storage::AlphaOnly:
            std::memcpy(to, from, width);
            break;
        case Storage::NativeARGB:
        case Storage::NativeRGB:
            break;
        }
    }
    cairo_surface_mark_dirty(surface.get());
}

Ref<CGContext> CGBitmapContextCreate(void* data, size_t width, size_t height, size_t bitsPerComponent, size_t bytesPerRow,
    CGColorSpaceRef space, CGBitmapInfo bitmapInfo)
{
    if (!width || !height || bitsPerComponent != 8 || width > 32767 || height > 32767)
        return nullptr;
    auto alphaInfo = static_cast<CGImageAlphaInfo>(bitmapInfo & kCGBitmapAlphaInfoMask);
    Ref<CGContextImpl> context = adopt(new CGContextImpl);
    std::optional<CGPixelLayout> layout;
    if (!space && alphaInfo == kCGImageAlphaOnly) {
        context->storage = CGContextImpl::Storage::AlphaOnly;
        context->bitsPerPixel = 8;
    } else if (CGColorSpaceGetModel(space) == kCGColorSpaceModelMonochrome && alphaInfo == kCGImageAlphaNone) {
        context->storage = CGContextImpl::Storage::Gray8;
        context->bitsPerPixel = 8;
    } else if (CGColorSpaceGetModel(space) == kCGColorSpaceModelRGB && (layout = CGPixelLayoutFor(bitmapInfo)) && (layout->isPremultiplied || !layout->hasAlpha)) {
        // Contexts draw premultiplied only, as on the platform.
        context->layout = *layout;
        context->bitsPerPixel = 32;
        if (layout->isNative())
            context->storage = layout->hasAlpha ? CGContextImpl::Storage::NativeARGB : CGContextImpl::Storage::NativeRGB;
        else
            context->storage = CGContextImpl::Storage::Converted32;
    } else
        return nullptr;

    size_t rowSize = width * context->bitsPerPixel / 8;
    if (!bytesPerRow && !data)
        bytesPerRow = rowSize;
    if (bytesPerRow < rowSize)
        return nullptr;
    context->width = width;
    context->height = height;
    context->bytesPerRow = bytesPerRow;
    context->space = space;
    context->bitmapInfo = bitmapInfo;
    if (data)
        context->data = static_cast<uint8_t*>(data);
    else {
        context->ownedData.assign(bytesPerRow * height, 0);
        context->data = context->ownedData.data();
    }

    int w = static_cast<int>(width);
    int h = static_cast<int>(height);
    using Storage = CGContextImpl::Storage;
    if (context->storage == Storage::NativeARGB || context->storage == Storage::NativeRGB) {
        cairo_format_t format = context->storage == Storage::NativeARGB ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24;
        context->surface.reset(cairo_image_surface_create_for_data(context->data, format, w, h, static_cast<int>(bytesPerRow)));
    } else {
        cairo_format_t format = context->storage == Storage::AlphaOnly ? CAIRO_FORMAT_A8
            : context->storage == Storage::Gray8                      ? CAIRO_FORMAT_RGB24
                                                                      : CAIRO_FORMAT_ARGB32;
        if (context->storage == Storage::Converted32 && !context->layout.hasAlpha)
            format = CAIRO_FORMAT_RGB24;
        context->shadowStride = static_cast<size_t>(cairo_format_stride_for_width(format, w));
        context->shadow.assign(context->shadowStride * height, 0);
        context->surface.reset(cairo_image_surface_create_for_data(context->shadow.data(), format, w, h, static_cast<int>(context->shadowStride)));
        if (data)
            context->loadShadow();
    }
    if (cairo_surface_status(context->surface.get()) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    context->cairo.reset(cairo_create(context->surface.get()));
    // Device space is y-up: the CTM starts as identity over a flip of
    // cairo's y-down pixels.
    cairo_matrix_t flip;
    cairo_matrix_init(&flip, 1, 0, 0, -1, 0, static_cast<double>(height));
    cairo_set_matrix(context->cairo.get(), &flip);
    cairo_set_line_width(context->cairo.get(), 1);
    return Ref<CGContext>(std::move(context));
}

void* CGBitmapContextGetData(CGContextRef c)
{
    return c ? toImpl(c)->data : nullptr;
}

size_t CGBitmapContextGetWidth(CGContextRef c)
{
    return c ? toImpl(c)->width : 0;
}

size_t CGBitmapContextGetHeight(CGContextRef c)
{
    return c ? toImpl(c)->height : 0;
}

size_t CGBitmapContextGetBitsPerComponent(CGContextRef c)
{
    return c ? 8 : 0;
}

size_t CGBitmapContextGetBitsPerPixel(CGContextRef c)
{
    return c ? toImpl(c)->bitsPerPixel : 0;
}

size_t CGBitmapContextGetBytesPerRow(CGContextRef c)
{
    return c ? toImpl(c)->bytesPerRow : 0;
}

CGColorSpaceRef CGBitmapContextGetColorSpace(CGContextRef c)
{
    return c ? toImpl(c)->space.get() : nullptr;
}

CGBitmapInfo CGBitmapContextGetBitmapInfo(CGContextRef c)
{
    return c ? toImpl(c)->bitmapInfo : 0;
}

CGImageAlphaInfo CGBitmapContextGetAlphaInfo(CGContextRef c)
{
    return c ? static_cast<CGImageAlphaInfo>(toImpl(c)->bitmapInfo & kCGBitmapAlphaInfoMask) : kCGImageAlphaNone;
}

Ref<CGImage> CGBitmapContextCreateImage(CGContextRef c)
{
    if (!c)
        return nullptr;
    CGContextImpl* context = toImpl(c);
    cairo_surface_flush(context->surface.get());
    using Storage = CGContextImpl::Storage;
    if (context->storage == Storage::AlphaOnly) {
        // Alpha-only pixels become black with that alpha.
        std::vector<uint8_t> pixels(context->width * context->height * 4, 0);
        for (size_t y = 0; y < context->height; ++y) {
            for (size_t x = 0; x < context->width; ++x)
                pixels[(y * context->width + x) * 4 + 3] = context->shadow[y * context->shadowStride + x];
        }
        return CGImageCreateFromCairoData(pixels.data(), context->width, context->height, context->width * 4, false);
    }
    bool isOpaque = context->storage == Storage::NativeRGB || context->storage == Storage::Gray8
        || (context->storage == Storage::Converted32 && !context->layout.hasAlpha);
    const uint8_t* pixels = context->shadow.empty() ? context->data : context->shadow.data();
    size_t stride = context->shadow.empty() ? context->bytesPerRow : context->shadowStride;
    return CGImageCreateFromCairoData(pixels, context->width, context->height, stride, isOpaque);
}
