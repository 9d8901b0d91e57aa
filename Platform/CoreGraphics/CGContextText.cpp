// CGContextText.cpp: glyph drawing and shadows of CGContext.
#include <CoreGraphics/CGContext.h>

#include "CGContextInternal.h"

#include <algorithm>
#include <cmath>
#include <vector>

void CGContextSetFont(CGContextRef c, CGFontRef font)
{
    if (c)
        toImpl(c)->state.font = font;
}

void CGContextSetFontSize(CGContextRef c, CGFloat size)
{
    if (c)
        toImpl(c)->state.fontSize = size;
}

void CGContextSetTextMatrix(CGContextRef c, CGAffineTransform transform)
{
    if (c)
        toImpl(c)->textMatrix = transform;
}

CGAffineTransform CGContextGetTextMatrix(CGContextRef c)
{
    return c ? toImpl(c)->textMatrix : CGAffineTransformIdentity;
}

void CGContextSetTextPosition(CGContextRef c, CGFloat x, CGFloat y)
{
    if (!c)
        return;
    toImpl(c)->textMatrix.tx = x;
    toImpl(c)->textMatrix.ty = y;
}

CGPoint CGContextGetTextPosition(CGContextRef c)
{
    return c ? CGPointMake(toImpl(c)->textMatrix.tx, toImpl(c)->textMatrix.ty) : CGPointZero;
}

void CGContextSetTextDrawingMode(CGContextRef c, CGTextDrawingMode mode)
{
    if (c)
        toImpl(c)->state.textDrawingMode = mode;
}

