#include <QuartzCore/CALayerRenderer.h>

#include "CABlur.h"
#include "CALayerInternal.h"

#include <QuartzCore/CABase.h>
#include <QuartzCore/CALayer.h>
#include <QuartzCore/CATransition.h>

#include <CoreGraphics/CGBitmapContext.h>
#include <Foundation/NSData.h>
#include <Foundation/NSString.h>
#include <ImageIO/CGImageDestination.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// One drawing of a tree: which values, at what time, at what device scale.
struct RenderPass {
    CALayerRenderer::Tree tree;
    CFTimeInterval mediaTime;
    CGFloat deviceScale;
};

// The values drawn for a layer: the model's, or a presentation copy's.
Ref<CALayer> valuesOf(CALayer* layer, const RenderPass& pass)
{
    if (pass.tree == CALayerRenderer::Tree::Presentation && layer->hasAnimations())
        return layer->presentationLayerAtTime(pass.mediaTime);
    return Ref<CALayer>(layer);
}

Ref<CGContext> makeBitmap(size_t width, size_t height)
{
    Ref<CGColorSpace> rgb = CGColorSpaceCreateDeviceRGB();
    return CGBitmapContextCreate(nullptr, width, height, 8, width * 4, rgb.get(), kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
}

}

static void addBoundsPath(CGContextRef context, const CALayer* layer)
{
    CAAddRoundedRect(context, layer->bounds(), layer->cornerRadius());
}

static bool isGravity(NSString* gravity, NSString* name)
{
    return gravity && gravity->isEqualToString(name);
}

// Where the contents image goes in the bounds. Layer space is y-down on
// screen, and "bottom" gravities sit at its minimum y, as on the platform.
static CGRect contentsFrame(const CALayer* layer, CGSize imageSize)
{
    CGRect bounds = CGRectStandardize(layer->bounds());
    NSString* gravity = layer->contentsGravity();
    if (!gravity || isGravity(gravity, kCAGravityResize))
        return bounds;
    if (isGravity(gravity, kCAGravityResizeAspect) || isGravity(gravity, kCAGravityResizeAspectFill)) {
        if (imageSize.width <= 0 || imageSize.height <= 0)
            return bounds;
        CGFloat sx = bounds.size.width / imageSize.width;
        CGFloat sy = bounds.size.height / imageSize.height;
        CGFloat scale = isGravity(gravity, kCAGravityResizeAspect) ? std::min(sx, sy) : std::max(sx, sy);
        CGSize size = CGSizeMake(imageSize.width * scale, imageSize.height * scale);
        return CGRectMake(CGRectGetMidX(bounds) - size.width / 2, CGRectGetMidY(bounds) - size.height / 2, size.width, size.height);
    }
    CGFloat x = CGRectGetMidX(bounds) - imageSize.width / 2;
    CGFloat y = CGRectGetMidY(bounds) - imageSize.height / 2;
    if (isGravity(gravity, kCAGravityLeft) || isGravity(gravity, kCAGravityTopLeft) || isGravity(gravity, kCAGravityBottomLeft))
        x = CGRectGetMinX(bounds);
    if (isGravity(gravity, kCAGravityRight) || isGravity(gravity, kCAGravityTopRight) || isGravity(gravity, kCAGravityBottomRight))
        x = CGRectGetMaxX(bounds) - imageSize.width;
    if (isGravity(gravity, kCAGravityBottom) || isGravity(gravity, kCAGravityBottomLeft) || isGravity(gravity, kCAGravityBottomRight))
        y = CGRectGetMinY(bounds);
    if (isGravity(gravity, kCAGravityTop) || isGravity(gravity, kCAGravityTopLeft) || isGravity(gravity, kCAGravityTopRight))
        y = CGRectGetMaxY(bounds) - imageSize.height;
    return CGRectMake(x, y, imageSize.width, imageSize.height);
}

// Draws an image with its top row at the rectangle's minimum y, as a y-down
// space shows it upright.
static void drawImageUpright(CGContextRef context, CGRect rect, CGImageRef image)
{
    CGContextSaveGState(context);
    CGContextTranslateCTM(context, 0, CGRectGetMinY(rect) + CGRectGetMaxY(rect));
    CGContextScaleCTM(context, 1, -1);
    CGContextDrawImage(context, rect, image);
    CGContextRestoreGState(context);
}

