// UIView.h: views, each backed by a layer whose delegate it is.
//
// The view's geometry is its layer's (frame, bounds, center = position,
// transform); its subviews' layers are its layer's sublayers in the same
// order. Layout and display go through the layer (see docs/UI.md for the
// order of layoutSubviews, drawRect: and the move callbacks).
//
// A view draws only when its class overrides drawRect:: such a view's layer
// asks for display when made, and setNeedsDisplay has no effect on other
// views.
//
// The layer is made on first use with layerClass(), so a subclass that
// overrides layerClass gets its layer as long as the base constructor has
// not used it (it does not). Main thread only.
#pragma once

#include <UIKit/UIColor.h>
#include <UIKit/UIGeometry.h>
#include <UIKit/UIResponder.h>

#include <QuartzCore/CALayer.h>

#include <vector>

class UIViewController;
class UIWindow;

enum UIViewContentMode : NSInteger {
    UIViewContentModeScaleToFill,
    UIViewContentModeScaleAspectFit,
    UIViewContentModeScaleAspectFill,
    UIViewContentModeRedraw,
    UIViewContentModeCenter,
    UIViewContentModeTop,
    UIViewContentModeBottom,
    UIViewContentModeLeft,
    UIViewContentModeRight,
    UIViewContentModeTopLeft,
    UIViewContentModeTopRight,
    UIViewContentModeBottomLeft,
    UIViewContentModeBottomRight,
};

class UIView : public UIResponder, public CALayerDelegate {
    OBJC_CLASS(UIView, UIResponder, CALayerDelegate)
public:
    UIView() = default;
    explicit UIView(CGRect frame) : m_initialFrame(frame) { }
    ~UIView() override;

    // The class of the backing layer (a CALayer subclass).
    virtual Class layerClass() const;
    CALayer* layer() const;

    // MARK: Geometry

    CGRect frame() const { return layer()->frame(); }
    void setFrame(CGRect frame) { layer()->setFrame(frame); }
    CGRect bounds() const { return layer()->bounds(); }
    void setBounds(CGRect bounds) { layer()->setBounds(bounds); }
    CGPoint center() const { return layer()->position(); }
    void setCenter(CGPoint center) { layer()->setPosition(center); }
    CGAffineTransform transform() const { return layer()->affineTransform(); }
    void setTransform(CGAffineTransform transform) { layer()->setAffineTransform(transform); }

    // MARK: The tree

    UIView* superview() const { return m_superview; }
    const std::vector<Ref<UIView>>& subviews() const { return m_subviews; }
    // Nil when the view is not in a window.
    UIWindow* window() const;
    void addSubview(UIView* view);
    // An index past the end appends.
    void insertSubview(UIView* view, NSInteger index);
    void insertSubviewBelow(UIView* view, UIView* sibling);
    void insertSubviewAbove(UIView* view, UIView* sibling);
    void bringSubviewToFront(UIView* view);
    void sendSubviewToBack(UIView* view);
    void removeFromSuperview();
    bool isDescendantOfView(const UIView* view) const;
    // This view or the first subview (depth first) with the tag.
    UIView* viewWithTag(NSInteger tag);

    // Hooks, called in the order docs/UI.md gives.
    virtual void willMoveToSuperview(UIView* newSuperview) { }
    virtual void didMoveToSuperview() { }
    virtual void willMoveToWindow(UIWindow* newWindow) { }
    virtual void didMoveToWindow() { }
    virtual void didAddSubview(UIView* subview) { }
    virtual void willRemoveSubview(UIView* subview) { }

    // MARK: Appearance

    UIColor* backgroundColor() const { return m_backgroundColor.get(); }
    void setBackgroundColor(UIColor* color);
    bool isHidden() const { return layer()->isHidden(); }
    void setHidden(bool hidden) { layer()->setHidden(hidden); }
    CGFloat alpha() const { return layer()->opacity(); }
    void setAlpha(CGFloat alpha) { layer()->setOpacity(static_cast<float>(alpha)); }
    bool clipsToBounds() const { return layer()->masksToBounds(); }
    void setClipsToBounds(bool clips) { layer()->setMasksToBounds(clips); }
    bool isOpaque() const { return layer()->isOpaque(); }
    void setOpaque(bool opaque) { layer()->setOpaque(opaque); }
    NSInteger tag() const { return m_tag; }
    void setTag(NSInteger tag) { m_tag = tag; }
    bool isUserInteractionEnabled() const { return m_userInteractionEnabled; }
    void setUserInteractionEnabled(bool enabled) { m_userInteractionEnabled = enabled; }
    UIViewContentMode contentMode() const { return m_contentMode; }
    // Redraw makes a bounds change ask for display.
    void setContentMode(UIViewContentMode mode);

    // MARK: Layout and display

    void setNeedsLayout() { layer()->setNeedsLayout(); }
    void layoutIfNeeded() { layer()->layoutIfNeeded(); }
    virtual void layoutSubviews() { }
    void setNeedsDisplay();
    void setNeedsDisplayInRect(CGRect rect) { setNeedsDisplay(); }
    // Draws into UIGraphicsGetCurrentContext(), y-down in the bounds' space.
    virtual void drawRect(CGRect rect) { }
    // The current size by default.
    virtual CGSize sizeThatFits(CGSize size) const { return bounds().size; }
    // Sets the frame size to sizeThatFits of the current size, keeping the
    // frame's origin.
    void sizeToFit();
    // Renders the view's layer tree, scaled into `rect`, into the current
    // context; false when there is none. `afterScreenUpdates` commits the
    // current transaction first.
    bool drawViewHierarchyInRect(CGRect rect, bool afterScreenUpdates);

    // MARK: Conversion

    // A null view means the window's coordinate space.
    CGPoint convertPointToView(CGPoint point, const UIView* view) const;
    CGPoint convertPointFromView(CGPoint point, const UIView* view) const;
    CGRect convertRectToView(CGRect rect, const UIView* view) const;
    CGRect convertRectFromView(CGRect rect, const UIView* view) const;
    bool pointInside(CGPoint point) const { return CGRectContainsPoint(bounds(), point); }
    // The deepest visible, interactive subview containing the point (in this
    // view's space), or nil.
    virtual UIView* hitTest(CGPoint point);

    // MARK: Layer delegate

    void drawLayer(CALayer* layer, CGContextRef context) override;
    void layoutSublayersOfLayer(CALayer* layer) override;
    // NSNull: views change without implicit animations.
    Ref<NSObject> actionForLayer(CALayer* layer, NSString* event) override;

    // The controller whose view this is (UIViewController sets it).
    Ref<UIViewController> viewController() const;
    void setViewController(UIViewController* controller);

    // The controller whose view this is, else the superview; a window
    // answers the application.
    Ref<UIResponder> nextResponder() const override;

    Ref<NSString> description() const override;

private:
    void insertSubviewAtIndex(UIView* view, size_t index);
    void placeSublayer(UIView* view, size_t index);
    void detachFromSuperview();
    void sendWillMoveToWindow(UIWindow* newWindow);
    void sendDidMoveToWindow();

    mutable Ref<CALayer> m_layer; // made on first use
    CGRect m_initialFrame {};
    UIView* m_superview { nullptr }; // owns this view through its list
    std::vector<Ref<UIView>> m_subviews;
    Ref<UIColor> m_backgroundColor;
    NSInteger m_tag { 0 };
    bool m_userInteractionEnabled { true };
    UIViewContentMode m_contentMode { UIViewContentModeScaleToFill };
    Weak<UIViewController> m_viewController;
};
OBJC_METHOD_SELECTORS(UIView, (drawRect, "drawRect:"))
