// CGContextInternal.h: the bitmap context behind CGContextRef. Private.
#pragma once

#include "CGInternal.h"
#include "CGPixelLayout.h"

#include <optional>

class CGContextImpl final : public CGContext {
public:
    // How the pixels reach `data`: cairo draws in place for its own layouts,
    // else into a shadow surface copied out after each drawing.
    enum class Storage { NativeARGB, NativeRGB, Converted32, Gray8, AlphaOnly };

    struct State {
        CGColorRGBA fill { 0, 0, 0, 1 };
        CGColorRGBA stroke { 0, 0, 0, 1 };
        CGFloat alpha { 1 };
        CGInterpolationQuality interpolation { kCGInterpolationDefault };
        bool shouldAntialias { true };
        bool allowsAntialiasing { true };
        Ref<CGFont> font;
        CGFloat fontSize { 0 };
        CGTextDrawingMode textDrawingMode { kCGTextFill };
        bool hasShadow { false };
        CGSize shadowOffset { 0, 0 };
        CGFloat shadowBlur { 0 };
        CGColorRGBA shadowColor;
    };

    CGContextImpl() = default;

    size_t width { 0 };
    size_t height { 0 };
    size_t bitsPerPixel { 0 };
    size_t bytesPerRow { 0 };
    Ref<CGColorSpace> space;
    CGBitmapInfo bitmapInfo { 0 };
    uint8_t* data { nullptr };
    std::vector<uint8_t> ownedData;
    Storage storage { Storage::NativeARGB };
    CGPixelLayout layout { CGPixelLayout::native(true) };
    std::vector<uint8_t> shadow;
    size_t shadowStride { 0 };

    CairoSurfacePtr surface;
    CairoPtr cairo;
    State state;
    std::vector<State> savedStates;
    // Not part of the graphics state, as on the platform.
    CGAffineTransform textMatrix { CGAffineTransformIdentity };
    // Alphas of the open transparency layers, innermost last.
    std::vector<CGFloat> transparencyLayerAlphas;

    // Moves shadow pixels into `data`; called after every drawing.
    void didDraw();
    // Reads `data` into the shadow surface (when made over given pixels).
    void loadShadow();
    void applyAntialias();

    // Runs `draw` (cairo drawing in user space), casting the state's shadow
    // when there is one, then moves the pixels out.
    template<class Draw>
    void drawWithShadow(const Draw& draw)
    {
        if (!state.hasShadow) {
            draw();
            didDraw();
            return;
        }
        cairo_push_group(cairo.get());
        draw();
        CairoPatternPtr group(cairo_pop_group(cairo.get()));
        paintWithShadow(group.get());
        didDraw();
    }
    // Paints the group's shadow, then the group.
    void paintWithShadow(cairo_pattern_t* group);
};

inline CGContextImpl* toImpl(CGContextRef context) { return static_cast<CGContextImpl*>(context); }
