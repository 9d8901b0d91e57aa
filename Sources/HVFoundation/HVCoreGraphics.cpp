#include <HVFoundation/HVCoreGraphics.h>

#include <HVBase/HVAssert.h>
#include <HVBase/HVScreen.h>

#include <CoreGraphics/CGBitmapContext.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSBundle.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSURL.h>
#include <ImageIO/CGImageSource.h>
#include <UIKit/UIApplication.h>
#include <UIKit/UIGraphics.h>
#include <UIKit/UIImage.h>
#include <UIKit/UIScreen.h>
#include <UIKit/UIViewController.h>
#include <UIKit/UIWindow.h>

#include <cmath>
#include <vector>

// Larger sides cannot be a bitmap (and do not fit size_t conversions).
static constexpr CGFloat kMaximumBitmapSide = 1 << 24;

CGColorSpace* HVSharedColorSpace(HVSharedColorSpaceKind kind)
{
    static CGColorSpace* const gray = CGColorSpaceCreateDeviceGray().leakRef();
    static CGColorSpace* const rgb = CGColorSpaceCreateDeviceRGB().leakRef();
    switch (kind) {
    case HVSharedColorSpaceGray:
        return gray;
    case HVSharedColorSpaceRGB:
        return rgb;
    }
    HVAssertNotReached();
    return nullptr;
}

Ref<CGContext> HVCreateBitmapContext(size_t width, size_t height, bool hasAlpha)
{
    if (!width || !height)
        return nullptr;
    size_t bytesPerRow = (width * 4 + 31) / 32 * 32;
    CGBitmapInfo info = kCGBitmapByteOrder32Little | (hasAlpha ? kCGImageAlphaPremultipliedFirst : kCGImageAlphaNoneSkipFirst);
    return CGBitmapContextCreate(nullptr, width, height, 8, bytesPerRow, HVSharedColorSpace(HVSharedColorSpaceRGB), info);
}

static size_t wholePixels(CGFloat length)
{
    // NaN fails both tests.
    return length >= 1 && length < kMaximumBitmapSide ? size_t(length) : 0;
}

Ref<CGContext> HVCreateHighQualityBitmapContext(CGSize size)
{
    Ref<CGContext> context = HVCreateBitmapContext(wholePixels(size.width), wholePixels(size.height), true);
    CGContextSetShouldAntialias(context.get(), true);
    CGContextSetInterpolationQuality(context.get(), kCGInterpolationHigh);
    return context;
}

Ref<CGImage> HVCreateDecodedImageWithCancellation(CGImage* image, bool hasAlpha, const std::function<bool()>& isCancelled,
    const std::function<void()>& cancellationHandler)
{
    if (isCancelled && isCancelled()) {
        if (cancellationHandler)
            cancellationHandler();
        return nullptr;
    }
    size_t width = CGImageGetWidth(image);
    size_t height = CGImageGetHeight(image);
    Ref<CGContext> context = HVCreateBitmapContext(width, height, hasAlpha);
    if (!context)
        return nullptr;
    CGContextDrawImage(context.get(), CGRectMake(0, 0, width, height), image);
    return CGBitmapContextCreateImage(context.get());
}

Ref<CGImage> HVCreateDecodedImage(CGImage* image)
{
    CGImageAlphaInfo alpha = CGImageGetAlphaInfo(image);
    bool hasAlpha = alpha != kCGImageAlphaNone && alpha != kCGImageAlphaNoneSkipLast && alpha != kCGImageAlphaNoneSkipFirst;
    return HVCreateDecodedImageWithCancellation(image, hasAlpha, nullptr, nullptr);
}

static NSDictionary* imageSourceOptions()
{
    static NSDictionary* const options = NSDictionary::dictionaryWithObject(NSNumber::numberWithBool(false).get(), kCGImageSourceShouldCache).leakRef();
    return options;
}