// The image stretched into `frame` about its middle `center` (unit
// coordinates, top-left origin): the corners keep their size, the edges
// stretch along themselves and the middle both ways. Edges that do not fit
// shrink in proportion.
static void drawStretched(CGContextRef context, CGRect frame, CGImageRef image, CGRect center, CGFloat scale)
{
    CGFloat width = CGImageGetWidth(image), height = CGImageGetHeight(image);
    CGFloat sourceX[4] = { 0, center.origin.x * width, (center.origin.x + center.size.width) * width, width };
    CGFloat sourceY[4] = { 0, center.origin.y * height, (center.origin.y + center.size.height) * height, height };
    CGFloat left = sourceX[1] / scale, right = (width - sourceX[2]) / scale;
    CGFloat top = sourceY[1] / scale, bottom = (height - sourceY[2]) / scale;
    CGFloat shrinkX = left + right > frame.size.width && left + right > 0 ? frame.size.width / (left + right) : 1;
    CGFloat shrinkY = top + bottom > frame.size.height && top + bottom > 0 ? frame.size.height / (top + bottom) : 1;
    left *= shrinkX;
    right *= shrinkX;
    top *= shrinkY;
    bottom *= shrinkY;
    CGFloat destinationX[4] = { CGRectGetMinX(frame), CGRectGetMinX(frame) + left, CGRectGetMaxX(frame) - right, CGRectGetMaxX(frame) };
    CGFloat destinationY[4] = { CGRectGetMinY(frame), CGRectGetMinY(frame) + top, CGRectGetMaxY(frame) - bottom, CGRectGetMaxY(frame) };
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            CGRect source = CGRectMake(sourceX[column], sourceY[row], sourceX[column + 1] - sourceX[column], sourceY[row + 1] - sourceY[row]);
            CGRect destination = CGRectMake(destinationX[column], destinationY[row], destinationX[column + 1] - destinationX[column], destinationY[row + 1] - destinationY[row]);
            if (source.size.width < 1 || source.size.height < 1 || destination.size.width <= 0 || destination.size.height <= 0)
                continue;
            if (Ref<CGImage> piece = CGImageCreateWithImageInRect(image, source))
                drawImageUpright(context, destination, piece.get());
        }
    }
}

static void drawContentsImage(CGContextRef context, const CALayer* layer, CGImageRef contents)
{
    Ref<CGImage> image(contents);
    CGRect part = layer->contentsRect();
    if (!CGRectEqualToRect(part, CGRectMake(0, 0, 1, 1))) {
        CGFloat width = CGImageGetWidth(image.get()), height = CGImageGetHeight(image.get());
        image = CGImageCreateWithImageInRect(image.get(), CGRectMake(part.origin.x * width, part.origin.y * height, part.size.width * width, part.size.height * height));
        if (!image)
            return;
    }
    CGFloat scale = layer->contentsScale() > 0 ? layer->contentsScale() : 1;
    CGSize size = CGSizeMake(CGImageGetWidth(image.get()) / scale, CGImageGetHeight(image.get()) / scale);
    CGRect frame = contentsFrame(layer, size);
    NSString* gravity = layer->contentsGravity();
    bool resizes = !gravity || isGravity(gravity, kCAGravityResize);
    if (resizes && !CGRectEqualToRect(layer->contentsCenter(), CGRectMake(0, 0, 1, 1))) {
        drawStretched(context, frame, image.get(), layer->contentsCenter(), scale);
        return;
    }
    drawImageUpright(context, frame, image.get());
}

static void drawContents(CGContextRef context, const CALayer* layer)
{
    CGImageRef fading = layer->fadingContents();
    if (!fading || layer->contentsFadeProgress() >= 1) {
        if (layer->contents())
            drawContentsImage(context, layer, layer->contents());
        return;
    }
    // A cross-fade: old * (1 - p) + new * p.
    double progress = layer->contentsFadeProgress();
    CGContextBeginTransparencyLayer(context, nullptr);
    CGContextSetAlpha(context, static_cast<CGFloat>(1 - progress));
    drawContentsImage(context, layer, fading);
    if (layer->contents()) {
        CGContextSetAlpha(context, static_cast<CGFloat>(progress));
        CGContextSetBlendMode(context, kCGBlendModePlusLighter);
        drawContentsImage(context, layer, layer->contents());
    }
    CGContextEndTransparencyLayer(context);
}

