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

#include <functional>
#include <vector>

class NSArray;
class UIGestureRecognizer;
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

typedef NSUInteger UIViewAnimationOptions;
enum : UIViewAnimationOptions {
    UIViewAnimationOptionLayoutSubviews = 1 << 0,
    UIViewAnimationOptionAllowUserInteraction = 1 << 1,
    UIViewAnimationOptionBeginFromCurrentState = 1 << 2,
    UIViewAnimationOptionRepeat = 1 << 3,
    UIViewAnimationOptionAutoreverse = 1 << 4,
    UIViewAnimationOptionOverrideInheritedDuration = 1 << 5,
    UIViewAnimationOptionOverrideInheritedCurve = 1 << 6,
    UIViewAnimationOptionAllowAnimatedContent = 1 << 7,
    UIViewAnimationOptionShowHideTransitionViews = 1 << 8,
    UIViewAnimationOptionOverrideInheritedOptions = 1 << 9,

    UIViewAnimationOptionCurveEaseInOut = 0 << 16,
    UIViewAnimationOptionCurveEaseIn = 1 << 16,
    UIViewAnimationOptionCurveEaseOut = 2 << 16,
    UIViewAnimationOptionCurveLinear = 3 << 16,

    UIViewAnimationOptionTransitionNone = 0 << 20,
    UIViewAnimationOptionTransitionFlipFromLeft = 1 << 20,
    UIViewAnimationOptionTransitionFlipFromRight = 2 << 20,
    UIViewAnimationOptionTransitionCurlUp = 3 << 20,
    UIViewAnimationOptionTransitionCurlDown = 4 << 20,
    UIViewAnimationOptionTransitionCrossDissolve = 5 << 20,
    UIViewAnimationOptionTransitionFlipFromTop = 6 << 20,
    UIViewAnimationOptionTransitionFlipFromBottom = 7 << 20,
};

enum UIViewAnimationCurve : NSInteger {
    UIViewAnimationCurveEaseInOut,
    UIViewAnimationCurveEaseIn,
    UIViewAnimationCurveEaseOut,
    UIViewAnimationCurveLinear,
};

class UIView : public UIResponder, public CALayerDelegate {
    OBJC_CLASS(UIView, UIResponder, CALayerDelegate)
public:
    UIView();
    explicit UIView(CGRect frame);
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
    // Whether the view's touches exclude those of other views of the
    // window (UIWindow); NO.
    bool isExclusiveTouch() const { return m_exclusiveTouch; }
    void setExclusiveTouch(bool flag) { m_exclusiveTouch = flag; }
    UIViewContentMode contentMode() const { return m_contentMode; }
    // Redraw makes a bounds change ask for display; the mode places the
    // layer's contents (its contents gravity).
    void setContentMode(UIViewContentMode mode);

    // The text that speaks for the view (UIAccessibility); nil by default.
    virtual Ref<NSString> accessibilityLabel() const { return m_accessibilityLabel; }
    void setAccessibilityLabel(NSString* label);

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
    // pointInside:withEvent:: whether the point (in this view's space) is in
    // the bounds.
    virtual bool pointInside(CGPoint point, UIEvent* event);
    // hitTest:withEvent:: the deepest visible, interactive subview (last
    // added first) containing the point (in this view's space), this view,
    // or nil. Views hidden, at alpha below 0.01, without user interaction or
    // animating without UIViewAnimationOptionAllowUserInteraction are
    // skipped with their subviews. Model values count, not presentation.
    virtual UIView* hitTest(CGPoint point, UIEvent* event);

    // MARK: Gesture recognizers

    // Nil when there are none.
    Ref<NSArray> gestureRecognizers() const;
    const std::vector<Ref<UIGestureRecognizer>>& gestureRecognizerList() const { return m_gestureRecognizers; }
    // Adding a recognizer takes it from its old view.
    void addGestureRecognizer(UIGestureRecognizer* recognizer);
    void removeGestureRecognizer(UIGestureRecognizer* recognizer);
    // Asked before a recognizer of this view begins; YES by default.
    virtual bool gestureRecognizerShouldBegin(UIGestureRecognizer* recognizer) { return true; }

