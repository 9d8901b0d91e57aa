// UIFont.h: interface fonts, by name and point size. Immutable; any thread.
#pragma once

#include <CoreGraphics/CGBase.h>
#include <ObjC/NSObject.h>

class NSString;

class UIFont : public NSObject {
    OBJC_CLASS(UIFont, NSObject)
public:
    UIFont(NSString* fontName, CGFloat pointSize);
    ~UIFont() override;

    // Nil for a nil name. There is no font catalogue here, so every other
    // name gives a font.
    static Ref<UIFont> fontWithName(NSString* fontName, CGFloat fontSize);

    NSString* fontName() const { return m_fontName.get(); }
    CGFloat pointSize() const { return m_pointSize; }

    // Same name and size.
    bool isEqual(const NSObject* other) const override;
    NSUInteger hash() const override;
    Ref<NSObject> copyWithZone() const override { return Ref<NSObject>(const_cast<UIFont*>(this)); }

private:
    Ref<NSString> m_fontName;
    CGFloat m_pointSize;
};
