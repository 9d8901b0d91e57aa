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

#include <benchmark/benchmark.h>
#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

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

// The peer: the same lines shaped by HarfBuzz and drawn by cairo directly.
struct Peer {
    explicit Peer(const std::vector<std::string>& lines, const std::string& path)
        : lines(lines)
    {
        FT_Init_FreeType(&library);
        FT_New_Face(library, path.c_str(), 0, &ftFace);
        cairoFace = cairo_ft_font_face_create_for_ft_face(ftFace, FT_LOAD_NO_HINTING);
        hb_blob_t* blob = hb_blob_create_from_file(path.c_str());
        hb_face_t* face = hb_face_create(blob, 0);
        upem = hb_face_get_upem(face);
        font = hb_font_create(face);
        hb_font_set_scale(font, int(upem), int(upem));
        hb_face_destroy(face);
        hb_blob_destroy(blob);
        buffer = hb_buffer_create();
    }
    ~Peer()
    {
        hb_buffer_destroy(buffer);
        hb_font_destroy(font);
        cairo_font_face_destroy(cairoFace);
        FT_Done_Face(ftFace);
        FT_Done_FreeType(library);
    }
    void run(int height)
    {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(kWidth), height);
        cairo_t* cr = cairo_create(surface);
        cairo_set_font_face(cr, cairoFace);
        cairo_set_font_size(cr, kSize);
        double scale = kSize / upem;
        double y = 0;
        std::vector<cairo_glyph_t> glyphs;
        for (const auto& line : lines) {
            hb_buffer_clear_contents(buffer);
            hb_buffer_add_utf8(buffer, line.data(), int(line.size()), 0, -1);
            hb_buffer_guess_segment_properties(buffer);
            hb_shape(font, buffer, nullptr, 0);
            unsigned int count = 0;
            hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
            hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
            y += 18;
            double x = 0;
            glyphs.resize(count);
            for (unsigned int i = 0; i < count; ++i) {
                glyphs[i] = { infos[i].codepoint, x + positions[i].x_offset * scale, y };
                x += positions[i].x_advance * scale;
            }
            cairo_set_source_rgb(cr, 0, 0, 0);
            cairo_show_glyphs(cr, glyphs.data(), int(count));
        }
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    std::vector<std::string> lines;
    FT_Library library { nullptr };
    FT_Face ftFace { nullptr };
    cairo_font_face_t* cairoFace { nullptr };
    hb_font_t* font { nullptr };
    hb_buffer_t* buffer { nullptr };
    unsigned int upem { 1000 };
};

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
    Peer peer(lines, path);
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
