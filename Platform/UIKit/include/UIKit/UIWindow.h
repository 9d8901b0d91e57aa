// UIWindow.h: the root of a view tree shown on the screen.
//
// A window starts hidden; makeKeyAndVisible shows it, makes it the key
// window and brings in the root view controller's view (with its appearance
// callbacks). Windows are listed by UIApplication. Main thread only.
#pragma once

#include <UIKit/UIEvent.h>
#include <UIKit/UIView.h>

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
    UIWindowLevel windowLevel() const { return m_windowLevel; }
    void setWindowLevel(UIWindowLevel level) { m_windowLevel = level; }
    // The events the application dispatches to its key window. Views get
    // no touches yet: the window itself is the end of the road, and
    // subclasses may take the events.
    virtual void sendEvent(UIEvent*) { }

private:
    void installRootView();

    Ref<UIViewController> m_rootViewController;
    UIWindowLevel m_windowLevel { UIWindowLevelNormal };
};