static void renderTree(CALayer* layer, CGContextRef context, const RenderPass& pass, bool isRoot, CGAffineTransform parentSublayerTransform);
static void drawBody(CALayer* layer, const CALayer* values, CGContextRef context, const RenderPass& pass, bool withShadow);

static Ref<CGImage> renderMaskImage(CALayer* layer, const CALayer* values, const RenderPass& pass)
{
    CALayer* mask = layer->mask();
    CGRect bounds = CGRectStandardize(values->bounds());
    size_t width = static_cast<size_t>(std::ceil(bounds.size.width * pass.deviceScale));
    size_t height = static_cast<size_t>(std::ceil(bounds.size.height * pass.deviceScale));
    if (!width || !height)
        return nullptr;
    Ref<CGContext> context = makeBitmap(width, height);
    CGContextTranslateCTM(context.get(), 0, static_cast<CGFloat>(height));
    CGContextScaleCTM(context.get(), pass.deviceScale, -pass.deviceScale);
    CGContextTranslateCTM(context.get(), -bounds.origin.x, -bounds.origin.y);
    // The mask sits in the layer's space like a sublayer.
    renderTree(mask, context.get(), pass, false, CGAffineTransformIdentity);
    return CGBitmapContextCreateImage(context.get());
}

// The shadow: the shadow path, or the layer's own alpha, blurred, in the
// shadow colour, moved by the offset.
static void drawShadow(CALayer* layer, const CALayer* values, CGContextRef context, const RenderPass& pass)
{
    CGColorRGBA color = CGColorGetRGBA(values->shadowColor());
    double strength = values->shadowOpacity() * color.alpha;
    if (strength <= 0)
        return;
    CGFloat scale = pass.deviceScale;
    // A blur radius r spreads like a Gaussian of deviation r / 2.
    double sigma = values->shadowRadius() / 2 * scale;
    CGFloat pad = static_cast<CGFloat>(std::ceil(3 * sigma) / scale) + 1;
    CGRect area = CGRectInset(CGRectStandardize(values->bounds()), -pad, -pad);
    if (CGPathRef path = values->shadowPath())
        area = CGRectUnion(area, CGRectInset(CGPathGetBoundingBox(path), -pad, -pad));
    size_t width = static_cast<size_t>(std::ceil(area.size.width * scale));
    size_t height = static_cast<size_t>(std::ceil(area.size.height * scale));
    if (!width || !height || width * height > 64u * 1024 * 1024)
        return;
    Ref<CGContext> shape = makeBitmap(width, height);
    CGContextTranslateCTM(shape.get(), 0, static_cast<CGFloat>(height));
    CGContextScaleCTM(shape.get(), scale, -scale);
    CGContextTranslateCTM(shape.get(), -area.origin.x, -area.origin.y);
    if (CGPathRef path = values->shadowPath()) {
        CGContextAddPath(shape.get(), path);
        CGContextSetRGBFillColor(shape.get(), 0, 0, 0, 1);
        CGContextFillPath(shape.get());
    } else {
        drawBody(layer, values, shape.get(), pass, false);
    }
    auto* pixels = static_cast<uint8_t*>(CGBitmapContextGetData(shape.get()));
    size_t stride = CGBitmapContextGetBytesPerRow(shape.get());
    // Premultiplied BGRA in memory: alpha is the fourth byte.
    CABlurChannel(pixels, width, height, stride, 4, 3, sigma);
    for (size_t y = 0; y < height; ++y) {
        uint8_t* row = pixels + y * stride;
        for (size_t x = 0; x < width; ++x) {
            double alpha = row[x * 4 + 3] / 255.0 * strength;
            row[x * 4 + 0] = static_cast<uint8_t>(std::lround(color.blue * alpha * 255));
            row[x * 4 + 1] = static_cast<uint8_t>(std::lround(color.green * alpha * 255));
            row[x * 4 + 2] = static_cast<uint8_t>(std::lround(color.red * alpha * 255));
            row[x * 4 + 3] = static_cast<uint8_t>(std::lround(alpha * 255));
        }
    }
    Ref<CGImage> image = CGBitmapContextCreateImage(shape.get());
    CGSize offset = values->shadowOffset();
    drawImageUpright(context, CGRectOffset(area, offset.width, offset.height), image.get());
}

