#include <ImageIO/ImageIO.h>

#include <CoreGraphics/CGBitmapContext.h>
#include <Foundation/NSData.h>
#include <Foundation/NSString.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>

// A 3 x 2 image: top row red, half-transparent green, opaque white; bottom
// row clear, blue, black.
static Ref<CGImage> makeSampleImage()
{
    Ref<CGColorSpace> rgb = CGColorSpaceCreateDeviceRGB();
    // Non-premultiplied RGBA, as a file would hold it.
    const uint8_t pixels[] = {
        255, 0, 0, 255, 0, 255, 0, 128, 255, 255, 255, 255,
        0, 0, 0, 0, 0, 0, 255, 255, 0, 0, 0, 255,
    };
    Ref<CGDataProvider> provider = CGDataProviderCreateWithData(nullptr, pixels, sizeof pixels, nullptr);
    return CGImageCreate(3, 2, 8, 32, 12, rgb.get(), kCGImageAlphaLast, provider.get(), nullptr, false, kCGRenderingIntentDefault);
}

// The image's pixels as non-premultiplied RGBA rows, top row first.
static std::vector<std::array<uint8_t, 4>> rgbaPixels(CGImageRef image)
{
    size_t width = CGImageGetWidth(image), height = CGImageGetHeight(image);
    Ref<CGColorSpace> rgb = CGColorSpaceCreateDeviceRGB();
    Ref<CGContext> context = CGBitmapContextCreate(nullptr, width, height, 8, width * 4, rgb.get(), kCGImageAlphaPremultipliedLast);
    CGContextDrawImage(context.get(), CGRectMake(0, 0, width, height), image);
    auto* data = static_cast<const uint8_t*>(CGBitmapContextGetData(context.get()));
    std::vector<std::array<uint8_t, 4>> result;
    for (size_t i = 0; i < width * height; ++i) {
        std::array<uint8_t, 4> p { data[i * 4], data[i * 4 + 1], data[i * 4 + 2], data[i * 4 + 3] };
        // Undo premultiplication for comparison with the file's values.
        for (int c = 0; c < 3 && p[3]; ++c)
            p[c] = static_cast<uint8_t>((p[c] * 255 + p[3] / 2) / p[3]);
        result.push_back(p);
    }
    return result;
}

static Ref<NSData> encodePNG(CGImageRef image)
{
    Ref<NSMutableData> data = NSMutableData::data();
    Ref<CGImageDestination> destination = CGImageDestinationCreateWithData(data.get(), kUTTypePNG, 1, nullptr);
    CGImageDestinationAddImage(destination.get(), image, nullptr);
    if (!CGImageDestinationFinalize(destination.get()))
        return nullptr;
    return data;
}

TEST(PNG, EncodedImageDecodesToTheSamePixels)
{
    Ref<CGImage> image = makeSampleImage();
    ASSERT_TRUE(image);
    Ref<NSData> png = encodePNG(image.get());
    ASSERT_TRUE(png);
    ASSERT_GT(png->length(), 8u);
    EXPECT_EQ(std::memcmp(png->bytes(), "\x89PNG\r\n\x1a\n", 8), 0);

    Ref<CGImageSource> source = CGImageSourceCreateWithData(png.get(), nullptr);
    ASSERT_EQ(CGImageSourceGetCount(source.get()), 1u);
    EXPECT_TRUE(CGImageSourceGetType(source.get())->isEqualToString(kUTTypePNG));
    Ref<CGImage> decoded = CGImageSourceCreateImageAtIndex(source.get(), 0, nullptr);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(CGImageGetWidth(decoded.get()), 3u);
    EXPECT_EQ(CGImageGetHeight(decoded.get()), 2u);

    auto expected = rgbaPixels(image.get());
    auto actual = rgbaPixels(decoded.get());
    ASSERT_EQ(actual.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(actual[i][3], expected[i][3]);
        for (int c = 0; c < 3 && expected[i][3]; ++c)
            EXPECT_NEAR(actual[i][c], expected[i][c], 2);
    }
    // Top row first, as the file lists it.
    EXPECT_EQ(actual[0], (std::array<uint8_t, 4> { 255, 0, 0, 255 }));
    EXPECT_EQ(actual[4], (std::array<uint8_t, 4> { 0, 0, 255, 255 }));
    EXPECT_EQ(actual[1][3], 128);
}

TEST(PNG, DataThatIsNotAnImageHasNoImages)
{
    Ref<NSData> png = encodePNG(makeSampleImage().get());
    struct Case {
        const char* name;
        Ref<NSData> data;
    } cases[] = {
        { "empty", NSData::data() },
        { "text", NSData::dataWithBytes("hello, world", 12) },
        { "signature only", NSData::dataWithBytes(png->bytes(), 8) },
        { "truncated", NSData::dataWithBytes(png->bytes(), png->length() / 2) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<CGImageSource> source = CGImageSourceCreateWithData(c.data.get(), nullptr);
        ASSERT_TRUE(source);
        EXPECT_EQ(CGImageSourceGetCount(source.get()), 0u);
        EXPECT_FALSE(CGImageSourceCreateImageAtIndex(source.get(), 0, nullptr));
    }
    EXPECT_FALSE(CGImageSourceCreateWithData(nullptr, nullptr));
}

TEST(PNG, DestinationRejectsOtherTypesAndEmptyFinalize)
{
    Ref<NSMutableData> data = NSMutableData::data();
    EXPECT_FALSE(CGImageDestinationCreateWithData(data.get(), NSSTR("public.jpeg"), 1, nullptr));
    EXPECT_FALSE(CGImageDestinationCreateWithData(data.get(), kUTTypePNG, 2, nullptr));
    Ref<CGImageDestination> destination = CGImageDestinationCreateWithData(data.get(), kUTTypePNG, 1, nullptr);
    EXPECT_FALSE(CGImageDestinationFinalize(destination.get()));
    EXPECT_EQ(data->length(), 0u);
}
