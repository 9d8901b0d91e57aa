#include <UIKit/UINavigationController.h>

#include <Foundation/NSArray.h>

OBJC_REGISTER_CLASS(UINavigationController)

UINavigationController::UINavigationController(UIViewController* rootViewController)
{
    pushViewController(rootViewController, false);
}

UINavigationController::~UINavigationController() = default;

Ref<NSArray> UINavigationController::viewControllers() const
{
    Ref<NSMutableArray> list = NSMutableArray::array();
    for (const auto& child : childViewControllers())
        list->addObject(child.get());
    return list;
}

UIViewController* UINavigationController::topViewController() const
{
    const auto& stack = childViewControllers();
    return stack.empty() ? nullptr : stack.back().get();
}

void UINavigationController::pushViewController(UIViewController* controller, bool animated)
{
    if (!controller || controller->parentViewController() == this)
        return;
    Ref<UIViewController> protectedController(controller);
    if (UIViewController* top = topViewController(); top && top->isViewLoaded())
        top->view()->removeFromSuperview();
    addChildViewController(controller);
    showTopView();
    controller->didMoveToParentViewController(this);
}

Ref<UIViewController> UINavigationController::popViewControllerAnimated(bool animated)
{
    if (childViewControllers().size() < 2)
        return nullptr;
    Ref<UIViewController> top(topViewController());
    top->willMoveToParentViewController(nullptr);
    if (top->isViewLoaded())
        top->view()->removeFromSuperview();
    top->removeFromParentViewController();
    showTopView();
    return top;
}

void UINavigationController::loadView()
{
    UIViewController::loadView();
    showTopView();
}

void UINavigationController::showTopView()
{
    UIViewController* top = topViewController();
    if (!top || !isViewLoaded())
        return;
    UIView* view = this->view();
    UIView* topView = top->view();
    if (topView->superview() == view)
        return;
    topView->setFrame(view->bounds());
    view->addSubview(topView);
}