static CGAffineTransform sublayerTransformOf(const CALayer* values)
{
    if (CATransform3DIsIdentity(values->sublayerTransform()))
        return CGAffineTransformIdentity;
    CGRect bounds = values->bounds();
    CGPoint anchor = CGPointMake(bounds.origin.x + values->anchorPoint().x * bounds.size.width, bounds.origin.y + values->anchorPoint().y * bounds.size.height);
    CGAffineTransform around = CGAffineTransformMakeTranslation(-anchor.x, -anchor.y);
    around = CGAffineTransformConcat(around, CATransform3DGetAffineTransform(values->sublayerTransform()));
    return CGAffineTransformConcat(around, CGAffineTransformMakeTranslation(anchor.x, anchor.y));
}

// Background, own drawing, contents, sublayers and border, in the layer's
// space; the shadow first when asked.
static void drawBody(CALayer* layer, const CALayer* values, CGContextRef context, const RenderPass& pass, bool withShadow)
{
    if (withShadow && values->shadowOpacity() > 0)
        drawShadow(layer, values, context, pass);
    if (CGColorRef background = values->backgroundColor()) {
        CGContextBeginPath(context);
        addBoundsPath(context, values);
        CGContextSetFillColorWithColor(context, background);
        CGContextFillPath(context);
    }
    CGContextSaveGState(context);
    if (values->masksToBounds()) {
        CGContextBeginPath(context);
        addBoundsPath(context, values);
        CGContextClip(context);
    }
    values->renderOwnContent(context);
    if (values->contents() || values->fadingContents())
        drawContents(context, values);
    std::vector<Ref<CALayer>> sublayers = layer->sublayerList();
    std::stable_sort(sublayers.begin(), sublayers.end(), [](const Ref<CALayer>& a, const Ref<CALayer>& b) { return a->zPosition() < b->zPosition(); });
    CGAffineTransform sublayerTransform = sublayerTransformOf(values);
    for (const auto& sublayer : sublayers)
        renderTree(sublayer.get(), context, pass, false, sublayerTransform);
    CGContextRestoreGState(context);
    if (values->borderWidth() > 0 && values->borderColor()) {
        CGFloat inset = values->borderWidth() / 2;
        CGRect rect = CGRectInset(values->bounds(), inset, inset);
        CGContextBeginPath(context);
        if (values->cornerRadius() > 0)
            CAAddRoundedRect(context, rect, std::max<CGFloat>(0, values->cornerRadius() - inset));
        else
            CGContextAddRect(context, rect);
        CGContextSetStrokeColorWithColor(context, values->borderColor());
        CGContextSetLineWidth(context, values->borderWidth());
        CGContextStrokePath(context);
    }
}

static bool isSubtype(NSString* subtype, NSString* name)
{
    return subtype && subtype->isEqualToString(name);
}

