#include <CoreGraphics/CGContext.h>

#include "CGContextInternal.h"

#include <algorithm>
#include <cmath>

static CGAffineTransform fromCairo(const cairo_matrix_t& m)
{
    return CGAffineTransformMake(m.xx, m.yx, m.xy, m.yy, m.x0, m.y0);
}

static cairo_matrix_t toCairo(CGAffineTransform t)
{
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    return m;
}

void CGContextImpl::applyAntialias()
{
    cairo_set_antialias(cairo.get(), state.shouldAntialias && state.allowsAntialiasing ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}

static void setSource(CGContextImpl* context, const CGColorRGBA& color)
{
    cairo_set_source_rgba(context->cairo.get(), color.red, color.green, color.blue, color.alpha * context->state.alpha);
}

void CGContextSaveGState(CGContextRef c)
{
    if (!c)
        return;
    toImpl(c)->savedStates.push_back(toImpl(c)->state);
    cairo_save(toImpl(c)->cairo.get());
}

void CGContextRestoreGState(CGContextRef c)
{
    if (!c || toImpl(c)->savedStates.empty())
        return;
    CGContextImpl* context = toImpl(c);
    context->state = context->savedStates.back();
    context->savedStates.pop_back();
    // The current path is not part of the state, in cairo as here.
    cairo_restore(context->cairo.get());
}

void CGContextTranslateCTM(CGContextRef c, CGFloat tx, CGFloat ty)
{
    if (c)
        cairo_translate(toImpl(c)->cairo.get(), tx, ty);
}

void CGContextScaleCTM(CGContextRef c, CGFloat sx, CGFloat sy)
{
    if (c && sx != 0 && sy != 0)
        cairo_scale(toImpl(c)->cairo.get(), sx, sy);
}

void CGContextRotateCTM(CGContextRef c, CGFloat angle)
{
    if (c)
        cairo_rotate(toImpl(c)->cairo.get(), angle);
}

void CGContextConcatCTM(CGContextRef c, CGAffineTransform transform)
{
    if (!c)
        return;
    cairo_matrix_t m = toCairo(transform);
    if (cairo_matrix_invert(&m) != CAIRO_STATUS_SUCCESS)
        return;
    m = toCairo(transform);
    cairo_transform(toImpl(c)->cairo.get(), &m);
}

CGAffineTransform CGContextGetCTM(CGContextRef c)
{
    if (!c)
        return CGAffineTransformIdentity;
    cairo_matrix_t m;
    cairo_get_matrix(toImpl(c)->cairo.get(), &m);
    // cairo's matrix ends in cairo's y-down pixels; flip back to device space.
    CGAffineTransform flip = CGAffineTransformMake(1, 0, 0, -1, 0, static_cast<CGFloat>(toImpl(c)->height));
    return CGAffineTransformConcat(fromCairo(m), flip);
}

CGPoint CGContextConvertPointToDeviceSpace(CGContextRef c, CGPoint point)
{
    return CGPointApplyAffineTransform(point, CGContextGetCTM(c));
}

CGPoint CGContextConvertPointToUserSpace(CGContextRef c, CGPoint point)
{
    return CGPointApplyAffineTransform(point, CGAffineTransformInvert(CGContextGetCTM(c)));
}

void CGContextSetFillColorWithColor(CGContextRef c, CGColorRef color)
{
    if (c)
        toImpl(c)->state.fill = CGColorGetRGBA(color);
}

void CGContextSetStrokeColorWithColor(CGContextRef c, CGColorRef color)
{
    if (c)
        toImpl(c)->state.stroke = CGColorGetRGBA(color);
}

static CGColorRGBA clamped(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha)
{
    return { std::clamp<CGFloat>(red, 0, 1), std::clamp<CGFloat>(green, 0, 1), std::clamp<CGFloat>(blue, 0, 1), std::clamp<CGFloat>(alpha, 0, 1) };
}

void CGContextSetRGBFillColor(CGContextRef c, CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha)
{
    if (c)
        toImpl(c)->state.fill = clamped(red, green, blue, alpha);
}

void CGContextSetRGBStrokeColor(CGContextRef c, CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha)
{
    if (c)
        toImpl(c)->state.stroke = clamped(red, green, blue, alpha);
}

void CGContextSetGrayFillColor(CGContextRef c, CGFloat gray, CGFloat alpha)
{
    CGContextSetRGBFillColor(c, gray, gray, gray, alpha);
}

void CGContextSetGrayStrokeColor(CGContextRef c, CGFloat gray, CGFloat alpha)
{
    CGContextSetRGBStrokeColor(c, gray, gray, gray, alpha);
}

void CGContextSetAlpha(CGContextRef c, CGFloat alpha)
{
    if (c)
        toImpl(c)->state.alpha = std::clamp<CGFloat>(alpha, 0, 1);
}

static cairo_operator_t cairoOperator(CGBlendMode mode)
{
    switch (mode) {
    case kCGBlendModeNormal:
        return CAIRO_OPERATOR_OVER;
    case kCGBlendModeMultiply:
        return CAIRO_OPERATOR_MULTIPLY;
    case kCGBlendModeScreen:
        return CAIRO_OPERATOR_SCREEN;
    case kCGBlendModeOverlay:
        return CAIRO_OPERATOR_OVERLAY;
    case kCGBlendModeClear:
        return CAIRO_OPERATOR_CLEAR;
    case kCGBlendModeCopy:
        return CAIRO_OPERATOR_SOURCE;
    case kCGBlendModeSourceIn:
        return CAIRO_OPERATOR_IN;
    case kCGBlendModeSourceOut:
        return CAIRO_OPERATOR_OUT;
    case kCGBlendModeSourceAtop:
        return CAIRO_OPERATOR_ATOP;
    case kCGBlendModeDestinationOver:
        return CAIRO_OPERATOR_DEST_OVER;
    case kCGBlendModeDestinationIn:
        return CAIRO_OPERATOR_DEST_IN;
    case kCGBlendModeDestinationOut:
        return CAIRO_OPERATOR_DEST_OUT;
    case kCGBlendModeDestinationAtop:
        return CAIRO_OPERATOR_DEST_ATOP;
    case kCGBlendModeXOR:
        return CAIRO_OPERATOR_XOR;
    case kCGBlendModePlusLighter:
        return CAIRO_OPERATOR_ADD;
    }
    return CAIRO_OPERATOR_OVER;
}

void CGContextSetBlendMode(CGContextRef c, CGBlendMode mode)
{
    if (c)
        cairo_set_operator(toImpl(c)->cairo.get(), cairoOperator(mode));
}

void CGContextSetLineWidth(CGContextRef c, CGFloat width)
{
    if (c && width >= 0)
        cairo_set_line_width(toImpl(c)->cairo.get(), width);
}

void CGContextSetLineCap(CGContextRef c, CGLineCap cap)
{
    if (!c)
        return;
    cairo_line_cap_t value = cap == kCGLineCapRound ? CAIRO_LINE_CAP_ROUND : cap == kCGLineCapSquare ? CAIRO_LINE_CAP_SQUARE : CAIRO_LINE_CAP_BUTT;
    cairo_set_line_cap(toImpl(c)->cairo.get(), value);
}

void CGContextSetLineJoin(CGContextRef c, CGLineJoin join)
{
    if (!c)
        return;
    cairo_line_join_t value = join == kCGLineJoinRound ? CAIRO_LINE_JOIN_ROUND : join == kCGLineJoinBevel ? CAIRO_LINE_JOIN_BEVEL : CAIRO_LINE_JOIN_MITER;
    cairo_set_line_join(toImpl(c)->cairo.get(), value);
}

void CGContextSetMiterLimit(CGContextRef c, CGFloat limit)
{
    if (c)
        cairo_set_miter_limit(toImpl(c)->cairo.get(), limit);
}

void CGContextSetLineDash(CGContextRef c, CGFloat phase, const CGFloat* lengths, size_t count)
{
    if (!c)
        return;
    std::vector<double> dashes;
    for (size_t i = 0; lengths && i < count; ++i) {
        // Negative lengths make no pattern, as all-zero ones do.
        if (lengths[i] < 0)
            return cairo_set_dash(toImpl(c)->cairo.get(), nullptr, 0, 0);
        dashes.push_back(lengths[i]);
    }
    bool allZero = std::all_of(dashes.begin(), dashes.end(), [](double length) { return length == 0; });
    if (dashes.empty() || allZero)
        return cairo_set_dash(toImpl(c)->cairo.get(), nullptr, 0, 0);
    cairo_set_dash(toImpl(c)->cairo.get(), dashes.data(), static_cast<int>(dashes.size()), phase);
}

void CGContextSetShouldAntialias(CGContextRef c, bool shouldAntialias)
{
    if (!c)
        return;
    toImpl(c)->state.shouldAntialias = shouldAntialias;
    toImpl(c)->applyAntialias();
}

void CGContextSetAllowsAntialiasing(CGContextRef c, bool allowsAntialiasing)
{
    if (!c)
        return;
    toImpl(c)->state.allowsAntialiasing = allowsAntialiasing;
    toImpl(c)->applyAntialias();
}

void CGContextSetInterpolationQuality(CGContextRef c, CGInterpolationQuality quality)
{
    if (c)
        toImpl(c)->state.interpolation = quality;
}

CGInterpolationQuality CGContextGetInterpolationQuality(CGContextRef c)
{
    return c ? toImpl(c)->state.interpolation : kCGInterpolationDefault;
}

// MARK: - Paths

void CGContextBeginPath(CGContextRef c)
{
    if (c)
        cairo_new_path(toImpl(c)->cairo.get());
}

void CGContextMoveToPoint(CGContextRef c, CGFloat x, CGFloat y)
{
    if (c)
        cairo_move_to(toImpl(c)->cairo.get(), x, y);
}

void CGContextAddLineToPoint(CGContextRef c, CGFloat x, CGFloat y)
{
    if (c)
        cairo_line_to(toImpl(c)->cairo.get(), x, y);
}

void CGContextAddCurveToPoint(CGContextRef c, CGFloat cp1x, CGFloat cp1y, CGFloat cp2x, CGFloat cp2y, CGFloat x, CGFloat y)
{
    if (c)
        cairo_curve_to(toImpl(c)->cairo.get(), cp1x, cp1y, cp2x, cp2y, x, y);
}

void CGContextAddQuadCurveToPoint(CGContextRef c, CGFloat cpx, CGFloat cpy, CGFloat x, CGFloat y)
{
    if (!c)
        return;
    cairo_t* cr = toImpl(c)->cairo.get();
    double x0 = cpx, y0 = cpy;
    if (cairo_has_current_point(cr))
        cairo_get_current_point(cr, &x0, &y0);
    else
        cairo_move_to(cr, cpx, cpy);
    // The cubic with the same shape: controls two thirds towards the
    // quadratic control point.
    cairo_curve_to(cr, x0 + 2.0 / 3 * (cpx - x0), y0 + 2.0 / 3 * (cpy - y0), x + 2.0 / 3 * (cpx - x), y + 2.0 / 3 * (cpy - y), x, y);
}

void CGContextAddPath(CGContextRef c, CGPathRef path)
{
    if (!c || !path)
        return;
    cairo_t* cr = toImpl(c)->cairo.get();
    for (const auto& element : toImpl(path)->elements) {
        const CGPoint* p = element.points;
        switch (element.type) {
        case kCGPathElementMoveToPoint:
            cairo_move_to(cr, p[0].x, p[0].y);
            break;
        case kCGPathElementAddLineToPoint:
            cairo_line_to(cr, p[0].x, p[0].y);
            break;
        case kCGPathElementAddQuadCurveToPoint:
            CGContextAddQuadCurveToPoint(c, p[0].x, p[0].y, p[1].x, p[1].y);
            break;
        case kCGPathElementAddCurveToPoint:
            cairo_curve_to(cr, p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y);
            break;
        case kCGPathElementCloseSubpath:
            cairo_close_path(cr);
            break;
        }
    }
}

void CGContextAddArc(CGContextRef c, CGFloat x, CGFloat y, CGFloat radius, CGFloat startAngle, CGFloat endAngle, int clockwise)
{
    if (!c)
        return;
    // Built as a path so that contexts and paths agree on every arc.
    CGPathImpl arc;
    cairo_t* cr = toImpl(c)->cairo.get();
    if (cairo_has_current_point(cr)) {
        double cx, cy;
        cairo_get_current_point(cr, &cx, &cy);
        arc.moveTo(CGPointMake(cx, cy));
    }
    CGPathImplAddArc(arc, nullptr, CGPointMake(x, y), radius, startAngle, endAngle, clockwise);
    if (!arc.elements.empty() && cairo_has_current_point(cr))
        arc.elements.erase(arc.elements.begin());
    CGContextAddPath(c, &arc);
}

void CGContextAddRect(CGContextRef c, CGRect rect)
{
    if (c)
        cairo_rectangle(toImpl(c)->cairo.get(), rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
}

void CGContextAddEllipseInRect(CGContextRef c, CGRect rect)
{
    if (!c)
        return;
    Ref<CGPath> path = CGPathCreateWithEllipseInRect(rect, nullptr);
    CGContextAddPath(c, path.get());
}

void CGContextClosePath(CGContextRef c)
{
    if (c)
        cairo_close_path(toImpl(c)->cairo.get());
}

bool CGContextIsPathEmpty(CGContextRef c)
{
    if (!c)
        return true;
    cairo_path_t* path = cairo_copy_path(toImpl(c)->cairo.get());
    bool empty = path->num_data == 0;
    cairo_path_destroy(path);
    return empty;
}

CGPoint CGContextGetPathCurrentPoint(CGContextRef c)
{
    if (!c || !cairo_has_current_point(toImpl(c)->cairo.get()))
        return CGPointZero;
    double x, y;
    cairo_get_current_point(toImpl(c)->cairo.get(), &x, &y);
    return CGPointMake(x, y);
}

// MARK: - Drawing

static void fill(CGContextImpl* context, cairo_fill_rule_t rule, bool preserve)
{
    cairo_t* cr = context->cairo.get();
    setSource(context, context->state.fill);
    cairo_set_fill_rule(cr, rule);
    if (preserve)
        cairo_fill_preserve(cr);
    else
        cairo_fill(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
}

static void stroke(CGContextImpl* context)
{
    setSource(context, context->state.stroke);
    cairo_stroke(context->cairo.get());
}

void CGContextDrawPath(CGContextRef c, CGPathDrawingMode mode)
{
    if (!c)
        return;
    CGContextImpl* context = toImpl(c);
    context->drawWithShadow([&] {
        switch (mode) {
        case kCGPathFill:
            fill(context, CAIRO_FILL_RULE_WINDING, false);
            break;
        case kCGPathEOFill:
            fill(context, CAIRO_FILL_RULE_EVEN_ODD, false);
            break;
        case kCGPathStroke:
            stroke(context);
            break;
        case kCGPathFillStroke:
            fill(context, CAIRO_FILL_RULE_WINDING, true);
            stroke(context);
            break;
        case kCGPathEOFillStroke:
            fill(context, CAIRO_FILL_RULE_EVEN_ODD, true);
            stroke(context);
            break;
        }
    });
}

void CGContextFillPath(CGContextRef c)
{
    CGContextDrawPath(c, kCGPathFill);
}

void CGContextEOFillPath(CGContextRef c)
{
    CGContextDrawPath(c, kCGPathEOFill);
}

void CGContextStrokePath(CGContextRef c)
{
    CGContextDrawPath(c, kCGPathStroke);
}

void CGContextFillRect(CGContextRef c, CGRect rect)
{
    CGContextFillRects(c, &rect, 1);
}

void CGContextFillRects(CGContextRef c, const CGRect* rects, size_t count)
{
    if (!c)
        return;
    CGContextBeginPath(c);
    for (size_t i = 0; i < count; ++i)
        CGContextAddRect(c, rects[i]);
    CGContextFillPath(c);
}

void CGContextStrokeRect(CGContextRef c, CGRect rect)
{
    if (!c)
        return;
    CGContextBeginPath(c);
    CGContextAddRect(c, rect);
    CGContextStrokePath(c);
}

void CGContextStrokeRectWithWidth(CGContextRef c, CGRect rect, CGFloat width)
{
    if (!c)
        return;
    cairo_t* cr = toImpl(c)->cairo.get();
    double saved = cairo_get_line_width(cr);
    cairo_set_line_width(cr, width);
    CGContextStrokeRect(c, rect);
    cairo_set_line_width(cr, saved);
}

void CGContextClearRect(CGContextRef c, CGRect rect)
{
    if (!c)
        return;
    cairo_t* cr = toImpl(c)->cairo.get();
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_fill(cr);
    cairo_restore(cr);
    toImpl(c)->didDraw();
}

void CGContextFillEllipseInRect(CGContextRef c, CGRect rect)
{
    CGContextBeginPath(c);
    CGContextAddEllipseInRect(c, rect);
    CGContextFillPath(c);
}

void CGContextStrokeEllipseInRect(CGContextRef c, CGRect rect)
{
    CGContextBeginPath(c);
    CGContextAddEllipseInRect(c, rect);
    CGContextStrokePath(c);
}

void CGContextStrokeLineSegments(CGContextRef c, const CGPoint* points, size_t count)
{
    if (!c)
        return;
    CGContextBeginPath(c);
    for (size_t i = 0; i + 1 < count; i += 2) {
        CGContextMoveToPoint(c, points[i].x, points[i].y);
        CGContextAddLineToPoint(c, points[i + 1].x, points[i + 1].y);
    }
    CGContextStrokePath(c);
}

void CGContextClip(CGContextRef c)
{
    if (c)
        cairo_clip(toImpl(c)->cairo.get());
}

void CGContextEOClip(CGContextRef c)
{
    if (!c)
        return;
    cairo_t* cr = toImpl(c)->cairo.get();
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_clip(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
}

void CGContextClipToRect(CGContextRef c, CGRect rect)
{
    if (!c)
        return;
    // Keeps the current path.
    cairo_t* cr = toImpl(c)->cairo.get();
    cairo_path_t* path = cairo_copy_path(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    cairo_clip(cr);
    cairo_append_path(cr, path);
    cairo_path_destroy(path);
}

CGRect CGContextGetClipBoundingBox(CGContextRef c)
{
    if (!c)
        return CGRectNull;
    double x1, y1, x2, y2;
    cairo_clip_extents(toImpl(c)->cairo.get(), &x1, &y1, &x2, &y2);
    return CGRectStandardize(CGRectMake(x1, y1, x2 - x1, y2 - y1));
}

static cairo_filter_t cairoFilter(CGInterpolationQuality quality)
{
    switch (quality) {
    case kCGInterpolationNone:
        return CAIRO_FILTER_NEAREST;
    case kCGInterpolationLow:
        return CAIRO_FILTER_FAST;
    case kCGInterpolationDefault:
    case kCGInterpolationMedium:
        return CAIRO_FILTER_GOOD;
    case kCGInterpolationHigh:
        return CAIRO_FILTER_BEST;
    }
    return CAIRO_FILTER_GOOD;
}

void CGContextDrawImage(CGContextRef c, CGRect rect, CGImageRef image)
{
    if (!c || !image)
        return;
    rect = CGRectStandardize(rect);
    if (CGRectIsEmpty(rect))
        return;
    CGContextImpl* context = toImpl(c);
    CGImageImpl* source = toImpl(image);
    cairo_t* cr = context->cairo.get();
    CairoSurfacePtr surface = source->makeSurface();
    CairoPatternPtr pattern(cairo_pattern_create_for_surface(surface.get()));
    // User space to image pixels, with the image's first row at the
    // rectangle's maximum y.
    double sx = source->width() / rect.size.width;
    double sy = source->height() / rect.size.height;
    cairo_matrix_t m;
    cairo_matrix_init(&m, sx, 0, 0, -sy, -rect.origin.x * sx, (rect.origin.y + rect.size.height) * sy);
    cairo_pattern_set_matrix(pattern.get(), &m);
    cairo_pattern_set_extend(pattern.get(), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pattern.get(), cairoFilter(context->state.interpolation));

    cairo_path_t* path = cairo_copy_path(cr);
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    cairo_clip(cr);
    context->drawWithShadow([&] {
        cairo_set_source(cr, pattern.get());
        cairo_paint_with_alpha(cr, context->state.alpha);
    });
    cairo_restore(cr);
    cairo_new_path(cr);
    cairo_append_path(cr, path);
    cairo_path_destroy(path);
}

static void addStops(cairo_pattern_t* pattern, CGGradientImpl* gradient)
{
    for (const auto& stop : gradient->stops)
        cairo_pattern_add_color_stop_rgba(pattern, stop.location, stop.color.red, stop.color.green, stop.color.blue, stop.color.alpha);
}

static void paintGradient(CGContextImpl* context, cairo_pattern_t* pattern)
{
    cairo_t* cr = context->cairo.get();
    cairo_path_t* path = cairo_copy_path(cr);
    context->drawWithShadow([&] {
        cairo_set_source(cr, pattern);
        cairo_paint_with_alpha(cr, context->state.alpha);
    });
    cairo_new_path(cr);
    cairo_append_path(cr, path);
    cairo_path_destroy(path);
}

void CGContextDrawLinearGradient(CGContextRef c, CGGradientRef gradient, CGPoint startPoint, CGPoint endPoint, CGGradientDrawingOptions options)
{
    if (!c || !gradient)
        return;
    CGContextImpl* context = toImpl(c);
    cairo_t* cr = context->cairo.get();
    CairoPatternPtr pattern(cairo_pattern_create_linear(startPoint.x, startPoint.y, endPoint.x, endPoint.y));
    addStops(pattern.get(), toImpl(gradient));
    bool before = options & kCGGradientDrawsBeforeStartLocation;
    bool after = options & kCGGradientDrawsAfterEndLocation;
    cairo_pattern_set_extend(pattern.get(), before || after ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_NONE);
    cairo_save(cr);
    if (before != after) {
        // Padding on one side only: clip away the half-plane of the other.
        double dx = endPoint.x - startPoint.x, dy = endPoint.y - startPoint.y;
        double length = std::hypot(dx, dy);
        if (length > 0) {
            double ux = dx / length, uy = dy / length;
            const double far = 1e6;
            CGPoint edge = before ? endPoint : startPoint;
            double direction = before ? -1 : 1;
            cairo_new_path(cr);
            cairo_move_to(cr, edge.x - uy * far, edge.y + ux * far);
            cairo_line_to(cr, edge.x + uy * far, edge.y - ux * far);
            cairo_line_to(cr, edge.x + uy * far + direction * ux * far, edge.y - ux * far + direction * uy * far);
            cairo_line_to(cr, edge.x - uy * far + direction * ux * far, edge.y + ux * far + direction * uy * far);
            cairo_close_path(cr);
            cairo_clip(cr);
        }
    }
    paintGradient(context, pattern.get());
    cairo_restore(cr);
}

void CGContextDrawRadialGradient(CGContextRef c, CGGradientRef gradient, CGPoint startCenter, CGFloat startRadius, CGPoint endCenter, CGFloat endRadius, CGGradientDrawingOptions options)
{
    if (!c || !gradient)
        return;
    CairoPatternPtr pattern(cairo_pattern_create_radial(startCenter.x, startCenter.y, startRadius, endCenter.x, endCenter.y, endRadius));
    addStops(pattern.get(), toImpl(gradient));
    // Padding applies to both ends together here.
    bool pad = options & (kCGGradientDrawsBeforeStartLocation | kCGGradientDrawsAfterEndLocation);
    cairo_pattern_set_extend(pattern.get(), pad ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_NONE);
    paintGradient(toImpl(c), pattern.get());
}

void CGContextBeginTransparencyLayer(CGContextRef c, const void*)
{
    if (!c)
        return;
    CGContextImpl* context = toImpl(c);
    context->transparencyLayerAlphas.push_back(context->state.alpha);
    CGContextSaveGState(c);
    cairo_push_group(context->cairo.get());
    context->state.alpha = 1;
}

void CGContextEndTransparencyLayer(CGContextRef c)
{
    if (!c || toImpl(c)->transparencyLayerAlphas.empty())
        return;
    CGContextImpl* context = toImpl(c);
    CGFloat alpha = context->transparencyLayerAlphas.back();
    context->transparencyLayerAlphas.pop_back();
    cairo_t* cr = context->cairo.get();
    CairoPatternPtr group(cairo_pop_group(cr));
    // The group is painted under the state of the begin (its clip included).
    CGContextRestoreGState(c);
    cairo_set_source(cr, group.get());
    cairo_paint_with_alpha(cr, alpha);
    context->didDraw();
}

void CGContextFlush(CGContextRef c)
{
    if (c)
        toImpl(c)->didDraw();
}

void CGContextSynchronize(CGContextRef c)
{
    CGContextFlush(c);
}
