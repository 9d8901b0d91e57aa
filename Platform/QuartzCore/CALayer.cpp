#include <QuartzCore/CALayer.h>

#include "CAAnimationEngine.h"
#include "CALayerInternal.h"
#include "CATiming.h"
#include "CATransactionInternal.h"
#include "CAValue.h"

#include <QuartzCore/CABase.h>
#include <QuartzCore/CABasicAnimation.h>
#include <QuartzCore/CAMediaTimingFunction.h>

#include <QuartzCore/CALayerRenderer.h>
#include <QuartzCore/CATransaction.h>

#include <CoreGraphics/CGBitmapContext.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSKeyValueCoding.h>
#include <Foundation/NSNull.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSString.h>
#include <Foundation/NSThread.h>
#include <ObjC/Runtime.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

NSString* const kCAGravityCenter = NSString::constantString("center");
NSString* const kCAGravityTop = NSString::constantString("top");
NSString* const kCAGravityBottom = NSString::constantString("bottom");
NSString* const kCAGravityLeft = NSString::constantString("left");
NSString* const kCAGravityRight = NSString::constantString("right");
NSString* const kCAGravityTopLeft = NSString::constantString("topLeft");
NSString* const kCAGravityTopRight = NSString::constantString("topRight");
NSString* const kCAGravityBottomLeft = NSString::constantString("bottomLeft");
NSString* const kCAGravityBottomRight = NSString::constantString("bottomRight");
NSString* const kCAGravityResize = NSString::constantString("resize");
NSString* const kCAGravityResizeAspect = NSString::constantString("resizeAspect");
NSString* const kCAGravityResizeAspectFill = NSString::constantString("resizeAspectFill");
NSString* const kCAOnOrderIn = NSString::constantString("onOrderIn");
NSString* const kCAOnOrderOut = NSString::constantString("onOrderOut");

OBJC_REGISTER_CLASS(CALayer,
    .properties = {
        CA_KVC_ENTRY(CALayer, bounds, setBounds, CGRect),
        CA_KVC_ENTRY(CALayer, position, setPosition, CGPoint),
        CA_KVC_ENTRY(CALayer, anchorPoint, setAnchorPoint, CGPoint),
        CA_KVC_ENTRY(CALayer, frame, setFrame, CGRect),
        CA_KVC_ENTRY(CALayer, zPosition, setZPosition, CGFloat),
        CA_KVC_ENTRY(CALayer, transform, setTransform, CATransform3D),
        CA_KVC_ENTRY(CALayer, opacity, setOpacity, float),
        CA_KVC_ENTRY_GETTER(CALayer, hidden, isHidden, setHidden, bool),
        CA_KVC_ENTRY(CALayer, masksToBounds, setMasksToBounds, bool),
        CA_KVC_ENTRY(CALayer, cornerRadius, setCornerRadius, CGFloat),
        CA_KVC_ENTRY(CALayer, borderWidth, setBorderWidth, CGFloat),
        CA_KVC_ENTRY(CALayer, contentsScale, setContentsScale, CGFloat),
        CA_KVC_ENTRY(CALayer, name, setName, Ref<NSString>),
        CA_KVC_ENTRY(CALayer, contentsGravity, setContentsGravity, Ref<NSString>),
        CA_KVC_ENTRY(CALayer, sublayerTransform, setSublayerTransform, CATransform3D),
        CA_KVC_ENTRY(CALayer, contentsRect, setContentsRect, CGRect),
        CA_KVC_ENTRY(CALayer, contentsCenter, setContentsCenter, CGRect),
        CA_KVC_ENTRY(CALayer, shadowOpacity, setShadowOpacity, float),
        CA_KVC_ENTRY(CALayer, shadowOffset, setShadowOffset, CGSize),
        CA_KVC_ENTRY(CALayer, shadowRadius, setShadowRadius, CGFloat),
        CA_KVC_ENTRY(CALayer, speed, setSpeed, float),
        CA_KVC_ENTRY(CALayer, timeOffset, setTimeOffset, double),
        CA_KVC_ENTRY(CALayer, beginTime, setBeginTime, double),
    })

CALayer::CALayer() = default;

CALayer::~CALayer()
{
    for (const auto& sublayer : m_sublayers)
        sublayer->m_superlayer = nullptr;
}

// MARK: - Geometry

void CALayer::setBounds(CGRect bounds)
{
    if (CGRectEqualToRect(bounds, m_bounds) && CGPointEqualToPoint(bounds.origin, m_bounds.origin))
        return;
    bool sizeChanged = !CGSizeEqualToSize(bounds.size, m_bounds.size);
    Id<CAAction> action = actionForChange(NSSTR("bounds"));
    m_bounds = bounds;
    if (sizeChanged)
        boundsSizeDidChange();
    didChange(NSSTR("bounds"), action);
}