// Draws the old picture and the new layer as the transition shows them.
static void drawTransition(CALayer* layer, const CALayer* values, CGContextRef context, const RenderPass& pass)
{
    const CALayerTransitionState& transition = *values->transitionState();
    double p = transition.progress;
    CGRect bounds = CGRectStandardize(values->bounds());
    auto drawOld = [&](CGFloat dx, CGFloat dy, CGFloat alpha) {
        if (!transition.snapshot)
            return;
        CGContextSaveGState(context);
        CGContextSetAlpha(context, alpha);
        drawImageUpright(context, CGRectOffset(bounds, dx, dy), transition.snapshot.get());
        CGContextRestoreGState(context);
    };
    auto drawNew = [&](CGFloat dx, CGFloat dy) {
        CGContextSaveGState(context);
        CGContextTranslateCTM(context, dx, dy);
        drawBody(layer, values, context, pass, true);
        CGContextRestoreGState(context);
    };
    NSString* type = transition.type.get();
    if (!type || type->isEqualToString(kCATransitionFade)) {
        // old * (1 - p) + new * p, as one group.
        CGContextBeginTransparencyLayer(context, nullptr);
        drawOld(0, 0, static_cast<CGFloat>(1 - p));
        CGContextSetAlpha(context, static_cast<CGFloat>(p));
        CGContextSetBlendMode(context, kCGBlendModePlusLighter);
        CGContextBeginTransparencyLayer(context, nullptr);
        drawNew(0, 0);
        CGContextEndTransparencyLayer(context);
        CGContextEndTransparencyLayer(context);
        return;
    }
    // The direction the new picture comes from (from the left by default).
    CGFloat dx = -bounds.size.width, dy = 0;
    NSString* subtype = transition.subtype.get();
    if (isSubtype(subtype, kCATransitionFromRight))
        dx = bounds.size.width;
    else if (isSubtype(subtype, kCATransitionFromTop)) {
        dx = 0;
        dy = -bounds.size.height;
    } else if (isSubtype(subtype, kCATransitionFromBottom)) {
        dx = 0;
        dy = bounds.size.height;
    }
    auto left = static_cast<CGFloat>(1 - p);
    auto done = static_cast<CGFloat>(p);
    CGContextSaveGState(context);
    CGContextClipToRect(context, bounds);
    if (type->isEqualToString(kCATransitionPush)) {
        drawOld(-dx * done, -dy * done, 1);
        drawNew(dx * left, dy * left);
    } else if (type->isEqualToString(kCATransitionMoveIn)) {
        drawOld(0, 0, 1);
        drawNew(dx * left, dy * left);
    } else if (type->isEqualToString(kCATransitionReveal)) {
        drawNew(0, 0);
        drawOld(-dx * done, -dy * done, 1);
    } else {
        drawNew(0, 0);
    }
    CGContextRestoreGState(context);
}

// The bounds (and the shadow path), widened by the shadow's offset and blur (three deviations of
// half the radius) when there is one.
static CGRect drawnExtent(const CALayer* values)
{
    CGRect bounds = CGRectStandardize(values->bounds());
    if (values->shadowOpacity() <= 0)
        return bounds;
    if (CGPathRef path = values->shadowPath())
        bounds = CGRectUnion(bounds, CGPathGetBoundingBox(path));
    CGSize offset = values->shadowOffset();
    CGFloat margin = std::abs(offset.width) + std::abs(offset.height) + values->shadowRadius() * 1.5f + 1;
    return CGRectInset(bounds, -margin, -margin);
}

static void renderTree(CALayer* layer, CGContextRef context, const RenderPass& pass, bool isRoot, CGAffineTransform parentSublayerTransform)
{
    Ref<CALayer> protectedLayer(layer);
    Ref<CALayer> values = valuesOf(layer, pass);
    if (values->isHidden())
        return;
    CGContextSaveGState(context);
    if (!isRoot)
        CGContextConcatCTM(context, CGAffineTransformConcat(values->ownTransformToSuperlayer(), parentSublayerTransform));
    bool isGroup = values->opacity() < 1 || layer->mask();
    if (isGroup) {
        // A group as large as what the layer can draw, when that is known:
        // its bounds and shadow, without sublayers or clipped to the bounds.
        if (layer->sublayerList().empty() || values->masksToBounds())
            CGContextClipToRect(context, drawnExtent(values.get()));
        CGContextSetAlpha(context, values->opacity());
        CGContextBeginTransparencyLayer(context, nullptr);
    }
    if (layer->mask()) {
        CGContextBeginPath(context);
        CGContextAddRect(context, values->bounds());
        CGContextClip(context);
    }
    if (values->transitionState())
        drawTransition(layer, values.get(), context, pass);
    else
        drawBody(layer, values.get(), context, pass, true);
    if (layer->mask()) {
        // Keeps the group only where the mask is opaque.
        if (Ref<CGImage> mask = renderMaskImage(layer, values.get(), pass)) {
            CGContextSaveGState(context);
            CGContextSetBlendMode(context, kCGBlendModeDestinationIn);
            drawImageUpright(context, CGRectStandardize(values->bounds()), mask.get());
            CGContextRestoreGState(context);
        }
    }
    if (isGroup)
        CGContextEndTransparencyLayer(context);
    CGContextRestoreGState(context);
}

static CGFloat scaleOf(CGContextRef context)
{
    CGAffineTransform ctm = CGContextGetCTM(context);
    return std::max<CGFloat>(1, std::hypot(ctm.a, ctm.b));
}

