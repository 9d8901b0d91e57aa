#include <QuartzCore/CALayer.h>

#include "CATransactionInternal.h"

#include <QuartzCore/CALayerRenderer.h>
#include <QuartzCore/CATransaction.h>

#include <CoreGraphics/CGBitmapContext.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSKeyValueCoding.h>
#include <Foundation/NSNull.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSString.h>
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

// Key-value coding of the geometry and appearance properties.
#define CALAYER_KVC_ENTRY_GETTER(name, getter, setter, Type)                                                                    \
    ObjCPropertyEntry                                                                                                            \
    {                                                                                                                            \
        #name, [](const NSObject* self) -> Ref<NSObject> { return objc_box(cast<CALayer>(self)->getter()); },                    \
            [](NSObject* self, NSObject* value) { cast<CALayer>(self)->setter(objc_unbox<Type>(value, self, #name)); }           \
    }
#define CALAYER_KVC_ENTRY(name, setter, Type) CALAYER_KVC_ENTRY_GETTER(name, name, setter, Type)

OBJC_REGISTER_CLASS(CALayer,
    .properties = {
        CALAYER_KVC_ENTRY(bounds, setBounds, CGRect),
        CALAYER_KVC_ENTRY(position, setPosition, CGPoint),
        CALAYER_KVC_ENTRY(anchorPoint, setAnchorPoint, CGPoint),
        CALAYER_KVC_ENTRY(frame, setFrame, CGRect),
        CALAYER_KVC_ENTRY(zPosition, setZPosition, CGFloat),
        CALAYER_KVC_ENTRY(transform, setTransform, CATransform3D),
        CALAYER_KVC_ENTRY(opacity, setOpacity, float),
        CALAYER_KVC_ENTRY_GETTER(hidden, isHidden, setHidden, bool),
        CALAYER_KVC_ENTRY(masksToBounds, setMasksToBounds, bool),
        CALAYER_KVC_ENTRY(cornerRadius, setCornerRadius, CGFloat),
        CALAYER_KVC_ENTRY(borderWidth, setBorderWidth, CGFloat),
        CALAYER_KVC_ENTRY(contentsScale, setContentsScale, CGFloat),
        CALAYER_KVC_ENTRY(name, setName, Ref<NSString>),
        CALAYER_KVC_ENTRY(contentsGravity, setContentsGravity, Ref<NSString>),
    })

static bool keyIs(NSString* key, const char* name)
{
    return key && !std::strcmp(key->UTF8String(), name);
}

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
    m_bounds = bounds;
    if (sizeChanged)
        boundsSizeDidChange();
    didChangeValueForLayerKey(NSSTR("bounds"));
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
    m_position = position;
    didChangeValueForLayerKey(NSSTR("position"));
}

void CALayer::setAnchorPoint(CGPoint anchorPoint)
{
    if (CGPointEqualToPoint(anchorPoint, m_anchorPoint))
        return;
    m_anchorPoint = anchorPoint;
    didChangeValueForLayerKey(NSSTR("anchorPoint"));
}

void CALayer::setZPosition(CGFloat zPosition)
{
    if (zPosition == m_zPosition)
        return;
    m_zPosition = zPosition;
    didChangeValueForLayerKey(NSSTR("zPosition"));
}

void CALayer::setTransform(CATransform3D transform)
{
    if (CATransform3DEqualToTransform(transform, m_transform))
        return;
    m_transform = transform;
    didChangeValueForLayerKey(NSSTR("transform"));
}

CGAffineTransform CALayer::transformToSuperlayer() const
{
    CGPoint anchor = CGPointMake(m_bounds.origin.x + m_anchorPoint.x * m_bounds.size.width, m_bounds.origin.y + m_anchorPoint.y * m_bounds.size.height);
    CGAffineTransform result = CGAffineTransformMakeTranslation(-anchor.x, -anchor.y);
    result = CGAffineTransformConcat(result, affineTransform());
    return CGAffineTransformConcat(result, CGAffineTransformMakeTranslation(m_position.x, m_position.y));
}

CGRect CALayer::frame() const
{
    return CGRectApplyAffineTransform(m_bounds, transformToSuperlayer());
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
    m_backgroundColor = color;
    didChangeValueForLayerKey(NSSTR("backgroundColor"));
}

void CALayer::setContents(CGImageRef contents)
{
    if (contents == m_contents.get())
        return;
    m_contents = contents;
    didChangeValueForLayerKey(NSSTR("contents"));
}

void CALayer::setContentsGravity(NSString* gravity)
{
    m_contentsGravity = gravity;
    didChangeValueForLayerKey(NSSTR("contentsGravity"));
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
    m_opacity = opacity;
    didChangeValueForLayerKey(NSSTR("opacity"));
}

void CALayer::setHidden(bool hidden)
{
    if (hidden == m_hidden)
        return;
    m_hidden = hidden;
    didChangeValueForLayerKey(NSSTR("hidden"));
}

void CALayer::setMasksToBounds(bool flag)
{
    if (flag == m_masksToBounds)
        return;
    m_masksToBounds = flag;
    didChangeValueForLayerKey(NSSTR("masksToBounds"));
}

void CALayer::setMask(CALayer* mask)
{
    if (mask == m_mask.get())
        return;
    if (mask)
        mask->removeFromSuperlayer();
    m_mask = mask;
    didChangeValueForLayerKey(NSSTR("mask"));
}

void CALayer::setCornerRadius(CGFloat radius)
{
    if (radius == m_cornerRadius)
        return;
    m_cornerRadius = radius;
    didChangeValueForLayerKey(NSSTR("cornerRadius"));
}

void CALayer::setBorderWidth(CGFloat width)
{
    if (width == m_borderWidth)
        return;
    m_borderWidth = width;
    didChangeValueForLayerKey(NSSTR("borderWidth"));
}

void CALayer::setBorderColor(CGColorRef color)
{
    if (CGColorEqualToColor(color, m_borderColor.get()))
        return;
    m_borderColor = color;
    didChangeValueForLayerKey(NSSTR("borderColor"));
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

void CALayer::didChangeValueForLayerKey(NSString* key)
{
    if (m_isPresentation)
        return;
    CATransactionState::ensureTransaction();
    if (needsDisplayForKey(key))
        setNeedsDisplay();
    if (CATransaction::disableActions())
        return;
    Ref<CALayer> protectedThis(this);
    if (Id<CAAction> action = actionForKey(key))
        action->runActionForKey(key, this, nullptr);
}

Ref<NSObject> CALayer::defaultValueForKey(NSString* key) const
{
    if (keyIs(key, "anchorPoint"))
        return NSValue::valueWithValue(CGPointMake(0.5, 0.5));
    if (keyIs(key, "opacity") || keyIs(key, "contentsScale") || keyIs(key, "rasterizationScale"))
        return NSNumber::numberWithFloat(1);
    if (keyIs(key, "contentsRect") || keyIs(key, "contentsCenter"))
        return NSValue::valueWithValue(CGRectMake(0, 0, 1, 1));
    if (keyIs(key, "contentsGravity"))
        return Ref<NSObject>(kCAGravityResize);
    if (keyIs(key, "transform"))
        return NSValue::valueWithValue(CATransform3DIdentity);
    if (keyIs(key, "needsLayoutOnGeometryChange"))
        return NSNumber::numberWithBool(true);
    return nullptr;
}

Ref<NSObject> CALayer::valueForUndefinedKey(NSString* key) const
{
    if (m_attributes) {
        if (NSObject* value = m_attributes->objectForKey(key))
            return Ref<NSObject>(value);
    }
    return defaultValueForKey(key);
}

void CALayer::setValueForUndefinedKey(NSObject* value, NSString* key)
{
    if (!key)
        return;
    if (!m_attributes)
        m_attributes = NSMutableDictionary::dictionary();
    if (value)
        m_attributes->setObject(value, key);
    else
        m_attributes->removeObjectForKey(key);
    didChangeValueForLayerKey(key);
}

// MARK: - Presentation

void CALayer::copyModelValuesTo(CALayer* copy) const
{
    copy->m_bounds = m_bounds;
    copy->m_position = m_position;
    copy->m_anchorPoint = m_anchorPoint;
    copy->m_zPosition = m_zPosition;
    copy->m_transform = m_transform;
    copy->m_geometryFlipped = m_geometryFlipped;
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
    copy->m_opaque = m_opaque;
    copy->m_name = m_name;
    copy->m_attributes = m_attributes ? m_attributes->mutableCopy() : nullptr;
}

Ref<CALayer> CALayer::presentationLayer() const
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
    return copy;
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
