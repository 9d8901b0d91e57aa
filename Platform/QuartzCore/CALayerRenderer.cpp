#include <QuartzCore/CALayerRenderer.h>

#include <QuartzCore/CALayer.h>

#include <CoreGraphics/CGBitmapContext.h>
#include <Foundation/NSData.h>
#include <Foundation/NSString.h>
#include <ImageIO/CGImageDestination.h>

#include <algorithm>
#include <cmath>
#include <string>

static void addBoundsPath(CGContextRef context, CALayer* layer)
{
    CGRect bounds = layer->bounds();
    if (layer->cornerRadius() > 0) {
        Ref<CGPath> path = CGPathCreateWithRoundedRect(bounds, layer->cornerRadius(), layer->cornerRadius(), nullptr);
        CGContextAddPath(context, path.get());
        return;
    }
    CGContextAddRect(context, bounds);
}

static bool isGravity(NSString* gravity, NSString* name)
{
    return gravity && gravity->isEqualToString(name);
}

// Where the contents image goes in the bounds. Layer space is y-down on
// screen, and "bottom" gravities sit at its minimum y, as on the platform.
static CGRect contentsFrame(CALayer* layer, CGSize imageSize)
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

static void drawContents(CGContextRef context, CALayer* layer)
{
    Ref<CGImage> image(layer->contents());
    CGRect part = layer->contentsRect();
    if (!CGRectEqualToRect(part, CGRectMake(0, 0, 1, 1))) {
        CGFloat width = CGImageGetWidth(image.get()), height = CGImageGetHeight(image.get());
        image = CGImageCreateWithImageInRect(image.get(), CGRectMake(part.origin.x * width, part.origin.y * height, part.size.width * width, part.size.height * height));
        if (!image)
            return;
    }
    CGFloat scale = layer->contentsScale() > 0 ? layer->contentsScale() : 1;
    CGSize size = CGSizeMake(CGImageGetWidth(image.get()) / scale, CGImageGetHeight(image.get()) / scale);
    drawImageUpright(context, contentsFrame(layer, size), image.get());
}

static void render(CALayer* layer, CGContextRef context, CGFloat deviceScale, bool isRoot);

