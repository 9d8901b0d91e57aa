// CTFont.h: the text system's fonts.
//
// A font is named by its PostScript name and has a point size and a matrix.
// Fonts are immutable objects (they go into attribute dictionaries, as the
// platform's bridged fonts do) and may be used from any thread.
#pragma once

#include <CoreGraphics/CGAffineTransform.h>
#include <ObjC/NSObject.h>

class NSString;

class CTFont : public NSObject {
    OBJC_CLASS(CTFont, NSObject)
public:
    CTFont(NSString* name, CGFloat size, const CGAffineTransform& matrix);
    ~CTFont() override;

    NSString* name() const { return m_name.get(); }
    CGFloat size() const { return m_size; }
    const CGAffineTransform& matrix() const { return m_matrix; }

    // Same name, size and matrix.
    bool isEqual(const NSObject* other) const override;
    NSUInteger hash() const override;
    // "<CTFont: 0x...> name: Name size: 12.00".
    Ref<NSString> description() const override;
    Ref<NSObject> copyWithZone() const override { return Ref<NSObject>(const_cast<CTFont*>(this)); }

private:
    Ref<NSString> m_name;
    CGFloat m_size;
    CGAffineTransform m_matrix;
};
using CTFontRef = CTFont*;

// A size of 0 means the default of 12 points; a null matrix the identity.
// Nil for a nil name.
Ref<CTFont> CTFontCreateWithName(NSString* name, CGFloat size, const CGAffineTransform* matrix);
// Nil / 0 for a null font.
Ref<NSString> CTFontCopyPostScriptName(CTFontRef font);
CGFloat CTFontGetSize(CTFontRef font);
CGAffineTransform CTFontGetMatrix(CTFontRef font);