static Ref<CGImage> firstImage(CGImageSource* source, bool decode)
{
    size_t count = CGImageSourceGetCount(source);
    for (size_t index = 0; index < count; ++index) {
        Ref<CGImage> image = CGImageSourceCreateImageAtIndex(source, index, imageSourceOptions());
        if (!image)
            continue;
        return decode ? HVCreateDecodedImage(image.get()) : image;
    }
    return nullptr;
}

Ref<CGImage> HVCreateImageFromFileURL(NSURL* url, bool decode)
{
    if (!url)
        return nullptr;
    Ref<NSString> scheme = url->scheme();
    bool isFileURL = scheme && scheme->isEqualToString(NSSTR("file"));
    HVAssert(isFileURL);
    // Any other URL's path would still name a local file.
    if (!isFileURL)
        return nullptr;
    Ref<NSData> data = NSData::dataWithContentsOfFile(url->path().get(), NSDataReadingMappedIfSafe, nullptr);
    if (!data)
        return nullptr;
    Ref<CGImageSource> source = CGImageSourceCreateWithData(data.get(), imageSourceOptions());
    return firstImage(source.get(), decode);
}

Ref<CGImage> HVCreateImageFromData(NSData* data, bool decode)
{
    if (!data || !data->length())
        return nullptr;
    // The provider's info holds the data until the provider goes.
    Ref<CGDataProvider> provider = CGDataProviderCreateWithData(new Ref<NSData>(data), data->bytes(), data->length(), [](void* info, const void*, size_t) {
        delete static_cast<Ref<NSData>*>(info);
    });
    return HVCreateImageFromDataProvider(provider.get(), decode);
}

Ref<CGImage> HVCreateImageFromDataProvider(CGDataProvider* provider, bool decode)
{
    Ref<CGImageSource> source = CGImageSourceCreateWithDataProvider(provider, imageSourceOptions());
    return firstImage(source.get(), decode);
}

Ref<CGImage> HVCreateImageFromBundleResource(NSString* name, NSString* type, NSString* subdirectory)
{
    if (!name)
        return nullptr;
    Ref<NSBundle> bundle = NSBundle::mainBundle();
    Ref<NSString> path;
    if (HVScreen::isRetina_DEPRECATED())
        path = bundle->pathForResource(name->stringByAppendingString(NSSTR("@2x")).get(), type, subdirectory);
    if (!path)
        path = bundle->pathForResource(name, type, subdirectory);
    if (!path)
        return nullptr;
    return HVCreateImageFromFileURL(NSURL::fileURLWithPath(path.get()).get(), false);
}

CGSize HVImageGetSize(CGImage* image)
{
    return CGSizeMake(CGImageGetWidth(image), CGImageGetHeight(image));
}

Ref<CGImage> HVCreateResizedImageWithOrientation(CGImage* image, CGFloat width, CGFloat height, bool rotate, UIImageOrientation orientation)
{
    Ref<CGContext> context = HVCreateHighQualityBitmapContext(CGSizeMake(width, height));
    if (!context || !image)
        return nullptr;
    CGContextDrawImage(context.get(), CGRectMake(0, 0, width, height), image);
    Ref<CGImage> resized = CGBitmapContextCreateImage(context.get());
    if (!rotate)
        return resized;
    switch (orientation) {
    case UIImageOrientationDown:
        return HVCreateRotatedImage(resized.get(), M_PI);
    case UIImageOrientationLeft:
        return HVCreateRotatedImage(resized.get(), M_PI_2);
    case UIImageOrientationRight:
        return HVCreateRotatedImage(resized.get(), -M_PI_2);
    case UIImageOrientationUp:
    case UIImageOrientationUpMirrored:
    case UIImageOrientationDownMirrored:
    case UIImageOrientationLeftMirrored:
    case UIImageOrientationRightMirrored:
        break;
    }
    return resized;
}

