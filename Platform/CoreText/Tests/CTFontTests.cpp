#include <CoreText/CTFont.h>

#include "CTTextTestSupport.h"

#include <gtest/gtest.h>

using TextTest::pathOf;

TEST(CTFont, EveryPinnedFaceIsInstalledWithItsHash)
{
    auto files = CTFontRegistry::verifyAllFaces();
    EXPECT_EQ(files.size(), 21u);
    for (const auto& file : files)
        EXPECT_FALSE(file.path.empty()) << file.postScriptName;
}

TEST(CTFont, MetricsAgreeWithFreeType)
{
    struct Case {
        const char* name;
        const char* face;
        CGFloat size;
    };
    const Case cases[] = {
        { "HelveticaNeue", "Roboto-Regular", 17 },
        { "HelveticaNeue-Bold", "Roboto-Bold", 14 },
        { "HelveticaNeue-Medium", "Roboto-Medium", 13 },
        { "Helvetica", "LiberationSans", 12 },
        { "ArialMT", "LiberationSans", 21 },
        { "Georgia", "LiberationSerif", 14 },
        { "Courier", "LiberationMono", 11 },
        { ".HelveticaNeueInterface-Regular", "Roboto-Regular", 11 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<CTFont> font = CTFontCreateWithName(ns(c.name), c.size, nullptr);
        Testing::FreeTypeFace reference(pathOf(c.face));
        ASSERT_TRUE(reference.face);
        double scale = c.size / reference.face->units_per_EM;
        EXPECT_NEAR(CTFontGetAscent(font), reference.face->ascender * scale, 1e-3);
        EXPECT_NEAR(CTFontGetDescent(font), -reference.face->descender * scale, 1e-3);
        EXPECT_NEAR(CTFontGetLeading(font), (reference.face->height - reference.face->ascender + reference.face->descender) * scale, 1e-3);
        // FreeType gives the stem's centre; the table (and the platform) its top.
        EXPECT_NEAR(CTFontGetUnderlinePosition(font), (reference.face->underline_position + reference.face->underline_thickness / 2.0) * scale, 1e-3);
        const TT_OS2* os2 = reference.os2();
        ASSERT_TRUE(os2);
        EXPECT_NEAR(CTFontGetCapHeight(font), os2->sCapHeight * scale, 1e-3);
        EXPECT_NEAR(CTFontGetXHeight(font), os2->sxHeight * scale, 1e-3);
        EXPECT_EQ(CTFontGetUnitsPerEm(font), uint32_t(reference.face->units_per_EM));

        // Glyphs and unhinted advances of every printable ASCII character.
        for (char16_t c = 0x20; c < 0x7F; ++c) {
            CGGlyph glyph = 0;
            ASSERT_TRUE(CTFontGetGlyphsForCharacters(font, reinterpret_cast<const uint16_t*>(&c), &glyph, 1));
            EXPECT_EQ(glyph, FT_Get_Char_Index(reference.face, c));
            FT_Load_Glyph(reference.face, glyph, FT_LOAD_NO_SCALE);
            CGSize advance;
            CTFontGetAdvancesForGlyphs(font, kCTFontOrientationHorizontal, &glyph, &advance, 1);
            EXPECT_NEAR(advance.width, reference.face->glyph->advance.x * scale, 1e-3) << char(c);
        }
    }
}

TEST(CTFont, NamesSizesAndEquality)
{
    struct Case {
        const char* name;
        const char* postScriptName;
        const char* family;
        const char* full;
        CTFontSymbolicTraits traits;
    };
    const Case cases[] = {
        { "HelveticaNeue-Bold", "HelveticaNeue-Bold", "Helvetica Neue", "Helvetica Neue Bold", kCTFontBoldTrait },
        { "Helvetica", "Helvetica", "Helvetica", "Helvetica", CTFontSymbolicTraits(0) },
        { "Georgia-Italic", "Georgia-Italic", "Georgia", "Georgia Italic", kCTFontItalicTrait },
        // Family and full names reach their faces.
        { "Helvetica Neue", "HelveticaNeue", "Helvetica Neue", "Helvetica Neue", CTFontSymbolicTraits(0) },
        { "Helvetica Neue Bold", "HelveticaNeue-Bold", "Helvetica Neue", "Helvetica Neue Bold", kCTFontBoldTrait },
        { "AppleColorEmoji", "AppleColorEmoji", "Apple Color Emoji", "Apple Color Emoji", kCTFontColorGlyphsTrait },
        // Unknown names keep their name and draw in Helvetica.
        { "Serif-Bold", "Serif-Bold", "Helvetica", "Helvetica", CTFontSymbolicTraits(0) },
        { "HelveticaNeue-Regular", "HelveticaNeue-Regular", "Helvetica", "Helvetica", CTFontSymbolicTraits(0) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<CTFont> font = CTFontCreateWithName(ns(c.name), 0, nullptr);
        EXPECT_EQ(CTFontGetSize(font), 12.0f);
        EXPECT_EQ(str(CTFontCopyPostScriptName(font)), c.postScriptName);
        EXPECT_EQ(font->hasNamedFace(), std::string(c.family) != "Helvetica" || std::string(c.name) == "Helvetica");
        EXPECT_EQ(str(CTFontCopyFamilyName(font)), c.family);
        EXPECT_EQ(str(CTFontCopyFullName(font)), c.full);
        EXPECT_EQ(CTFontGetSymbolicTraits(font), c.traits);
    }
    EXPECT_FALSE(CTFontCreateWithName(nullptr, 12, nullptr));
    EXPECT_FALSE(CTFontCopyPostScriptName(nullptr));
    EXPECT_EQ(CTFontGetSize(nullptr), 0.0f);
    EXPECT_EQ(CTFontGetAscent(nullptr), 0.0f);
    EXPECT_EQ(str(CTFontCopyPostScriptName(CTFontCreateUIFontForLanguage(kCTFontUIFontSystem, 0, nullptr))), ".HelveticaNeueInterface-Regular");
    EXPECT_EQ(CTFontGetSize(CTFontCreateCopyWithAttributes(CTFontCreateWithName(ns("Helvetica"), 10, nullptr), 20, nullptr, nullptr)), 20.0f);

    // Equal fonts find each other as attribute values.
    Ref<CTFont> font = CTFontCreateWithName(ns("Helvetica"), 12, nullptr);
    Ref<NSDictionary> attributes = NSDictionary::dictionaryWithObject(font, kCTFontAttributeName);
    Ref<CTFont> same = CTFontCreateWithName(ns("Helvetica"), 12, nullptr);
    EXPECT_TRUE(same->isEqual(attributes->objectForKey(kCTFontAttributeName)));
    EXPECT_EQ(same->hash(), font->hash());
    EXPECT_FALSE(CTFontCreateWithName(ns("Helvetica"), 13, nullptr)->isEqual(font));
    EXPECT_FALSE(CTFontCreateWithName(ns("Helvetica-Bold"), 12, nullptr)->isEqual(font));

    // A character the face lacks has no glyph; a surrogate pair takes two
    // slots.
    const char16_t emoji[] = { 0xD83D, 0xDE00 };
    CGGlyph glyphs[2] = { 1, 1 };
    EXPECT_FALSE(CTFontGetGlyphsForCharacters(font, reinterpret_cast<const uint16_t*>(emoji), glyphs, 2));
    EXPECT_TRUE(CTFontGetGlyphsForCharacters(CTFontCreateWithName(ns("AppleColorEmoji"), 12, nullptr), reinterpret_cast<const uint16_t*>(emoji), glyphs, 2));
    EXPECT_NE(glyphs[0], 0);
    EXPECT_EQ(glyphs[1], 0);
}
