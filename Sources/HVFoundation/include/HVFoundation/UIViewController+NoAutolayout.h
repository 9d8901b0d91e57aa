// UIViewController+NoAutolayout.h: the platform's UIViewController
// category NoAutolayout: view controllers hand out fixed-length guides
// (HVFakeAutolayoutGuide) instead of the automatic top and bottom layout
// guides. Main thread only.
#pragma once

#include <UIKit/UIViewController.h>

// The category's hook. Controllers that sit under a standard navigation
// bar adopt it and override f_requiresNavigationBarLayoutGuide to answer
// YES.
class HVNavigationBarLayoutGuideRequiring {
    OBJC_PROTOCOL(HVNavigationBarLayoutGuideRequiring)
public:
    virtual ~HVNavigationBarLayoutGuideRequiring() = default;
    virtual bool f_requiresNavigationBarLayoutGuide() const { return false; }
};

namespace hv {

// +swizzleLayoutGuideMethodsToPreventAutolayout, sent to the controller
// class to change. The first call (to any class) makes the process's
// layout-guide swizzler and replaces the class's topLayoutGuide (when its
// instances answer it) by one that answers the 50-point guide for a
// navigation controller, else the 44-point guide when
// f_requiresNavigationBarLayoutGuide is YES, else the zero guide; and its
// bottomLayoutGuide (when answered) by the zero guide. Later calls do
// nothing.
void swizzleLayoutGuideMethodsToPreventAutolayout(Class viewControllerClass);

// NO unless the controller's class overrides the hook (see above); NO for
// nil.
bool f_requiresNavigationBarLayoutGuide(UIViewController* controller);

} // namespace hv