void CALayer::boundsSizeDidChange()
{
    if (needsLayoutOnGeometryChange()) {
        setNeedsLayout();
        if (m_superlayer)
            m_superlayer->setNeedsLayout();
    }
    if (m_needsDisplayOnBoundsChange)
        setNeedsDisplay();
}

bool CALayer::needsLayoutOnGeometryChange() const
{
    Ref<NSObject> value = valueForUndefinedKey(NSSTR("needsLayoutOnGeometryChange"));
    auto* number = dyn_cast<NSNumber>(value.get());
    return !number || number->boolValue();
}

void CALayer::setPosition(CGPoint position)
{
    if (CGPointEqualToPoint(position, m_position))
        return;
    Id<CAAction> action = actionForChange(NSSTR("position"));
    m_position = position;
    didChange(NSSTR("position"), action);
}

void CALayer::setAnchorPoint(CGPoint anchorPoint)
{
    if (CGPointEqualToPoint(anchorPoint, m_anchorPoint))
        return;
    Id<CAAction> action = actionForChange(NSSTR("anchorPoint"));
    m_anchorPoint = anchorPoint;
    didChange(NSSTR("anchorPoint"), action);
}

void CALayer::setZPosition(CGFloat zPosition)
{
    if (zPosition == m_zPosition)
        return;
    Id<CAAction> action = actionForChange(NSSTR("zPosition"));
    m_zPosition = zPosition;
    didChange(NSSTR("zPosition"), action);
}

void CALayer::setTransform(CATransform3D transform)
{
    if (CATransform3DEqualToTransform(transform, m_transform))
        return;
    Id<CAAction> action = actionForChange(NSSTR("transform"));
    m_transform = transform;
    didChange(NSSTR("transform"), action);
}

void CALayer::setSublayerTransform(CATransform3D transform)
{
    if (CATransform3DEqualToTransform(transform, m_sublayerTransform))
        return;
    Id<CAAction> action = actionForChange(NSSTR("sublayerTransform"));
    m_sublayerTransform = transform;
    didChange(NSSTR("sublayerTransform"), action);
}

CGAffineTransform CALayer::ownTransformToSuperlayer() const
{
    CGPoint anchor = CGPointMake(m_bounds.origin.x + m_anchorPoint.x * m_bounds.size.width, m_bounds.origin.y + m_anchorPoint.y * m_bounds.size.height);
    CGAffineTransform result = CGAffineTransformMakeTranslation(-anchor.x, -anchor.y);
    result = CGAffineTransformConcat(result, affineTransform());
    return CGAffineTransformConcat(result, CGAffineTransformMakeTranslation(m_position.x, m_position.y));
}

CGAffineTransform CALayer::transformToSuperlayer() const
{
    CGAffineTransform result = ownTransformToSuperlayer();
    Ref<CALayer> superlayer = this->superlayer();
    if (!superlayer || CATransform3DIsIdentity(superlayer->m_sublayerTransform))
        return result;
    // The superlayer's sublayer transform turns about its anchor point.
    CGRect bounds = superlayer->m_bounds;
    CGPoint anchor = CGPointMake(bounds.origin.x + superlayer->m_anchorPoint.x * bounds.size.width, bounds.origin.y + superlayer->m_anchorPoint.y * bounds.size.height);
    CGAffineTransform around = CGAffineTransformMakeTranslation(-anchor.x, -anchor.y);
    around = CGAffineTransformConcat(around, CATransform3DGetAffineTransform(superlayer->m_sublayerTransform));
    around = CGAffineTransformConcat(around, CGAffineTransformMakeTranslation(anchor.x, anchor.y));
    return CGAffineTransformConcat(result, around);
}

CGRect CALayer::frame() const
{
    return CGRectApplyAffineTransform(m_bounds, ownTransformToSuperlayer());
}

void CALayer::setFrame(CGRect frame)
{
    frame = CGRectStandardize(frame);
    CGSize size = frame.size;
    CGAffineTransform linear = affineTransform();
    linear.tx = linear.ty = 0;
    if (!CGAffineTransformIsIdentity(linear)) {
        // The untransformed size whose transformed box has the frame's size.
        CGSize inverse = CGSizeApplyAffineTransform(size, CGAffineTransformInvert(linear));
        size = CGSizeMake(std::abs(inverse.width), std::abs(inverse.height));
    }
    setPosition(CGPointMake(frame.origin.x + m_anchorPoint.x * frame.size.width, frame.origin.y + m_anchorPoint.y * frame.size.height));
    setBounds(CGRectMake(m_bounds.origin.x, m_bounds.origin.y, size.width, size.height));
}

// MARK: - The tree

Ref<NSArray> CALayer::sublayers() const
{
    if (m_sublayers.empty())
        return nullptr;
    Ref<NSMutableArray> list = NSMutableArray::array();
    for (const auto& sublayer : m_sublayers)
        list->addObject(sublayer.get());
    return list;
}

