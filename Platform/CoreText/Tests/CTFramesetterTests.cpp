#include <CoreText/CTFramesetter.h>

#include "CTTextTestSupport.h"

#include <CoreGraphics/CGBitmapContext.h>
#include <CoreGraphics/CGColorSpace.h>
#include <dispatch/thread.h>

#include <gtest/gtest.h>

#include <Foundation/NSMutableAttributedString.h>

#include <atomic>
#include <cmath>

using namespace TextTest;

TEST(CTFramesetter, WrapsAtTheRightPlacesInEveryScript)
{
    struct Case {
        const char* name;
        const char* utf8;
        CGFloat width;
        const char* lines;
    };
    const Case cases[] = {
        { "words", "The quick brown fox jumps", 80, "The quick |brown fox |jumps" },
        { "a word wider than the line breaks between clusters", "Incomprehensibilities", 60, "Incompre|hensibiliti|es" },
        { "hard breaks", "one\ntwo\n\nthree", 200, "one\n|two\n|\n|three" },
        { "CJK breaks between ideographs", "\xE6\xBC\xA2\xE5\xAD\x97\xE6\xBC\xA2\xE5\xAD\x97\xE6\xBC\xA2\xE5\xAD\x97", 40, "\xE6\xBC\xA2\xE5\xAD\x97|\xE6\xBC\xA2\xE5\xAD\x97|\xE6\xBC\xA2\xE5\xAD\x97" },
        { "Hebrew at spaces", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", 60, "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D |\xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D |\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D" },
        { "Arabic at spaces", "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 \xD8\xB9\xD9\x84\xD9\x8A\xD9\x83\xD9\x85 \xD8\xB3\xD9\x84\xD8\xA7\xD9\x85", 50, "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 |\xD8\xB9\xD9\x84\xD9\x8A\xD9\x83\xD9\x85 |\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85" },
        { "emoji with modifiers never split", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", 40, "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD|\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD" },
        { "combining marks stay with their base", "e\xCC\x81" "e\xCC\x81" "e\xCC\x81" "e\xCC\x81" "e\xCC\x81" "e\xCC\x81", 20, "e\xCC\x81" "e\xCC\x81" "|e\xCC\x81" "e\xCC\x81" "|e\xCC\x81" "e\xCC\x81" },
        { "zero width: one cluster a line", "ab", 0, "a|b" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<NSAttributedString> string = text(c.utf8, font("HelveticaNeue", 14));
        Ref<CTFrame> frame = frameOf(string, c.width, 1000);
        EXPECT_EQ(lineTexts(string, frame), c.lines);
        // Every line fits its width, trailing spaces aside (a single
        // cluster may not).
        for (NSObject* object : *CTFrameGetLines(frame)) {
            auto* line = cast<CTLine>(object);
            if (CTLineGetGlyphCount(line) > 2) {
                EXPECT_LE(CTLineGetTypographicBounds(line, nullptr, nullptr, nullptr) - CTLineGetTrailingWhitespaceWidth(line), c.width + 1e-3);
            }
        }
    }
}

TEST(CTFramesetter, SuggestedSizeAndFrameAgree)
{
    Ref<CTFont> helvetica = font("Helvetica", 12);
    Ref<NSAttributedString> string = text("The quick brown fox jumps over the lazy dog again and again", helvetica);
    Ref<CTFramesetter> framesetter = CTFramesetterCreateWithAttributedString(string);
    CFRange fit;
    CGSize size = CTFramesetterSuggestFrameSizeWithConstraints(framesetter, CFRangeMake(0, 0), nullptr, CGSizeMake(100, CGFLOAT_MAX), &fit);
    EXPECT_EQ(fit.length, CFIndex(string->length()));
    Ref<CGPath> path = CGPathCreateWithRect(CGRectMake(0, 0, 100, size.height), nullptr);
    Ref<CTFrame> frame = CTFramesetterCreateFrame(framesetter, CFRangeMake(0, 0), path, nullptr);
    NSUInteger lines = CTFrameGetLines(frame)->count();
    EXPECT_EQ(CTFrameGetVisibleStringRange(frame).length, fit.length);
    CGFloat ascent = CTFontGetAscent(helvetica), descent = CTFontGetDescent(helvetica), leading = CTFontGetLeading(helvetica);
    EXPECT_NEAR(size.height, lines * (ascent + descent) + (lines - 1) * leading, 1e-3);
    EXPECT_LE(size.width, 100);

    // Origins: the first baseline an ascent below the top, then one line
    // advance each.
    std::vector<CGPoint> origins(lines);
    CTFrameGetLineOrigins(frame, CFRangeMake(0, 0), origins.data());
    EXPECT_NEAR(origins[0].y, size.height - ascent, 1e-3);
    EXPECT_NEAR(origins[0].y - origins[1].y, ascent + descent + leading, 1e-3);
    // The line boxes say the same from the top, and keep their precision in
    // a box of unbounded height whose top is at 0.
    ASSERT_EQ(frame->lineBoxes.size(), lines);
    Ref<CTFrame> unbounded = CTFramesetterCreateFrame(framesetter, CFRangeMake(0, 0), CGPathCreateWithRect(CGRectMake(0, -CGFLOAT_MAX, 100, CGFLOAT_MAX), nullptr), nullptr);
    ASSERT_EQ(unbounded->lineBoxes.size(), lines);
    for (NSUInteger i = 0; i < lines; ++i) {
        EXPECT_NEAR(frame->lineBoxes[i].baseline, size.height - origins[i].y, 1e-3);
        EXPECT_NEAR(frame->lineBoxes[i].top + frame->lineBoxes[i].height, frame->lineBoxes[i].baseline + descent, 1e-3);
        EXPECT_EQ(unbounded->lineBoxes[i].baseline, frame->lineBoxes[i].baseline);
    }

    // Half the height: the fit range and the frame stop at the same line.
    CGSize half = CTFramesetterSuggestFrameSizeWithConstraints(framesetter, CFRangeMake(0, 0), nullptr, CGSizeMake(100, size.height / 2), &fit);
    EXPECT_LT(fit.length, CFIndex(string->length()));
    Ref<CTFrame> halfFrame = CTFramesetterCreateFrame(framesetter, CFRangeMake(0, 0), CGPathCreateWithRect(CGRectMake(0, 0, 100, size.height / 2), nullptr), nullptr);
    EXPECT_EQ(CTFrameGetVisibleStringRange(halfFrame).length, fit.length);
    EXPECT_LE(half.height, size.height / 2);

    // Empty text, zero and negative sizes.
    Ref<CTFramesetter> empty = CTFramesetterCreateWithAttributedString(NSAttributedString::create(NSString::string()));
    EXPECT_EQ(CTFramesetterSuggestFrameSizeWithConstraints(empty, CFRangeMake(0, 0), nullptr, CGSizeMake(100, 100), &fit).height, 0);
    EXPECT_EQ(CTFramesetterSuggestFrameSizeWithConstraints(framesetter, CFRangeMake(0, 0), nullptr, CGSizeMake(-5, -5), &fit).height, 0);
    EXPECT_EQ(fit.length, 0);
    EXPECT_EQ(CTFrameGetLines(CTFramesetterCreateFrame(framesetter, CFRangeMake(0, 0), CGPathCreateWithRect(CGRectMake(0, 0, 0, 0), nullptr), nullptr))->count(), 0u);
    EXPECT_FALSE(CTFramesetterCreateFrame(framesetter, CFRangeMake(0, 0), nullptr, nullptr));
}

TEST(CTFramesetter, ParagraphStylesPlaceLines)
{
    Ref<CTFont> helvetica = font("Helvetica", 12);
    double wordWidth = harfBuzzWidth("LiberationSans", "Hello", 12);
    auto styled = [&](std::initializer_list<CTParagraphStyleSetting> settings) {
        Ref<CTParagraphStyle> style = CTParagraphStyleCreate(settings.begin(), settings.size());
        return text("Hello\nHello", helvetica, NSDictionary::dictionaryWithObject(style, kCTParagraphStyleAttributeName));
    };
    auto originsOf = [&](NSAttributedString* string) {
        Ref<CTFrame> frame = frameOf(string, 200, 100);
        std::vector<CGPoint> origins(CTFrameGetLines(frame)->count());
        CTFrameGetLineOrigins(frame, CFRangeMake(0, 0), origins.data());
        return origins;
    };
    CTTextAlignment right = kCTTextAlignmentRight, center = kCTTextAlignmentCenter;
    CGFloat twenty = 20, thirty = 30, ten = 10;
    EXPECT_NEAR(originsOf(styled({ { kCTParagraphStyleSpecifierAlignment, sizeof(right), &right } }))[0].x, 200 - wordWidth, 1e-3);
    EXPECT_NEAR(originsOf(styled({ { kCTParagraphStyleSpecifierAlignment, sizeof(center), &center } }))[0].x, (200 - wordWidth) / 2, 1e-3);
    EXPECT_EQ(originsOf(styled({ { kCTParagraphStyleSpecifierFirstLineHeadIndent, sizeof(twenty), &twenty } }))[0].x, 20);
    std::vector<CGPoint> plain = originsOf(styled({ }));
    std::vector<CGPoint> tall = originsOf(styled({ { kCTParagraphStyleSpecifierMinimumLineHeight, sizeof(thirty), &thirty } }));
    EXPECT_NEAR(tall[0].y, 100 - (30 - CTFontGetDescent(helvetica)), 1e-3) << "the extra height goes above the text";
    EXPECT_NEAR(tall[0].y - tall[1].y, 30 + CTFontGetLeading(helvetica), 1e-3);
    std::vector<CGPoint> spaced = originsOf(styled({ { kCTParagraphStyleSpecifierParagraphSpacing, sizeof(ten), &ten } }));
    EXPECT_NEAR((spaced[0].y - spaced[1].y) - (plain[0].y - plain[1].y), 10, 1e-3);

    // Truncating modes keep each paragraph on one line, cut with "…".
    CTLineBreakMode tail = kCTLineBreakByTruncatingTail;
    Ref<CTParagraphStyle> style = CTParagraphStyleCreate(std::initializer_list<CTParagraphStyleSetting> { { kCTParagraphStyleSpecifierLineBreakMode, sizeof(tail), &tail } }.begin(), 1);
    Ref<NSAttributedString> long_ = text("The quick brown fox jumps over the lazy dog", helvetica, NSDictionary::dictionaryWithObject(style, kCTParagraphStyleAttributeName));
    Ref<CTFrame> frame = frameOf(long_, 80, 100);
    ASSERT_EQ(CTFrameGetLines(frame)->count(), 1u);
    EXPECT_LE(CTLineGetTypographicBounds(cast<CTLine>(CTFrameGetLines(frame)->objectAtIndex(0)), nullptr, nullptr, nullptr), 80);

    // CTParagraphStyleGetValueForSpecifier gives set and default values.
    CTTextAlignment read = kCTTextAlignmentLeft;
    Ref<CTParagraphStyle> aligned = CTParagraphStyleCreate(std::initializer_list<CTParagraphStyleSetting> { { kCTParagraphStyleSpecifierAlignment, sizeof(right), &right } }.begin(), 1);
    EXPECT_TRUE(CTParagraphStyleGetValueForSpecifier(aligned, kCTParagraphStyleSpecifierAlignment, sizeof(read), &read));
    EXPECT_EQ(read, kCTTextAlignmentRight);
    CTWritingDirection direction = kCTWritingDirectionLeftToRight;
    EXPECT_TRUE(CTParagraphStyleGetValueForSpecifier(aligned, kCTParagraphStyleSpecifierBaseWritingDirection, sizeof(direction), &direction));
    EXPECT_EQ(direction, kCTWritingDirectionNatural);
    EXPECT_FALSE(CTParagraphStyleGetValueForSpecifier(aligned, kCTParagraphStyleSpecifierAlignment, 4, &read));
}

namespace {

struct Attachment {
    CGFloat width;
    int* deallocations;
};

}

TEST(CTFramesetter, RunDelegatesAndPathsShapeTheLayout)
{
    int deallocations = 0;
    {
        Attachment attachment { 33, &deallocations };
        CTRunDelegateCallbacks callbacks { kCTRunDelegateVersion1, [](void* refCon) { ++*static_cast<Attachment*>(refCon)->deallocations; },
            [](void*) -> CGFloat { return 40; }, [](void*) -> CGFloat { return 5; }, [](void* refCon) { return static_cast<Attachment*>(refCon)->width; } };
        Ref<CTRunDelegate> delegate = CTRunDelegateCreate(&callbacks, &attachment);
        Ref<NSMutableAttributedString> string = NSMutableAttributedString::create(text("a\xEF\xBF\xBC" "b", font("Helvetica", 12)));
        string->addAttribute(kCTRunDelegateAttributeName, delegate, NSMakeRange(1, 1));
        delegate = nullptr;
        Ref<CTLine> line = CTLineCreateWithAttributedString(string);
        CGFloat ascent, descent;
        double width = CTLineGetTypographicBounds(line, &ascent, &descent, nullptr);
        EXPECT_NEAR(width, harfBuzzWidth("LiberationSans", "ab", 12) + 33, 1e-3);
        EXPECT_EQ(ascent, 40);
        EXPECT_EQ(descent, 5);
        EXPECT_EQ(CTRunDelegateGetRefCon(cast<CTRunDelegate>(string->attribute(kCTRunDelegateAttributeName, 1, nullptr))), &attachment);
    }
    EXPECT_EQ(deallocations, 1);

    // A triangle narrows its lines towards the top.
    Ref<CGPath> triangle = CGPathCreateMutable();
    CGPathMoveToPoint(triangle, nullptr, 0, 0);
    CGPathAddLineToPoint(triangle, nullptr, 200, 0);
    CGPathAddLineToPoint(triangle, nullptr, 100, 100);
    CGPathCloseSubpath(triangle);
    Ref<NSAttributedString> string = text("aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa", font("Helvetica", 12));
    Ref<CTFrame> frame = CTFramesetterCreateFrame(CTFramesetterCreateWithAttributedString(string), CFRangeMake(0, 0), triangle, nullptr);
    NSArray* lines = CTFrameGetLines(frame);
    ASSERT_GE(lines->count(), 3u);
    double first = CTLineGetTypographicBounds(cast<CTLine>(lines->objectAtIndex(0)), nullptr, nullptr, nullptr);
    double last = CTLineGetTypographicBounds(cast<CTLine>(lines->objectAtIndex(lines->count() - 1)), nullptr, nullptr, nullptr);
    EXPECT_LT(first, last);
}

namespace {

// An ARGB context of the size, cleared; y-up.
Ref<CGContext> bitmap(size_t width, size_t height)
{
    Ref<CGColorSpace> rgb = CGColorSpaceCreateDeviceRGB();
    return CGBitmapContextCreate(nullptr, width, height, 8, width * 4, rgb.get(), kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
}

Testing::Ink inkOf(CGContext* context)
{
    return Testing::inkOf(static_cast<const uint8_t*>(CGBitmapContextGetData(context)), CGBitmapContextGetWidth(context), CGBitmapContextGetHeight(context), CGBitmapContextGetBytesPerRow(context));
}

}

TEST(CTFramesetter, DrawsWhereItMeasures)
{
    Ref<CGColorSpace> rgb = CGColorSpaceCreateDeviceRGB();
    const CGFloat redComponents[] = { 1, 0, 0, 1 };
    Ref<CGColor> red = CGColorCreate(rgb.get(), redComponents);
    Ref<CTFont> helvetica = font("Helvetica", 20);
    Ref<NSAttributedString> string = text("HHH", helvetica, NSDictionary::dictionaryWithObject(CTColorValueCreate(red), kCTForegroundColorAttributeName));
    Ref<CGContext> context = bitmap(100, 40);
    Ref<CTFrame> frame = frameOf(string, 100, 40);
    CTFrameDraw(frame, context);
    Testing::Ink ink = inkOf(context);
    CGPoint origin;
    CTFrameGetLineOrigins(frame, CFRangeMake(0, 1), &origin);
    double width = harfBuzzWidth("LiberationSans", "HHH", 20);
    // The capitals stand on the baseline and reach the cap height.
    EXPECT_EQ(ink.bottom, int(std::lround(40 - origin.y)) - 1);
    EXPECT_NEAR(ink.top, 40 - origin.y - CTFontGetCapHeight(helvetica), 1.0);
    EXPECT_NEAR(ink.left, 1.5, 1.5);
    EXPECT_NEAR(ink.right, width - 2, 2.0);
    EXPECT_GT(ink.red, 100);

    // Emoji draw in their own colours whatever the text's colour.
    Ref<CGContext> emojiContext = bitmap(60, 40);
    Ref<NSAttributedString> emoji = text("\xF0\x9F\x8D\x8E", helvetica);
    Ref<CTLine> emojiLine = CTLineCreateWithAttributedString(emoji);
    CGContextSetTextPosition(emojiContext, 5, 10);
    CTLineDraw(emojiLine, emojiContext);
    Testing::Ink emojiInk = inkOf(emojiContext);
    EXPECT_GT(emojiInk.colored, 50);
    EXPECT_NEAR(emojiInk.right - emojiInk.left, CTLineGetTypographicBounds(emojiLine, nullptr, nullptr, nullptr), 6);
}

TEST(CTFramesetter, MeasuresAndDrawsFromManyThreadsAtOnce)
{
    // One shared framesetter and fresh ones, measured and drawn on four
    // threads; every thread must see the same results.
    Ref<NSAttributedString> string = text("Shared text \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xE6\xBC\xA2\xE5\xAD\x97 \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD wraps over lines", font("HelveticaNeue", 15));
    Ref<CTFramesetter> shared = CTFramesetterCreateWithAttributedString(string);
    CGSize expected = CTFramesetterSuggestFrameSizeWithConstraints(shared, CFRangeMake(0, 0), nullptr, CGSizeMake(90, CGFLOAT_MAX), nullptr);
    std::atomic<int> mismatches { 0 };
    std::vector<pthread_t> threads;
    for (int t = 0; t < 4; ++t) {
        threads.push_back(dispatch_thread_start_joinable([&, t] {
            for (int i = 0; i < 20; ++i) {
                Ref<CTFramesetter> framesetter = (i + t) % 2 ? shared : CTFramesetterCreateWithAttributedString(string);
                CGSize size = CTFramesetterSuggestFrameSizeWithConstraints(framesetter, CFRangeMake(0, 0), nullptr, CGSizeMake(90, CGFLOAT_MAX), nullptr);
                if (size.width != expected.width || size.height != expected.height)
                    ++mismatches;
                Ref<CGContext> context = bitmap(90, 120);
                Ref<CTFrame> frame = CTFramesetterCreateFrame(framesetter, CFRangeMake(0, 0), CGPathCreateWithRect(CGRectMake(0, 0, 90, 120), nullptr), nullptr);
                CTFrameDraw(frame, context);
                if (inkOf(context).bottom < 0)
                    ++mismatches;
            }
        }));
    }
    for (auto& thread : threads)
        dispatch_thread_join(thread);
    EXPECT_EQ(mismatches.load(), 0);
}
