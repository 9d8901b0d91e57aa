#include <HVFoundation/CALayer+HVUIBase.h>

#include <HVBase/HVAssert.h>

#include <cmath>
#include <span>
#include <vector>

namespace hv {

CGPoint HVPointAtAnchorPoint(CGPoint position, CGPoint anchorPoint, CGPoint newAnchorPoint, CGSize size)
{
    return CGPointMake(position.x + size.width * (newAnchorPoint.x - anchorPoint.x), position.y + size.height * (newAnchorPoint.y - anchorPoint.y));
}

static CGPoint positionWithIntegralOrigin(CGPoint position, CGPoint origin)
{
    return CGPointMake(position.x - (origin.x - std::floor(origin.x)), position.y - (origin.y - std::floor(origin.y)));
}

CGPoint HVIntegralPositionForSize(CGPoint position, CGPoint anchorPoint, CGSize size)
{
    return positionWithIntegralOrigin(position, HVPointAtAnchorPoint(position, anchorPoint, HVAnchorPointTopLeft, size));
}

CGPoint HVIntegralPositionForBounds(CGPoint position, CGRect bounds, CGPoint anchorPoint)
{
    CGPoint anchor = CGPointMake(bounds.origin.x + bounds.size.width * anchorPoint.x, bounds.origin.y + bounds.size.height * anchorPoint.y);
    CGPoint origin = CGPointMake(bounds.origin.x + (position.x - anchor.x), bounds.origin.y + (position.y - anchor.y));
    return positionWithIntegralOrigin(position, origin);
}

// MARK: - Tree walks

CALayer* HVLayerFirstAncestorPassingTest(CALayer* layer, const std::function<bool(CALayer*, bool*)>& test)
{
    bool stop = false;
    for (CALayer* current = layer; current; current = current->superlayer()) {
        if (test(current, &stop))
            return stop ? nullptr : current;
        if (stop)
            return nullptr;
    }
    return nullptr;
}

CALayer* HVLayerFirstDescendantPassingTest(CALayer* layer, const std::function<bool(CALayer*, NSUInteger, bool*)>& test)
{
    if (!layer)
        return nullptr;
    bool stop = false;
    // The tree may change under the test: hold the layers of the level.
    std::vector<Ref<CALayer>> level { Ref<CALayer>(layer) };
    for (NSUInteger depth = 0; !level.empty(); ++depth) {
        std::vector<Ref<CALayer>> next;
        for (const Ref<CALayer>& current : level) {
            if (test(current.get(), depth, &stop))
                return stop ? nullptr : current.get();
            if (stop)
                return nullptr;
            next.insert(next.end(), current->sublayerList().begin(), current->sublayerList().end());
        }
        level = std::move(next);
    }
    return nullptr;
}

UIView* HVViewFirstAncestorPassingTest(UIView* view, const std::function<bool(UIView*)>& test)
{
    for (UIView* current = view; current; current = current->superview()) {
        if (test(current))
            return current;
    }
    return nullptr;
}

UIView* HVViewFirstAncestorOfClass(UIView* view, Class cls)
{
    return HVViewFirstAncestorPassingTest(view, [cls](UIView* candidate) { return candidate->isKindOfClass(cls); });
}

NSObject* HVContainerFirstAncestorOfClass(NSObject* viewOrLayer, Class cls)
{
    CALayer* layer = dyn_cast<CALayer>(viewOrLayer);
    if (auto* view = dyn_cast<UIView>(viewOrLayer))
        layer = view->layer();
    if (!layer || !cls)
        return nullptr;
    bool testsLayers = cls->isSubclassOfClass(CALayer::classObject());
    NSObject* found = nullptr;
    HVLayerFirstAncestorPassingTest(layer, [&](CALayer* current, bool* stop) {
        NSObject* candidate = testsLayers ? current : current->delegateObject();
        if (!candidate || !candidate->isKindOfClass(cls))
            return false;
        found = candidate;
        *stop = true;
        return true;
    });
    return found;
}

// MARK: - Content modes

namespace {

struct ContentModeGravity {
    UIViewContentMode contentMode;
    NSString* gravity;
};

// Read on first use: the gravity constants belong to another library.
std::span<const ContentModeGravity> contentModeGravities()
{
    static const ContentModeGravity table[] = {
        { UIViewContentModeScaleToFill, kCAGravityResize },
        { UIViewContentModeScaleAspectFit, kCAGravityResizeAspect },
        { UIViewContentModeScaleAspectFill, kCAGravityResizeAspectFill },
        { UIViewContentModeCenter, kCAGravityCenter },
        { UIViewContentModeTop, kCAGravityBottom },
        { UIViewContentModeBottom, kCAGravityTop },
        { UIViewContentModeLeft, kCAGravityLeft },
        { UIViewContentModeRight, kCAGravityRight },
        { UIViewContentModeTopLeft, kCAGravityBottomLeft },
        { UIViewContentModeTopRight, kCAGravityBottomRight },
        { UIViewContentModeBottomLeft, kCAGravityTopLeft },
        { UIViewContentModeBottomRight, kCAGravityTopRight },
    };
    return table;
}

}

Ref<NSString> HVUIContentModeDescription(UIViewContentMode contentMode)
{
    static const char* const names[] = { "scaleToFill", "aspectFit", "aspectFill", "redraw", "center", "top", "bottom", "left", "right", "topLeft", "topRight", "bottomLeft", "bottomRight" };
    if (contentMode >= 0 && contentMode < static_cast<NSInteger>(std::size(names)))
        return NSString::stringWithUTF8String(names[contentMode]);
    return NSString::stringWithFormat("%d", static_cast<int32_t>(contentMode));
}

NSString* HVCAContentsGravityFromUIContentMode(UIViewContentMode contentMode)
{
    for (const ContentModeGravity& entry : contentModeGravities()) {
        if (entry.contentMode == contentMode)
            return entry.gravity;
    }
    if (contentMode != UIViewContentModeRedraw)
        HVFailAssert("Encountered an unknown contentMode %d. Is this a new version of iOS?", static_cast<int32_t>(contentMode));
    return nullptr;
}

UIViewContentMode HVUIContentModeFromCAContentsGravity(NSString* gravity)
{
    if (!gravity) {
        HVFailAssert("You passed nil to HVUIContentModeFromCAContentsGravity. We're falling back to resize, but this is probably a bug.");
        return UIViewContentModeScaleToFill;
    }
    for (const ContentModeGravity& entry : contentModeGravities()) {
        if (entry.gravity == gravity)
            return entry.contentMode;
    }
    for (const ContentModeGravity& entry : contentModeGravities()) {
        if (entry.gravity->isEqualToString(gravity))
            return entry.contentMode;
    }
    HVFailAssert("Encountered an unknown contentsGravity \"%@\". Is this a new version of iOS?", gravity);
    return UIViewContentModeScaleToFill;
}

// MARK: - CALayer(HVUIBase)

void setAnchorPoint(CALayer* layer, CGPoint anchorPoint, bool preserveCenter)
{
    if (!layer)
        return;
    Ref<CALayer> superlayer = layer->superlayer();
    if (!preserveCenter || !superlayer) {
        layer->setAnchorPoint(anchorPoint);
        return;
    }
    CGRect bounds = layer->bounds();
    CGPoint center = CGPointMake(CGRectGetMidX(bounds), CGRectGetMidY(bounds));
    CGPoint before = layer->convertPointToLayer(center, superlayer);
    layer->setAnchorPoint(anchorPoint);
    CGPoint after = layer->convertPointToLayer(center, superlayer);
    CGPoint position = layer->position();
    layer->setPosition(CGPointMake(position.x + before.x - after.x, position.y + before.y - after.y));
}

} // namespace hv