void CALayer::setSublayers(NSArray* sublayers)
{
    Ref<CALayer> protectedThis(this);
    std::vector<Ref<CALayer>> old = m_sublayers;
    for (const auto& sublayer : old)
        sublayer->removeFromSuperlayer();
    if (!sublayers)
        return;
    for (NSObject* object : *sublayers) {
        if (auto* layer = dyn_cast<CALayer>(object))
            addSublayer(layer);
    }
}

void CALayer::detachFromSuperlayer()
{
    CALayer* superlayer = m_superlayer;
    if (!superlayer)
        return;
    auto& list = superlayer->m_sublayers;
    auto it = std::find_if(list.begin(), list.end(), [this](const Ref<CALayer>& layer) { return layer.get() == this; });
    m_superlayer = nullptr;
    // Erasing may drop the last reference; the caller holds one.
    if (it != list.end())
        list.erase(it);
}

void CALayer::insertSublayerAtIndex(CALayer* layer, size_t index)
{
    assert(layer && layer != this && "a layer cannot be its own sublayer");
    if (!layer || layer == this || isDescendantOf(layer))
        return;
    Ref<CALayer> protectedLayer(layer);
    if (layer->m_superlayer == this) {
        auto it = std::find_if(m_sublayers.begin(), m_sublayers.end(), [layer](const Ref<CALayer>& l) { return l.get() == layer; });
        size_t oldIndex = static_cast<size_t>(it - m_sublayers.begin());
        if (oldIndex < index)
            --index;
    }
    bool wasInTree = layer->m_superlayer != nullptr;
    layer->detachFromSuperlayer();
    index = std::min(index, m_sublayers.size());
    m_sublayers.insert(m_sublayers.begin() + static_cast<std::ptrdiff_t>(index), protectedLayer);
    layer->m_superlayer = this;
    // Adding lays out both the new sublayer and this layer.
    setNeedsLayout();
    layer->setNeedsLayout();
    if (!wasInTree)
        layer->didChangeValueForLayerKey(kCAOnOrderIn);
    didChangeValueForLayerKey(NSSTR("sublayers"));
}

void CALayer::addSublayer(CALayer* layer)
{
    insertSublayerAtIndex(layer, m_sublayers.size());
}

void CALayer::insertSublayer(CALayer* layer, uint32_t index)
{
    insertSublayerAtIndex(layer, index);
}

static std::ptrdiff_t indexOf(const std::vector<Ref<CALayer>>& list, const CALayer* layer)
{
    auto it = std::find_if(list.begin(), list.end(), [layer](const Ref<CALayer>& l) { return l.get() == layer; });
    return it == list.end() ? -1 : it - list.begin();
}

void CALayer::insertSublayerBelow(CALayer* layer, CALayer* sibling)
{
    std::ptrdiff_t index = sibling ? indexOf(m_sublayers, sibling) : -1;
    insertSublayerAtIndex(layer, index < 0 ? 0 : static_cast<size_t>(index));
}

void CALayer::insertSublayerAbove(CALayer* layer, CALayer* sibling)
{
    std::ptrdiff_t index = sibling ? indexOf(m_sublayers, sibling) : -1;
    insertSublayerAtIndex(layer, index < 0 ? m_sublayers.size() : static_cast<size_t>(index) + 1);
}

void CALayer::replaceSublayer(CALayer* oldLayer, CALayer* newLayer)
{
    std::ptrdiff_t index = indexOf(m_sublayers, oldLayer);
    if (index < 0 || oldLayer == newLayer)
        return;
    Ref<CALayer> protectedOld(oldLayer);
    oldLayer->removeFromSuperlayer();
    if (newLayer)
        insertSublayerAtIndex(newLayer, static_cast<size_t>(index));
}

Ref<CALayer> CALayer::superlayer() const
{
    if (m_isPresentation)
        return m_presentationSuperlayer.lock();
    return m_superlayer;
}

void CALayer::removeFromSuperlayer()
{
    if (!m_superlayer)
        return;
    Ref<CALayer> protectedThis(this);
    Ref<CALayer> superlayer(m_superlayer);
    detachFromSuperlayer();
    superlayer->setNeedsLayout();
    didChangeValueForLayerKey(kCAOnOrderOut);
    superlayer->didChangeValueForLayerKey(NSSTR("sublayers"));
}

bool CALayer::isDescendantOf(const CALayer* layer) const
{
    for (const CALayer* current = this; current; current = current->m_superlayer) {
        if (current == layer)
            return true;
    }
    return false;
}

// MARK: - Appearance

void CALayer::setBackgroundColor(CGColorRef color)
{
    if (CGColorEqualToColor(color, m_backgroundColor.get()))
        return;
    Id<CAAction> action = actionForChange(NSSTR("backgroundColor"));
    m_backgroundColor = color;
    didChange(NSSTR("backgroundColor"), action);
}

void CALayer::setContents(CGImageRef contents)
{
    if (contents == m_contents.get())
        return;
    Id<CAAction> action = actionForChange(NSSTR("contents"));
    m_contents = contents;
    didChange(NSSTR("contents"), action);
}

