// UIWindow.h: the root of a view tree shown on the screen.
//
// A window starts hidden; makeKeyAndVisible shows it, makes it the key
// window and brings in the root view controller's view (with its appearance
// callbacks). Windows are listed by UIApplication. Main thread only.
#pragma once

#include <UIKit/UITouch.h>
#include <UIKit/UIView.h>

#include <vector>

using UIWindowLevel = CGFloat;
inline constexpr UIWindowLevel UIWindowLevelNormal = 0;
inline constexpr UIWindowLevel UIWindowLevelAlert = 2000;
inline constexpr UIWindowLevel UIWindowLevelStatusBar = 1000;

class UIWindow : public UIView {
    OBJC_CLASS(UIWindow, UIView)
public:
    UIWindow() : UIWindow(CGRectZero) { }
    explicit UIWindow(CGRect frame);
    ~UIWindow() override;

    UIViewController* rootViewController() const { return m_rootViewController.get(); }
    // Replaces the old root's view by the new one's (sized to the window)
    // when the window is visible.
    void setRootViewController(UIViewController* controller);
    void makeKeyAndVisible();
    void makeKeyWindow();
    bool isKeyWindow() const;
    // sendEvent:: hit tests the touches that begin in this window (each
    // keeps its view), then hands the window's touches to the gesture
    // recognizers and the views. A touch that begins while a view with
    // exclusiveTouch holds one, or on such a view while other touches are
    // down in the window, goes to no view.
    virtual void sendEvent(UIEvent* event);

    UIWindowLevel windowLevel() const { return m_windowLevel; }
    void setWindowLevel(UIWindowLevel level) { m_windowLevel = level; }

private:
    void installRootView();

    Ref<UIViewController> m_rootViewController;
    // The touches down in the window that reached a view.
    std::vector<Ref<UITouch>> m_activeTouches;
    UIWindowLevel m_windowLevel { UIWindowLevelNormal };
};