    // MARK: Animations (docs/UI.md, "View animations")

    // The animatable changes the block makes to views (frame, bounds, center,
    // transform, alpha, backgroundColor) animate from what is on screen to
    // the new values over `duration`, after `delay`, with the options' curve,
    // repeat and autoreverse. The completion runs on the main run loop once
    // every animation the block added has stopped, with whether all of them
    // finished (NO when one was removed or replaced first); at once (on the
    // next turn of the run loop) when the block added none. A duration of 0
    // or less changes the views at once.
    static void animateWithDuration(CFTimeInterval duration, CFTimeInterval delay, UIViewAnimationOptions options,
        const std::function<void()>& animations, std::function<void(bool)> completion);
    static void animateWithDuration(CFTimeInterval duration, const std::function<void()>& animations, std::function<void(bool)> completion = { });
    // The view's picture before the block gives way to its picture after
    // (cross-dissolve; the flips and curls, which turn in depth, take the
    // same cross-dissolve because layers draw flat here).
    static void transitionWithView(UIView* view, CFTimeInterval duration, UIViewAnimationOptions options,
        const std::function<void()>& animations, std::function<void(bool)> completion);
    // Puts `toView` in `fromView`'s place in its superview (or, with
    // ShowHideTransitionViews, hides one and shows the other) as a transition
    // of the superview.
    static void transitionFromView(UIView* fromView, UIView* toView, CFTimeInterval duration, UIViewAnimationOptions options,
        std::function<void(bool)> completion);

    // The older form: changes between begin and commit animate with the
    // settings made in between (duration 0.2, no delay, ease-in-ease-out
    // by default). Pairs nest; a commit without a begin does nothing.
    static void beginAnimations(NSString* animationID, void* context);
    static void commitAnimations();
    static void setAnimationDuration(CFTimeInterval duration);
    static void setAnimationDelay(CFTimeInterval delay);
    static void setAnimationCurve(UIViewAnimationCurve curve);
    static void setAnimationRepeatCount(float repeatCount);
    static void setAnimationRepeatAutoreverses(bool repeatAutoreverses);
    static void setAnimationBeginsFromCurrentState(bool fromCurrentState);

    // With animations disabled, changes in an animation block take effect
    // at once. YES by default.
    static bool areAnimationsEnabled();
    static void setAnimationsEnabled(bool enabled);
    static void performWithoutAnimation(const std::function<void()>& actions);

    // MARK: Layer delegate

    void drawLayer(CALayer* layer, CGContextRef context) override;
    void layoutSublayersOfLayer(CALayer* layer) override;
    // Inside an animation block, an animation for the animatable keys;
    // NSNull otherwise: views change without implicit animations.
    Ref<NSObject> actionForLayer(CALayer* layer, NSString* event) override;
    // Whether animations of a block without AllowUserInteraction run on this
    // view's layer (hit testing skips the view then).
    bool isAnimatingWithoutInteraction() const { return m_interactionBlockingAnimations > 0; }
    // UIKit's own: the animation state counts them.
    void addInteractionBlockingAnimation(int delta) { m_interactionBlockingAnimations += delta; }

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
    Ref<NSString> m_accessibilityLabel;
    NSInteger m_tag { 0 };
    bool m_userInteractionEnabled { true };
    bool m_exclusiveTouch { false };
    UIViewContentMode m_contentMode { UIViewContentModeScaleToFill };
    Weak<UIViewController> m_viewController;
    std::vector<Ref<UIGestureRecognizer>> m_gestureRecognizers;
    int m_interactionBlockingAnimations { 0 };
};
OBJC_METHOD_SELECTORS(UIView, (drawRect, "drawRect:"))
