#include <ImageIO/ImageIO.h>

#include <CoreGraphics/CGBitmapContext.h>
#include <Foundation/NSData.h>
#include <Foundation/NSString.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include <jpeglib.h>

namespace {

using RGB = std::array<int, 3>;

// Encodes `width` x `height` pixels given by `pixel(x, y)` (top row first),
// in colour or in gray (the red channel).
Ref<NSData> encodeJPEG(int width, int height, bool gray, bool progressive, const std::function<RGB(int, int)>& pixel)
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = gray ? 1 : 3;
    info.in_color_space = gray ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    if (progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(size_t(width) * info.input_components);
    while (info.next_scanline < info.image_height) {
        for (int x = 0; x < width; ++x) {
            RGB value = pixel(x, int(info.next_scanline));
            for (int c = 0; c < info.input_components; ++c)
                row[size_t(x) * info.input_components + c] = static_cast<unsigned char>(value[c]);
        }
        JSAMPROW pointer = row.data();
        jpeg_write_scanlines(&info, &pointer, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Ref<NSData> data = NSData::dataWithBytes(buffer, NSUInteger(size));
    free(buffer);
    return data;
}

// Red on the left half, blue on the right.
RGB halves(int x, int)
{
    return x < 8 ? RGB { 255, 0, 0 } : RGB { 0, 0, 255 };
}

RGB rgbAt(CGImageRef image, size_t x, size_t y)
{
    size_t width = CGImageGetWidth(image), height = CGImageGetHeight(image);
    Ref<CGColorSpace> rgb = CGColorSpaceCreateDeviceRGB();
    Ref<CGContext> context = CGBitmapContextCreate(nullptr, width, height, 8, width * 4, rgb.get(), kCGImageAlphaPremultipliedLast);
    CGContextDrawImage(context.get(), CGRectMake(0, 0, width, height), image);
    auto* p = static_cast<const uint8_t*>(CGBitmapContextGetData(context.get())) + (y * width + x) * 4;
    EXPECT_EQ(p[3], 255) << "opaque";
    return { p[0], p[1], p[2] };
}

void expectNear(RGB actual, RGB expected)
{
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(actual[c], expected[c], 24) << "channel " << c;
}

}

TEST(JPEG, DecodesColourGrayAndProgressiveData)
{
    struct Case {
        const char* name;
        bool gray;
        bool progressive;
        RGB left, right;
    };
    const Case cases[] = {
        { "baseline colour", false, false, { 255, 0, 0 }, { 0, 0, 255 } },
        { "progressive colour", false, true, { 255, 0, 0 }, { 0, 0, 255 } },
        // Gray keeps the red channel: 255 and 0.
        { "gray", true, false, { 255, 255, 255 }, { 0, 0, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<NSData> data = encodeJPEG(16, 8, c.gray, c.progressive, halves);
        Ref<CGImageSource> source = CGImageSourceCreateWithData(data.get(), nullptr);
        EXPECT_EQ(CGImageSourceGetType(source.get()), kUTTypeJPEG);
        ASSERT_EQ(CGImageSourceGetCount(source.get()), 1u);
        Ref<CGImage> image = CGImageSourceCreateImageAtIndex(source.get(), 0, nullptr);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(CGImageGetWidth(image.get()), 16u);
        EXPECT_EQ(CGImageGetHeight(image.get()), 8u);
        expectNear(rgbAt(image.get(), 2, 1), c.left);
        expectNear(rgbAt(image.get(), 13, 6), c.right);
        EXPECT_EQ(CGImageSourceCreateImageAtIndex(source.get(), 1, nullptr), nullptr);
    }
}

TEST(JPEG, TopRowComesFirst)
{
    Ref<NSData> data = encodeJPEG(8, 16, false, false, [](int, int y) { return y < 8 ? RGB { 0, 255, 0 } : RGB { 255, 255, 255 }; });
    Ref<CGImageSource> source = CGImageSourceCreateWithData(data.get(), nullptr);
    Ref<CGImage> image = CGImageSourceCreateImageAtIndex(source.get(), 0, nullptr);
    ASSERT_NE(image, nullptr);
    expectNear(rgbAt(image.get(), 4, 2), { 0, 255, 0 });
    expectNear(rgbAt(image.get(), 4, 13), { 255, 255, 255 });
}

TEST(JPEG, DamagedDataIsRejectedSafely)
{
    Ref<NSData> valid = encodeJPEG(16, 8, false, false, halves);
    auto* bytes = static_cast<const uint8_t*>(valid->bytes());
    // Every truncation and every flipped byte: no crash, and an image exactly
    // when the source says it has one.
    auto check = [](NSData* data) {
        Ref<CGImageSource> source = CGImageSourceCreateWithData(data, nullptr);
        Ref<CGImage> image = CGImageSourceCreateImageAtIndex(source.get(), 0, nullptr);
        EXPECT_EQ(image != nullptr, CGImageSourceGetCount(source.get()) == 1);
    };
    for (NSUInteger length = 0; length < valid->length(); ++length) {
        SCOPED_TRACE(length);
        check(NSData::dataWithBytes(bytes, length).get());
    }
    std::vector<uint8_t> copy(bytes, bytes + valid->length());
    for (size_t i = 0; i < copy.size(); ++i) {
        SCOPED_TRACE(i);
        copy[i] ^= 0xFF;
        check(NSData::dataWithBytes(copy.data(), NSUInteger(copy.size())).get());
        copy[i] ^= 0xFF;
    }
    // The header alone ends the read.
    EXPECT_EQ(CGImageSourceGetCount(CGImageSourceCreateWithData(NSData::dataWithBytes(bytes, 3).get(), nullptr).get()), 0u);
}

TEST(JPEG, RefusesHugeImages)
{
    Ref<NSData> valid = encodeJPEG(16, 8, false, false, halves);
    std::vector<uint8_t> bytes(static_cast<const uint8_t*>(valid->bytes()), static_cast<const uint8_t*>(valid->bytes()) + valid->length());
    // The start-of-frame segment: FF C0, length, precision, height, width.
    size_t frame = 0;
    for (size_t i = 0; i + 8 < bytes.size(); ++i) {
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) {
            frame = i;
            break;
        }
    }
    ASSERT_NE(frame, 0u);
    // 65280 x 65280: within libjpeg's own limit, far beyond any bitmap.
    for (size_t i : { frame + 5, frame + 7 })
        bytes[i] = 0xFF, bytes[i + 1] = 0x00;
    Ref<CGImageSource> source = CGImageSourceCreateWithData(NSData::dataWithBytes(bytes.data(), NSUInteger(bytes.size())).get(), nullptr);
    EXPECT_EQ(CGImageSourceGetType(source.get()), kUTTypeJPEG);
    EXPECT_EQ(CGImageSourceGetCount(source.get()), 0u);
}
