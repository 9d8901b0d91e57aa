#include "JPEGDecoder.h"

#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

namespace ImageIO {

bool hasJPEGSignature(const uint8_t* bytes, size_t length)
{
    return length >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

namespace {

// libjpeg reports fatal errors through error_exit, which must not return:
// it jumps back to the decoder.
struct ErrorManager {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

struct DecodedPixels {
    size_t width { 0 };
    size_t height { 0 };
    std::vector<uint8_t> rgbx; // 4 bytes a pixel, top row first
};

}

static void exitWithError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

static void ignoreMessage(j_common_ptr)
{
}

// Only plain C objects live in this frame, and the pixels are written
// through `out`, so a jump back from libjpeg skips no destructor and leaves
// nothing half-made that is used afterwards.
static bool decode(const uint8_t* bytes, size_t length, DecodedPixels& out)
{
    jpeg_decompress_struct info;
    ErrorManager errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = exitWithError;
    errors.manager.output_message = ignoreMessage;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes, static_cast<unsigned long>(length));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK
        || (info.jpeg_color_space != JCS_GRAYSCALE && info.jpeg_color_space != JCS_RGB && info.jpeg_color_space != JCS_YCbCr)
        || !info.image_width || !info.image_height
        || size_t(info.image_width) * info.image_height > kMaximumJPEGPixels) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    info.out_color_space = JCS_EXT_RGBX;
    jpeg_start_decompress(&info);
    out.width = info.output_width;
    out.height = info.output_height;
    out.rgbx.resize(out.width * out.height * 4);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = &out.rgbx[size_t(info.output_scanline) * out.width * 4];
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

Ref<CGImage> createImageFromJPEGData(const uint8_t* bytes, size_t length)
{
    if (!bytes || !hasJPEGSignature(bytes, length))
        return nullptr;
    DecodedPixels pixels;
    if (!decode(bytes, length, pixels))
        return nullptr;
    Ref<CGDataProvider> provider = CGDataProviderCreateWithData(nullptr, pixels.rgbx.data(), pixels.rgbx.size(), nullptr);
    Ref<CGColorSpace> rgb = CGColorSpaceCreateDeviceRGB();
    // CGImageCreate copies the pixels.
    return CGImageCreate(pixels.width, pixels.height, 8, 32, pixels.width * 4, rgb.get(), kCGImageAlphaNoneSkipLast | kCGBitmapByteOrder32Big,
        provider.get(), nullptr, false, kCGRenderingIntentDefault);
}

}