void CALayer::setContentsGravity(NSString* gravity)
{
    Id<CAAction> action = actionForChange(NSSTR("contentsGravity"));
    m_contentsGravity = gravity;
    didChange(NSSTR("contentsGravity"), action);
}

void CALayer::setContentsScale(CGFloat scale)
{
    if (scale <= 0 || scale == m_contentsScale)
        return;
    m_contentsScale = scale;
    if (m_contents || m_needsDisplay)
        setNeedsDisplay();
}

void CALayer::setOpacity(float opacity)
{
    opacity = std::clamp(opacity, 0.0f, 1.0f);
    if (opacity == m_opacity)
        return;
    Id<CAAction> action = actionForChange(NSSTR("opacity"));
    m_opacity = opacity;
    didChange(NSSTR("opacity"), action);
}

void CALayer::setHidden(bool hidden)
{
    if (hidden == m_hidden)
        return;
    Id<CAAction> action = actionForChange(NSSTR("hidden"));
    m_hidden = hidden;
    didChange(NSSTR("hidden"), action);
}

void CALayer::setMasksToBounds(bool flag)
{
    if (flag == m_masksToBounds)
        return;
    Id<CAAction> action = actionForChange(NSSTR("masksToBounds"));
    m_masksToBounds = flag;
    didChange(NSSTR("masksToBounds"), action);
}

void CALayer::setMask(CALayer* mask)
{
    if (mask == m_mask.get())
        return;
    if (mask)
        mask->removeFromSuperlayer();
    Id<CAAction> action = actionForChange(NSSTR("mask"));
    m_mask = mask;
    didChange(NSSTR("mask"), action);
}

void CALayer::setCornerRadius(CGFloat radius)
{
    if (radius == m_cornerRadius)
        return;
    Id<CAAction> action = actionForChange(NSSTR("cornerRadius"));
    m_cornerRadius = radius;
    didChange(NSSTR("cornerRadius"), action);
}

void CALayer::setBorderWidth(CGFloat width)
{
    if (width == m_borderWidth)
        return;
    Id<CAAction> action = actionForChange(NSSTR("borderWidth"));
    m_borderWidth = width;
    didChange(NSSTR("borderWidth"), action);
}

void CALayer::setBorderColor(CGColorRef color)
{
    if (CGColorEqualToColor(color, m_borderColor.get()))
        return;
    Id<CAAction> action = actionForChange(NSSTR("borderColor"));
    m_borderColor = color;
    didChange(NSSTR("borderColor"), action);
}

void CALayer::setContentsRect(CGRect rect)
{
    if (CGRectEqualToRect(rect, m_contentsRect))
        return;
    Id<CAAction> action = actionForChange(NSSTR("contentsRect"));
    m_contentsRect = rect;
    didChange(NSSTR("contentsRect"), action);
}

void CALayer::setContentsCenter(CGRect rect)
{
    if (CGRectEqualToRect(rect, m_contentsCenter))
        return;
    Id<CAAction> action = actionForChange(NSSTR("contentsCenter"));
    m_contentsCenter = rect;
    didChange(NSSTR("contentsCenter"), action);
}

// MARK: - Shadow

CGColorRef CALayer::shadowColor() const
{
    return m_hasShadowColor ? m_shadowColor.get() : CAOpaqueBlackColor();
}

void CALayer::setShadowColor(CGColorRef color)
{
    if (m_hasShadowColor && CGColorEqualToColor(color, m_shadowColor.get()))
        return;
    Id<CAAction> action = actionForChange(NSSTR("shadowColor"));
    m_shadowColor = color;
    m_hasShadowColor = true;
    didChange(NSSTR("shadowColor"), action);
}

void CALayer::setShadowOpacity(float opacity)
{
    opacity = std::clamp(opacity, 0.0f, 1.0f);
    if (opacity == m_shadowOpacity)
        return;
    Id<CAAction> action = actionForChange(NSSTR("shadowOpacity"));
    m_shadowOpacity = opacity;
    didChange(NSSTR("shadowOpacity"), action);
}

void CALayer::setShadowOffset(CGSize offset)
{
    if (CGSizeEqualToSize(offset, m_shadowOffset))
        return;
    Id<CAAction> action = actionForChange(NSSTR("shadowOffset"));
    m_shadowOffset = offset;
    didChange(NSSTR("shadowOffset"), action);
}

void CALayer::setShadowRadius(CGFloat radius)
{
    radius = std::max<CGFloat>(0, radius);
    if (radius == m_shadowRadius)
        return;
    Id<CAAction> action = actionForChange(NSSTR("shadowRadius"));
    m_shadowRadius = radius;
    didChange(NSSTR("shadowRadius"), action);
}

void CALayer::setShadowPath(CGPathRef path)
{
    if (path == m_shadowPath.get() || (path && m_shadowPath && CGPathEqualToPath(path, m_shadowPath.get())))
        return;
    Id<CAAction> action = actionForChange(NSSTR("shadowPath"));
    m_shadowPath = path ? CGPathCreateCopy(path) : nullptr;
    didChange(NSSTR("shadowPath"), action);
}

