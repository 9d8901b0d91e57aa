// TextReference.h: independent answers for the text system's tests, from
// the libraries themselves rather than through the text system: the file
// fontconfig finds for a PostScript name, FreeType's metrics of a face,
// HarfBuzz's width of a text, and where drawn pixels hold ink.
//
// Header-only; a test that includes it links fontconfig, FreeType and
// HarfBuzz.
#pragma once

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <hb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

namespace Testing {

// The file of the face with the PostScript name under /usr/share/fonts,
// found without the machine's fontconfig configuration; empty when none.
// Answers are kept: call it from one thread (the test's).
inline std::string fontFilePath(const std::string& postScriptName)
{
    static std::map<std::string, std::string>* const found = new std::map<std::string, std::string>;
    if (auto known = found->find(postScriptName); known != found->end())
        return known->second;
    static FcConfig* const config = [] {
        FcConfig* made = FcConfigCreate();
        FcConfigAppFontAddDir(made, reinterpret_cast<const FcChar8*>("/usr/share/fonts"));
        return made;
    }();
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_POSTSCRIPT_NAME, reinterpret_cast<const FcChar8*>(postScriptName.c_str()));
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, nullptr);
    FcFontSet* fonts = FcFontList(config, pattern, objects);
    std::string path;
    FcChar8* file = nullptr;
    if (fonts && fonts->nfont > 0 && FcPatternGetString(fonts->fonts[0], FC_FILE, 0, &file) == FcResultMatch)
        path = reinterpret_cast<const char*>(file);
    if (fonts)
        FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    (*found)[postScriptName] = path;
    return path;
}

// HarfBuzz's width of the UTF-8 text in the font file at the size, shaped
// in one piece with its guessed direction and script, language "en".
inline double harfBuzzWidthOfFile(const std::string& path, const char* utf8, double size)
{
    hb_blob_t* blob = hb_blob_create_from_file(path.c_str());
    hb_face_t* face = hb_face_create(blob, 0);
    hb_font_t* font = hb_font_create(face);
    unsigned int upem = hb_face_get_upem(face);
    hb_font_set_scale(font, int(upem), int(upem));
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf8(buffer, utf8, -1, 0, -1);
    hb_buffer_guess_segment_properties(buffer);
    hb_buffer_set_language(buffer, hb_language_from_string("en", -1));
    hb_shape(font, buffer, nullptr, 0);
    unsigned int count = 0;
    hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
    double width = 0;
    for (unsigned int i = 0; i < count; ++i)
        width += positions[i].x_advance;
    hb_buffer_destroy(buffer);
    hb_font_destroy(font);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
    return width * size / upem;
}

// FreeType's view of a font file, in font units.
struct FreeTypeFace {
    explicit FreeTypeFace(const std::string& path)
    {
        FT_Init_FreeType(&library);
        FT_New_Face(library, path.c_str(), 0, &face);
    }
    ~FreeTypeFace()
    {
        if (face)
            FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
    FreeTypeFace(const FreeTypeFace&) = delete;
    FreeTypeFace& operator=(const FreeTypeFace&) = delete;

    const TT_OS2* os2() const { return static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2)); }

    FT_Library library { nullptr };
    FT_Face face { nullptr };
};

// Where the pixels of a 32-bit premultiplied BGRA picture (cairo's words on
// a little-endian machine) hold ink, in picture rows (top first).
struct Ink {
    int left { 1 << 30 }, right { -1 }, top { 1 << 30 }, bottom { -1 };
    int pixels { 0 };
    int colored { 0 }; // pixels whose red, green and blue differ
    int red { 0 };     // pixels that are plainly red
    bool isEmpty() const { return bottom < 0; }
};

inline Ink inkOf(const uint8_t* data, size_t width, size_t height, size_t bytesPerRow)
{
    Ink ink;
    for (size_t y = 0; y < height; ++y) {
        for (size_t x = 0; x < width; ++x) {
            const uint8_t* p = data + y * bytesPerRow + x * 4;
            if (p[3] < 100)
                continue;
            ++ink.pixels;
            ink.left = std::min(ink.left, int(x));
            ink.right = std::max(ink.right, int(x));
            ink.top = std::min(ink.top, int(y));
            ink.bottom = std::max(ink.bottom, int(y));
            if (p[2] > 200 && p[1] < 60 && p[0] < 60)
                ++ink.red;
            if (std::abs(int(p[0]) - int(p[1])) > 40 || std::abs(int(p[1]) - int(p[2])) > 40)
                ++ink.colored;
        }
    }
    return ink;
}

}