Ref<CGImage> HVCreateRotatedImage(CGImage* image, CGFloat angle)
{
    CGFloat width = CGImageGetWidth(image);
    CGFloat height = CGImageGetHeight(image);
    CGRect box = CGRectApplyAffineTransform(CGRectMake(0, 0, width, height), CGAffineTransformMakeRotation(angle));
    // Sines and cosines of right angles are off by an ulp or so; a box that
    // should be whole pixels must not lose one to truncation.
    CGSize size = CGSizeMake(std::round(box.size.width * 1e6) / 1e6, std::round(box.size.height * 1e6) / 1e6);
    Ref<CGContext> context = HVCreateHighQualityBitmapContext(size);
    if (!context)
        return nullptr;
    CGContextTranslateCTM(context.get(), size.width / 2, size.height / 2);
    CGContextRotateCTM(context.get(), angle);
    CGContextDrawImage(context.get(), CGRectMake(-width / 2, -height / 2, width, height), image);
    return CGBitmapContextCreateImage(context.get());
}

// Window levels closer than 1 count as equal, and equal levels keep the
// application's order. The comparison is not transitive, so the order comes
// from a plain insertion sort rather than a library sort, which needs one.
static std::vector<Ref<UIWindow>> windowsByLevel()
{
    Ref<NSArray> windows = UIApplication::sharedApplication()->windows();
    std::vector<Ref<UIWindow>> sorted;
    for (NSUInteger i = 0; i < windows->count(); ++i) {
        Ref<UIWindow> window = cast<UIWindow>(windows->objectAtIndex(i));
        auto position = sorted.end();
        while (position != sorted.begin() && long((*(position - 1))->windowLevel() - window->windowLevel()) > 0)
            --position;
        sorted.insert(position, std::move(window));
    }
    return sorted;
}

Ref<UIImage> HVCaptureScreenImage()
{
    HVCAssertMainThread();
    UIScreen* screen = UIScreen::mainScreen();
    CGRect bounds = screen->bounds();
    Ref<UIImage> image;
    for (const Ref<UIWindow>& window : windowsByLevel()) {
        UIGraphicsBeginImageContextWithOptions(bounds.size, true, screen->scale());
        CGContextRef context = UIGraphicsGetCurrentContext();
        if (!context)
            return nullptr;
        if (image) {
            // The image context is y-down: flip so the earlier image lands
            // upright.
            CGContextSaveGState(context);
            CGContextTranslateCTM(context, 0, CGRectGetMinY(bounds) + CGRectGetMaxY(bounds));
            CGContextScaleCTM(context, 1, -1);
            CGContextDrawImage(context, bounds, image->CGImage());
            CGContextRestoreGState(context);
        }
        if (!CGRectIsEmpty(window->bounds()))
            window->drawViewHierarchyInRect(bounds, true);
        image = UIGraphicsGetImageFromCurrentImageContext();
        UIGraphicsEndImageContext();
    }
    return image;
}

Ref<UIImage> HVCaptureScreenImageInInterfaceOrientation()
{
    HVCAssertMainThread();
    Ref<UIImage> capture = HVCaptureScreenImage();
    if (!capture)
        return nullptr;
    UIImageOrientation orientation = UIImageOrientationUp;
    switch (UIApplication::sharedApplication()->statusBarOrientation()) {
    case UIInterfaceOrientationPortraitUpsideDown:
        orientation = UIImageOrientationDown;
        break;
    case UIInterfaceOrientationLandscapeRight:
        orientation = UIImageOrientationLeft;
        break;
    case UIInterfaceOrientationLandscapeLeft:
        orientation = UIImageOrientationRight;
        break;
    case UIInterfaceOrientationPortrait:
    case UIInterfaceOrientationUnknown:
        return capture;
    }
    CGSize size = capture->size();
    Ref<CGImage> turned = HVCreateResizedImageWithOrientation(capture->CGImage(), size.width, size.height, true, orientation);
    return UIImage::imageWithCGImage(turned.get(), 1, UIImageOrientationUp);
}