void CALayer::setName(NSString* name)
{
    m_name = name ? NSString::stringWithString(name) : nullptr;
}

// MARK: - Delegate

NSObject* CALayer::delegateObject() const
{
    return m_delegate.lock().object();
}

void CALayer::setDelegate(const Id<CALayerDelegate>& delegate)
{
    m_delegate = WeakId<CALayerDelegate>(delegate);
}

// MARK: - Display

void CALayer::setNeedsDisplay()
{
    if (m_isPresentation)
        return;
    m_needsDisplay = true;
    CATransactionState::layerNeedsCommit(this);
}

void CALayer::displayIfNeeded()
{
    if (!m_needsDisplay)
        return;
    // Cleared here too: a subclass's display need not call the superclass's.
    m_needsDisplay = false;
    display();
}

void CALayer::display()
{
    Ref<CALayer> protectedThis(this);
    m_needsDisplay = false;
    Id<CALayerDelegate> delegate = this->delegate();
    if (delegate && delegate.object()->respondsToSelector(SELECTOR(displayLayer:))) {
        delegate->displayLayer(this);
        return;
    }
    CGRect bounds = CGRectStandardize(m_bounds);
    size_t width = static_cast<size_t>(std::ceil(bounds.size.width * m_contentsScale));
    size_t height = static_cast<size_t>(std::ceil(bounds.size.height * m_contentsScale));
    if (!width || !height) {
        setContents(nullptr);
        return;
    }
    Ref<CGColorSpace> rgb = CGColorSpaceCreateDeviceRGB();
    CGBitmapInfo info = (m_opaque ? kCGImageAlphaNoneSkipFirst : kCGImageAlphaPremultipliedFirst) | kCGBitmapByteOrder32Little;
    Ref<CGContext> context = CGBitmapContextCreate(nullptr, width, height, 8, width * 4, rgb.get(), info);
    if (!context)
        return;
    // Layer contexts are y-down, in points, with the bounds origin at the
    // top-left.
    CGContextTranslateCTM(context.get(), 0, static_cast<CGFloat>(height));
    CGContextScaleCTM(context.get(), m_contentsScale, -m_contentsScale);
    CGContextTranslateCTM(context.get(), -bounds.origin.x, -bounds.origin.y);
    CGContextClipToRect(context.get(), bounds);
    drawInContext(context.get());
    setContents(CGBitmapContextCreateImage(context.get()).get());
}

void CALayer::drawInContext(CGContextRef context)
{
    Id<CALayerDelegate> delegate = this->delegate();
    if (delegate && delegate.object()->respondsToSelector(SELECTOR(drawLayer:inContext:)))
        delegate->drawLayer(this, context);
}

void CALayer::renderInContext(CGContextRef context)
{
    CALayerRenderer::renderLayer(this, context);
}

// MARK: - Layout

void CALayer::setNeedsLayout()
{
    if (m_isPresentation)
        return;
    m_needsLayout = true;
    for (CALayer* ancestor = m_superlayer; ancestor && !ancestor->m_descendantNeedsLayout; ancestor = ancestor->m_superlayer)
        ancestor->m_descendantNeedsLayout = true;
    CATransactionState::layerNeedsCommit(this);
}

void CALayer::layoutIfNeeded()
{
    // Start at the topmost of the contiguous ancestors that need layout, so
    // that a superlayer's layout (which may move this layer) runs first.
    CALayer* start = this;
    while (start->m_superlayer && start->m_superlayer->m_needsLayout)
        start = start->m_superlayer;
    if (start->m_needsLayout || start->m_descendantNeedsLayout)
        start->layoutBranch();
}

void CALayer::layoutBranch()
{
    Ref<CALayer> protectedThis(this);
    if (m_needsLayout) {
        m_needsLayout = false;
        layoutSublayers();
    }
    m_descendantNeedsLayout = false;
    std::vector<Ref<CALayer>> sublayers = m_sublayers;
    for (const auto& sublayer : sublayers) {
        if (sublayer->m_superlayer == this && (sublayer->m_needsLayout || sublayer->m_descendantNeedsLayout))
            sublayer->layoutBranch();
    }
}

void CALayer::layoutSublayers()
{
    Id<CALayerDelegate> delegate = this->delegate();
    if (delegate && delegate.object()->respondsToSelector(SELECTOR(layoutSublayersOfLayer:)))
        delegate->layoutSublayersOfLayer(this);
}

// MARK: - Actions and key-value storage

void CALayer::setActions(NSDictionary* actions)
{
    m_actions = actions ? actions->copy() : nullptr;
}

Id<CAAction> CALayer::actionForKey(NSString* event)
{
    Ref<NSObject> action;
    Id<CALayerDelegate> delegate = this->delegate();
    if (delegate && delegate.object()->respondsToSelector(SELECTOR(actionForLayer:forKey:)))
        action = delegate->actionForLayer(this, event);
    if (!action && m_actions)
        action = m_actions->objectForKey(event);
    if (!action)
        action = defaultActionForKey(event);
    if (!action || action.get() == NSNull::null())
        return nullptr;
    return Id<CAAction>(action.get());
}

