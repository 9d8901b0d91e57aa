// AnimationBenchmark.cpp: one frame of 200 layers each running a position
// and an opacity animation (the presentation tree worked out at the media
// time, then composited into a screen-sized bitmap), against cairo drawing
// the same 200 squares where that frame has them into a bitmap of the same
// size, in alternating rounds. Both sides clear and reuse their bitmap.
#include <QuartzCore/CABase.h>
#include <QuartzCore/CABasicAnimation.h>
#include <QuartzCore/CALayer.h>
#include <QuartzCore/CALayerRenderer.h>
#include <QuartzCore/CATransaction.h>

#include <CoreGraphics/CGBitmapContext.h>
#include <CoreGraphics/CGColor.h>
#include <CoreGraphics/CGColorSpace.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSString.h>
#include <Foundation/NSValue.h>
#include <Testing/SideBySide.h>

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <vector>

namespace {

constexpr int kLayers = 200;
constexpr CGFloat kWidth = 320, kHeight = 568, kScale = 2, kSide = 24;

struct Square {
    CGRect frame;
    float opacity;
    CGFloat red, green, blue;
};

void MeasureAnimatedFrameVersusStaticCairo(benchmark::State& state)
{
    CATransaction::begin();
    CATransaction::setDisableActions(true);
    Ref<CALayer> root = CALayer::layer();
    root->setBounds(CGRectMake(0, 0, kWidth, kHeight));
    root->setPosition(CGPointMake(kWidth / 2, kHeight / 2));
    Ref<CGColorSpace> rgb = CGColorSpaceCreateDeviceRGB();
    Ref<CGColor> white = CGColorCreate(rgb.get(), std::vector<CGFloat> { 1, 1, 1, 1 }.data());
    root->setBackgroundColor(white.get());
    std::vector<Ref<CALayer>> layers;
    for (int i = 0; i < kLayers; ++i) {
        Ref<CALayer> layer = CALayer::layer();
        CGFloat x = CGFloat(10 + (i * 37) % 280), y = CGFloat(10 + (i * 53) % 520);
        layer->setBounds(CGRectMake(0, 0, kSide, kSide));
        layer->setPosition(CGPointMake(x, y));
        const CGFloat components[] = { CGFloat(i % 5) / 4, CGFloat(i % 7) / 6, CGFloat(i % 3) / 2, 1 };
        Ref<CGColor> color = CGColorCreate(rgb.get(), components);
        layer->setBackgroundColor(color.get());
        Ref<CABasicAnimation> move = CABasicAnimation::animationWithKeyPath(NSSTR("position"));
        move->setFromValue(NSValue::valueWithValue(CGPointMake(x, y)).get());
        move->setToValue(NSValue::valueWithValue(CGPointMake(x + 40, y + 30)).get());
        move->setDuration(1 + i % 4);
        move->setAutoreverses(true);
        move->setRepeatCount(HUGE_VALF);
        layer->addAnimation(move.get(), NSSTR("move"));
        Ref<CABasicAnimation> fade = CABasicAnimation::animationWithKeyPath(NSSTR("opacity"));
        fade->setFromValue(NSNumber::numberWithFloat(1).get());
        fade->setToValue(NSNumber::numberWithFloat(0.4f).get());
        fade->setDuration(2);
        fade->setAutoreverses(true);
        fade->setRepeatCount(HUGE_VALF);
        layer->addAnimation(fade.get(), NSSTR("fade"));
        root->addSublayer(layer.get());
        layers.push_back(layer);
    }
    CATransaction::commit();

    // The peer draws the squares where the presentation has them at one
    // moment, so both draw the same picture.
    Ref<CALayer> shown = root->presentationLayer();
    std::vector<Square> squares;
    for (const auto& layer : layers) {
        Ref<CALayer> presentation = layer->presentationLayer();
        const CGFloat* c = CGColorGetComponents(layer->backgroundColor());
        squares.push_back({ presentation->frame(), presentation->opacity(), c[0], c[1], c[2] });
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(kWidth * kScale), int(kHeight * kScale));
    auto peer = [&] {
        cairo_t* cr = cairo_create(surface);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        cairo_scale(cr, kScale, kScale);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        for (const Square& square : squares) {
            cairo_set_source_rgba(cr, square.red, square.green, square.blue, square.opacity);
            cairo_rectangle(cr, square.frame.origin.x, square.frame.origin.y, square.frame.size.width, square.frame.size.height);
            cairo_fill(cr);
        }
        cairo_destroy(cr);
        cairo_surface_flush(surface);
    };
    const size_t width = size_t(kWidth * kScale), height = size_t(kHeight * kScale);
    Ref<CGContext> screen = CGBitmapContextCreate(nullptr, width, height, 8, width * 4, rgb.get(), kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
    CGContextTranslateCTM(screen.get(), 0, CGFloat(height));
    CGContextScaleCTM(screen.get(), kScale, -kScale);

    for (auto _ : state) {
        SideBySide result = compareSideBySide(
            [&](size_t count) {
                for (size_t i = 0; i < count; ++i) {
                    CGContextClearRect(screen.get(), CGRectMake(0, 0, kWidth, kHeight));
                    CALayerRenderer::renderLayer(root.get(), screen.get(), CALayerRenderer::Tree::Presentation);
                }
            },
            [&](size_t count) {
                for (size_t i = 0; i < count; ++i)
                    peer();
            },
            20, 9);
        reportSideBySide(state, result);
    }
    cairo_surface_destroy(surface);
    state.counters["layers"] = kLayers;
}
BENCHMARK(MeasureAnimatedFrameVersusStaticCairo)->Iterations(1)->Unit(benchmark::kMillisecond);

}

BENCHMARK_MAIN();