static Ref<CGImage> renderMaskImage(CALayer* layer, CGFloat scale)
{
    CALayer* mask = layer->mask();
    CGRect bounds = CGRectStandardize(layer->bounds());
    size_t width = static_cast<size_t>(std::ceil(bounds.size.width * scale));
    size_t height = static_cast<size_t>(std::ceil(bounds.size.height * scale));
    if (!width || !height)
        return nullptr;
    Ref<CGColorSpace> rgb = CGColorSpaceCreateDeviceRGB();
    Ref<CGContext> context = CGBitmapContextCreate(nullptr, width, height, 8, width * 4, rgb.get(), kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
    CGContextTranslateCTM(context.get(), 0, static_cast<CGFloat>(height));
    CGContextScaleCTM(context.get(), scale, -scale);
    CGContextTranslateCTM(context.get(), -bounds.origin.x, -bounds.origin.y);
    // The mask sits in the layer's space like a sublayer.
    render(mask, context.get(), scale, false);
    return CGBitmapContextCreateImage(context.get());
}

static void render(CALayer* layer, CGContextRef context, CGFloat deviceScale, bool isRoot)
{
    if (layer->isHidden())
        return;
    Ref<CALayer> protectedLayer(layer);
    CGContextSaveGState(context);
    if (!isRoot)
        CGContextConcatCTM(context, layer->transformToSuperlayer());
    bool isGroup = layer->opacity() < 1 || layer->mask();
    if (isGroup) {
        CGContextSetAlpha(context, layer->opacity());
        CGContextBeginTransparencyLayer(context, nullptr);
    }
    if (layer->mask()) {
        CGContextBeginPath(context);
        CGContextAddRect(context, layer->bounds());
        CGContextClip(context);
    }
    if (CGColorRef background = layer->backgroundColor()) {
        CGContextBeginPath(context);
        addBoundsPath(context, layer);
        CGContextSetFillColorWithColor(context, background);
        CGContextFillPath(context);
    }
    CGContextSaveGState(context);
    if (layer->masksToBounds()) {
        CGContextBeginPath(context);
        addBoundsPath(context, layer);
        CGContextClip(context);
    }
    if (layer->contents())
        drawContents(context, layer);
    std::vector<Ref<CALayer>> sublayers = layer->sublayerList();
    std::stable_sort(sublayers.begin(), sublayers.end(), [](const Ref<CALayer>& a, const Ref<CALayer>& b) { return a->zPosition() < b->zPosition(); });
    for (const auto& sublayer : sublayers)
        render(sublayer.get(), context, deviceScale, false);
    CGContextRestoreGState(context);
    if (layer->borderWidth() > 0 && layer->borderColor()) {
        CGFloat inset = layer->borderWidth() / 2;
        CGRect rect = CGRectInset(layer->bounds(), inset, inset);
        CGContextBeginPath(context);
        if (layer->cornerRadius() > 0) {
            CGFloat radius = std::max<CGFloat>(0, layer->cornerRadius() - inset);
            Ref<CGPath> path = CGPathCreateWithRoundedRect(rect, radius, radius, nullptr);
            CGContextAddPath(context, path.get());
        } else
            CGContextAddRect(context, rect);
        CGContextSetStrokeColorWithColor(context, layer->borderColor());
        CGContextSetLineWidth(context, layer->borderWidth());
        CGContextStrokePath(context);
    }
    if (layer->mask()) {
        // Keeps the group only where the mask is opaque.
        if (Ref<CGImage> mask = renderMaskImage(layer, deviceScale)) {
            CGContextSaveGState(context);
            CGContextSetBlendMode(context, kCGBlendModeDestinationIn);
            drawImageUpright(context, CGRectStandardize(layer->bounds()), mask.get());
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

void CALayerRenderer::renderLayer(CALayer* layer, CGContextRef context)
{
    if (!layer || !context)
        return;
    CGContextSaveGState(context);
    CGRect bounds = layer->bounds();
    CGContextTranslateCTM(context, -bounds.origin.x, -bounds.origin.y);
    render(layer, context, scaleOf(context), true);
    CGContextRestoreGState(context);
}

Ref<CGImage> CALayerRenderer::createImage(CALayer* layer, CGFloat scale)
{
    if (!layer || scale <= 0)
        return nullptr;
    CGRect bounds = CGRectStandardize(layer->bounds());
    size_t width = static_cast<size_t>(std::ceil(bounds.size.width * scale));
    size_t height = static_cast<size_t>(std::ceil(bounds.size.height * scale));
    if (!width || !height)
        return nullptr;
    Ref<CGColorSpace> rgb = CGColorSpaceCreateDeviceRGB();
    Ref<CGContext> context = CGBitmapContextCreate(nullptr, width, height, 8, width * 4, rgb.get(), kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
    if (!context)
        return nullptr;
    CGContextTranslateCTM(context.get(), 0, static_cast<CGFloat>(height));
    CGContextScaleCTM(context.get(), scale, -scale);
    renderLayer(layer, context.get());
    return CGBitmapContextCreateImage(context.get());
}

Ref<NSData> CALayerRenderer::PNGData(CALayer* layer, CGFloat scale)
{
    Ref<CGImage> image = createImage(layer, scale);
    if (!image)
        return nullptr;
    Ref<NSMutableData> data = NSMutableData::data();
    Ref<CGImageDestination> destination = CGImageDestinationCreateWithData(data.get(), kUTTypePNG, 1, nullptr);
    CGImageDestinationAddImage(destination.get(), image.get(), nullptr);
    if (!CGImageDestinationFinalize(destination.get()))
        return nullptr;
    return data;
}

bool CALayerRenderer::writePNGToFile(CALayer* layer, CGFloat scale, NSString* path)
{
    Ref<NSData> data = PNGData(layer, scale);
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
