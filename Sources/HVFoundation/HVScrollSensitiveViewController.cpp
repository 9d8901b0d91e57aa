// HVScrollSensitiveViewController.cpp: one interaction per scrolling
// controller.
#include <HVFoundation/HVScrollSensitiveViewController.h>

#include <HVFoundation/HVUserSensitiveMainThread.h>

#include <HVBase/HVAssert.h>

#include <Foundation/NSThread.h>
#include <ObjC/Runtime.h>

OBJC_REGISTER_CLASS(HVScrollSensitiveViewController)

HVScrollSensitiveViewController::~HVScrollSensitiveViewController() = default;

void HVScrollSensitiveViewController::scrollViewWillBeginDragging(UIScrollView*)
{
    HVAssertMainThread();
    _scrollViewMaybeStarted();
}

void HVScrollSensitiveViewController::scrollViewDidEndDragging(UIScrollView*, bool willDecelerate)
{
    HVAssertMainThread();
    if (!willDecelerate)
        _scrollViewEnded();
}

void HVScrollSensitiveViewController::scrollViewDidEndDecelerating(UIScrollView* scrollView)
{
    HVAssertMainThread();
    if (!scrollView || !scrollView->isDragging())
        _scrollViewEnded();
}

void HVScrollSensitiveViewController::viewDidDisappear(bool animated)
{
    HVAssertMainThread();
    UIViewController::viewDidDisappear(animated);
    _scrollViewEnded();
}

void HVScrollSensitiveViewController::_scrollViewMaybeStarted()
{
    if (_scrollSensitiveIncremented)
        return;
    _scrollSensitiveIncremented = true;
    HVUserSensitiveMainThreadBeginInteraction();
}

void HVScrollSensitiveViewController::_scrollViewEnded()
{
    if (!_scrollSensitiveIncremented)
        return;
    _scrollSensitiveIncremented = false;
    HVUserSensitiveMainThreadEndInteraction();
}