Id<CAAction> CALayer::actionForChange(NSString* key)
{
    if (m_isPresentation)
        return nullptr;
    CATransactionState::ensureTransaction();
    if (CATransaction::disableActions())
        return nullptr;
    Ref<CALayer> protectedThis(this);
    Id<CAAction> action = actionForKey(key);
    if (action && dyn_cast<CAAnimation>(action.object())) {
        // An implicit animation starts from what is on screen now.
        Ref<CALayer> presentation = hasAnimations() ? presentationLayer() : Ref<CALayer>(this);
        m_changingKey = key;
        m_valueBeforeChange = CALayerGetAnimatableValue(presentation.get(), key).toObject();
    }
    return action;
}

void CALayer::didChange(NSString* key, const Id<CAAction>& action)
{
    if (m_isPresentation)
        return;
    if (needsDisplayForKey(key))
        setNeedsDisplay();
    if (!action)
        return;
    Ref<CALayer> protectedThis(this);
    action->runActionForKey(key, this, nullptr);
    m_changingKey = nullptr;
    m_valueBeforeChange = nullptr;
}

void CALayer::didChangeValueForLayerKey(NSString* key)
{
    didChange(key, actionForChange(key));
}

bool CALayer::isImplicitlyAnimatedKey(NSString* key) const
{
    static const char* const keys[] = { "bounds", "position", "anchorPoint", "zPosition", "transform", "sublayerTransform", "opacity",
        "backgroundColor", "borderColor", "borderWidth", "cornerRadius", "contents", "contentsRect", "contentsCenter", "shadowColor",
        "shadowOpacity", "shadowOffset", "shadowRadius", "shadowPath" };
    for (const char* name : keys) {
        if (CAKeyIs(key, name))
            return true;
    }
    return false;
}

Ref<NSObject> CALayer::defaultActionForKey(NSString* event) const
{
    if (!isImplicitlyAnimatedKey(event))
        return nullptr;
    Ref<CABasicAnimation> animation = CABasicAnimation::animationWithKeyPath(event);
    animation->setDuration(CATransaction::animationDuration());
    Ref<CAMediaTimingFunction> function = CATransaction::animationTimingFunction();
    animation->setTimingFunction(function ? function.get() : CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionDefault).get());
    return animation;
}

Ref<NSObject> CALayer::defaultValueForKey(NSString* key) const
{
    if (CAKeyIs(key, "anchorPoint"))
        return NSValue::valueWithValue(CGPointMake(0.5, 0.5));
    if (CAKeyIs(key, "opacity") || CAKeyIs(key, "contentsScale") || CAKeyIs(key, "rasterizationScale"))
        return NSNumber::numberWithFloat(1);
    if (CAKeyIs(key, "contentsRect") || CAKeyIs(key, "contentsCenter"))
        return NSValue::valueWithValue(CGRectMake(0, 0, 1, 1));
    if (CAKeyIs(key, "contentsGravity"))
        return Ref<NSObject>(kCAGravityResize);
    if (CAKeyIs(key, "transform"))
        return NSValue::valueWithValue(CATransform3DIdentity);
    if (CAKeyIs(key, "needsLayoutOnGeometryChange"))
        return NSNumber::numberWithBool(true);
    return nullptr;
}

Ref<NSObject> CALayer::valueForUndefinedKey(NSString* key) const
{
    if (NSObject* value = CAStoredAttribute(m_attributes, key))
        return Ref<NSObject>(value);
    return defaultValueForKey(key);
}

void CALayer::setValueForUndefinedKey(NSObject* value, NSString* key)
{
    if (!key)
        return;
    Id<CAAction> action = actionForChange(key);
    CAStoreAttribute(m_attributes, value, key);
    didChange(key, action);
}

// MARK: - Timing

// The layers from the root down to `layer`.
static std::vector<const CALayer*> chainFromRoot(const CALayer* layer)
{
    std::vector<const CALayer*> chain;
    for (Ref<CALayer> current(const_cast<CALayer*>(layer)); current; current = current->superlayer())
        chain.push_back(current.get());
    std::reverse(chain.begin(), chain.end());
    return chain;
}

static CAMediaTimingValues timingOf(const CALayer* layer)
{
    CAMediaTimingValues timing;
    timing.beginTime = layer->beginTime();
    timing.speed = layer->speed();
    timing.timeOffset = layer->timeOffset();
    return timing;
}

static CFTimeInterval mediaTimeFromLayerTime(const CALayer* layer, CFTimeInterval time)
{
    std::vector<const CALayer*> chain = chainFromRoot(layer);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        time = CATimingParentTimeFromLayer(timingOf(*it), time);
    return time;
}