void CALayerRenderer::renderLayer(CALayer* layer, CGContextRef context, Tree tree)
{
    if (!layer || !context)
        return;
    RenderPass pass { tree, CACurrentMediaTime(), scaleOf(context) };
    Ref<CALayer> values = valuesOf(layer, pass);
    CGContextSaveGState(context);
    CGRect bounds = values->bounds();
    CGContextTranslateCTM(context, -bounds.origin.x, -bounds.origin.y);
    renderTree(layer, context, pass, true, CGAffineTransformIdentity);
    CGContextRestoreGState(context);
}

Ref<CGImage> CALayerRenderer::createImage(CALayer* layer, CGFloat scale, Tree tree)
{
    if (!layer || scale <= 0)
        return nullptr;
    CGRect bounds = CGRectStandardize(layer->bounds());
    size_t width = static_cast<size_t>(std::ceil(bounds.size.width * scale));
    size_t height = static_cast<size_t>(std::ceil(bounds.size.height * scale));
    if (!width || !height)
        return nullptr;
    Ref<CGContext> context = makeBitmap(width, height);
    if (!context)
        return nullptr;
    CGContextTranslateCTM(context.get(), 0, static_cast<CGFloat>(height));
    CGContextScaleCTM(context.get(), scale, -scale);
    renderLayer(layer, context.get(), tree);
    return CGBitmapContextCreateImage(context.get());
}

Ref<NSData> CALayerRenderer::PNGData(CALayer* layer, CGFloat scale, Tree tree)
{
    Ref<CGImage> image = createImage(layer, scale, tree);
    if (!image)
        return nullptr;
    Ref<NSMutableData> data = NSMutableData::data();
    Ref<CGImageDestination> destination = CGImageDestinationCreateWithData(data.get(), kUTTypePNG, 1, nullptr);
    CGImageDestinationAddImage(destination.get(), image.get(), nullptr);
    if (!CGImageDestinationFinalize(destination.get()))
        return nullptr;
    return data;
}

bool CALayerRenderer::writePNGToFile(CALayer* layer, CGFloat scale, NSString* path, Tree tree)
{
    Ref<NSData> data = PNGData(layer, scale, tree);
    return data && path && data->writeToFile(path, true);
}

static std::string number(CGFloat value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(value));
    return buffer;
}

static void describe(CALayer* layer, int depth, std::string& out)
{
    out.append(static_cast<size_t>(depth) * 2, ' ');
    out += layer->getClass()->name();
    if (layer->name())
        out += std::string(" \"") + layer->name()->UTF8String() + "\"";
    if (NSObject* delegate = layer->delegateObject())
        out += std::string(" delegate=") + delegate->getClass()->name();
    CGRect frame = layer->frame();
    out += " frame=(" + number(frame.origin.x) + " " + number(frame.origin.y) + "; " + number(frame.size.width) + " " + number(frame.size.height) + ")";
    if (layer->opacity() != 1)
        out += " opacity=" + number(layer->opacity());
    if (layer->isHidden())
        out += " hidden";
    if (layer->masksToBounds())
        out += " masksToBounds";
    if (layer->cornerRadius() != 0)
        out += " cornerRadius=" + number(layer->cornerRadius());
    if (CGColorRef color = layer->backgroundColor()) {
        CGColorRGBA rgba = CGColorGetRGBA(color);
        out += " background=(" + number(rgba.red) + " " + number(rgba.green) + " " + number(rgba.blue) + " " + number(rgba.alpha) + ")";
    }
    if (CGImageRef contents = layer->contents())
        out += " contents=" + std::to_string(CGImageGetWidth(contents)) + "x" + std::to_string(CGImageGetHeight(contents)) + "@" + number(layer->contentsScale());
    if (layer->shadowOpacity() > 0)
        out += " shadow=" + number(layer->shadowOpacity());
    if (layer->mask())
        out += " mask";
    out += "\n";
    if (CALayer* mask = layer->mask()) {
        out.append(static_cast<size_t>(depth + 1) * 2, ' ');
        out += "mask:\n";
        describe(mask, depth + 2, out);
    }
    for (const auto& sublayer : layer->sublayerList())
        describe(sublayer.get(), depth + 1, out);
}

Ref<NSString> CALayerRenderer::treeDescription(CALayer* layer)
{
    if (!layer)
        return nullptr;
    std::string out;
    describe(layer, 0, out);
    return NSString::stringWithUTF8String(out);
}
