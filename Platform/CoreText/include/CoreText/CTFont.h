// CTFont.h: the text system's fonts.
//
// A font is a PostScript (or family, or full) name, a point size and a
// matrix over one of the faces the project pins (see docs/UI.md, "Fonts"):
// the system and Helvetica Neue names draw with Roboto, Helvetica and Arial
// with Liberation Sans, Times and Georgia with Liberation Serif, Courier
// with Liberation Mono, emoji with Noto Color Emoji. Metrics come from the
// face's tables, unhinted, scaled by size / units per em. A name the table
// does not know keeps its name and draws with Helvetica (UIFont's
// fontWithName: answers nil for it instead).
//
// Fonts are immutable objects (they go into attribute dictionaries, as the
// platform's bridged fonts do) and may be used from any thread.
#pragma once

#include <CoreFoundation/CFBase.h>
#include <CoreGraphics/CGAffineTransform.h>
#include <CoreGraphics/CGFont.h>
#include <CoreGraphics/CGGeometry.h>
#include <ObjC/NSObject.h>

class NSString;
class CTFontFace;
struct CTFontDescription;

enum CTFontSymbolicTraits : uint32_t {
    kCTFontItalicTrait = 1u << 0,
    kCTFontBoldTrait = 1u << 1,
    kCTFontMonoSpaceTrait = 1u << 10,
    kCTFontColorGlyphsTrait = 1u << 13,
};

enum CTFontUIFontType : uint32_t {
    kCTFontUIFontSystem = 2,
    kCTFontUIFontEmphasizedSystem = 3,
};

enum CTFontOrientation : uint32_t {
    kCTFontOrientationDefault = 0,
    kCTFontOrientationHorizontal = 1,
    kCTFontOrientationVertical = 2,
};

class CTFont : public NSObject {
    OBJC_CLASS(CTFont, NSObject)
public:
    CTFont(NSString* name, CGFloat size, const CGAffineTransform& matrix);
    ~CTFont() override;

    NSString* name() const { return m_name.get(); }
    CGFloat size() const { return m_size; }
    const CGAffineTransform& matrix() const { return m_matrix; }

    // The face and names the font stands for (never null).
    const CTFontDescription& fontDescription() const { return *m_description; }
    // False when the name is not one of the table's (the font then draws
    // with Helvetica).
    bool hasNamedFace() const { return m_hasNamedFace; }
    const CTFontFace& face() const;
    // Points per font unit.
    CGFloat scale() const { return m_scale; }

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
    const CTFontDescription* m_description;
    bool m_hasNamedFace;
    CGFloat m_scale;
};
using CTFontRef = const CTFont*;

// A size of 0 means the default of 12 points; a null matrix the identity.
// Nil for a nil name.
Ref<CTFont> CTFontCreateWithName(NSString* name, CGFloat size, const CGAffineTransform* matrix);
// The same font at another size (0: the same size) and matrix (null: the
// same). Nil for a null font. The attributes argument must be null.
Ref<CTFont> CTFontCreateCopyWithAttributes(CTFontRef font, CGFloat size, const CGAffineTransform* matrix, const void* attributes);
// The interface font of the type, at the size (0: 12 points). The
// language must be nil.
Ref<CTFont> CTFontCreateUIFontForLanguage(CTFontUIFontType type, CGFloat size, NSString* language);

// Names; nil for a null font. The PostScript name of a font made from a
// family or full name is its face's ("HelveticaNeue" for "Helvetica
// Neue"); an unknown name is its own.
Ref<NSString> CTFontCopyPostScriptName(CTFontRef font);
Ref<NSString> CTFontCopyFamilyName(CTFontRef font);
Ref<NSString> CTFontCopyFullName(CTFontRef font);
Ref<NSString> CTFontCopyDisplayName(CTFontRef font);

// Metrics in points; 0 (or the identity, or the null rectangle) for a null
// font. The descent is positive.
CGFloat CTFontGetSize(CTFontRef font);
CGAffineTransform CTFontGetMatrix(CTFontRef font);
CGFloat CTFontGetAscent(CTFontRef font);
CGFloat CTFontGetDescent(CTFontRef font);
CGFloat CTFontGetLeading(CTFontRef font);
CGFloat CTFontGetCapHeight(CTFontRef font);
CGFloat CTFontGetXHeight(CTFontRef font);
CGFloat CTFontGetUnderlinePosition(CTFontRef font);
CGFloat CTFontGetUnderlineThickness(CTFontRef font);
CGFloat CTFontGetSlantAngle(CTFontRef font);
uint32_t CTFontGetUnitsPerEm(CTFontRef font);
CFIndex CTFontGetGlyphCount(CTFontRef font);
CTFontSymbolicTraits CTFontGetSymbolicTraits(CTFontRef font);
// The face's drawing font; the caller does not own it.
Ref<CGFont> CTFontCopyGraphicsFont(CTFontRef font, void* attributes);

// Glyphs of the font itself (no fallback) for UTF-16 characters; a
// surrogate pair gives its glyph at the first index and 0 at the second.
// True when every character has a glyph.
bool CTFontGetGlyphsForCharacters(CTFontRef font, const uint16_t* characters, CGGlyph* glyphs, CFIndex count);
// Writes each glyph's advance (may be null) and returns their sum.
double CTFontGetAdvancesForGlyphs(CTFontRef font, CTFontOrientation orientation, const CGGlyph* glyphs, CGSize* advances, CFIndex count);
