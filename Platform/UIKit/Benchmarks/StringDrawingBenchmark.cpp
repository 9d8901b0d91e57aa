// StringDrawingBenchmark.cpp: measuring (boundingRectWithSize:) and drawing
// (drawInRect:) an attributed paragraph of about 20 lines in the interface's
// attributes, against HarfBuzz shaping and cairo drawing of the same lines
// done directly, in alternating rounds.
#include <UIKit/NSStringDrawing.h>

#include <UIKit/NSLayoutManager.h>
#include <UIKit/NSTextAttributes.h>
#include <UIKit/NSTextContainer.h>
#include <UIKit/NSTextStorage.h>
#include <UIKit/UIColor.h>
#include <UIKit/UIFont.h>
#include <UIKit/UIGraphics.h>

#include <CoreGraphics/CGBitmapContext.h>
#include <CoreGraphics/CGColorSpace.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSMutableAttributedString.h>
#include <Foundation/NSString.h>
#include <Testing/SideBySide.h>
#include <Testing/TextPeer.h>
#include <Testing/TextReference.h>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr CGFloat kWidth = 300;
constexpr CGFloat kSize = 15;

// Variant `n` differs from the others in its first word, so that no round
// finds the text shaped by an earlier one.
Ref<NSAttributedString> paragraph(int n = 0)
{
    std::string words = "#" + std::to_string(n) + " ";
    for (int i = 0; words.size() < 900; ++i)
        words += i % 7 == 3 ? "Halvora " : "pages post photos and replies to comments ";
    Ref<UIFont> regular = UIFont::fontWithName(NSSTR("HelveticaNeue"), kSize);
    Ref<UIFont> bold = UIFont::fontWithName(NSSTR("HelveticaNeue-Bold"), kSize);
    Ref<NSMutableAttributedString> string = NSMutableAttributedString::create(NSString::stringWithUTF8String(words), NSDictionary::dictionaryWithObject(regular.get(), NSFontAttributeName));
    Ref<UIColor> blue = UIColor::colorWithRed(0.2f, 0.3f, 0.6f, 1);
    for (NSUInteger at = 0; at + 20 < string->length(); at += 97) {
        string->addAttribute(NSFontAttributeName, bold.get(), NSMakeRange(at, 7));
        string->addAttribute(NSForegroundColorAttributeName, blue.get(), NSMakeRange(at + 10, 8));
    }
    return string;
}

void MeasureAndDrawParagraphVersusHarfBuzzAndCairo(benchmark::State& state)
{
    Ref<NSAttributedString> string = paragraph();
    Ref<CGColorSpace> rgb = CGColorSpaceCreateDeviceRGB();
    CGRect bounds = boundingRectWithSize(string.get(), CGSizeMake(kWidth, CGFLOAT_MAX), NSStringDrawingUsesLineFragmentOrigin, nullptr);
    int height = int(bounds.size.height) + 1;
    // The lines as the text system breaks them, for the peer.
    Ref<NSTextStorage> storage = make<NSTextStorage>(string.get());
    Ref<NSLayoutManager> layoutManager = make<NSLayoutManager>();
    Ref<NSTextContainer> container = make<NSTextContainer>(CGSizeMake(kWidth, CGFLOAT_MAX));
    container->setLineFragmentPadding(0);
    storage->addLayoutManager(layoutManager.get());
    layoutManager->addTextContainer(container.get());
    std::vector<std::string> lines;
    layoutManager->enumerateLineFragmentsForGlyphRange(NSMakeRange(0, string->length()), [&](CGRect, CGRect, NSTextContainer*, NSRange range, bool*) {
        lines.push_back(string->string()->substringWithRange(range)->utf8());
    });
    Testing::TextPeer peer(lines, Testing::fontFilePath("Roboto-Regular"), kSize, int(kWidth));
    std::vector<Ref<NSAttributedString>> variants;
    for (int n = 0; n < 64; ++n)
        variants.push_back(paragraph(n));
    size_t round = 0;
    for (auto _ : state) {
        SideBySide result = compareSideBySide(
            [&](size_t count) {
                for (size_t i = 0; i < count; ++i) {
                    // Measured, then drawn: what a row of a feed does.
                    NSAttributedString* string = variants[round++ % variants.size()].get();
                    CGRect measured = boundingRectWithSize(string, CGSizeMake(kWidth, CGFLOAT_MAX), NSStringDrawingUsesLineFragmentOrigin, nullptr);
                    Ref<CGContext> context = CGBitmapContextCreate(nullptr, size_t(kWidth), size_t(height), 8, size_t(kWidth) * 4, rgb.get(), kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
                    CGContextTranslateCTM(context.get(), 0, CGFloat(height));
                    CGContextScaleCTM(context.get(), 1, -1);
                    UIGraphicsPushContext(context.get());
                    drawInRect(string, CGRectMake(0, 0, kWidth, measured.size.height));
                    UIGraphicsPopContext();
                }
            },
            [&](size_t count) {
                for (size_t i = 0; i < count; ++i)
                    peer.run(height);
            },
            40, 9);
        reportSideBySide(state, result);
    }
    state.counters["lines"] = double(lines.size());
}
BENCHMARK(MeasureAndDrawParagraphVersusHarfBuzzAndCairo)->Iterations(1)->Unit(benchmark::kMillisecond);

}

BENCHMARK_MAIN();
