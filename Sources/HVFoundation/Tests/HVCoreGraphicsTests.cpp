#include <HVFoundation/HVCoreGraphics.h>

#include <HVBase/HVScreen.h>

#include "../../../Platform/QuartzCore/Tests/LayerTestSupport.h"
#include <HVBaseTestSupport/SoftAssertCapture.h>

#include <CoreGraphics/CGBitmapContext.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSFileManager.h>
#include <Foundation/NSURL.h>
#include <QuartzCore/CATransaction.h>
#include <Testing/ApplicationContainer.h>
#include <Testing/ScopedEnvironment.h>
#include <UIKit/UIApplication.h>
#include <UIKit/UIImage.h>
#include <UIKit/UIViewController.h>
#include <UIKit/UIWindow.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using Pixel = std::array<int, 4>;
constexpr Pixel kRed { 255, 0, 0, 255 };
constexpr Pixel kGreen { 0, 255, 0, 255 };
constexpr Pixel kBlue { 0, 0, 255, 255 };

using HVCoreGraphicsTest = SoftAssertCapture;

// An opaque image `width` x `height` pixels: red on the left half, blue on
// the right half, with a green top-left pixel.
Ref<CGImage> makeImage(size_t width, size_t height, bool opaque = true)
{
    Ref<CGContext> context = HVCreateBitmapContext(width, height, !opaque);
    CGContextSetRGBFillColor(context.get(), 1, 0, 0, 1);
    CGContextFillRect(context.get(), CGRectMake(0, 0, width / 2.0, height));
    CGContextSetRGBFillColor(context.get(), 0, 0, 1, 1);
    CGContextFillRect(context.get(), CGRectMake(width / 2.0, 0, width / 2.0, height));
    CGContextSetRGBFillColor(context.get(), 0, 1, 0, 1);
    CGContextFillRect(context.get(), CGRectMake(0, height - 1, 1, 1)); // y-up: the top row
    return CGBitmapContextCreateImage(context.get());
}

Ref<NSData> pngData(CGImage* image)
{
    return UIImagePNGRepresentation(UIImage::imageWithCGImage(image).get());
}

std::string text(CGSize size)
{
    return std::to_string(size.width) + " x " + std::to_string(size.height);
}

std::string containerFile(const char* name)
{
    return Testing::applicationContainerPath() + "/" + name;
}

void writeFile(const std::string& path, NSData* data)
{
    Ref<NSString> string = NSString::stringWithUTF8String(path);
    NSFileManager::defaultManager()->createDirectoryAtPath(string->stringByDeletingLastPathComponent().get(), true, nullptr, nullptr);
    ASSERT_TRUE(data->writeToFile(string.get(), false));
}

}

TEST_F(HVCoreGraphicsTest, SharedColorSpaces)
{
    EXPECT_EQ(HVSharedColorSpace(HVSharedColorSpaceGray), HVSharedColorSpace(HVSharedColorSpaceGray));
    EXPECT_EQ(CGColorSpaceGetModel(HVSharedColorSpace(HVSharedColorSpaceGray)), kCGColorSpaceModelMonochrome);
    EXPECT_EQ(CGColorSpaceGetModel(HVSharedColorSpace(HVSharedColorSpaceRGB)), kCGColorSpaceModelRGB);
    EXPECT_EQ(HVSharedColorSpace(static_cast<HVSharedColorSpaceKind>(2)), nullptr);
    EXPECT_EQ(takeAssertionReasons(), (std::vector<std::string> { "not reached assertion" }));
}