static cairo_font_options_t* unhintedOptions()
{
    static cairo_font_options_t* const options = [] {
        cairo_font_options_t* made = cairo_font_options_create();
        cairo_font_options_set_hint_style(made, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(made, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_antialias(made, CAIRO_ANTIALIAS_GRAY);
        return made;
    }();
    return options;
}

void CGContextShowGlyphsAtPositions(CGContextRef c, const CGGlyph* glyphs, const CGPoint* positions, size_t count)
{
    if (!c || !glyphs || !positions || !count)
        return;
    CGContextImpl* context = toImpl(c);
    CGFontImpl* font = context->state.font ? toImpl(context->state.font.get()) : nullptr;
    CGTextDrawingMode mode = context->state.textDrawingMode;
    if (!font || mode == kCGTextInvisible || mode == kCGTextClip || context->state.fontSize == 0)
        return;
    cairo_t* cr = context->cairo.get();
    const CGAffineTransform& text = context->textMatrix;
    // The glyph outline goes through the text matrix (without its
    // translation) and the size; cairo's glyphs are y-down, ours y-up.
    cairo_matrix_t fontMatrix;
    CGFloat size = context->state.fontSize;
    cairo_matrix_init(&fontMatrix, text.a * size, text.b * size, -text.c * size, -text.d * size, 0, 0);
    cairo_matrix_t ctm;
    cairo_get_matrix(cr, &ctm);
    cairo_scaled_font_t* scaled = cairo_scaled_font_create(font->cairoFace(), &fontMatrix, &ctm, unhintedOptions());
    if (cairo_scaled_font_status(scaled) != CAIRO_STATUS_SUCCESS) {
        cairo_scaled_font_destroy(scaled);
        return;
    }
    std::vector<cairo_glyph_t> cairoGlyphs(count);
    for (size_t i = 0; i < count; ++i) {
        CGPoint user = CGPointApplyAffineTransform(positions[i], text);
        cairoGlyphs[i] = { glyphs[i], user.x, user.y };
    }
    bool fills = mode == kCGTextFill || mode == kCGTextFillStroke || mode == kCGTextFillClip || mode == kCGTextFillStrokeClip;
    bool strokes = mode == kCGTextStroke || mode == kCGTextFillStroke || mode == kCGTextStrokeClip || mode == kCGTextFillStrokeClip;
    const CGContextImpl::State& state = context->state;
    context->drawWithShadow([&] {
        cairo_path_t* path = cairo_copy_path(cr);
        cairo_new_path(cr);
        cairo_set_scaled_font(cr, scaled);
        if (fills) {
            cairo_set_source_rgba(cr, state.fill.red, state.fill.green, state.fill.blue, state.fill.alpha * state.alpha);
            cairo_show_glyphs(cr, cairoGlyphs.data(), static_cast<int>(count));
        }
        if (strokes) {
            cairo_glyph_path(cr, cairoGlyphs.data(), static_cast<int>(count));
            cairo_set_source_rgba(cr, state.stroke.red, state.stroke.green, state.stroke.blue, state.stroke.alpha * state.alpha);
            cairo_stroke(cr);
        }
        cairo_new_path(cr);
        cairo_append_path(cr, path);
        cairo_path_destroy(path);
    });
    cairo_scaled_font_destroy(scaled);
}

// MARK: - Shadows

void CGContextSetShadowWithColor(CGContextRef c, CGSize offset, CGFloat blur, CGColorRef color)
{
    if (!c)
        return;
    CGContextImpl::State& state = toImpl(c)->state;
    state.shadowOffset = offset;
    state.shadowBlur = std::max<CGFloat>(blur, 0);
    state.shadowColor = CGColorGetRGBA(color);
    state.hasShadow = state.shadowColor.alpha > 0 && (offset.width != 0 || offset.height != 0 || blur > 0);
}

void CGContextSetShadow(CGContextRef c, CGSize offset, CGFloat blur)
{
    if (!c)
        return;
    CGContextImpl::State& state = toImpl(c)->state;
    state.shadowOffset = offset;
    state.shadowBlur = std::max<CGFloat>(blur, 0);
    state.shadowColor = { 0, 0, 0, CGFloat(1.0 / 3) };
    state.hasShadow = offset.width != 0 || offset.height != 0 || blur > 0;
}

// One pass of a box blur of radius r along rows (or columns), in place.
static void boxBlur(std::vector<float>& values, int width, int height, int radius, bool alongRows)
{
    if (radius <= 0)
        return;
    int length = alongRows ? width : height;
    int lines = alongRows ? height : width;
    std::vector<float> line(static_cast<size_t>(length));
    float scale = 1.0f / float(2 * radius + 1);
    for (int l = 0; l < lines; ++l) {
        auto at = [&](int i) -> float& { return alongRows ? values[size_t(l) * size_t(width) + size_t(i)] : values[size_t(i) * size_t(width) + size_t(l)]; };
        float sum = 0;
        for (int i = -radius; i <= radius; ++i)
            sum += (i >= 0 && i < length) ? at(i) : 0;
        for (int i = 0; i < length; ++i) {
            line[size_t(i)] = sum * scale;
            int out = i - radius;
            int in = i + radius + 1;
            sum += (in < length ? at(in) : 0) - (out >= 0 ? at(out) : 0);
        }
        for (int i = 0; i < length; ++i)
            at(i) = line[size_t(i)];
    }
}

void CGContextImpl::paintWithShadow(cairo_pattern_t* group)
{
    cairo_t* cr = cairo.get();
    cairo_surface_t* groupSurface = nullptr;
    if (cairo_pattern_get_surface(group, &groupSurface) != CAIRO_STATUS_SUCCESS || cairo_surface_get_type(groupSurface) != CAIRO_SURFACE_TYPE_IMAGE) {
        cairo_set_source(cr, group);
        cairo_paint(cr);
        return;
    }
    cairo_surface_flush(groupSurface);
    int width = cairo_image_surface_get_width(groupSurface);
    int height = cairo_image_surface_get_height(groupSurface);
    int stride = cairo_image_surface_get_stride(groupSurface);
    const uint8_t* pixels = cairo_image_surface_get_data(groupSurface);
    cairo_format_t format = cairo_image_surface_get_format(groupSurface);
    double deviceX = 0, deviceY = 0;
    cairo_surface_get_device_offset(groupSurface, &deviceX, &deviceY);

    // A blur of b spreads over about b pixels: three box passes of radius
    // b / 3 each approximate a Gaussian of that reach.
    int radius = static_cast<int>(std::lround(state.shadowBlur / 3));
    int pad = 3 * radius;
    int maskWidth = width + 2 * pad;
    int maskHeight = height + 2 * pad;
    std::vector<float> alpha(size_t(maskWidth) * size_t(maskHeight), 0);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = pixels + size_t(y) * size_t(stride);
        for (int x = 0; x < width; ++x) {
            uint8_t a = format == CAIRO_FORMAT_A8 ? row[x] : format == CAIRO_FORMAT_RGB24 ? 255 : row[x * 4 + (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? 3 : 0)];
            alpha[size_t(y + pad) * size_t(maskWidth) + size_t(x + pad)] = a;
        }
    }
    for (int pass = 0; pass < 3; ++pass) {
        boxBlur(alpha, maskWidth, maskHeight, radius, true);
        boxBlur(alpha, maskWidth, maskHeight, radius, false);
    }
    CairoSurfacePtr mask(cairo_image_surface_create(CAIRO_FORMAT_A8, maskWidth, maskHeight));
    if (cairo_surface_status(mask.get()) == CAIRO_STATUS_SUCCESS) {
        uint8_t* maskPixels = cairo_image_surface_get_data(mask.get());
        int maskStride = cairo_image_surface_get_stride(mask.get());
        for (int y = 0; y < maskHeight; ++y) {
            for (int x = 0; x < maskWidth; ++x)
                maskPixels[size_t(y) * size_t(maskStride) + size_t(x)] = static_cast<uint8_t>(std::clamp(alpha[size_t(y) * size_t(maskWidth) + size_t(x)] + 0.5f, 0.0f, 255.0f));
        }
        cairo_surface_mark_dirty(mask.get());
        // Device pixels (cairo's are y-down, like the picture's rows).
        cairo_save(cr);
        cairo_identity_matrix(cr);
        const CGColorRGBA& color = state.shadowColor;
        cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
        cairo_mask_surface(cr, mask.get(), -deviceX - pad + state.shadowOffset.width, -deviceY - pad + state.shadowOffset.height);
        cairo_restore(cr);
    }
    cairo_set_source(cr, group);
    cairo_paint(cr);
}
