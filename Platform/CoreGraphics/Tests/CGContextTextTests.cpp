#include <CoreGraphics/CGContext.h>

#include <CoreGraphics/CGBitmapContext.h>
#include <CoreGraphics/CGColorSpace.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

namespace {

// A 60 x 40 ARGB context, cleared; rows of pixels() are top first.
struct Canvas {
    Canvas()
    {
        Ref<CGColorSpace> rgb = CGColorSpaceCreateDeviceRGB();
        context = CGBitmapContextCreate(nullptr, kWidth, kHeight, 8, kWidth * 4, rgb.get(), kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
    }
    uint8_t alphaAt(size_t x, size_t row) const
    {
        auto* data = static_cast<const uint8_t*>(CGBitmapContextGetData(context.get()));
        return data[row * kWidth * 4 + x * 4 + 3];
    }
    // Rows (top first) that hold any ink.
    std::pair<int, int> inkedRows() const
    {
        int first = -1, last = -1;
        for (size_t row = 0; row < kHeight; ++row) {
            for (size_t x = 0; x < kWidth; ++x) {
                if (alphaAt(x, row) > 128) {
                    if (first < 0)
                        first = int(row);
                    last = int(row);
                    break;
                }
            }
        }
        return { first, last };
    }
    static constexpr size_t kWidth = 60;
    static constexpr size_t kHeight = 40;
    Ref<CGContext> context;
};

std::vector<uint8_t> fontBytes()
{
    std::ifstream file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}

TEST(CGContextText, GlyphsStandOnTheTextPositionInTextSpace)
{
    std::vector<uint8_t> bytes = fontBytes();
    ASSERT_FALSE(bytes.empty()) << "fonts-dejavu-core is installed by Tools/install-deps.sh";
    Ref<CGDataProvider> provider = CGDataProviderCreateWithData(nullptr, bytes.data(), bytes.size(), nullptr);
    Ref<CGFont> font = CGFontCreateWithDataProvider(provider.get());
    ASSERT_TRUE(font);
    EXPECT_EQ(CGFontGetUnitsPerEm(font.get()), 2048);
    unsigned char notFont[] = { 1, 2, 3, 4 };
    EXPECT_FALSE(CGFontCreateWithDataProvider(CGDataProviderCreateWithData(nullptr, notFont, sizeof(notFont), nullptr).get()));

    // 'H' (glyph 43 of DejaVu Sans), 20 points, baseline at y 10 of a y-up
    // context: the ink stands above the baseline, so in the picture it ends
    // at row 40 - 10 and reaches about 14.6 points (the cap height) up.
    Canvas canvas;
    CGContextSetFont(canvas.context.get(), font.get());
    CGContextSetFontSize(canvas.context.get(), 20);
    CGContextSetTextPosition(canvas.context.get(), 5, 10);
    CGGlyph glyph = 43;
    CGPoint origin = CGPointZero;
    CGContextSaveGState(canvas.context.get());
    CGContextSetTextMatrix(canvas.context.get(), CGAffineTransformMakeTranslation(5, 10));
    CGContextRestoreGState(canvas.context.get());
    EXPECT_EQ(CGContextGetTextPosition(canvas.context.get()).x, 5) << "the text matrix is not part of the graphics state";
    CGContextShowGlyphsAtPositions(canvas.context.get(), &glyph, &origin, 1);
    auto [first, last] = canvas.inkedRows();
    EXPECT_EQ(last, 29);
    EXPECT_NEAR(first, 30 - 14.6, 1.0);

    // The same glyph in a flipped (y-down) space hangs upside down below
    // its baseline, as on the platform.
    Canvas flipped;
    CGContextTranslateCTM(flipped.context.get(), 0, 40);
    CGContextScaleCTM(flipped.context.get(), 1, -1);
    CGContextSetFont(flipped.context.get(), font.get());
    CGContextSetFontSize(flipped.context.get(), 20);
    CGContextSetTextPosition(flipped.context.get(), 5, 10);
    CGContextShowGlyphsAtPositions(flipped.context.get(), &glyph, &origin, 1);
    auto [flippedFirst, flippedLast] = flipped.inkedRows();
    EXPECT_EQ(flippedFirst, 10);
    EXPECT_NEAR(flippedLast, 10 + 14.6, 1.0);

    // No font, or the invisible mode: nothing.
    Canvas empty;
    CGContextShowGlyphsAtPositions(empty.context.get(), &glyph, &origin, 1);
    CGContextSetFont(empty.context.get(), font.get());
    CGContextSetFontSize(empty.context.get(), 20);
    CGContextSetTextDrawingMode(empty.context.get(), kCGTextInvisible);
    CGContextShowGlyphsAtPositions(empty.context.get(), &glyph, &origin, 1);
    EXPECT_EQ(empty.inkedRows().first, -1);
}

TEST(CGContextText, ShadowsFollowTheDrawingDownwardsAndBlur)
{
    struct Case {
        const char* name;
        CGSize offset;
        CGFloat blur;
        int firstShadowRow; // -1: no shadow
    };
    const Case cases[] = {
        { "down 5", CGSizeMake(0, 5), 0, 30 },
        { "up 5", CGSizeMake(0, -5), 0, 5 },
        { "no offset, no blur: none", CGSizeMake(0, 0), 0, -1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas;
        // An opaque red square from row 10 to 29 of the picture.
        CGContextSetRGBFillColor(canvas.context.get(), 1, 0, 0, 1);
        CGContextSetShadowWithColor(canvas.context.get(), c.offset, c.blur, nullptr);
        Ref<CGColorSpace> rgb = CGColorSpaceCreateDeviceRGB();
        const CGFloat blue[] = { 0, 0, 1, 1 };
        Ref<CGColor> shadowColor = CGColorCreate(rgb.get(), blue);
        CGContextSetShadowWithColor(canvas.context.get(), c.offset, c.blur, shadowColor.get());
        CGContextFillRect(canvas.context.get(), CGRectMake(20, 10, 20, 20));
        auto [first, last] = canvas.inkedRows();
        if (c.firstShadowRow < 0) {
            EXPECT_EQ(first, 10);
            EXPECT_EQ(last, 29);
            continue;
        }
        if (c.offset.height > 0) {
            EXPECT_EQ(first, 10);
            EXPECT_EQ(last, 34);
        } else {
            EXPECT_EQ(first, 5);
            EXPECT_EQ(last, 29);
        }
        // The shadow shows where the square is not, in the shadow's colour.
        auto* data = static_cast<const uint8_t*>(CGBitmapContextGetData(canvas.context.get()));
        size_t row = c.offset.height > 0 ? 32 : 7;
        const uint8_t* pixel = data + row * Canvas::kWidth * 4 + 30 * 4;
        EXPECT_EQ(pixel[0], 255); // blue (BGRA in memory)
        EXPECT_EQ(pixel[2], 0);
    }

    // A blur spreads the shadow past its sharp edge, fading.
    Canvas blurred;
    CGContextSetShadow(blurred.context.get(), CGSizeMake(0, 0), 9);
    CGContextFillRect(blurred.context.get(), CGRectMake(20, 10, 20, 20));
    EXPECT_GT(blurred.alphaAt(30, 31), 0);
    EXPECT_LT(blurred.alphaAt(30, 31), 85);
    EXPECT_EQ(blurred.alphaAt(30, 39), 0);
}
