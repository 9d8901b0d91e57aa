#include <UIKit/UIView.h>

#include <UIKit/UIApplication.h>
#include <UIKit/UIGestureRecognizer.h>
#include <UIKit/UIGraphics.h>
#include <UIKit/UIViewController.h>
#include <UIKit/UIWindow.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSNull.h>
#include <QuartzCore/CALayerRenderer.h>
#include <QuartzCore/CATransaction.h>
#include <ObjC/Runtime.h>

#include <algorithm>

OBJC_REGISTER_CLASS(UIView)

UIView::UIView() = default;

UIView::UIView(CGRect frame)
    : m_initialFrame(frame)
{
}

UIView::~UIView()
{
    for (const auto& subview : m_subviews)
        subview->m_superview = nullptr;
}

Class UIView::layerClass() const
{
    return CALayer::classObject();
}

CALayer* UIView::layer() const
{
    if (m_layer)
        return m_layer.get();
    if (Ref<NSObject> instance = layerClass()->createInstance())
        m_layer = Ref<CALayer>(dyn_cast<CALayer>(instance.get()));
    if (!m_layer)
        m_layer = make<CALayer>();
    auto* self = const_cast<UIView*>(this);
    m_layer->setDelegate(Id<CALayerDelegate>(self));
    m_layer->setFrame(m_initialFrame);
    if (respondsToSelector(SELECTOR(drawRect:)))
        m_layer->setNeedsDisplay();
    return m_layer.get();
}

// MARK: - The tree

UIWindow* UIView::window() const
{
    const UIView* view = this;
    while (view->m_superview)
        view = view->m_superview;
    return dyn_cast<UIWindow>(const_cast<UIView*>(view));
}

void UIView::sendWillMoveToWindow(UIWindow* newWindow)
{
    Ref<UIView> protectedThis(this);
    if (Ref<UIViewController> controller = m_viewController.lock())
        controller->viewWillMoveToWindow(newWindow);
    willMoveToWindow(newWindow);
    std::vector<Ref<UIView>> subviews = m_subviews;
    for (const auto& subview : subviews)
        subview->sendWillMoveToWindow(newWindow);
}

void UIView::sendDidMoveToWindow()
{
    Ref<UIView> protectedThis(this);
    didMoveToWindow();
    if (Ref<UIViewController> controller = m_viewController.lock())
        controller->viewDidMoveToWindow(window());
    std::vector<Ref<UIView>> subviews = m_subviews;
    for (const auto& subview : subviews)
        subview->sendDidMoveToWindow();
}

void UIView::detachFromSuperview()
{
    UIView* superview = m_superview;
    if (!superview)
        return;
    auto& list = superview->m_subviews;
    auto it = std::find_if(list.begin(), list.end(), [this](const Ref<UIView>& view) { return view.get() == this; });
    m_superview = nullptr;
    layer()->removeFromSuperlayer();
    if (it != list.end())
        list.erase(it);
}

void UIView::insertSubviewAtIndex(UIView* view, size_t index)
{
    if (!view || view == this || isDescendantOfView(view))
        return;
    Ref<UIView> protectedView(view);
    Ref<UIView> protectedThis(this);
    if (view->m_superview == this) {
        // Only the order changes.
        auto it = std::find_if(m_subviews.begin(), m_subviews.end(), [view](const Ref<UIView>& v) { return v.get() == view; });
        size_t oldIndex = static_cast<size_t>(it - m_subviews.begin());
        m_subviews.erase(it);
        if (oldIndex < index)
            --index;
        index = std::min(index, m_subviews.size());
        m_subviews.insert(m_subviews.begin() + static_cast<std::ptrdiff_t>(index), protectedView);
    } else {
        UIWindow* oldWindow = view->window();
        UIWindow* newWindow = window();
        view->willMoveToSuperview(this);
        if (oldWindow != newWindow)
            view->sendWillMoveToWindow(newWindow);
        if (UIView* oldSuperview = view->m_superview) {
            Ref<UIView> protectedOld(oldSuperview);
            oldSuperview->willRemoveSubview(view);
            view->detachFromSuperview();
        }
        index = std::min(index, m_subviews.size());
        m_subviews.insert(m_subviews.begin() + static_cast<std::ptrdiff_t>(index), protectedView);
        view->m_superview = this;
        placeSublayer(view, index);
        if (oldWindow != newWindow)
            view->sendDidMoveToWindow();
        view->didMoveToSuperview();
        didAddSubview(view);
        return;
    }
    placeSublayer(view, index);
}

void UIView::placeSublayer(UIView* view, size_t index)
{
    // The subview's layer goes below the layer of the subview that follows
    // it, so other sublayers keep their places.
    if (index + 1 < m_subviews.size())
        layer()->insertSublayerBelow(view->layer(), m_subviews[index + 1]->layer());
    else
        layer()->addSublayer(view->layer());
}

