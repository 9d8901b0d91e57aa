// UIScrollView.h: a view that shows part of a larger content area.
//
// The content offset is the bounds origin: changing one changes the other
// and tells the delegate scrollViewDidScroll. The scroll view's own pan
// recognizer drags the content (rubber-banding past the edges when it
// bounces); lifting the finger decelerates it to the offset the delegate's
// scrollViewWillEndDragging:... settles on (a page with paging), or springs
// it back inside the edges. The curves are written down in docs/UI.md
// ("Scroll views"); they run on the media clock. Main thread only.
#pragma once

#include <UIKit/UIView.h>

#include <ObjC/Id.h>

#include <memory>
#include <optional>
#include <utility>

class UIPanGestureRecognizer;
class UIPinchGestureRecognizer;
class UIScrollView;
struct UIScrollViewMotion;

// How much of its speed decelerating content keeps per millisecond.
inline constexpr CGFloat UIScrollViewDecelerationRateNormal = 0.998f;
inline constexpr CGFloat UIScrollViewDecelerationRateFast = 0.99f;

// All optional.
class UIScrollViewDelegate {
    OBJC_PROTOCOL(UIScrollViewDelegate)
public:
    virtual ~UIScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(UIScrollView*) { }
    virtual void scrollViewWillBeginDragging(UIScrollView*) { }
    virtual void scrollViewWillEndDragging(UIScrollView*, CGPoint velocity, CGPoint* targetContentOffset) { }
    virtual void scrollViewDidEndDragging(UIScrollView*, bool willDecelerate) { }
    virtual void scrollViewWillBeginDecelerating(UIScrollView*) { }
    virtual void scrollViewDidEndDecelerating(UIScrollView*) { }
    virtual void scrollViewDidEndScrollingAnimation(UIScrollView*) { }
    virtual bool scrollViewShouldScrollToTop(UIScrollView*) { return true; }
    virtual void scrollViewDidScrollToTop(UIScrollView*) { }
    virtual UIView* viewForZoomingInScrollView(UIScrollView*) { return nullptr; }
    virtual void scrollViewWillBeginZooming(UIScrollView*, UIView* view) { }
    virtual void scrollViewDidEndZooming(UIScrollView*, UIView* view, CGFloat scale) { }
    virtual void scrollViewDidZoom(UIScrollView*) { }
};
OBJC_METHOD_SELECTORS(UIScrollViewDelegate,
    (scrollViewDidScroll, "scrollViewDidScroll:"),
    (scrollViewWillBeginDragging, "scrollViewWillBeginDragging:"),
    (scrollViewWillEndDragging, "scrollViewWillEndDragging:withVelocity:targetContentOffset:"),
    (scrollViewDidEndDragging, "scrollViewDidEndDragging:willDecelerate:"),
    (scrollViewWillBeginDecelerating, "scrollViewWillBeginDecelerating:"),
    (scrollViewDidEndDecelerating, "scrollViewDidEndDecelerating:"),
    (scrollViewDidEndScrollingAnimation, "scrollViewDidEndScrollingAnimation:"),
    (scrollViewShouldScrollToTop, "scrollViewShouldScrollToTop:"),
    (scrollViewDidScrollToTop, "scrollViewDidScrollToTop:"),
    (viewForZoomingInScrollView, "viewForZoomingInScrollView:"),
    (scrollViewWillBeginZooming, "scrollViewWillBeginZooming:withView:"),
    (scrollViewDidEndZooming, "scrollViewDidEndZooming:withView:atScale:"),
    (scrollViewDidZoom, "scrollViewDidZoom:"))

enum UIScrollViewIndicatorStyle : NSInteger {
    UIScrollViewIndicatorStyleDefault,
    UIScrollViewIndicatorStyleBlack,
    UIScrollViewIndicatorStyleWhite,
};

class UIScrollView : public UIView {
    OBJC_CLASS(UIScrollView, UIView)
public:
    UIScrollView();
    explicit UIScrollView(CGRect frame);
    ~UIScrollView() override;

