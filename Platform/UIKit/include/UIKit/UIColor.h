// UIColor.h: immutable colours over CGColor. Any thread.
#pragma once

#include <CoreGraphics/CGColor.h>
#include <Foundation/NSString.h>

class UIColor : public NSObject {
    OBJC_CLASS(UIColor, NSObject)
public:
    // Components are clamped to [0, 1].
    UIColor(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha);
    UIColor(CGFloat white, CGFloat alpha);
    // Nil for a null colour.
    static Ref<UIColor> colorWithCGColor(CGColorRef color);
    static Ref<UIColor> colorWithRed(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha) { return make<UIColor>(red, green, blue, alpha); }
    static Ref<UIColor> colorWithWhite(CGFloat white, CGFloat alpha) { return make<UIColor>(white, alpha); }

    static UIColor* blackColor();
    static UIColor* whiteColor();
    static UIColor* clearColor();
    static UIColor* grayColor();
    static UIColor* lightGrayColor();
    static UIColor* darkGrayColor();
    static UIColor* redColor();
    static UIColor* greenColor();
    static UIColor* blueColor();
    static UIColor* yellowColor();

    CGColorRef CGColor() const { return m_color.get(); }
    Ref<UIColor> colorWithAlphaComponent(CGFloat alpha) const;
    // False for a gray colour asked for RGB and the other way round, as on
    // the platform. Null out-parameters are skipped.
    bool getRed(CGFloat* red, CGFloat* green, CGFloat* blue, CGFloat* alpha) const;
    bool getWhite(CGFloat* white, CGFloat* alpha) const;

    bool isEqual(const NSObject* other) const override;
    NSUInteger hash() const override;
    // "UIDeviceRGBColorSpace 1 0 0 1" or "UIDeviceWhiteColorSpace 0.5 1".
    Ref<NSString> description() const override;
    Ref<NSObject> copyWithZone() const override { return Ref<NSObject>(const_cast<UIColor*>(this)); }

    explicit UIColor(Ref<::CGColor> color) : m_color(std::move(color)) { }

private:
    Ref<::CGColor> m_color;
};