TEST_F(HVCoreGraphicsTest, BitmapContexts)
{
    struct Case {
        size_t width, height;
        bool hasAlpha;
        size_t bytesPerRow; // 0: no context
    };
    const Case cases[] = {
        { 10, 1, true, 64 },
        { 8, 3, true, 32 },
        { 9, 3, false, 64 },
        { 16, 2, false, 64 },
        { 0, 5, true, 0 },
        { 5, 0, true, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << (c.hasAlpha ? " alpha" : ""));
        Ref<CGContext> context = HVCreateBitmapContext(c.width, c.height, c.hasAlpha);
        if (!c.bytesPerRow) {
            EXPECT_EQ(context, nullptr);
            continue;
        }
        ASSERT_NE(context, nullptr);
        EXPECT_EQ(CGBitmapContextGetBytesPerRow(context.get()), c.bytesPerRow);
        EXPECT_EQ(CGBitmapContextGetBitsPerComponent(context.get()), 8u);
        EXPECT_EQ(CGBitmapContextGetBitsPerPixel(context.get()), 32u);
        EXPECT_EQ(CGBitmapContextGetBitmapInfo(context.get()) & kCGBitmapByteOrderMask, kCGBitmapByteOrder32Little);
        EXPECT_EQ(CGBitmapContextGetAlphaInfo(context.get()), c.hasAlpha ? kCGImageAlphaPremultipliedFirst : kCGImageAlphaNoneSkipFirst);
        EXPECT_EQ(CGBitmapContextGetColorSpace(context.get()), HVSharedColorSpace(HVSharedColorSpaceRGB));
    }

    Ref<CGContext> quality = HVCreateHighQualityBitmapContext(CGSizeMake(10.9, 3.2));
    ASSERT_NE(quality, nullptr);
    EXPECT_EQ(CGBitmapContextGetWidth(quality.get()), 10u);
    EXPECT_EQ(CGBitmapContextGetHeight(quality.get()), 3u);
    EXPECT_EQ(CGBitmapContextGetAlphaInfo(quality.get()), kCGImageAlphaPremultipliedFirst);
    EXPECT_EQ(CGContextGetInterpolationQuality(quality.get()), kCGInterpolationHigh);
    for (CGSize size : { CGSizeMake(0.5, 10), CGSizeMake(10, -3), CGSizeMake(NAN, 4), CGSizeMake(1e30, 1) })
        EXPECT_EQ(HVCreateHighQualityBitmapContext(size), nullptr);
}

TEST_F(HVCoreGraphicsTest, DecodingKeepsPixelsAndPicksAlpha)
{
    for (bool opaque : { true, false }) {
        SCOPED_TRACE(opaque ? "opaque" : "alpha");
        Ref<CGImage> source = makeImage(4, 2, opaque);
        Ref<CGImage> decoded = HVCreateDecodedImage(source.get());
        ASSERT_NE(decoded, nullptr);
        EXPECT_NE(decoded, source);
        EXPECT_EQ(CGImageGetAlphaInfo(decoded.get()), opaque ? kCGImageAlphaNoneSkipFirst : kCGImageAlphaPremultipliedFirst);
        PixelReader pixels(decoded.get());
        EXPECT_EQ(pixels.at(0, 0), kGreen);
        EXPECT_EQ(pixels.at(1, 1), kRed);
        EXPECT_EQ(pixels.at(3, 0), kBlue);
    }
    EXPECT_EQ(HVCreateDecodedImage(nullptr), nullptr);
}

TEST_F(HVCoreGraphicsTest, DecodingCanBeCancelled)
{
    Ref<CGImage> source = makeImage(4, 2);
    int handled = 0;
    EXPECT_EQ(HVCreateDecodedImageWithCancellation(source.get(), true, [] { return true; }, [&] { ++handled; }), nullptr);
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(HVCreateDecodedImageWithCancellation(source.get(), true, [] { return true; }, nullptr), nullptr);
    EXPECT_NE(HVCreateDecodedImageWithCancellation(source.get(), true, [] { return false; }, [&] { ++handled; }), nullptr);
    EXPECT_EQ(handled, 1);
}

