#include <UIKit/UIWindow.h>

#include "UIGestureEnvironment.h"

#include <UIKit/UIApplication.h>
#include <UIKit/UIEvent.h>
#include <UIKit/UITouch.h>
#include <UIKit/UIViewController.h>

#include <algorithm>

OBJC_REGISTER_CLASS(UIWindow)

UIWindow::UIWindow(CGRect frame)
    : UIView(frame)
{
    setHidden(true);
    UIApplication::sharedApplication()->windowWasCreated(this);
}

UIWindow::~UIWindow() = default;

void UIWindow::installRootView()
{
    if (!m_rootViewController || isHidden())
        return;
    UIView* view = m_rootViewController->view();
    if (view->superview() == this)
        return;
    view->setFrame(bounds());
    addSubview(view);
}

void UIWindow::setRootViewController(UIViewController* controller)
{
    if (controller == m_rootViewController.get())
        return;
    Ref<UIViewController> old = m_rootViewController;
    if (old && old->isViewLoaded() && old->view()->superview() == this)
        old->view()->removeFromSuperview();
    m_rootViewController = controller;
    installRootView();
}

void UIWindow::makeKeyWindow()
{
    UIApplication::sharedApplication()->setKeyWindow(this);
}

void UIWindow::makeKeyAndVisible()
{
    setHidden(false);
    makeKeyWindow();
    installRootView();
}

bool UIWindow::isKeyWindow() const
{
    return UIApplication::sharedApplication()->keyWindow() == this;
}

void UIWindow::sendEvent(UIEvent* event)
{
    if (!event || event->type() != UIEventTypeTouches)
        return;
    Ref<UIWindow> protectedThis(this);
    std::vector<Ref<UITouch>> mine;
    for (const auto& touch : event->touchList()) {
        if (touch->window() != this)
            continue;
        if (touch->phase() == UITouchPhaseBegan && !touch->view()) {
            UIView* view = hitTest(touch->locationInWindow(), event);
            bool exclusiveHeld = std::any_of(m_activeTouches.begin(), m_activeTouches.end(),
                [](const Ref<UITouch>& active) { return active->view() && active->view()->isExclusiveTouch(); });
            if (view && (exclusiveHeld || (view->isExclusiveTouch() && !m_activeTouches.empty())))
                view = nullptr;
            touch->setView(view);
            if (view)
                m_activeTouches.push_back(touch);
        }
        mine.push_back(touch);
    }
    std::erase_if(m_activeTouches, [](const Ref<UITouch>& touch) { return touch->phase() == UITouchPhaseEnded || touch->phase() == UITouchPhaseCancelled; });
    if (mine.empty())
        return;
    if (mine.size() == event->touchList().size())
        return UIGestureEnvironment::shared().handleTouchEvent(event);
    // The touches of other windows are theirs.
    Ref<UIEvent> own = make<UIEvent>(UIEventTypeTouches, UIEventSubtypeNone, event->timestamp(), std::move(mine));
    UIGestureEnvironment::shared().handleTouchEvent(own.get());
}
