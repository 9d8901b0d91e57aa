// CTFontRegistry.h: the faces the text system draws with, and the names
// that reach them. Private to CoreText.
//
// Every face comes from a font file the project installs from Debian
// (Tools/install-deps.sh). fontconfig finds each file under /usr/share/fonts by its PostScript name;
// the file's SHA-256 must then be the one pinned in CTFontRegistry.cpp, so
// that metrics and shapes are the same on every machine. A face is loaded
// on first use; a missing or different file stops the process with a
// message that names it. Faces live for the process and may be used from
// any thread.
#pragma once

#include <CoreGraphics/CGFont.h>
#include <ObjC/Ref.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct hb_font_t;

// One loaded face: the bytes, HarfBuzz's view of them at font-unit scale
// (metrics and shaping) and the CGFont that draws them.
class CTFontFace {
public:
    CTFontFace(std::string postScriptName, std::vector<uint8_t> bytes);
    ~CTFontFace();
    CTFontFace(const CTFontFace&) = delete;
    CTFontFace& operator=(const CTFontFace&) = delete;

    // The file's own PostScript name ("Roboto-Bold").
    const std::string& postScriptName() const { return m_postScriptName; }
    hb_font_t* hbFont() const { return m_hbFont; }
    CGFontRef cgFont() const { return m_cgFont.get(); }
    bool hasColorGlyphs() const { return m_hasColorGlyphs; }

    // Font units.
    int unitsPerEm() const { return m_unitsPerEm; }
    int ascender() const { return m_ascender; }
    int descender() const { return m_descender; } // positive, below the baseline
    int lineGap() const { return m_lineGap; }
    int capHeight() const { return m_capHeight; }
    int xHeight() const { return m_xHeight; }
    int underlinePosition() const { return m_underlinePosition; } // negative below the baseline
    int underlineThickness() const { return m_underlineThickness; }
    int slantAngleTimes1000() const { return m_slantAngle; }

    // 0 when the face has no glyph for the code point.
    uint32_t glyphForCodePoint(uint32_t codePoint) const;
    int advanceForGlyph(uint32_t glyph) const;

private:
    std::string m_postScriptName;
    std::vector<uint8_t> m_bytes;
    hb_font_t* m_hbFont { nullptr };
    Ref<CGFont> m_cgFont;
    bool m_hasColorGlyphs { false };
    int m_unitsPerEm { 1000 };
    int m_ascender { 0 };
    int m_descender { 0 };
    int m_lineGap { 0 };
    int m_capHeight { 0 };
    int m_xHeight { 0 };
    int m_underlinePosition { 0 };
    int m_underlineThickness { 0 };
    int m_slantAngle { 0 };
};

// A platform font name and what it stands for.
struct CTFontDescription {
    std::string postScriptName; // the name the font reports ("HelveticaNeue-Bold")
    std::string familyName;     // "Helvetica Neue"
    std::string fullName;       // "Helvetica Neue Bold"
    std::string styleName;      // "Bold"
    const CTFontFace* face { nullptr };
    bool isBold { false };
    bool isItalic { false };
};

namespace CTFontRegistry {

// The description of a PostScript, family or full name; null when the
// name is unknown.
const CTFontDescription* descriptionForName(std::string_view name);
// The font of an unknown name and of text without a font: Helvetica.
const CTFontDescription& defaultDescription();
// The face for a code point that `primary` lacks: the emoji face for emoji
// presentation, else the fallback faces in order; null when none has it.
const CTFontDescription* fallbackForCodePoint(const CTFontFace& primary, uint32_t codePoint, bool prefersEmoji);
// The emoji face's description.
const CTFontDescription& emojiDescription();

// Loads every pinned face and checks its hash (tests call it to see the
// installation whole); the faces' files, for tests that read them directly.
struct PinnedFile {
    std::string postScriptName;
    std::string path;
};
std::vector<PinnedFile> verifyAllFaces();

}
