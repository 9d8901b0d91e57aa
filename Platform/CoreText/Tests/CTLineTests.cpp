#include <CoreText/CTLine.h>

#include "CTTextTestSupport.h"

#include <gtest/gtest.h>

using namespace TextTest;

namespace {

std::string runFonts(CTLine* line)
{
    std::string out;
    for (NSObject* object : *CTLineGetGlyphRuns(line)) {
        auto* run = cast<CTRun>(object);
        auto* runFont = cast<CTFont>(CTRunGetAttributes(run)->objectForKey(kCTFontAttributeName));
        out += (out.empty() ? "" : " ") + str(runFont->name()) + (CTRunGetStatus(run) & kCTRunStatusRightToLeft ? "<" : "");
    }
    return out;
}

}

TEST(CTLine, WidthsAgreeWithHarfBuzzInEveryScript)
{
    struct Case {
        const char* name;
        const char* utf8;
        const char* fontName;
        const char* shapingFace; // the one face of the text, if it has one
        const char* runs;
    };
    const Case cases[] = {
        { "Latin with kerning pairs", "AVAVA Wa To. Hello", "Helvetica", "LiberationSans", "Helvetica" },
        { "Latin, Roboto", "The quick brown fox", "HelveticaNeue", "Roboto-Regular", "HelveticaNeue" },
        { "combining marks", "e\xCC\x81le\xCC\x80ve", "Helvetica", "LiberationSans", "Helvetica" },
        { "Arabic falls back to DejaVu", "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 \xD8\xB9\xD9\x84\xD9\x8A\xD9\x83\xD9\x85", "HelveticaNeue", nullptr, "DejaVuSans< HelveticaNeue< DejaVuSans<" },
        { "Hebrew", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", "HelveticaNeue", "DejaVuSans", "DejaVuSans<" },
        { "CJK (a run per script)", "\xE6\xBC\xA2\xE5\xAD\x97\xE3\x81\xB2\xE3\x82\x89\xE3\x81\x8C\xE3\x81\xAA", "HelveticaNeue", "DroidSansFallback", "DroidSansFallback DroidSansFallback" },
        { "emoji with a skin tone", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", "HelveticaNeue", "NotoColorEmoji", "AppleColorEmoji" },
        { "family emoji (joiners)", "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7", "HelveticaNeue", "NotoColorEmoji", "AppleColorEmoji" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<NSAttributedString> string = text(c.utf8, font(c.fontName, 17));
        Ref<CTLine> line = CTLineCreateWithAttributedString(string);
        ASSERT_TRUE(line);
        EXPECT_EQ(runFonts(line), c.runs);
        if (c.shapingFace) {
            EXPECT_NEAR(CTLineGetTypographicBounds(line, nullptr, nullptr, nullptr), harfBuzzWidth(c.shapingFace, c.utf8, 17), 1e-2);
        }
        CFRange range = CTLineGetStringRange(line);
        EXPECT_EQ(range.location, 0);
        EXPECT_EQ(range.length, CFIndex(string->length()));
    }
}

TEST(CTLine, MetricsAreTheLargestOfTheRuns)
{
    Ref<CTFont> helvetica = font("Helvetica", 12);
    Ref<CTLine> latin = CTLineCreateWithAttributedString(text("Hi", helvetica));
    CGFloat ascent, descent, leading;
    CTLineGetTypographicBounds(latin, &ascent, &descent, &leading);
    EXPECT_FLOAT_EQ(ascent, CTFontGetAscent(helvetica));
    EXPECT_FLOAT_EQ(descent, CTFontGetDescent(helvetica));
    EXPECT_FLOAT_EQ(leading, CTFontGetLeading(helvetica));

    Ref<CTLine> mixed = CTLineCreateWithAttributedString(text("Hi \xF0\x9F\x98\x80", helvetica));
    CGFloat mixedAscent;
    CTLineGetTypographicBounds(mixed, &mixedAscent, nullptr, nullptr);
    EXPECT_FLOAT_EQ(mixedAscent, std::max(CTFontGetAscent(helvetica), CTFontGetAscent(font("AppleColorEmoji", 12))));
    EXPECT_NEAR(CTLineGetTrailingWhitespaceWidth(CTLineCreateWithAttributedString(text("Hi  ", helvetica))), 2 * harfBuzzWidth("LiberationSans", " ", 12), 1e-3);
}

TEST(CTLine, BidiRunsStandInVisualOrder)
{
    // "abc " Hebrew " def": three runs left to right; the Hebrew run's
    // glyphs go right to left, so its string indices fall.
    Ref<NSAttributedString> string = text("abc \xD7\x90\xD7\x91\xD7\x92 def", font("Helvetica", 14));
    Ref<CTLine> line = CTLineCreateWithAttributedString(string);
    NSArray* runs = CTLineGetGlyphRuns(line);
    ASSERT_EQ(runs->count(), 3u);
    auto* hebrew = cast<CTRun>(runs->objectAtIndex(1));
    EXPECT_EQ(CTRunGetStatus(hebrew), kCTRunStatusRightToLeft);
    EXPECT_EQ(CTRunGetStringRange(hebrew).location, 4);
    EXPECT_EQ(CTRunGetStringRange(hebrew).length, 3);
    const CFIndex* indices = CTRunGetStringIndicesPtr(hebrew);
    EXPECT_EQ(indices[0], 6);
    EXPECT_EQ(indices[2], 4);
    const CGPoint* positions = CTRunGetPositionsPtr(hebrew);
    EXPECT_LT(positions[0].x, positions[2].x);

    // Carets: a Latin character's leading edge is its left, a Hebrew one's
    // its right; the index at a position is the nearest caret.
    CGFloat aleph = CTLineGetOffsetForStringIndex(line, 4, nullptr);
    CGFloat gimel = CTLineGetOffsetForStringIndex(line, 6, nullptr);
    EXPECT_GT(aleph, gimel);
    EXPECT_EQ(CTLineGetOffsetForStringIndex(line, 0, nullptr), 0);
    for (CFIndex index : { 0, 1, 2, 9, 10 })
        EXPECT_EQ(CTLineGetStringIndexForPosition(line, CGPointMake(CTLineGetOffsetForStringIndex(line, index, nullptr), 0)), index);
    EXPECT_EQ(CTLineGetStringIndexForPosition(line, CGPointMake(10000, 0)), 11);

    // A right-to-left paragraph puts its Latin word at the left end.
    Ref<CTLine> hebrewFirst = CTLineCreateWithAttributedString(text("\xD7\x90\xD7\x91 abc", font("Helvetica", 14)));
    NSArray* hebrewRuns = CTLineGetGlyphRuns(hebrewFirst);
    EXPECT_EQ(CTRunGetStringRange(cast<CTRun>(hebrewRuns->objectAtIndex(0))).location, 3);
}

TEST(CTLine, TruncationKeepsWholeClustersAndFits)
{
    struct Case {
        const char* name;
        const char* utf8;
        CTLineTruncationType type;
        double width;
        const char* kept; // the text of the runs that are not the token
    };
    const Case cases[] = {
        { "Latin end", "Hello wonderful world", kCTLineTruncationEnd, 70, "Hello wo" },
        { "Latin start", "Hello wonderful world", kCTLineTruncationStart, 70, "ful world" },
        { "Latin middle: half the room each side", "Hello wonderful world", kCTLineTruncationMiddle, 70, "Hellorld" },
        { "trailing space is dropped before the token", "Hello world", kCTLineTruncationEnd, 52, "Hello" },
        { "combining marks stay with their letters", "e\xCC\x81" "e\xCC\x81" "e\xCC\x81" "e\xCC\x81" "e\xCC\x81", kCTLineTruncationEnd, 31, "e\xCC\x81" "e\xCC\x81" },
        { "emoji with a modifier stays whole", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", kCTLineTruncationEnd, 40, "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD" },
        { "CJK", "\xE6\xBC\xA2\xE5\xAD\x97\xE6\xBC\xA2\xE5\xAD\x97\xE6\xBC\xA2\xE5\xAD\x97", kCTLineTruncationEnd, 50, "\xE6\xBC\xA2\xE5\xAD\x97" },
        { "Arabic end keeps the logical start", "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 \xD8\xB9\xD9\x84\xD9\x8A\xD9\x83\xD9\x85", kCTLineTruncationEnd, 40, "\xD8\xB3\xD9\x84\xD8\xA7" },
    };
    Ref<CTFont> helvetica = font("Helvetica", 14);
    Ref<CTLine> token = CTLineCreateWithAttributedString(text("\xE2\x80\xA6", helvetica));
    CGGlyph tokenGlyph = CTRunGetGlyphsPtr(cast<CTRun>(CTLineGetGlyphRuns(token)->objectAtIndex(0)))[0];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<NSAttributedString> string = text(c.utf8, helvetica);
        Ref<CTLine> line = CTLineCreateWithAttributedString(string);
        Ref<CTLine> truncated = CTLineCreateTruncatedLine(line, c.width, c.type, token);
        ASSERT_TRUE(truncated);
        EXPECT_LE(CTLineGetTypographicBounds(truncated, nullptr, nullptr, nullptr), c.width + 1e-3);
        // Kept characters, in logical order, and one token glyph.
        std::string kept;
        std::vector<std::pair<CFIndex, CFIndex>> ranges;
        size_t tokens = 0;
        for (NSObject* object : *CTLineGetGlyphRuns(truncated)) {
            auto* run = cast<CTRun>(object);
            CFRange range = CTRunGetStringRange(run);
            bool isToken = CTRunGetGlyphCount(run) == 1 && CTRunGetGlyphsPtr(run)[0] == tokenGlyph;
            if (isToken) {
                ++tokens;
                continue;
            }
            ranges.push_back({ range.location, range.length });
        }
        std::sort(ranges.begin(), ranges.end());
        for (auto [location, length] : ranges)
            kept += str(string->string()->substringWithRange(NSMakeRange(NSUInteger(location), NSUInteger(length))));
        EXPECT_EQ(kept, c.kept);
        EXPECT_EQ(tokens, 1u);
    }

    // Joining letters take their final form at the cut and grow: the cut
    // still fits at every width, in every mode.
    Ref<CTLine> arabic = CTLineCreateWithAttributedString(text("\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 \xD8\xA8\xD8\xA7\xD9\x84\xD8\xB9\xD8\xA7\xD9\x84\xD9\x85 \xD9\x87\xD8\xB0\xD8\xA7 \xD9\x86\xD8\xB5 \xD8\xB7\xD9\x88\xD9\x8A\xD9\x84", font("HelveticaNeue", 15)));
    for (CTLineTruncationType type : { kCTLineTruncationEnd, kCTLineTruncationStart, kCTLineTruncationMiddle }) {
        for (double width = 20; width < 140; width += 0.5) {
            Ref<CTLine> cut = CTLineCreateTruncatedLine(arabic, width, type, token);
            ASSERT_TRUE(cut);
            EXPECT_LE(CTLineGetTypographicBounds(cut, nullptr, nullptr, nullptr), width + 1e-3) << "width " << width << " type " << type;
        }
    }

    // The end cut against HarfBuzz's own widths: the kept prefix and the
    // token fit, one more character would not.
    double tokenWidth = harfBuzzWidth("LiberationSans", "\xE2\x80\xA6", 14);
    EXPECT_LE(harfBuzzWidth("LiberationSans", "Hello wo", 14) + tokenWidth, 70);
    EXPECT_GT(harfBuzzWidth("LiberationSans", "Hello won", 14) + tokenWidth, 70);

    Ref<CTLine> line = CTLineCreateWithAttributedString(text("Hello", helvetica));
    EXPECT_EQ(CTLineCreateTruncatedLine(line, 1000, kCTLineTruncationEnd, token).get(), line.get()) << "a line that fits is kept";
    EXPECT_FALSE(CTLineCreateTruncatedLine(line, 2, kCTLineTruncationEnd, token)) << "the token alone does not fit";
    EXPECT_FALSE(CTLineCreateTruncatedLine(line, -5, kCTLineTruncationEnd, token));
    Ref<CTLine> bare = CTLineCreateTruncatedLine(line, 20, kCTLineTruncationEnd, nullptr);
    ASSERT_TRUE(bare);
    EXPECT_LE(CTLineGetTypographicBounds(bare, nullptr, nullptr, nullptr), 20);
    EXPECT_FALSE(CTLineCreateTruncatedLine(nullptr, 20, kCTLineTruncationEnd, token));
}

TEST(CTLine, BadInputNeverCrashes)
{
    Ref<CTFont> helvetica = font("Helvetica", 12);
    // Lone surrogates draw as the replacement character and keep their index.
    const unichar lone[] = { 'a', 0xD800, 'b', 0xDC00 };
    Ref<NSAttributedString> broken = NSAttributedString::create(NSString::stringWithCharacters(lone, 4), NSDictionary::dictionaryWithObject(helvetica, kCTFontAttributeName));
    Ref<CTLine> line = CTLineCreateWithAttributedString(broken);
    EXPECT_EQ(CTLineGetStringRange(line).length, 4);
    EXPECT_GT(CTLineGetTypographicBounds(line, nullptr, nullptr, nullptr), 0);
    EXPECT_TRUE(CTLineCreateTruncatedLine(line, 10, kCTLineTruncationMiddle, nullptr));

    Ref<CTLine> empty = CTLineCreateWithAttributedString(NSAttributedString::create(NSString::string()));
    EXPECT_EQ(CTLineGetTypographicBounds(empty, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(CTLineGetGlyphCount(empty), 0);
    EXPECT_EQ(CTLineGetStringIndexForPosition(empty, CGPointMake(5, 0)), 0);
    EXPECT_FALSE(CTLineCreateWithAttributedString(nullptr));
    EXPECT_EQ(CTLineGetTypographicBounds(nullptr, nullptr, nullptr, nullptr), 0);

    // A long string shapes and truncates.
    std::string huge;
    for (int i = 0; i < 20000; ++i)
        huge += "word ";
    Ref<CTLine> long_ = CTLineCreateWithAttributedString(text(huge.c_str(), helvetica));
    EXPECT_EQ(CTLineGetStringRange(long_).length, 100000);
    Ref<CTLine> cut = CTLineCreateTruncatedLine(long_, 100, kCTLineTruncationEnd, CTLineCreateWithAttributedString(text("\xE2\x80\xA6", helvetica)));
    EXPECT_LE(CTLineGetTypographicBounds(cut, nullptr, nullptr, nullptr), 100);
}
