#include <UIKit/UIColor.h>

#include <CoreGraphics/CGColorSpace.h>

#include <cmath>
#include <cstring>

OBJC_REGISTER_CLASS(UIColor)

static Ref<CGColor> makeColor(CGColorSpace* space, std::initializer_list<CGFloat> components)
{
    return CGColorCreate(space, components.begin());
}

UIColor::UIColor(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha)
    : m_color(makeColor(CGColorSpaceCreateDeviceRGB().get(), { red, green, blue, alpha }))
{
}

UIColor::UIColor(CGFloat white, CGFloat alpha)
    : m_color(makeColor(CGColorSpaceCreateDeviceGray().get(), { white, alpha }))
{
}

Ref<UIColor> UIColor::colorWithCGColor(CGColorRef color)
{
    if (!color)
        return nullptr;
    return make<UIColor>(Ref<::CGColor>(color));
}

// The shared colours live for the process.
#define UICOLOR_SHARED(name, ...)                                    \
    UIColor* UIColor::name()                                         \
    {                                                                \
        static UIColor* const color = make<UIColor>(__VA_ARGS__).leakRef(); \
        return color;                                                \
    }

UICOLOR_SHARED(blackColor, 0, 1)
UICOLOR_SHARED(whiteColor, 1, 1)
UICOLOR_SHARED(clearColor, 0, 0)
UICOLOR_SHARED(grayColor, 0.5, 1)
UICOLOR_SHARED(lightGrayColor, 2.0 / 3, 1)
UICOLOR_SHARED(darkGrayColor, 1.0 / 3, 1)
UICOLOR_SHARED(redColor, 1, 0, 0, 1)
UICOLOR_SHARED(greenColor, 0, 1, 0, 1)
UICOLOR_SHARED(blueColor, 0, 0, 1, 1)
UICOLOR_SHARED(yellowColor, 1, 1, 0, 1)

Ref<UIColor> UIColor::colorWithAlphaComponent(CGFloat alpha) const
{
    return make<UIColor>(CGColorCreateCopyWithAlpha(m_color.get(), alpha));
}

bool UIColor::getRed(CGFloat* red, CGFloat* green, CGFloat* blue, CGFloat* alpha) const
{
    if (CGColorSpaceGetModel(CGColorGetColorSpace(m_color.get())) != kCGColorSpaceModelRGB)
        return false;
    const CGFloat* c = CGColorGetComponents(m_color.get());
    if (red)
        *red = c[0];
    if (green)
        *green = c[1];
    if (blue)
        *blue = c[2];
    if (alpha)
        *alpha = c[3];
    return true;
}

bool UIColor::getWhite(CGFloat* white, CGFloat* alpha) const
{
    if (CGColorSpaceGetModel(CGColorGetColorSpace(m_color.get())) != kCGColorSpaceModelMonochrome)
        return false;
    const CGFloat* c = CGColorGetComponents(m_color.get());
    if (white)
        *white = c[0];
    if (alpha)
        *alpha = c[1];
    return true;
}

bool UIColor::isEqual(const NSObject* other) const
{
    auto* color = dyn_cast<UIColor>(other);
    return color && CGColorEqualToColor(m_color.get(), color->m_color.get());
}

NSUInteger UIColor::hash() const
{
    NSUInteger result = 0;
    const CGFloat* c = CGColorGetComponents(m_color.get());
    for (size_t i = 0; i < CGColorGetNumberOfComponents(m_color.get()); ++i)
        result = result * 31 + static_cast<NSUInteger>(std::lround(c[i] * 255));
    return result;
}

Ref<NSString> UIColor::description() const
{
    const CGFloat* c = CGColorGetComponents(m_color.get());
    if (CGColorGetNumberOfComponents(m_color.get()) == 2)
        return NSString::stringWithFormat("UIDeviceWhiteColorSpace %g %g", double(c[0]), double(c[1]));
    return NSString::stringWithFormat("UIDeviceRGBColorSpace %g %g %g %g", double(c[0]), double(c[1]), double(c[2]), double(c[3]));
}