void UIView::addSubview(UIView* view)
{
    insertSubviewAtIndex(view, m_subviews.size());
}

void UIView::insertSubview(UIView* view, NSInteger index)
{
    insertSubviewAtIndex(view, index < 0 ? 0 : static_cast<size_t>(index));
}

static std::ptrdiff_t indexOfView(const std::vector<Ref<UIView>>& list, const UIView* view)
{
    auto it = std::find_if(list.begin(), list.end(), [view](const Ref<UIView>& v) { return v.get() == view; });
    return it == list.end() ? -1 : it - list.begin();
}

void UIView::insertSubviewBelow(UIView* view, UIView* sibling)
{
    std::ptrdiff_t index = indexOfView(m_subviews, sibling);
    insertSubviewAtIndex(view, index < 0 ? m_subviews.size() : static_cast<size_t>(index));
}

void UIView::insertSubviewAbove(UIView* view, UIView* sibling)
{
    std::ptrdiff_t index = indexOfView(m_subviews, sibling);
    insertSubviewAtIndex(view, index < 0 ? m_subviews.size() : static_cast<size_t>(index) + 1);
}

void UIView::bringSubviewToFront(UIView* view)
{
    if (view && view->m_superview == this)
        insertSubviewAtIndex(view, m_subviews.size());
}

void UIView::sendSubviewToBack(UIView* view)
{
    if (view && view->m_superview == this)
        insertSubviewAtIndex(view, 0);
}

void UIView::removeFromSuperview()
{
    UIView* superview = m_superview;
    if (!superview)
        return;
    Ref<UIView> protectedThis(this);
    Ref<UIView> protectedSuperview(superview);
    UIWindow* oldWindow = window();
    superview->willRemoveSubview(this);
    willMoveToSuperview(nullptr);
    if (oldWindow)
        sendWillMoveToWindow(nullptr);
    detachFromSuperview();
    if (oldWindow)
        sendDidMoveToWindow();
    didMoveToSuperview();
}

bool UIView::isDescendantOfView(const UIView* view) const
{
    for (const UIView* current = this; current; current = current->m_superview) {
        if (current == view)
            return true;
    }
    return false;
}

UIView* UIView::viewWithTag(NSInteger tag)
{
    if (m_tag == tag)
        return this;
    for (const auto& subview : m_subviews) {
        if (UIView* found = subview->viewWithTag(tag))
            return found;
    }
    return nullptr;
}

// MARK: - Appearance, layout and display

void UIView::setBackgroundColor(UIColor* color)
{
    m_backgroundColor = color;
    layer()->setBackgroundColor(color ? color->CGColor() : nullptr);
}

void UIView::setAccessibilityLabel(NSString* label)
{
    m_accessibilityLabel = label ? NSString::stringWithString(label) : nullptr;
}

// Layer gravities are named y-up: the visual top is the gravity's bottom.
static NSString* contentsGravity(UIViewContentMode mode)
{
    switch (mode) {
    case UIViewContentModeScaleToFill:
    case UIViewContentModeRedraw:
        return kCAGravityResize;
    case UIViewContentModeScaleAspectFit:
        return kCAGravityResizeAspect;
    case UIViewContentModeScaleAspectFill:
        return kCAGravityResizeAspectFill;
    case UIViewContentModeCenter:
        return kCAGravityCenter;
    case UIViewContentModeTop:
        return kCAGravityBottom;
    case UIViewContentModeBottom:
        return kCAGravityTop;
    case UIViewContentModeLeft:
        return kCAGravityLeft;
    case UIViewContentModeRight:
        return kCAGravityRight;
    case UIViewContentModeTopLeft:
        return kCAGravityBottomLeft;
    case UIViewContentModeTopRight:
        return kCAGravityBottomRight;
    case UIViewContentModeBottomLeft:
        return kCAGravityTopLeft;
    case UIViewContentModeBottomRight:
        return kCAGravityTopRight;
    }
    return kCAGravityResize;
}

void UIView::setContentMode(UIViewContentMode mode)
{
    m_contentMode = mode;
    layer()->setNeedsDisplayOnBoundsChange(mode == UIViewContentModeRedraw);
    layer()->setContentsGravity(contentsGravity(mode));
}

void UIView::setNeedsDisplay()
{
    if (respondsToSelector(SELECTOR(drawRect:)))
        layer()->setNeedsDisplay();
}

void UIView::sizeToFit()
{
    CGSize size = sizeThatFits(bounds().size);
    CGRect frame = this->frame();
    setFrame(CGRectMake(frame.origin.x, frame.origin.y, size.width, size.height));
}