TEST_F(HVCoreGraphicsTest, ImagesFromDataAndFiles)
{
    Ref<NSData> png = pngData(makeImage(4, 2).get());
    ASSERT_NE(png, nullptr);
    writeFile(containerFile("art.png"), png.get());
    Ref<NSURL> fileURL = NSURL::fileURLWithPath(NSString::stringWithUTF8String(containerFile("art.png")).get());

    struct Case {
        const char* name;
        std::function<Ref<CGImage>(bool decode)> make;
    };
    const Case readable[] = {
        { "data", [&](bool decode) { return HVCreateImageFromData(png.get(), decode); } },
        { "file", [&](bool decode) { return HVCreateImageFromFileURL(fileURL.get(), decode); } },
    };
    for (const Case& c : readable) {
        for (bool decode : { false, true }) {
            SCOPED_TRACE(testing::Message() << c.name << (decode ? " decoded" : ""));
            Ref<CGImage> image = c.make(decode);
            ASSERT_NE(image, nullptr);
            EXPECT_EQ(text(HVImageGetSize(image.get())), text(CGSizeMake(4, 2)));
            PixelReader pixels(image.get());
            EXPECT_EQ(pixels.at(0, 0), kGreen);
            EXPECT_EQ(pixels.at(0, 1), kRed);
            EXPECT_EQ(pixels.at(2, 1), kBlue);
            if (decode) {
                EXPECT_EQ(CGImageGetBitmapInfo(image.get()) & kCGBitmapByteOrderMask, kCGBitmapByteOrder32Little);
            }
        }
    }
    EXPECT_TRUE(takeAssertionReasons().empty());

    writeFile(containerFile("garbage.png"), NSData::dataWithBytes("not an image", 12).get());
    const Case unreadable[] = {
        { "nil data", [](bool) { return HVCreateImageFromData(nullptr, false); } },
        { "empty data", [](bool) { return HVCreateImageFromData(NSData::data().get(), false); } },
        { "garbage data", [](bool) { return HVCreateImageFromData(NSData::dataWithBytes("not an image", 12).get(), true); } },
        { "truncated data", [&](bool) { return HVCreateImageFromData(NSData::dataWithBytes(png->bytes(), png->length() / 2).get(), false); } },
        { "nil URL", [](bool) { return HVCreateImageFromFileURL(nullptr, false); } },
        { "missing file", [](bool) { return HVCreateImageFromFileURL(NSURL::fileURLWithPath(NSString::stringWithUTF8String(containerFile("missing.png")).get()).get(), false); } },
        { "garbage file", [](bool) { return HVCreateImageFromFileURL(NSURL::fileURLWithPath(NSString::stringWithUTF8String(containerFile("garbage.png")).get()).get(), false); } },
        { "null provider", [](bool) { return HVCreateImageFromDataProvider(nullptr, false); } },
    };
    for (const Case& c : unreadable) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.make(false), nullptr);
    }
    EXPECT_TRUE(takeAssertionReasons().empty());

    // Another scheme's path would name a local file: not read.
    Ref<NSURL> remote = NSURL::URLWithString(NSString::stringWithUTF8String("http://example.com" + containerFile("art.png")).get());
    EXPECT_EQ(HVCreateImageFromFileURL(remote.get(), false), nullptr);
    EXPECT_EQ(takeAssertionReasons().size(), 1u);
}

