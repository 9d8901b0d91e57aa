#include <UIKit/UIViewController.h>

#include <ObjC/Reflection.h>

#include <UIKit/UIApplication.h>
#include <UIKit/UINavigationController.h>
#include <UIKit/UIScreen.h>

#include <ObjC/Runtime.h>

#include <algorithm>

namespace {

// The guides a controller hands out: a length fixed when asked for.
class UIViewControllerLayoutGuide : public NSObject, public UILayoutSupport {
    OBJC_CLASS(UIViewControllerLayoutGuide, NSObject, UILayoutSupport)
public:
    explicit UIViewControllerLayoutGuide(CGFloat length = 0) : m_length(length) { }
    CGFloat length() const override { return m_length; }

private:
    CGFloat m_length;
};

}

OBJC_REGISTER_CLASS(UIViewControllerLayoutGuide)

OBJC_REGISTER_CLASS(UIViewController, .methods = { objc_method<&UIViewController::defaultTopLayoutGuide, "topLayoutGuide">(), objc_method<&UIViewController::defaultBottomLayoutGuide, "bottomLayoutGuide">() })

UIViewController::~UIViewController()
{
    if (m_view)
        m_view->setViewController(nullptr);
}

UIView* UIViewController::view()
{
    if (m_view)
        return m_view.get();
    Ref<UIViewController> protectedThis(this);
    loadView();
    if (!m_view)
        setView(make<UIView>().get());
    viewDidLoad();
    return m_view.get();
}

void UIViewController::setView(UIView* view)
{
    if (view == m_view.get())
        return;
    if (m_view)
        m_view->setViewController(nullptr);
    m_view = view;
    if (m_view)
        m_view->setViewController(this);
}

void UIViewController::loadView()
{
    setView(make<UIView>(UIScreen::mainScreen()->bounds()).get());
}

void UIViewController::setTitle(NSString* title)
{
    m_title = title ? NSString::stringWithString(title) : nullptr;
}

void UIViewController::addChildViewController(UIViewController* child)
{
    if (!child || child == this || child->parentViewController() == this)
        return;
    Ref<UIViewController> protectedChild(child);
    if (child->parentViewController())
        child->removeFromParentViewController();
    child->willMoveToParentViewController(this);
    m_children.push_back(protectedChild);
    child->m_parent = this;
}

void UIViewController::removeFromParentViewController()
{
    Ref<UIViewController> parent = m_parent.lock();
    if (!parent)
        return;
    Ref<UIViewController> protectedThis(this);
    std::erase_if(parent->m_children, [this](const Ref<UIViewController>& child) { return child.get() == this; });
    m_parent = nullptr;
    didMoveToParentViewController(nullptr);
}

void UIViewController::viewWillMoveToWindow(UIWindow* newWindow)
{
    if (newWindow && (m_appearance == Appearance::Disappeared || m_appearance == Appearance::Disappearing)) {
        m_appearance = Appearance::Appearing;
        viewWillAppear(false);
        return;
    }
    if (!newWindow && (m_appearance == Appearance::Appeared || m_appearance == Appearance::Appearing)) {
        m_appearance = Appearance::Disappearing;
        viewWillDisappear(false);
    }
}

void UIViewController::viewDidMoveToWindow(UIWindow* window)
{
    if (window && m_appearance == Appearance::Appearing) {
        m_appearance = Appearance::Appeared;
        viewDidAppear(false);
        return;
    }
    if (!window && m_appearance == Appearance::Disappearing) {
        m_appearance = Appearance::Disappeared;
        viewDidDisappear(false);
    }
}

UINavigationController* UIViewController::navigationController() const
{
    for (Ref<UIViewController> parent = parentViewController(); parent; parent = parent->parentViewController()) {
        if (auto* navigationController = dyn_cast<UINavigationController>(parent))
            return navigationController;
    }
    return nullptr;
}

Id<UILayoutSupport> UIViewController::topLayoutGuide()
{
    return Id<UILayoutSupport>(objc_msgSend(this, SELECTOR(topLayoutGuide)));
}

Id<UILayoutSupport> UIViewController::bottomLayoutGuide()
{
    return Id<UILayoutSupport>(objc_msgSend(this, SELECTOR(bottomLayoutGuide)));
}

Ref<NSObject> UIViewController::defaultTopLayoutGuide()
{
    CGFloat length = 0;
    UIApplication* application = UIApplication::sharedApplication();
    if (!application->isStatusBarHidden())
        length += PlatformSettings::current().statusBarHeight;
    UINavigationController* navigationController = this->navigationController();
    if (navigationController && !navigationController->isNavigationBarHidden())
        length += kUINavigationBarStandardHeight;
    return make<UIViewControllerLayoutGuide>(length);
}

Ref<NSObject> UIViewController::defaultBottomLayoutGuide()
{
    return make<UIViewControllerLayoutGuide>(0);
}

Ref<UIResponder> UIViewController::nextResponder() const
{
    return m_view ? m_view->superview() : nullptr;
}
