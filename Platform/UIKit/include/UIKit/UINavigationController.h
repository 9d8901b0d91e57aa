// UINavigationController.h: a controller that shows the top controller of
// a stack under a navigation bar.
//
// The stack is the controller's children, the root first. Only the top
// controller's view is in the navigation controller's view, filling it;
// pushing and popping swap it at once (no transitions here), with the
// containment calls of docs/UI.md. Main thread only.
#pragma once

#include <UIKit/UIViewController.h>

class NSArray;

// The height of a standard navigation bar, in points.
inline constexpr CGFloat kUINavigationBarStandardHeight = 44;

class UINavigationController : public UIViewController {
    OBJC_CLASS(UINavigationController, UIViewController)
public:
    UINavigationController() = default;
    // initWithRootViewController:
    explicit UINavigationController(UIViewController* rootViewController);
    ~UINavigationController() override;

    // The stack, the root first.
    Ref<NSArray> viewControllers() const;
    UIViewController* topViewController() const;

    // Does nothing for nil or a controller already in the stack.
    void pushViewController(UIViewController* controller, bool animated);
    // The controller taken off the top; nil, popping nothing, when only the
    // root is left.
    Ref<UIViewController> popViewControllerAnimated(bool animated);

    bool isNavigationBarHidden() const { return m_navigationBarHidden; }
    void setNavigationBarHidden(bool hidden, bool animated = false) { m_navigationBarHidden = hidden; }

    void loadView() override;

private:
    void showTopView();

    bool m_navigationBarHidden { false };
};
