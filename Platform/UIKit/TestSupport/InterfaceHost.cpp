#include <UIKitTestSupport/InterfaceHost.h>

#include <UIKit/UIApplication.h>
#include <UIKit/UIScreen.h>
#include <UIKit/UIViewController.h>
#include <UIKit/UIWindow.h>

#include <QuartzCore/CALayerRenderer.h>
#include <QuartzCore/CATransaction.h>

#include <Foundation/NSString.h>
#include <Testing/RunLoopPump.h>

#include <cassert>
#include <cmath>

namespace Testing {

static constexpr CFTimeInterval kFrame = 1.0 / 60;

InterfaceHost::InterfaceHost(UIViewController* controller)
    : m_controller(controller ? Ref<UIViewController>(controller) : make<UIViewController>())
    , m_window(make<UIWindow>(UIScreen::mainScreen()->bounds()))
{
    m_window->setRootViewController(m_controller.get());
    m_window->makeKeyAndVisible();
    settle();
}

InterfaceHost::~InterfaceHost()
{
    m_window->setHidden(true);
    settle();
    UIApplication::sharedApplication()->resetForTesting();
}

void InterfaceHost::settle()
{
    CATransaction::flush();
    bool ran = pumpMainRunLoopUntilDueWorkRan(10, UIApplication::sharedApplication()->eventRunLoopMode());
    assert(ran && "due work ran on the main run loop");
    (void)ran;
    CATransaction::flush();
}

void InterfaceHost::advance(CFTimeInterval seconds)
{
    while (seconds > 1e-9) {
        CFTimeInterval step = std::min(kFrame, seconds);
        m_clock.advance(step);
        seconds -= step;
        settle();
    }
}

static Ref<UIView> findLabel(UIView* view, NSString* label)
{
    if (Ref<NSString> own = view->accessibilityLabel(); own && own->isEqualToString(label))
        return Ref<UIView>(view);
    for (const auto& subview : view->subviews()) {
        if (Ref<UIView> found = findLabel(subview.get(), label))
            return found;
    }
    return nullptr;
}

Ref<UIView> InterfaceHost::viewWithAccessibilityLabel(NSString* label) const
{
    return label ? findLabel(m_window.get(), label) : nullptr;
}

Ref<CGImage> InterfaceHost::render() const
{
    return CALayerRenderer::createImage(m_window->layer(), UIScreen::mainScreen()->scale(), CALayerRenderer::Tree::Presentation);
}

bool InterfaceHost::writePNG(NSString* path) const
{
    return CALayerRenderer::writePNGToFile(m_window->layer(), UIScreen::mainScreen()->scale(), path, CALayerRenderer::Tree::Presentation);
}

}
