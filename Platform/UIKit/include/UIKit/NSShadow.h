// NSShadow.h: a text shadow, as the value of the shadow attribute: an
// offset and a blur radius in points, and a colour (nil: black at a third
// of full alpha, the platform's default). Drawn text casts it through the
// context's shadow (CGContextSetShadowWithColor). One thread at a time
// while it is changed; any thread once it is not.
#pragma once

#include <CoreGraphics/CGGeometry.h>
#include <ObjC/NSObject.h>

class UIColor;

class NSShadow : public NSObject, public NSCopying {
    OBJC_CLASS(NSShadow, NSObject, NSCopying)
public:
    // No offset, no blur, the default colour.
    NSShadow();
    ~NSShadow() override;

    CGSize shadowOffset() const { return m_shadowOffset; }
    void setShadowOffset(CGSize offset) { m_shadowOffset = offset; }
    CGFloat shadowBlurRadius() const { return m_shadowBlurRadius; }
    // A negative radius counts as 0.
    void setShadowBlurRadius(CGFloat radius);
    UIColor* shadowColor() const { return m_shadowColor.get(); }
    void setShadowColor(UIColor* color);

    // Same offset, radius and colour.
    bool isEqual(const NSObject* other) const override;
    NSUInteger hash() const override;
    Ref<NSObject> copyWithZone() const override;
    // "NSShadow {0, -1} blur = 2 color = {(null)}" as the platform prints it.
    Ref<NSString> description() const override;

private:
    CGSize m_shadowOffset { 0, 0 };
    CGFloat m_shadowBlurRadius { 0 };
    Ref<UIColor> m_shadowColor;
};
