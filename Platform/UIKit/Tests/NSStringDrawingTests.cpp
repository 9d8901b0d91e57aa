#include <UIKit/NSStringDrawing.h>

#include <UIKit/NSMutableParagraphStyle.h>
#include <UIKit/NSShadow.h>
#include <UIKit/NSTextAttributes.h>
#include <UIKit/UIColor.h>
#include <UIKit/UIFont.h>
#include <UIKit/UIGraphics.h>

#include <CoreGraphics/CGBitmapContext.h>
#include <CoreGraphics/CGColorSpace.h>
#include <CoreText/CTStringAttributes.h>
#include <Foundation/NSAttributedString.h>
#include <Foundation/NSMutableAttributedString.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSString.h>
#include <Testing/Strings.h>
#include <Testing/TextReference.h>
#include <dispatch/thread.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>

namespace {

double robotoWidth(const char* utf8, double size)
{
    return Testing::harfBuzzWidthOfFile(Testing::fontFilePath("Roboto-Regular"), utf8, size);
}

Ref<NSDictionary> attributes(UIFont* font, NSParagraphStyle* style = nullptr, UIColor* color = nullptr)
{
    Ref<NSMutableDictionary> result = NSMutableDictionary::dictionary();
    result->setObject(font, NSFontAttributeName);
    if (style)
        result->setObject(style, NSParagraphStyleAttributeName);
    if (color)
        result->setObject(color, NSForegroundColorAttributeName);
    return result;
}

Ref<NSParagraphStyle> styleWithMode(NSLineBreakMode mode, NSTextAlignment alignment = NSTextAlignmentLeft)
{
    Ref<NSMutableParagraphStyle> style = make<NSMutableParagraphStyle>();
    style->setLineBreakMode(mode);
    style->setAlignment(alignment);
    return style;
}

// A cleared ARGB picture pushed as the current context, y down like an
// image context, popped when the canvas goes.
struct Canvas {
    Canvas(size_t width, size_t height)
        : width(width)
        , height(height)
    {
        Ref<CGColorSpace> rgb = CGColorSpaceCreateDeviceRGB();
        context = CGBitmapContextCreate(nullptr, width, height, 8, width * 4, rgb.get(), kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
        CGContextTranslateCTM(context.get(), 0, CGFloat(height));
        CGContextScaleCTM(context.get(), 1, -1);
        UIGraphicsPushContext(context.get());
    }
    ~Canvas() { UIGraphicsPopContext(); }
    Testing::Ink ink() const
    {
        return Testing::inkOf(static_cast<const uint8_t*>(CGBitmapContextGetData(context.get())), width, height, CGBitmapContextGetBytesPerRow(context.get()));
    }
    const uint8_t* pixel(size_t x, size_t y) const
    {
        return static_cast<const uint8_t*>(CGBitmapContextGetData(context.get())) + y * CGBitmapContextGetBytesPerRow(context.get()) + x * 4;
    }
    size_t width, height;
    Ref<CGContext> context;
};

}

TEST(NSStringDrawing, OneLineSizesAreHarfBuzzWidthsAndTheLineHeightRoundedUp)
{
    Ref<UIFont> font = UIFont::systemFontOfSize(17);
    struct Case {
        const char* text;
        const char* measured; // the text as it is drawn
    };
    const Case cases[] = {
        { "Hello, world", "Hello, world" },
        { "ffi office", "ffi office" },
        { "e\xCC\x81t\xC3\xA9", "e\xCC\x81t\xC3\xA9" }, // combining mark and precomposed
        // Line breaks take no room on one line.
        { "one\ntwo", "onetwo" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CGSize size = sizeWithFont(ns(c.text), font.get());
        EXPECT_EQ(size.width, std::ceil(robotoWidth(c.measured, 17)));
        EXPECT_EQ(size.height, std::ceil(font->lineHeight()));
        // The attributes' form gives the exact width; a break starts a line.
        CGSize exact = sizeWithAttributes(ns(c.text), attributes(font.get()).get());
        bool hasBreak = std::string(c.text).find('\n') != std::string::npos;
        EXPECT_NEAR(exact.height, (hasBreak ? 2 : 1) * font->lineHeight(), 1e-3);
        if (!hasBreak) {
            EXPECT_NEAR(exact.width, robotoWidth(c.measured, 17), 1e-3);
        }
    }
    EXPECT_EQ(sizeWithFont(nullptr, font.get()).width, 0);
    EXPECT_EQ(sizeWithAttributes(nullptr, nullptr).height, 0);
}

TEST(NSStringDrawing, WrapsAndTruncatesInAConstrainedSize)
{
    Ref<UIFont> font = UIFont::systemFontOfSize(14);
    CGFloat line = font->lineHeight();
    NSString* text = NSSTR("The quick brown fox jumps over the lazy dog");
    double wordWidth = robotoWidth("The quick brown", 14);
    double width = std::ceil(wordWidth) + 2; // room for three words a line
    struct Case {
        const char* name;
        CGFloat height;
        NSLineBreakMode mode;
        int lines;
    };
    const Case cases[] = {
        { "unbounded", CGFLOAT_MAX, NSLineBreakByWordWrapping, 3 },
        { "two lines", line * 2 + 1, NSLineBreakByWordWrapping, 2 },
        { "two lines, tail", line * 2 + 1, NSLineBreakByTruncatingTail, 2 },
        { "too low for one", line / 2, NSLineBreakByWordWrapping, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CGSize size = sizeWithFont(text, font.get(), CGSizeMake(CGFloat(width), c.height), c.mode);
        EXPECT_EQ(size.height, std::ceil(c.lines * line));
        EXPECT_LE(size.width, width);
        if (c.lines) {
            EXPECT_GE(size.width, std::ceil(robotoWidth("The quick", 14)));
        }
    }
    // The truncated last line holds "…" and is no wider than the room.
    CGSize cut = sizeWithFont(text, font.get(), CGSizeMake(CGFloat(width), line * 2 + 1), NSLineBreakByTruncatingTail);
    EXPECT_LE(cut.width, width);

    // One line for a width: wrapping keeps the words that fit, clipping the
    // whole width, truncation the ellipsis within it.
    CGFloat narrow = 70;
    CGSize wrapped = sizeWithFont(text, font.get(), narrow, NSLineBreakByWordWrapping);
    EXPECT_EQ(wrapped.width, std::ceil(robotoWidth("The quick", 14)));
    EXPECT_EQ(sizeWithFont(text, font.get(), narrow, NSLineBreakByClipping).width, narrow);
    CGSize tail = sizeWithFont(text, font.get(), narrow, NSLineBreakByTruncatingTail);
    EXPECT_LE(tail.width, narrow);
    EXPECT_GT(tail.width, robotoWidth("\xE2\x80\xA6", 14));
    EXPECT_EQ(tail.height, std::ceil(line));
}

TEST(NSStringDrawing, BoundingRectsFollowTheOptionsAndParagraphStyles)
{
    Ref<UIFont> font = UIFont::fontWithName(NSSTR("Helvetica"), 12);
    Ref<NSDictionary> plain = attributes(font.get());
    NSString* text = NSSTR("Hello Hello Hello");
    double hello = Testing::harfBuzzWidthOfFile(Testing::fontFilePath("LiberationSans"), "Hello Hello", 12);

    // Without the line fragment origin: one line, from its baseline.
    CGRect single = boundingRectWithSize(text, CGSizeMake(CGFLOAT_MAX, CGFLOAT_MAX), NSStringDrawingOptions(0), plain.get(), nullptr);
    EXPECT_NEAR(single.origin.y, -font->ascender(), 1e-3);
    EXPECT_NEAR(single.size.height, font->lineHeight(), 1e-3);

    // With it: wrapped at the width, from (0, 0); truncating styles keep
    // each paragraph on one line; the option cuts the last line that fits.
    struct Case {
        const char* name;
        NSLineBreakMode mode;
        CGFloat height;
        NSStringDrawingOptions options;
        int lines;
    };
    const Case cases[] = {
        { "wrapping", NSLineBreakByWordWrapping, CGFLOAT_MAX, NSStringDrawingUsesLineFragmentOrigin, 2 },
        { "tail", NSLineBreakByTruncatingTail, CGFLOAT_MAX, NSStringDrawingUsesLineFragmentOrigin, 1 },
        { "clipping", NSLineBreakByClipping, CGFLOAT_MAX, NSStringDrawingUsesLineFragmentOrigin, 1 },
        { "cut to one line", NSLineBreakByWordWrapping, 20, NSStringDrawingUsesLineFragmentOrigin | NSStringDrawingTruncatesLastVisibleLine, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<NSDictionary> styled = attributes(font.get(), styleWithMode(c.mode).get());
        Ref<NSStringDrawingContext> context = make<NSStringDrawingContext>();
        CGRect rect = boundingRectWithSize(text, CGSizeMake(CGFloat(hello + 1), c.height), c.options, styled.get(), context.get());
        EXPECT_EQ(rect.origin.y, 0);
        EXPECT_NEAR(rect.size.height, c.lines * font->lineHeight(), 1e-3);
        EXPECT_LE(rect.size.width, hello + 1);
        EXPECT_TRUE(CGRectEqualToRect(rect, context->totalBounds()));
    }

    // An attributed string measures with its own attributes; changed, it
    // measures anew.
    Ref<NSMutableAttributedString> attributed = NSMutableAttributedString::create(text, plain.get());
    EXPECT_TRUE(CGSizeEqualToSize(size(attributed.get()), sizeWithAttributes(text, plain.get())));
    CGFloat before = size(attributed.get()).width;
    attributed->addAttribute(NSFontAttributeName, UIFont::fontWithName(NSSTR("Helvetica"), 24).get(), NSMakeRange(0, 5));
    EXPECT_GT(size(attributed.get()).width, before);
    attributed->deleteCharactersInRange(NSMakeRange(0, 6));
    EXPECT_LT(size(attributed.get()).width, before);
}

TEST(NSStringDrawing, BadInputNeverCrashes)
{
    Ref<UIFont> font = UIFont::systemFontOfSize(12);
    const unichar lone[] = { 'a', 0xD800, 'b', 0xDC00 };
    Ref<NSString> surrogates = NSString::stringWithCharacters(lone, 4);
    std::string huge;
    for (int i = 0; i < 20000; ++i)
        huge += "word ";
    Canvas canvas(40, 40);
    Ref<NSString> hugeText = ns(huge);
    for (NSString* text : { surrogates.get(), NSSTR(""), hugeText.get() }) {
        for (CGFloat width : { CGFloat(0), CGFloat(-5), CGFloat(NAN), CGFloat(1), CGFloat(300) }) {
            SCOPED_TRACE(width);
            CGSize size = sizeWithFont(text, font.get(), CGSizeMake(width, 100), NSLineBreakByTruncatingMiddle);
            EXPECT_GE(size.width, 0);
            EXPECT_LE(size.height, 100);
            sizeWithFont(text, font.get(), width, NSLineBreakByCharWrapping);
            boundingRectWithSize(text, CGSizeMake(width, width), NSStringDrawingUsesLineFragmentOrigin | NSStringDrawingTruncatesLastVisibleLine, attributes(font.get()).get(), nullptr);
            drawInRect(text, CGRectMake(0, 0, width, 40), font.get(), NSLineBreakByTruncatingHead);
        }
    }
    // Lone surrogates take room (as U+FFFD) and keep the string's length.
    EXPECT_GT(sizeWithFont(surrogates.get(), font.get()).width, sizeWithFont(NSSTR("ab"), font.get()).width);
}

TEST(NSStringDrawing, DrawsWhereItMeasures)
{
    Ref<UIFont> font = UIFont::systemFontOfSize(20);
    Ref<UIColor> red = UIColor::colorWithRed(1, 0, 0, 1);
    {
        // The capitals stand on the baseline, the ascender below the top.
        Canvas canvas(120, 40);
        drawAtPoint(NSSTR("HHH"), CGPointMake(10, 5), attributes(font.get(), nullptr, red.get()).get());
        Testing::Ink ink = canvas.ink();
        double baseline = 5 + font->ascender();
        EXPECT_NEAR(ink.bottom, baseline - 1, 1.0);
        EXPECT_NEAR(ink.top, baseline - font->capHeight(), 1.0);
        EXPECT_NEAR(ink.left, 10 + 1.5, 2.0);
        EXPECT_NEAR(ink.right, 10 + robotoWidth("HHH", 20), 3.0);
        EXPECT_GT(ink.red, 50);
    }
    {
        // Right alignment in a rectangle; the tail-truncated text stays in it.
        Canvas canvas(200, 40);
        CGSize drawn = drawInRect(NSSTR("HH"), CGRectMake(0, 0, 200, 40), font.get(), NSLineBreakByWordWrapping, NSTextAlignmentRight);
        Testing::Ink ink = canvas.ink();
        EXPECT_NEAR(ink.right, 199, 3.0);
        EXPECT_NEAR(ink.left, 200 - drawn.width, 3.0);
    }
    {
        Canvas canvas(200, 40);
        drawInRect(NSSTR("HHHHHHHHHHHHHHHHHHHHHHHHHHHHHH"), CGRectMake(0, 0, 100, 30), font.get(), NSLineBreakByTruncatingTail);
        EXPECT_LE(canvas.ink().right, 100);
        EXPECT_FALSE(canvas.ink().isEmpty());
    }
    {
        // A background fills the line; a shadow casts grey below and right.
        Canvas canvas(120, 60);
        Ref<NSMutableDictionary> decorated = NSMutableDictionary::dictionaryWithDictionary(attributes(font.get(), nullptr, red.get()).get());
        decorated->setObject(UIColor::colorWithRed(0, 0, 1, 1).get(), NSBackgroundColorAttributeName);
        drawAtPoint(NSSTR("H"), CGPointMake(0, 0), decorated.get());
        const uint8_t* corner = canvas.pixel(0, 1);
        EXPECT_GT(corner[0], 200); // blue (B, G, R, A in memory)
        EXPECT_LT(corner[2], 60);
    }
    {
        // A baseline offset raises the glyphs; a strikethrough crosses the
        // gap between letters at half the x-height.
        Canvas plain(120, 60);
        drawAtPoint(NSSTR("H"), CGPointMake(0, 20), attributes(font.get()).get());
        Canvas raised(120, 60);
        Ref<NSMutableDictionary> offset = NSMutableDictionary::dictionaryWithDictionary(attributes(font.get()).get());
        offset->setObject(NSNumber::numberWithFloat(6).get(), NSBaselineOffsetAttributeName);
        drawAtPoint(NSSTR("H"), CGPointMake(0, 20), offset.get());
        EXPECT_NEAR(raised.ink().top, plain.ink().top - 6, 1.0);
        EXPECT_NEAR(raised.ink().bottom, plain.ink().bottom - 6, 1.0);

        Canvas struck(120, 60);
        Ref<NSMutableDictionary> strike = NSMutableDictionary::dictionaryWithDictionary(attributes(font.get()).get());
        strike->setObject(NSNumber::numberWithInt(NSUnderlineStyleSingle).get(), NSStrikethroughStyleAttributeName);
        drawAtPoint(NSSTR("l   l"), CGPointMake(0, 0), strike.get());
        size_t middle = size_t(std::lround(font->ascender() - font->xHeight() / 2));
        size_t gap = size_t(robotoWidth("l ", 20) + 2);
        bool isCrossed = false;
        for (size_t y = middle - 2; y <= middle + 2; ++y)
            isCrossed = isCrossed || struck.pixel(gap, y)[3] > 100;
        EXPECT_TRUE(isCrossed);
        Canvas open(120, 60);
        drawAtPoint(NSSTR("l   l"), CGPointMake(0, 0), attributes(font.get()).get());
        EXPECT_EQ(open.pixel(gap, middle)[3], 0);
    }
    {
        Canvas canvas(120, 60);
        Ref<NSShadow> shadow = make<NSShadow>();
        shadow->setShadowOffset(CGSizeMake(20, 20));
        shadow->setShadowColor(UIColor::colorWithWhite(0, 1).get());
        Ref<NSMutableDictionary> shadowed = NSMutableDictionary::dictionaryWithDictionary(attributes(font.get(), nullptr, red.get()).get());
        shadowed->setObject(shadow.get(), NSShadowAttributeName);
        drawAtPoint(NSSTR("H"), CGPointMake(0, 0), shadowed.get());
        Testing::Ink ink = canvas.ink();
        EXPECT_GT(ink.right, 20 + 10);
        EXPECT_GT(ink.bottom, font->ascender() + 15);
        EXPECT_GT(ink.red, 20);
    }
}

TEST(NSStringDrawing, MeasuresAndDrawsFromManyThreadsAtOnce)
{
    Ref<UIFont> font = UIFont::systemFontOfSize(15);
    NSString* text = NSSTR("Shared text \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xE6\xBC\xA2\xE5\xAD\x97 \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD wraps over lines");
    CGSize expected = sizeWithFont(text, font.get(), CGSizeMake(90, CGFLOAT_MAX));
    std::atomic<int> mismatches { 0 };
    std::vector<pthread_t> threads;
    for (int t = 0; t < 4; ++t) {
        threads.push_back(dispatch_thread_start_joinable([&] {
            for (int i = 0; i < 10; ++i) {
                CGSize size = sizeWithFont(text, font.get(), CGSizeMake(90, CGFLOAT_MAX));
                if (!CGSizeEqualToSize(size, expected))
                    ++mismatches;
                Canvas canvas(90, 120);
                drawInRect(text, CGRectMake(0, 0, 90, 120), font.get());
                if (canvas.ink().isEmpty())
                    ++mismatches;
            }
        }));
    }
    for (auto& thread : threads)
        dispatch_thread_join(thread);
    EXPECT_EQ(mismatches.load(), 0);
}
