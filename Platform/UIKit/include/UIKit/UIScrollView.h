// UIScrollView.h: a view that shows part of a larger content area.
//
// The content offset is the bounds origin: changing one changes the other
// and tells the delegate scrollViewDidScroll. Dragging and deceleration come
// from touch handling, which later stages add; the delegate protocol is
// complete. Main thread only.
#pragma once

#include <UIKit/UIView.h>

#include <ObjC/Id.h>

class UIScrollView;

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
    UIScrollView() = default;
    explicit UIScrollView(CGRect frame) : UIView(frame) { }

    CGPoint contentOffset() const { return bounds().origin; }
    void setContentOffset(CGPoint offset);
    // Without animation here: the offset is set at once.
    void setContentOffset(CGPoint offset, bool animated) { setContentOffset(offset); }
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

private:
    CGSize m_contentSize {};
    UIEdgeInsets m_contentInset {};
    WeakId<UIScrollViewDelegate> m_delegate;
    bool m_scrollEnabled { true };
    bool m_tracking { false };
    bool m_dragging { false };
    bool m_decelerating { false };
};
