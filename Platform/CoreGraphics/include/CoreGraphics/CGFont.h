// CGFont.h: font files as drawing resources.
//
// A CGFont is one face of a TrueType or OpenType file, drawn through
// CGContextShowGlyphsAtPositions. It knows glyphs by number only: shaping,
// metrics and names belong to the text system (CoreText). Fonts are
// immutable and may be used from any thread.
#pragma once

#include <CoreGraphics/CGDataProvider.h>

#include <cstdint>

class CGFont : public CFType {
protected:
    CGFont() = default;
};
using CGFontRef = CGFont*;
using CGGlyph = uint16_t;

// The first face of the provider's bytes, which must stay as they are while
// the font lives (the font keeps the provider). Nil when the bytes are not a
// font FreeType can read.
Ref<CGFont> CGFontCreateWithDataProvider(CGDataProviderRef provider);
// The face at `index` of a font collection; nil when there is none.
Ref<CGFont> CGFontCreateWithDataProviderAtIndex(CGDataProviderRef provider, int index);
// Font units per em; 0 for a null font.
int CGFontGetUnitsPerEm(CGFontRef font);
// The number of glyphs in the face; 0 for a null font.
size_t CGFontGetNumberOfGlyphs(CGFontRef font);