bool UIView::drawViewHierarchyInRect(CGRect rect, bool afterScreenUpdates)
{
    CGContextRef context = UIGraphicsGetCurrentContext();
    if (!context)
        return false;
    if (afterScreenUpdates)
        CATransaction::flush();
    CGRect bounds = this->bounds();
    if (CGRectIsEmpty(bounds))
        return true;
    CGContextSaveGState(context);
    CGContextTranslateCTM(context, rect.origin.x, rect.origin.y);
    CGContextScaleCTM(context, rect.size.width / bounds.size.width, rect.size.height / bounds.size.height);
    CALayerRenderer::renderLayer(layer(), context);
    CGContextRestoreGState(context);
    return true;
}

void UIView::drawLayer(CALayer* layer, CGContextRef context)
{
    if (layer != m_layer.get())
        return;
    UIGraphicsPushContext(context);
    drawRect(bounds());
    UIGraphicsPopContext();
}

void UIView::layoutSublayersOfLayer(CALayer* layer)
{
    if (layer != m_layer.get())
        return;
    Ref<UIView> protectedThis(this);
    Ref<UIViewController> controller = m_viewController.lock();
    if (controller)
        controller->viewWillLayoutSubviews();
    layoutSubviews();
    if (controller)
        controller->viewDidLayoutSubviews();
}

Ref<UIViewController> UIView::viewController() const
{
    return m_viewController.lock();
}

void UIView::setViewController(UIViewController* controller)
{
    m_viewController = controller;
}

Ref<UIResponder> UIView::nextResponder() const
{
    if (Ref<UIViewController> controller = viewController())
        return controller;
    if (m_superview)
        return m_superview;
    if (dyn_cast<UIWindow>(this))
        return UIApplication::sharedApplication();
    return nullptr;
}

// MARK: - Conversion

CGPoint UIView::convertPointToView(CGPoint point, const UIView* view) const
{
    return layer()->convertPointToLayer(point, view ? view->layer() : nullptr);
}

CGPoint UIView::convertPointFromView(CGPoint point, const UIView* view) const
{
    return layer()->convertPointFromLayer(point, view ? view->layer() : nullptr);
}

CGRect UIView::convertRectToView(CGRect rect, const UIView* view) const
{
    return layer()->convertRectToLayer(rect, view ? view->layer() : nullptr);
}

CGRect UIView::convertRectFromView(CGRect rect, const UIView* view) const
{
    return layer()->convertRectFromLayer(rect, view ? view->layer() : nullptr);
}

bool UIView::pointInside(CGPoint point, UIEvent*)
{
    return CGRectContainsPoint(bounds(), point);
}

UIView* UIView::hitTest(CGPoint point, UIEvent* event)
{
    if (isHidden() || !m_userInteractionEnabled || alpha() < 0.01 || isAnimatingWithoutInteraction() || !pointInside(point, event))
        return nullptr;
    std::vector<Ref<UIView>> subviews = m_subviews;
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
        if (UIView* hit = (*it)->hitTest(convertPointToView(point, it->get()), event))
            return hit;
    }
    return this;
}

// MARK: - Gesture recognizers

Ref<NSArray> UIView::gestureRecognizers() const
{
    if (m_gestureRecognizers.empty())
        return nullptr;
    Ref<NSMutableArray> list = NSMutableArray::array();
    for (const auto& recognizer : m_gestureRecognizers)
        list->addObject(recognizer.get());
    return list;
}

void UIView::addGestureRecognizer(UIGestureRecognizer* recognizer)
{
    if (!recognizer)
        return;
    Ref<UIGestureRecognizer> protectedRecognizer(recognizer);
    if (Ref<UIView> old = recognizer->view(); old && old.get() != this)
        old->removeGestureRecognizer(recognizer);
    if (std::find(m_gestureRecognizers.begin(), m_gestureRecognizers.end(), recognizer) != m_gestureRecognizers.end())
        return;
    m_gestureRecognizers.emplace_back(recognizer);
    recognizer->setView(this);
}

void UIView::removeGestureRecognizer(UIGestureRecognizer* recognizer)
{
    auto it = std::find(m_gestureRecognizers.begin(), m_gestureRecognizers.end(), recognizer);
    if (it == m_gestureRecognizers.end())
        return;
    Ref<UIGestureRecognizer> protectedRecognizer(recognizer);
    m_gestureRecognizers.erase(it);
    recognizer->setView(nullptr);
}

Ref<NSString> UIView::description() const
{
    CGRect frame = this->frame();
    return NSString::stringWithFormat("<%s: %p; frame = (%g %g; %g %g); layer = <%s: %p>>", getClass()->name(), this,
        double(frame.origin.x), double(frame.origin.y), double(frame.size.width), double(frame.size.height), layer()->getClass()->name(), layer());
}