TEST_F(HVCoreGraphicsTest, BundleResourcesPreferTheRetinaFile)
{
    std::string bundle = Testing::applicationContainerPath() + "/Bundle";
    Testing::ScopedEnvironment environment;
    environment.set("TRELLION_BUNDLE", bundle.c_str());
    ScopedPlatformSettings settings;
    struct Case {
        const char* name;
        CGFloat scale;
        std::vector<const char*> files;
        CGSize expected; // zero: nil
    };
    // Each file's width tells which one was read.
    const Case cases[] = {
        { "retina, both", 2, { "art.png", "art@2x.png" }, CGSizeMake(4, 2) },
        { "retina, plain only", 2, { "art.png" }, CGSizeMake(2, 2) },
        { "retina, @2x only", 2, { "art@2x.png" }, CGSizeMake(4, 2) },
        { "plain screen, both", 1, { "art.png", "art@2x.png" }, CGSizeMake(2, 2) },
        { "plain screen, @2x only", 1, { "art@2x.png" }, CGSizeZero },
        { "neither", 2, {}, CGSizeZero },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NSFileManager::defaultManager()->removeItemAtPath(NSString::stringWithUTF8String(bundle).get(), nullptr);
        for (const char* file : c.files) {
            size_t width = std::string(file).find("@2x") != std::string::npos ? 4 : 2;
            writeFile(bundle + "/Artwork/" + file, pngData(makeImage(width, 2).get()).get());
        }
        settings->screenScale = c.scale;
        HVScreen::resetCacheForTesting();
        Ref<CGImage> image = HVCreateImageFromBundleResource(NSSTR("art"), NSSTR("png"), NSSTR("Artwork"));
        EXPECT_EQ(text(HVImageGetSize(image.get())), text(c.expected));
    }
    HVScreen::resetCacheForTesting();
}

