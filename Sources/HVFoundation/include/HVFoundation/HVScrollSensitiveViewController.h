// HVScrollSensitiveViewController.h: a view controller that holds back the
// user-sensitive main-thread queue while its scroll view scrolls.
//
// One interaction lasts from the start of a drag until the scroll view comes
// to rest or the view disappears; the controller never holds more than one.
// Subclasses set it as their scroll view's delegate and call the base methods
// from their overrides. Main thread only.
#pragma once

#include <UIKit/UIScrollView.h>
#include <UIKit/UIViewController.h>

class HVScrollSensitiveViewController : public UIViewController, public UIScrollViewDelegate {
    OBJC_CLASS(HVScrollSensitiveViewController, UIViewController, UIScrollViewDelegate)
public:
    HVScrollSensitiveViewController() = default;
    ~HVScrollSensitiveViewController() override;

    void scrollViewWillBeginDragging(UIScrollView* scrollView) override;
    void scrollViewDidEndDragging(UIScrollView* scrollView, bool willDecelerate) override;
    void scrollViewDidEndDecelerating(UIScrollView* scrollView) override;
    void viewDidDisappear(bool animated) override;

    bool isScrollSensitiveIncremented() const { return _scrollSensitiveIncremented; }

private:
    void _scrollViewMaybeStarted();
    void _scrollViewEnded();

    bool _scrollSensitiveIncremented { false };
};