static CFTimeInterval layerTimeFromMediaTime(const CALayer* layer, CFTimeInterval time)
{
    for (const CALayer* current : chainFromRoot(layer))
        time = CATimingLayerTimeFromParent(timingOf(current), time);
    return time;
}

CFTimeInterval CALayer::convertTimeFromLayer(CFTimeInterval time, const CALayer* layer) const
{
    CFTimeInterval media = layer ? mediaTimeFromLayerTime(layer, time) : time;
    return layerTimeFromMediaTime(this, media);
}

CFTimeInterval CALayer::convertTimeToLayer(CFTimeInterval time, const CALayer* layer) const
{
    CFTimeInterval media = mediaTimeFromLayerTime(this, time);
    return layer ? layerTimeFromMediaTime(layer, media) : media;
}

CFTimeInterval CALayer::currentLayerTime() const
{
    return layerTimeFromMediaTime(this, CACurrentMediaTime());
}

// MARK: - Animations

void CALayer::addAnimation(CAAnimation* animation, NSString* key)
{
    assert(NSThread::isMainThread() && "animations run on the main thread");
    if (!animation || m_isPresentation)
        return;
    Ref<CALayer> protectedThis(this);
    Ref<CAAnimation> copy = cast<CAAnimation>(animation->copy());
    if (copy->beginTime() == 0)
        copy->setBeginTime(currentLayerTime());
    if (key && m_changingKey && key->isEqualToString(m_changingKey.get()) && m_valueBeforeChange) {
        // An implicit animation of the change in progress starts from the
        // value before it.
        if (auto* basic = dyn_cast<CABasicAnimation>(copy.get()); basic && !basic->fromValue() && !basic->toValue() && !basic->byValue())
            basic->setFromValue(m_valueBeforeChange.get());
    }
    copy->prepareForLayer(this, key);
    if (key)
        removeAnimationForKey(key);
    m_animations.push_back({ key ? NSString::stringWithString(key) : nullptr, copy });
    CAAnimationEngine::shared().animationAdded(this, copy.get());
    CATransactionState::animationAdded(copy.get());
}

CAAnimation* CALayer::animationForKey(NSString* key) const
{
    if (!key)
        return nullptr;
    for (const AnimationEntry& entry : m_animations) {
        if (entry.key && entry.key->isEqualToString(key))
            return entry.animation.get();
    }
    return nullptr;
}

void CALayer::removeAnimationForKey(NSString* key)
{
    if (!key)
        return;
    auto it = std::find_if(m_animations.begin(), m_animations.end(), [key](const AnimationEntry& entry) { return entry.key && entry.key->isEqualToString(key); });
    if (it == m_animations.end())
        return;
    Ref<CAAnimation> animation = it->animation;
    m_animations.erase(it);
    CAAnimationEngine::shared().animationRemoved(animation.get());
}

void CALayer::removeAllAnimations()
{
    std::vector<AnimationEntry> removed = std::move(m_animations);
    m_animations.clear();
    for (const AnimationEntry& entry : removed)
        CAAnimationEngine::shared().animationRemoved(entry.animation.get());
}

void CALayer::removeAnimation(const CAAnimation* animation)
{
    std::erase_if(m_animations, [animation](const AnimationEntry& entry) { return entry.animation.get() == animation; });
}

Ref<NSArray> CALayer::animationKeys() const
{
    Ref<NSMutableArray> keys = NSMutableArray::array();
    for (const AnimationEntry& entry : m_animations) {
        if (entry.key)
            keys->addObject(entry.key.get());
    }
    if (!keys->count())
        return nullptr;
    return keys;
}

// MARK: - Presentation

void CALayer::copyModelValuesTo(CALayer* copy) const
{
    copy->m_bounds = m_bounds;
    copy->m_position = m_position;
    copy->m_anchorPoint = m_anchorPoint;
    copy->m_zPosition = m_zPosition;
    copy->m_transform = m_transform;
    copy->m_sublayerTransform = m_sublayerTransform;
    copy->m_geometryFlipped = m_geometryFlipped;
    copy->m_timing = m_timing;
    copy->m_backgroundColor = m_backgroundColor;
    copy->m_contents = m_contents;
    copy->m_contentsGravity = m_contentsGravity;
    copy->m_contentsRect = m_contentsRect;
    copy->m_contentsCenter = m_contentsCenter;
    copy->m_contentsScale = m_contentsScale;
    copy->m_rasterizationScale = m_rasterizationScale;
    copy->m_shouldRasterize = m_shouldRasterize;
    copy->m_opacity = m_opacity;
    copy->m_hidden = m_hidden;
    copy->m_masksToBounds = m_masksToBounds;
    copy->m_cornerRadius = m_cornerRadius;
    copy->m_borderWidth = m_borderWidth;
    copy->m_borderColor = m_borderColor;
    copy->m_shadowColor = m_shadowColor;
    copy->m_hasShadowColor = m_hasShadowColor;
    copy->m_shadowOpacity = m_shadowOpacity;
    copy->m_shadowOffset = m_shadowOffset;
    copy->m_shadowRadius = m_shadowRadius;
    copy->m_shadowPath = m_shadowPath;
    copy->m_opaque = m_opaque;
    copy->m_name = m_name;
    copy->m_attributes = m_attributes ? m_attributes->mutableCopy() : nullptr;
}

