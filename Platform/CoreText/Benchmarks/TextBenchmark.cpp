// TextBenchmark.cpp: measuring and drawing an attributed paragraph of 20
// lines through the text system, against HarfBuzz shaping and cairo drawing
// of the same lines done directly, in alternating rounds.
#include <CoreText/CoreText.h>

#include "../CTFontRegistry.h"

#include <CoreGraphics/CGBitmapContext.h>
#include <CoreGraphics/CGColorSpace.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSMutableAttributedString.h>
#include <Foundation/NSString.h>
#include <Testing/SideBySide.h>
#include <Testing/TextPeer.h>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr CGFloat kWidth = 300;
constexpr CGFloat kSize = 15;

Ref<NSAttributedString> paragraph()
{
    std::string words;
    for (int i = 0; words.size() < 900; ++i)
        words += i % 7 == 3 ? "Halvora " : "pages post photos and replies to comments ";
    Ref<CTFont> regular = CTFontCreateWithName(NSSTR("HelveticaNeue"), kSize, nullptr);
    Ref<CTFont> bold = CTFontCreateWithName(NSSTR("HelveticaNeue-Bold"), kSize, nullptr);
    Ref<NSMutableAttributedString> string = NSMutableAttributedString::create(NSString::stringWithUTF8String(words), NSDictionary::dictionaryWithObject(regular, kCTFontAttributeName));
    Ref<CGColorSpace> rgb = CGColorSpaceCreateDeviceRGB();
    const CGFloat blue[] = { 0.2f, 0.3f, 0.6f, 1 };
    Ref<CGColor> color = CGColorCreate(rgb.get(), blue);
    for (NSUInteger at = 0; at + 20 < string->length(); at += 97) {
        string->addAttribute(kCTFontAttributeName, bold, NSMakeRange(at, 7));
        string->addAttribute(kCTForegroundColorAttributeName, CTColorValueCreate(color), NSMakeRange(at + 10, 8));
    }
    return string;
}

void MeasureAndDrawParagraphVersusHarfBuzzAndCairo(benchmark::State& state)
{
    Ref<NSAttributedString> string = paragraph();
    Ref<CGColorSpace> rgb = CGColorSpaceCreateDeviceRGB();
    // The lines as the text system breaks them, for the peer.
    Ref<CTFramesetter> framesetter = CTFramesetterCreateWithAttributedString(string);
    CGSize size = CTFramesetterSuggestFrameSizeWithConstraints(framesetter, CFRangeMake(0, 0), nullptr, CGSizeMake(kWidth, CGFLOAT_MAX), nullptr);
    Ref<CTFrame> frame = CTFramesetterCreateFrame(framesetter, CFRangeMake(0, 0), CGPathCreateWithRect(CGRectMake(0, 0, kWidth, size.height), nullptr), nullptr);
    std::vector<std::string> lines;
    for (NSObject* object : *CTFrameGetLines(frame)) {
        CFRange range = CTLineGetStringRange(cast<CTLine>(object));
        lines.push_back(string->string()->substringWithRange(NSMakeRange(NSUInteger(range.location), NSUInteger(range.length)))->utf8());
    }
    std::string path;
    for (const auto& file : CTFontRegistry::verifyAllFaces()) {
        if (file.postScriptName == "Roboto-Regular")
            path = file.path;
    }
    Testing::TextPeer peer(lines, path, kSize, int(kWidth));
    int height = int(size.height) + 1;
    for (auto _ : state) {
        SideBySide result = compareSideBySide(
            [&](size_t count) {
                for (size_t i = 0; i < count; ++i) {
                    Ref<CTFramesetter> measured = CTFramesetterCreateWithAttributedString(string);
                    CGSize suggested = CTFramesetterSuggestFrameSizeWithConstraints(measured, CFRangeMake(0, 0), nullptr, CGSizeMake(kWidth, CGFLOAT_MAX), nullptr);
                    Ref<CGContext> context = CGBitmapContextCreate(nullptr, size_t(kWidth), size_t(height), 8, size_t(kWidth) * 4, rgb.get(), kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
                    Ref<CTFrame> drawn = CTFramesetterCreateFrame(measured, CFRangeMake(0, 0), CGPathCreateWithRect(CGRectMake(0, 0, kWidth, suggested.height), nullptr), nullptr);
                    CTFrameDraw(drawn, context);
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
