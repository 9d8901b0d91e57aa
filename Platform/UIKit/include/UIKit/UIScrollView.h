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

class UIPanGestureRecognizer;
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
    (scrollViewDidScrollToTop, "scrollViewDidScrollToTop:"))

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

    Ref<UIPanGestureRecognizer> m_pan;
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