    CGPoint contentOffset() const { return bounds().origin; }
    // Stops a deceleration or an offset animation in flight.
    void setContentOffset(CGPoint offset);
    // Animated: over 0.3 s (ease-in-ease-out), telling the delegate
    // scrollViewDidScroll each frame and scrollViewDidEndScrollingAnimation
    // at the end.
    void setContentOffset(CGPoint offset, bool animated);
    CGSize contentSize() const { return m_contentSize; }
    void setContentSize(CGSize size);
    UIEdgeInsets contentInset() const { return m_contentInset; }
    void setContentInset(UIEdgeInsets inset);
    // Held weakly.
    Id<UIScrollViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const Id<UIScrollViewDelegate>& delegate) { m_delegate = WeakId<UIScrollViewDelegate>(delegate); }
    bool isScrollEnabled() const { return m_scrollEnabled; }
    void setScrollEnabled(bool enabled) { m_scrollEnabled = enabled; }
    // touchesShouldBegin:withEvent:inContentView:: whether a content view
    // gets touches that begin in it; YES.
    virtual bool touchesShouldBegin(NSSet* touches, UIEvent* event, UIView* view) { return true; }
    // touchesShouldCancelInContentView:: whether a drag may take the
    // touches from a content view that has them; YES.
    virtual bool touchesShouldCancelInContentView(UIView* view) { return true; }
    bool isTracking() const { return m_tracking; }
    bool isDragging() const { return m_dragging; }
    bool isDecelerating() const { return m_decelerating; }

    UIPanGestureRecognizer* panGestureRecognizer() const { return m_pan.get(); }
    // YES: the content follows the finger past the edges, with resistance,
    // and springs back.
    bool bounces() const { return m_bounces; }
    void setBounces(bool flag) { m_bounces = flag; }
    // Whether an axis the content does not overflow still drags (and
    // bounces); NO.
    bool alwaysBounceHorizontal() const { return m_alwaysBounceHorizontal; }
    void setAlwaysBounceHorizontal(bool flag) { m_alwaysBounceHorizontal = flag; }
    bool alwaysBounceVertical() const { return m_alwaysBounceVertical; }
    void setAlwaysBounceVertical(bool flag) { m_alwaysBounceVertical = flag; }
    // Stops on multiples of the bounds size, one page at most from where
    // the drag began.
    bool isPagingEnabled() const { return m_pagingEnabled; }
    void setPagingEnabled(bool flag) { m_pagingEnabled = flag; }
    CGFloat decelerationRate() const { return m_decelerationRate; }
    void setDecelerationRate(CGFloat rate) { m_decelerationRate = rate; }
    // YES: a tap on the status bar scrolls this view to the top
    // (UIApplication), when it is the only such view of the key window.
    bool scrollsToTop() const { return m_scrollsToTop; }
    void setScrollsToTop(bool flag) { m_scrollsToTop = flag; }
    // Scrolls to the top (animated) when the delegate agrees; NO when it
    // did not.
    bool scrollToTop();

    // Scrolls the least that shows the rectangle (in content coordinates)
    // whole, or its top left part when it is larger than the view.
    void scrollRectToVisible(CGRect rect, bool animated);

    // MARK: Zooming

    // The delegate's viewForZoomingInScrollView: is zoomed: its transform
    // scales it by zoomScale about the content's top left corner, and the
    // content size follows its frame. Pinching zooms about the fingers
    // (past the limits with resistance when bouncesZoom, springing back
    // after); the delegate hears willBegin, didZoom per change and didEnd.
    CGFloat zoomScale() const { return m_zoomScale; }
    void setZoomScale(CGFloat scale) { setZoomScale(scale, false); }
    // Keeps the content point at the middle of the view in the middle.
    void setZoomScale(CGFloat scale, bool animated);
    CGFloat minimumZoomScale() const { return m_minimumZoomScale; }
    void setMinimumZoomScale(CGFloat scale) { m_minimumZoomScale = scale; }
    CGFloat maximumZoomScale() const { return m_maximumZoomScale; }
    void setMaximumZoomScale(CGFloat scale) { m_maximumZoomScale = scale; }
    bool bouncesZoom() const { return m_bouncesZoom; }
    void setBouncesZoom(bool flag) { m_bouncesZoom = flag; }
    // Zooms so that the rectangle (in the zoomed view's own coordinates)
    // fills the view as far as the limits allow, centred.
    void zoomToRect(CGRect rect, bool animated);
    bool isZooming() const { return m_zooming; }
    bool isZoomBouncing() const { return m_zoomBouncing; }
    // Nil unless the limits allow zooming.
    UIPinchGestureRecognizer* pinchGestureRecognizer() const;
    // The pinch recognizer's action.
    void handlePinch(UIPinchGestureRecognizer* pinch);
    // The pinch begins only where there is something to zoom.
    bool gestureRecognizerShouldBegin(UIGestureRecognizer* recognizer) override;

    // MARK: Indicators

    // Thin bars along the right and bottom edges (subviews made when first
    // shown) that show which part of the content is in view while it
    // scrolls and for a moment after; geometry in docs/UI.md.
    bool showsVerticalScrollIndicator() const { return m_showsVerticalIndicator; }
    void setShowsVerticalScrollIndicator(bool flag) { m_showsVerticalIndicator = flag; }
    bool showsHorizontalScrollIndicator() const { return m_showsHorizontalIndicator; }
    void setShowsHorizontalScrollIndicator(bool flag) { m_showsHorizontalIndicator = flag; }
    UIEdgeInsets scrollIndicatorInsets() const { return m_indicatorInsets; }
    void setScrollIndicatorInsets(UIEdgeInsets insets) { m_indicatorInsets = insets; }
    UIScrollViewIndicatorStyle indicatorStyle() const { return m_indicatorStyle; }
    void setIndicatorStyle(UIScrollViewIndicatorStyle style);
    // Shows the indicators and hides them again after a moment.
    void flashScrollIndicators();
    // Nil until first shown.
    UIView* verticalScrollIndicator() const { return m_verticalIndicator.get(); }
    UIView* horizontalScrollIndicator() const { return m_horizontalIndicator.get(); }

    // The scroll view's pan holds touchesBegan back from the content until
    // it fails (delaysTouchesBegan); NO here (the default of the platform's
    // is YES, with a delay the pan does not have).
    bool delaysContentTouches() const;
    void setDelaysContentTouches(bool flag);

    // The offsets the content rests between: from minus the inset's top
    // left to the content's far end plus the inset.
    CGPoint minimumContentOffset() const;
    CGPoint maximumContentOffset() const;

    // The pan recognizer's action.
    void handlePan(UIPanGestureRecognizer* pan);

