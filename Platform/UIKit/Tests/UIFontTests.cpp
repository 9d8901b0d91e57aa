#include <UIKit/UIFont.h>

#include <Foundation/NSDictionary.h>
#include <Foundation/NSString.h>
#include <Testing/Strings.h>
#include <Testing/TextReference.h>

#include <gtest/gtest.h>

TEST(UIFont, NamesReachTheirFacesWithTheirMetrics)
{
    struct Case {
        const char* name;
        const char* fontName;
        const char* familyName;
        const char* face;
    };
    const Case cases[] = {
        { "HelveticaNeue", "HelveticaNeue", "Helvetica Neue", "Roboto-Regular" },
        { "HelveticaNeue-Bold", "HelveticaNeue-Bold", "Helvetica Neue", "Roboto-Bold" },
        { "HelveticaNeue-Medium", "HelveticaNeue-Medium", "Helvetica Neue", "Roboto-Medium" },
        { "HelveticaNeue-Light", "HelveticaNeue-Light", "Helvetica Neue", "Roboto-Light" },
        { "HelveticaNeue-UltraLight", "HelveticaNeue-UltraLight", "Helvetica Neue", "Roboto-Thin" },
        { "Helvetica-Bold", "Helvetica-Bold", "Helvetica", "LiberationSans-Bold" },
        { "ArialMT", "ArialMT", "Arial", "LiberationSans" },
        { "Georgia", "Georgia", "Georgia", "LiberationSerif" },
        // Family and full names give the face's PostScript name.
        { "Helvetica Neue", "HelveticaNeue", "Helvetica Neue", "Roboto-Regular" },
        { "Helvetica Neue Bold", "HelveticaNeue-Bold", "Helvetica Neue", "Roboto-Bold" },
        { "Courier New", "CourierNewPSMT", "Courier New", "LiberationMono" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CGFloat size = 17;
        Ref<UIFont> font = UIFont::fontWithName(ns(c.name), size);
        ASSERT_TRUE(font);
        EXPECT_EQ(str(font->fontName()), c.fontName);
        EXPECT_EQ(str(font->familyName()), c.familyName);
        EXPECT_EQ(font->pointSize(), size);

        Testing::FreeTypeFace reference(Testing::fontFilePath(c.face));
        ASSERT_TRUE(reference.face);
        double scale = size / reference.face->units_per_EM;
        double ascender = reference.face->ascender * scale;
        double descender = reference.face->descender * scale; // negative
        double leading = (reference.face->height - reference.face->ascender + reference.face->descender) * scale;
        EXPECT_NEAR(font->ascender(), ascender, 1e-3);
        EXPECT_NEAR(font->descender(), descender, 1e-3);
        EXPECT_NEAR(font->leading(), leading, 1e-3);
        EXPECT_NEAR(font->lineHeight(), ascender - descender + leading, 1e-3);
        ASSERT_TRUE(reference.os2());
        EXPECT_NEAR(font->capHeight(), reference.os2()->sCapHeight * scale, 1e-3);
        EXPECT_NEAR(font->xHeight(), reference.os2()->sxHeight * scale, 1e-3);
    }
}

TEST(UIFont, UnknownNamesGiveNil)
{
    for (const char* name : { "HelveticaNeue-Regular", "AvenirNextCondensed-Regular", "Regular", "", "helveticaneue" }) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(UIFont::fontWithName(ns(name), 13));
    }
    EXPECT_FALSE(UIFont::fontWithName(nullptr, 13));
}

TEST(UIFont, SystemFontsSizesAndBridging)
{
    struct Case {
        Ref<UIFont> font;
        const char* fontName;
        CTFontSymbolicTraits traits;
    };
    const Case cases[] = {
        { UIFont::systemFontOfSize(14), ".HelveticaNeueInterface-Regular", CTFontSymbolicTraits(0) },
        { UIFont::boldSystemFontOfSize(14), ".HelveticaNeueInterface-MediumP4", kCTFontBoldTrait },
        { UIFont::italicSystemFontOfSize(14), ".HelveticaNeueInterface-Italic", kCTFontItalicTrait },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fontName);
        EXPECT_EQ(str(c.font->fontName()), c.fontName);
        EXPECT_EQ(c.font->pointSize(), 14);
        EXPECT_EQ(CTFontGetSymbolicTraits(c.font.get()), c.traits);
        // The system font is the interface font Core Text gives.
        EXPECT_NEAR(c.font->ascender(), CTFontGetAscent(CTFontCreateWithName(ns(c.fontName), 14, nullptr).get()), 1e-6);
    }
    EXPECT_TRUE(UIFont::systemFontOfSize(12)->isEqual(CTFontCreateUIFontForLanguage(kCTFontUIFontSystem, 12, nullptr)));
    EXPECT_TRUE(UIFont::boldSystemFontOfSize(12)->isEqual(CTFontCreateUIFontForLanguage(kCTFontUIFontEmphasizedSystem, 12, nullptr)));
    EXPECT_EQ(UIFont::labelFontSize(), 17);
    EXPECT_EQ(UIFont::buttonFontSize(), 18);

    // A UIFont is the CTFont of its name and size, both ways, as an
    // attribute value too.
    Ref<UIFont> bold = UIFont::fontWithName(ns("HelveticaNeue-Bold"), 15);
    Ref<CTFont> same = CTFontCreateWithName(ns("HelveticaNeue-Bold"), 15, nullptr);
    EXPECT_TRUE(bold->isEqual(same));
    EXPECT_TRUE(same->isEqual(bold));
    EXPECT_EQ(bold->hash(), same->hash());
    EXPECT_TRUE(NSDictionary::dictionaryWithObject(same, NSSTR("NSFont"))->isEqual(NSDictionary::dictionaryWithObject(bold, NSSTR("NSFont"))));
    EXPECT_EQ(CTFontGetSize(bold.get()), 15);

    Ref<UIFont> larger = bold->fontWithSize(30);
    EXPECT_EQ(str(larger->fontName()), "HelveticaNeue-Bold");
    EXPECT_NEAR(larger->lineHeight(), 2 * bold->lineHeight(), 1e-3);
    EXPECT_FALSE(larger->isEqual(bold));

    // Sizes of zero, below zero or not a number are Core Text's 12 points.
    for (CGFloat size : { CGFloat(0), CGFloat(-4), std::numeric_limits<CGFloat>::quiet_NaN() }) {
        EXPECT_EQ(UIFont::fontWithName(ns("Helvetica"), size)->pointSize(), 12);
        EXPECT_EQ(UIFont::systemFontOfSize(size)->pointSize(), 12);
        EXPECT_EQ(bold->fontWithSize(size)->pointSize(), 12);
    }

    EXPECT_EQ(str(bold->description()).substr(str(bold->description()).find('>')),
        "> font-family: \"Helvetica Neue\"; font-weight: bold; font-style: normal; font-size: 15.00pt");
}
