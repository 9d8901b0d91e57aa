// UIViewController.h: a screen's controller and its view.
//
// The view is loaded on first use: loadView (a plain view the size of the
// screen by default), then viewDidLoad. Appearance callbacks follow the
// view into and out of a window: viewWillAppear before the view enters the
// window, viewDidAppear after; viewWillDisappear and viewDidDisappear around
// leaving it. Children are added with addChildViewController (which sends
// willMoveToParentViewController) and removed with
// removeFromParentViewController (which sends didMoveToParentViewController
// with nil); docs/UI.md has the full order.
//
// topLayoutGuide and bottomLayoutGuide are sent through the method table
// (objc_msgSend), so a swizzle of either reaches every caller. Main thread
// only.
#pragma once

#include <UIKit/UIView.h>

#include <ObjC/Id.h>

#include <vector>

class UINavigationController;

// How far the bars cover the top or bottom of a controller's view.
class UILayoutSupport {
    OBJC_PROTOCOL(UILayoutSupport)
public:
    virtual ~UILayoutSupport() = default;
    virtual CGFloat length() const = 0;
};

class UIViewController : public UIResponder {
    OBJC_CLASS(UIViewController, UIResponder)
public:
    UIViewController() = default;
    ~UIViewController() override;

    // Loads the view when needed.
    UIView* view();
    void setView(UIView* view);
    bool isViewLoaded() const { return m_view; }
    virtual void loadView();
    virtual void viewDidLoad() { }

    // Overrides must call the base method.
    virtual void viewWillAppear(bool animated) { }
    virtual void viewDidAppear(bool animated) { }
    virtual void viewWillDisappear(bool animated) { }
    virtual void viewDidDisappear(bool animated) { }
    virtual void viewWillLayoutSubviews() { }
    virtual void viewDidLayoutSubviews() { }

    NSString* title() const { return m_title.get(); }
    void setTitle(NSString* title);

    Ref<UIViewController> parentViewController() const { return m_parent.lock(); }
    const std::vector<Ref<UIViewController>>& childViewControllers() const { return m_children; }
    // Removes the child from an old parent first; adding a child twice does
    // nothing.
    void addChildViewController(UIViewController* child);
    void removeFromParentViewController();
    virtual void willMoveToParentViewController(UIViewController* parent) { }
    virtual void didMoveToParentViewController(UIViewController* parent) { }

    // Appearance state (UIView calls these as the view moves).
    void viewWillMoveToWindow(UIWindow* newWindow);
    void viewDidMoveToWindow(UIWindow* window);
    bool isAppeared() const { return m_appearance == Appearance::Appeared; }

    // The nearest navigation controller among the parents; nil when there
    // is none.
    UINavigationController* navigationController() const;

    // Through the method table. By default the top guide covers the status
    // bar (when shown) and the bar of the navigation controller the
    // controller sits in (when shown); the bottom guide is empty.
    Id<UILayoutSupport> topLayoutGuide();
    Id<UILayoutSupport> bottomLayoutGuide();

    // The view's superview, nil when the view is not loaded or has none.
    Ref<UIResponder> nextResponder() const override;

private:
    // The method table's implementations of topLayoutGuide and
    // bottomLayoutGuide.
    Ref<NSObject> defaultTopLayoutGuide();
    Ref<NSObject> defaultBottomLayoutGuide();

    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };

    Ref<UIView> m_view;
    Ref<NSString> m_title;
    Weak<UIViewController> m_parent;
    std::vector<Ref<UIViewController>> m_children;
    Appearance m_appearance { Appearance::Disappeared };
};