private:
    template<class Method>
    void tellDelegate(SEL selector, Method method);
    void setOffsetKeepingMotion(CGPoint offset);
    bool scrollsHorizontally() const;
    bool scrollsVertically() const;
    CGPoint draggedOffset(CGPoint raw) const;
    void startMotion(int kind, CGPoint target, CGPoint velocity);
    void stepMotion();
    void stopMotion();
    void endMotion();
    // While held, the application's events run the main run loop in the
    // tracking mode (UIApplication::eventRunLoopMode).
    void holdTracking(bool hold);
    UIView* zoomingView() const;
    void applyZoom(CGFloat scale, std::optional<std::pair<CGPoint, CGPoint>> anchor);
    void zoomTo(CGFloat scale, CGPoint point, CGPoint shownAt, bool animated);
    void showIndicators();
    void hideIndicatorsLater();
    void layoutIndicators();

    Ref<UIPanGestureRecognizer> m_pan;
    Ref<UIPinchGestureRecognizer> m_pinch;
    Ref<UIView> m_verticalIndicator;
    Ref<UIView> m_horizontalIndicator;
    CGFloat m_zoomScale { 1 };
    CGFloat m_minimumZoomScale { 1 };
    CGFloat m_maximumZoomScale { 1 };
    CGFloat m_pinchStartScale { 1 };
    CGPoint m_pinchContentPoint {};
    bool m_bouncesZoom { true };
    bool m_zooming { false };
    bool m_zoomBouncing { false };
    bool m_holdsTracking { false };
    bool m_showsVerticalIndicator { true };
    bool m_showsHorizontalIndicator { true };
    bool m_indicatorsShown { false };
    UIEdgeInsets m_indicatorInsets {};
    UIScrollViewIndicatorStyle m_indicatorStyle { UIScrollViewIndicatorStyleDefault };
    std::unique_ptr<UIScrollViewMotion> m_motion;
    CGPoint m_dragStartOffset {};
    bool m_bounces { true };
    bool m_alwaysBounceHorizontal { false };
    bool m_alwaysBounceVertical { false };
    bool m_pagingEnabled { false };
    bool m_scrollsToTop { true };
    CGFloat m_decelerationRate { UIScrollViewDecelerationRateNormal };

    CGSize m_contentSize {};
    UIEdgeInsets m_contentInset {};
    WeakId<UIScrollViewDelegate> m_delegate;
    bool m_scrollEnabled { true };
    bool m_tracking { false };
    bool m_dragging { false };
    bool m_decelerating { false };
};