TEST_F(HVCoreGraphicsTest, ResizingAndRotation)
{
    // An 8 x 4 image made 16 x 8: red left, blue right, green top-left corner.
    Ref<CGImage> source = makeImage(8, 4);
    struct Case {
        const char* name;
        bool rotate;
        UIImageOrientation orientation;
        CGSize size;
        // Where the red half, the blue half and the green corner end up
        // (points well inside each).
        std::pair<size_t, size_t> red, blue, green;
    };
    const Case cases[] = {
        { "no rotation", false, UIImageOrientationDown, CGSizeMake(16, 8), { 3, 6 }, { 12, 4 }, { 0, 0 } },
        { "up", true, UIImageOrientationUp, CGSizeMake(16, 8), { 3, 6 }, { 12, 4 }, { 0, 0 } },
        { "mirrored", true, UIImageOrientationLeftMirrored, CGSizeMake(16, 8), { 3, 6 }, { 12, 4 }, { 0, 0 } },
        { "down", true, UIImageOrientationDown, CGSizeMake(16, 8), { 12, 1 }, { 3, 2 }, { 15, 7 } },
        // A quarter turn counter-clockwise: the right end goes up.
        { "left", true, UIImageOrientationLeft, CGSizeMake(8, 16), { 6, 12 }, { 3, 3 }, { 0, 15 } },
        { "right", true, UIImageOrientationRight, CGSizeMake(8, 16), { 2, 4 }, { 5, 12 }, { 7, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<CGImage> image = HVCreateResizedImageWithOrientation(source.get(), 16, 8, c.rotate, c.orientation);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(text(HVImageGetSize(image.get())), text(c.size));
        PixelReader pixels(image.get());
        EXPECT_EQ(pixels.at(c.red.first, c.red.second), kRed);
        EXPECT_EQ(pixels.at(c.blue.first, c.blue.second), kBlue);
        // The corner pixel is blended into its neighbours by the scaling.
        EXPECT_GT(pixels.at(c.green.first, c.green.second)[1], 64);
    }

    Ref<CGImage> turned = HVCreateRotatedImage(source.get(), M_PI_4);
    EXPECT_EQ(text(HVImageGetSize(turned.get())), text(CGSizeMake(8, 8))) << "the box of an 8 x 4 rectangle turned by 45 degrees is 8.49 wide";
    EXPECT_EQ(HVCreateResizedImageWithOrientation(source.get(), 0, 4, false, UIImageOrientationUp), nullptr);
}

namespace {

class CaptureTest : public HVCoreGraphicsTest {
protected:
    void SetUp() override
    {
        HVCoreGraphicsTest::SetUp();
        ASSERT_EQ(UIApplication::sharedApplication()->windows()->count(), 0u) << "windows left by another test";
    }

    // A full-screen window without a background holding one coloured square.
    static Ref<UIWindow> windowWithSquare(UIWindowLevel level, CGRect square, UIColor* color, UIColor* background = nullptr)
    {
        auto window = make<UIWindow>(CGRectMake(0, 0, 320, 568));
        window->setWindowLevel(level);
        window->setBackgroundColor(background);
        window->setHidden(false);
        auto view = make<UIView>(square);
        view->setBackgroundColor(color);
        window->addSubview(view.get());
        return window;
    }
};

}

TEST_F(CaptureTest, CapturesWindowsByLevel)
{
    EXPECT_EQ(HVCaptureScreenImage(), nullptr);

    // Made first but drawn first: its level counts as the red window's.
    auto green = windowWithSquare(0.5, CGRectMake(200, 0, 100, 100), UIColor::colorWithRed(0, 1, 0, 1).get());
    auto top = windowWithSquare(UIWindowLevelStatusBar, CGRectMake(0, 0, 100, 100), UIColor::colorWithRed(0, 0, 1, 1).get());
    auto red = windowWithSquare(UIWindowLevelNormal, CGRectMake(0, 200, 100, 100), UIColor::colorWithRed(1, 0, 0, 1).get(),
        UIColor::colorWithRed(1, 0, 0, 1).get());
    auto empty = make<UIWindow>(CGRectZero);

    Ref<UIImage> capture = HVCaptureScreenImage();
    ASSERT_NE(capture, nullptr);
    EXPECT_EQ(capture->scale(), 2);
    EXPECT_EQ(text(capture->size()), text(CGSizeMake(320, 568)));
    PixelReader pixels(capture->CGImage());
    EXPECT_EQ(pixels.at(100, 100), kBlue);
    EXPECT_EQ(pixels.at(500, 100), kRed) << "the green window is under the red one";
    EXPECT_EQ(pixels.at(300, 800), kRed);
}

TEST_F(CaptureTest, OpaqueWhereNoWindowDraws)
{
    auto window = windowWithSquare(UIWindowLevelNormal, CGRectMake(0, 0, 100, 100), UIColor::colorWithRed(0, 0, 1, 1).get());
    PixelReader pixels(HVCaptureScreenImage()->CGImage());
    EXPECT_EQ(pixels.at(100, 100), kBlue);
    EXPECT_EQ(pixels.at(400, 600), (Pixel { 0, 0, 0, 255 }));
}

TEST_F(CaptureTest, TurnsUprightForTheInterfaceOrientation)
{
    ScopedPlatformSettings settings;
    auto window = windowWithSquare(UIWindowLevelNormal, CGRectMake(0, 0, 100, 100), UIColor::colorWithRed(0, 0, 1, 1).get(),
        UIColor::colorWithRed(1, 0, 0, 1).get());
    struct Case {
        UIInterfaceOrientation orientation;
        CGSize size;
        CGFloat scale;
        CGPoint square; // a point inside the blue square, in pixels
    };
    const Case cases[] = {
        { UIInterfaceOrientationPortrait, CGSizeMake(320, 568), 2, CGPointMake(100, 100) },
        { UIInterfaceOrientationPortraitUpsideDown, CGSizeMake(320, 568), 1, CGPointMake(270, 518) },
        { UIInterfaceOrientationLandscapeRight, CGSizeMake(568, 320), 1, CGPointMake(50, 270) },
        { UIInterfaceOrientationLandscapeLeft, CGSizeMake(568, 320), 1, CGPointMake(518, 50) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        settings->orientation = c.orientation;
        Ref<UIImage> image = HVCaptureScreenImageInInterfaceOrientation();
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->scale(), c.scale);
        EXPECT_EQ(text(image->size()), text(c.size));
        PixelReader pixels(image->CGImage());
        EXPECT_EQ(pixels.at(size_t(c.square.x), size_t(c.square.y)), kBlue);
        EXPECT_EQ(pixels.at(size_t(c.size.width * c.scale / 2), size_t(c.size.height * c.scale / 2)), kRed);
    }
}
