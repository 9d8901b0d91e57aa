#include "UIKit/TextLayout.h"

#include <UIKit/NSMutableParagraphStyle.h>
#include <UIKit/NSTextAttributes.h>
#include <UIKit/UIFont.h>

#include <CoreText/CTFont.h>
#include <CoreText/CTRun.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSAttributedString.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSString.h>
#include <Testing/Strings.h>

#include <gtest/gtest.h>

namespace {

struct Script {
    const char* name;
    const char* text;
};

const Script kScripts[] = {
    { "Latin", "The quick brown fox jumps over the lazy dog again and again" },
    { "CJK", "\xE6\xBC\xA2\xE5\xAD\x97\xE3\x81\x8B\xE3\x81\xAA\xE4\xBA\xA4\xE3\x81\x98\xE3\x82\x8A\xE6\x96\x87\xE3\x81\xAE\xE6\x8A\x98\xE3\x82\x8A\xE8\xBF\x94\xE3\x81\x97\xE3\x82\x92\xE7\xA2\xBA\xE3\x81\x8B\xE3\x82\x81\xE3\x82\x8B" },
    { "Arabic", "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 \xD8\xA8\xD8\xA7\xD9\x84\xD8\xB9\xD8\xA7\xD9\x84\xD9\x85 \xD9\x87\xD8\xB0\xD8\xA7 \xD9\x86\xD8\xB5 \xD8\xB7\xD9\x88\xD9\x8A\xD9\x84 \xD9\x84\xD9\x84\xD8\xA7\xD8\xAE\xD8\xAA\xD8\xA8\xD8\xA7\xD8\xB1" },
    { "Hebrew", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D \xD7\x96\xD7\x94 \xD7\x98\xD7\xA7\xD7\xA1\xD7\x98 \xD7\x90\xD7\xA8\xD7\x95\xD7\x9A \xD7\x9C\xD7\x91\xD7\x93\xD7\x99\xD7\xA7\xD7\x94" },
    { "emoji with modifiers", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD" },
    { "combining marks", "e\xCC\x81\xCC\xA3te\xCC\x81 cafe\xCC\x81 re\xCC\x81sume\xCC\x81 na\xCC\x88i\xCC\x88ve e\xCC\x81\xCC\xA3te\xCC\x81 cafe\xCC\x81" },
};

Ref<NSAttributedString> styled(const char* text, UIFont* font, NSLineBreakMode mode)
{
    Ref<NSMutableParagraphStyle> style = make<NSMutableParagraphStyle>();
    style->setLineBreakMode(mode);
    Ref<NSMutableDictionary> attributes = NSMutableDictionary::dictionary();
    attributes->setObject(font, NSFontAttributeName);
    attributes->setObject(style.get(), NSParagraphStyleAttributeName);
    return NSAttributedString::create(ns(text), attributes.get());
}

TextLayout layOut(NSAttributedString* text, CGSize size, TextLayout::Breaking breaking)
{
    TextLayout::Options options;
    options.size = size;
    options.breaking = breaking;
    return TextLayout(TextLayout::coreTextString(text, nullptr, false, breaking == TextLayout::Breaking::WrapAndTruncateLastLine).get(), options);
}

bool isClusterBoundary(NSString* string, NSUInteger index)
{
    return index >= string->length() || string->rangeOfComposedCharacterSequenceAtIndex(index).location == index;
}

bool hasEllipsis(const CTLine* line)
{
    for (NSObject* object : *line->runs) {
        auto* run = cast<CTRun>(object);
        const uint16_t ellipsis = 0x2026;
        CGGlyph glyph = 0;
        if (!run->font || !CTFontGetGlyphsForCharacters(run->font.get(), &ellipsis, &glyph, 1))
            continue;
        for (CGGlyph g : run->glyphs) {
            if (g == glyph)
                return true;
        }
    }
    return false;
}

}

TEST(TextLayout, CutsTheLastLineThatFitsInEveryScript)
{
    Ref<UIFont> font = UIFont::systemFontOfSize(15);
    const CGFloat width = 90;
    for (const Script& script : kScripts) {
        SCOPED_TRACE(script.name);
        for (NSLineBreakMode mode : { NSLineBreakByTruncatingTail, NSLineBreakByTruncatingMiddle, NSLineBreakByTruncatingHead }) {
            SCOPED_TRACE(mode);
            Ref<NSAttributedString> text = styled(script.text, font.get(), mode);
            Ref<NSString> string = text->string();
            TextLayout all = layOut(text.get(), CGSizeMake(width, CGFLOAT_MAX), TextLayout::Breaking::WrapAndTruncateLastLine);
            ASSERT_GE(all.lines().size(), 3u);
            for (const auto& line : all.lines()) {
                EXPECT_TRUE(isClusterBoundary(string.get(), NSMaxRange(line.characterRange)));
                EXPECT_FALSE(hasEllipsis(line.line.get()));
            }
            // Room for two lines: the second holds the rest of the text, cut
            // with "…" to the width.
            CGFloat twoLines = CGRectGetMaxY(all.lines()[1].used) + 0.5f;
            TextLayout cut = layOut(text.get(), CGSizeMake(width, twoLines), TextLayout::Breaking::WrapAndTruncateLastLine);
            ASSERT_EQ(cut.lines().size(), 2u);
            const TextLayout::Line& last = cut.lines().back();
            EXPECT_TRUE(hasEllipsis(last.line.get()));
            EXPECT_LE(last.line->width - last.line->trailingWhitespaceWidth, width + 1e-3);
            EXPECT_EQ(NSMaxRange(last.characterRange), string->length());
            EXPECT_LE(cut.measuredSize().height, twoLines);
        }
        // Char wrapping breaks between clusters only.
        Ref<NSAttributedString> chars = styled(script.text, font.get(), NSLineBreakByCharWrapping);
        Ref<NSString> string = chars->string();
        TextLayout wrapped = layOut(chars.get(), CGSizeMake(width / 2, CGFLOAT_MAX), TextLayout::Breaking::ParagraphStyle);
        for (const auto& line : wrapped.lines()) {
            EXPECT_TRUE(isClusterBoundary(string.get(), line.characterRange.location));
            EXPECT_LE(line.used.size.width, width / 2 + 1e-3);
        }
    }
}