Ref<CALayer> CALayer::presentationLayer() const
{
    return presentationLayerAtTime(CACurrentMediaTime());
}

Ref<CALayer> CALayer::presentationLayerAtTime(CFTimeInterval mediaTime) const
{
    if (m_isPresentation)
        return Ref<CALayer>(const_cast<CALayer*>(this));
    Ref<CALayer> copy;
    if (Ref<NSObject> instance = getClass()->createInstance())
        copy = Ref<CALayer>(dyn_cast<CALayer>(instance.get()));
    if (!copy)
        copy = make<CALayer>();
    copy->m_isPresentation = true;
    copyModelValuesTo(copy.get());
    copy->m_modelLayer = const_cast<CALayer*>(this);
    // Conversions from the copy walk the model's ancestors.
    copy->m_presentationSuperlayer = m_superlayer;
    applyAnimations(copy.get(), mediaTime);
    return copy;
}

void CALayer::applyAnimations(CALayer* presentation, CFTimeInterval mediaTime) const
{
    if (m_animations.empty())
        return;
    CFTimeInterval layerTime = layerTimeFromMediaTime(this, mediaTime);
    std::vector<AnimationEntry> entries = m_animations;
    for (const AnimationEntry& entry : entries)
        entry.animation->applyAtTime(presentation, this, layerTime);
}

void CALayer::setContentsFade(CGImageRef fadingContents, double progress)
{
    m_fadingContents = fadingContents;
    m_contentsFadeProgress = progress;
}

void CALayer::setTransitionState(std::unique_ptr<CALayerTransitionState> state)
{
    m_transition = std::move(state);
}

Ref<CALayer> CALayer::modelLayer() const
{
    if (!m_isPresentation)
        return const_cast<CALayer*>(this);
    return m_modelLayer.lock();
}

// MARK: - Conversion

const CALayer* CALayer::rootLayer() const
{
    const CALayer* layer = this;
    while (layer->superlayer())
        layer = layer->superlayer();
    return layer;
}

CGAffineTransform CALayer::transformToRootSpace() const
{
    // Up to the root's own space: the root's position and transform place
    // it in a space outside the tree.
    CGAffineTransform result = CGAffineTransformIdentity;
    for (const CALayer* layer = this; layer->superlayer(); layer = layer->superlayer())
        result = CGAffineTransformConcat(result, layer->transformToSuperlayer());
    return result;
}

CGPoint CALayer::convertPointFromLayer(CGPoint point, const CALayer* layer) const
{
    CGAffineTransform from = layer ? layer->transformToRootSpace() : CGAffineTransformIdentity;
    CGAffineTransform to = CGAffineTransformInvert(transformToRootSpace());
    return CGPointApplyAffineTransform(point, CGAffineTransformConcat(from, to));
}

CGPoint CALayer::convertPointToLayer(CGPoint point, const CALayer* layer) const
{
    CGAffineTransform from = transformToRootSpace();
    CGAffineTransform to = layer ? CGAffineTransformInvert(layer->transformToRootSpace()) : CGAffineTransformIdentity;
    return CGPointApplyAffineTransform(point, CGAffineTransformConcat(from, to));
}

CGRect CALayer::convertRectFromLayer(CGRect rect, const CALayer* layer) const
{
    CGAffineTransform from = layer ? layer->transformToRootSpace() : CGAffineTransformIdentity;
    CGAffineTransform to = CGAffineTransformInvert(transformToRootSpace());
    return CGRectApplyAffineTransform(rect, CGAffineTransformConcat(from, to));
}

CGRect CALayer::convertRectToLayer(CGRect rect, const CALayer* layer) const
{
    CGAffineTransform from = transformToRootSpace();
    CGAffineTransform to = layer ? CGAffineTransformInvert(layer->transformToRootSpace()) : CGAffineTransformIdentity;
    return CGRectApplyAffineTransform(rect, CGAffineTransformConcat(from, to));
}

CALayer* CALayer::hitTest(CGPoint point)
{
    if (m_hidden || m_opacity <= 0)
        return nullptr;
    CGPoint local = CGPointApplyAffineTransform(point, CGAffineTransformInvert(transformToSuperlayer()));
    if (m_masksToBounds && !containsPoint(local))
        return nullptr;
    for (auto it = m_sublayers.rbegin(); it != m_sublayers.rend(); ++it) {
        if (CALayer* hit = (*it)->hitTest(local))
            return hit;
    }
    return containsPoint(local) ? this : nullptr;
}

Ref<NSString> CALayer::description() const
{
    return NSString::stringWithFormat("<%s: %p>", getClass()->name(), this);
}
