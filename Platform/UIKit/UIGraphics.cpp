#include <UIKit/UIGraphics.h>

#include <UIKit/UIImage.h>
#include <UIKit/UIScreen.h>

#include <CoreGraphics/CGBitmapContext.h>

#include <cmath>
#include <vector>

namespace {
struct Entry {
    Ref<CGContext> context;
    bool isImageContext { false };
    CGFloat scale { 1 };
};
}

static std::vector<Entry>& contextStack()
{
    thread_local std::vector<Entry> stack;
    return stack;
}

CGContextRef UIGraphicsGetCurrentContext()
{
    auto& stack = contextStack();
    return stack.empty() ? nullptr : stack.back().context.get();
}

void UIGraphicsPushContext(CGContextRef context)
{
    contextStack().push_back({ Ref<CGContext>(context), false, 1 });
}

void UIGraphicsPopContext()
{
    auto& stack = contextStack();
    if (!stack.empty())
        stack.pop_back();
}

void UIGraphicsBeginImageContext(CGSize size)
{
    UIGraphicsBeginImageContextWithOptions(size, false, 1);
}

void UIGraphicsBeginImageContextWithOptions(CGSize size, bool opaque, CGFloat scale)
{
    if (scale <= 0)
        scale = UIScreen::mainScreen()->scale();
    size_t width = static_cast<size_t>(std::ceil(size.width * scale));
    size_t height = static_cast<size_t>(std::ceil(size.height * scale));
    if (!width || !height)
        return;
    Ref<CGColorSpace> rgb = CGColorSpaceCreateDeviceRGB();
    CGBitmapInfo info = (opaque ? kCGImageAlphaNoneSkipFirst : kCGImageAlphaPremultipliedFirst) | kCGBitmapByteOrder32Little;
    Ref<CGContext> context = CGBitmapContextCreate(nullptr, width, height, 8, width * 4, rgb.get(), info);
    if (!context)
        return;
    // y-down in points.
    CGContextTranslateCTM(context.get(), 0, static_cast<CGFloat>(height));
    CGContextScaleCTM(context.get(), scale, -scale);
    contextStack().push_back({ std::move(context), true, scale });
}

Ref<UIImage> UIGraphicsGetImageFromCurrentImageContext()
{
    auto& stack = contextStack();
    if (stack.empty() || !stack.back().isImageContext)
        return nullptr;
    Ref<CGImage> image = CGBitmapContextCreateImage(stack.back().context.get());
    return UIImage::imageWithCGImage(image.get(), stack.back().scale, UIImageOrientationUp);
}

void UIGraphicsEndImageContext()
{
    auto& stack = contextStack();
    if (!stack.empty() && stack.back().isImageContext)
        stack.pop_back();
}
