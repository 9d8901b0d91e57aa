// UIResponderTests.cpp: the responder chain, touch forwarding along it,
// the navigation stack and the layout guides.
#include <UIKit/UIKit.h>

#include <Foundation/NSArray.h>
#include <ObjC/Runtime.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class TouchRecordingView : public UIView {
    OBJC_CLASS(TouchRecordingView, UIView)
public:
    std::vector<std::string> touches;
    void touchesBegan(NSSet*, UIEvent*) override { touches.push_back("began"); }
    void touchesEnded(NSSet*, UIEvent*) override { touches.push_back("ended"); }
};

class ContainmentLoggingController : public UIViewController {
    OBJC_CLASS(ContainmentLoggingController, UIViewController)
public:
    explicit ContainmentLoggingController(std::vector<std::string>* log = nullptr, std::string name = "?") : m_log(log), m_name(std::move(name)) { }
    void willMoveToParentViewController(UIViewController* parent) override { record("willMove", parent); }
    void didMoveToParentViewController(UIViewController* parent) override { record("didMove", parent); }

private:
    void record(const char* event, UIViewController* parent)
    {
        if (m_log)
            m_log->push_back(m_name + " " + event + (parent ? " parent" : " nil"));
    }
    std::vector<std::string>* m_log;
    std::string m_name;
};

}

OBJC_REGISTER_CLASS(TouchRecordingView)
OBJC_REGISTER_CLASS(ContainmentLoggingController)

class UIResponderTest : public ::testing::Test {
protected:
    void TearDown() override { UIApplication::sharedApplication()->resetForTesting(); }
};

TEST_F(UIResponderTest, ChainRunsFromViewsThroughControllersToTheApplication)
{
    auto window = make<UIWindow>(CGRectMake(0, 0, 320, 480));
    auto root = make<UIViewController>();
    window->setRootViewController(root.get());
    window->makeKeyAndVisible();
    auto container = make<UIView>(CGRectMake(0, 0, 100, 100));
    root->view()->addSubview(container.get());
    auto child = make<UIViewController>();
    container->addSubview(child->view());
    auto leaf = make<UIView>(CGRectMake(0, 0, 10, 10));
    child->view()->addSubview(leaf.get());
    auto unloaded = make<UIViewController>();
    auto orphan = make<UIView>();

    struct Case {
        const char* name;
        UIResponder* responder;
        UIResponder* next;
    } cases[] = {
        { "plain view", leaf.get(), child->view() },
        { "controller's view", child->view(), child.get() },
        { "controller", child.get(), container.get() },
        { "view under the root view", container.get(), root->view() },
        { "root controller", root.get(), window.get() },
        { "window", window.get(), UIApplication::sharedApplication() },
        { "application", UIApplication::sharedApplication(), nullptr },
        { "controller without a view", unloaded.get(), nullptr },
        { "view without a superview", orphan.get(), nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.responder->nextResponder().get(), c.next);
    }
    EXPECT_FALSE(unloaded->isViewLoaded());
    window->setRootViewController(nullptr);
}

TEST_F(UIResponderTest, UnhandledTouchesGoUpTheChain)
{
    auto handler = make<TouchRecordingView>();
    auto controller = make<UIViewController>();
    handler->addSubview(controller->view());
    auto leaf = make<UIView>();
    controller->view()->addSubview(leaf.get());

    leaf->touchesBegan(nullptr, nullptr);
    leaf->touchesMoved(nullptr, nullptr);
    controller->touchesEnded(nullptr, nullptr);
    leaf->touchesCancelled(nullptr, nullptr);
    EXPECT_EQ(handler->touches, (std::vector<std::string> { "began", "ended" }));
}

TEST_F(UIResponderTest, CanPerformActionsItHasMethodsFor)
{
    auto controller = make<UIViewController>();
    EXPECT_TRUE(controller->canPerformAction(SELECTOR(topLayoutGuide), nullptr));
    EXPECT_FALSE(controller->canPerformAction(SELECTOR(copy:), nullptr));
    EXPECT_FALSE(controller->canPerformAction(SEL(), nullptr));
}

TEST_F(UIResponderTest, NavigationStackSwapsTheTopViewWithContainmentCalls)
{
    std::vector<std::string> log;
    auto root = make<ContainmentLoggingController>(&log, "root");
    auto navigation = make<UINavigationController>(root.get());
    EXPECT_EQ(log, (std::vector<std::string> { "root willMove parent", "root didMove parent" }));
    log.clear();
    navigation->view()->setFrame(CGRectMake(0, 0, 200, 300));
    EXPECT_EQ(root->view()->superview(), navigation->view());

    auto second = make<ContainmentLoggingController>(&log, "second");
    navigation->pushViewController(second.get(), true);
    navigation->pushViewController(second.get(), true);
    navigation->pushViewController(nullptr, true);
    EXPECT_EQ(log, (std::vector<std::string> { "second willMove parent", "second didMove parent" }));
    EXPECT_EQ(navigation->topViewController(), second.get());
    EXPECT_EQ(navigation->viewControllers()->count(), 2u);
    EXPECT_EQ(second->navigationController(), navigation.get());
    EXPECT_EQ(navigation->view()->subviews().size(), 1u);
    EXPECT_EQ(second->view()->superview(), navigation->view());
    EXPECT_TRUE(CGRectEqualToRect(second->view()->frame(), CGRectMake(0, 0, 200, 300)));
    EXPECT_EQ(root->view()->superview(), nullptr);

    log.clear();
    EXPECT_EQ(navigation->popViewControllerAnimated(true).get(), second.get());
    EXPECT_EQ(log, (std::vector<std::string> { "second willMove nil", "second didMove nil" }));
    EXPECT_EQ(second->view()->superview(), nullptr);
    EXPECT_EQ(second->navigationController(), nullptr);
    EXPECT_EQ(root->view()->superview(), navigation->view());
    EXPECT_EQ(navigation->popViewControllerAnimated(true), nullptr);
    EXPECT_EQ(navigation->topViewController(), root.get());
}

TEST_F(UIResponderTest, DefaultLayoutGuidesCoverTheShownBars)
{
    auto plain = make<UIViewController>();
    auto content = make<UIViewController>();
    auto navigation = make<UINavigationController>(content.get());
    UIApplication* application = UIApplication::sharedApplication();

    struct Case {
        const char* name;
        bool statusBarHidden;
        bool navigationBarHidden;
        UIViewController* controller;
        CGFloat top;
    } cases[] = {
        { "plain", false, false, plain.get(), 20 },
        { "plain without status bar", true, false, plain.get(), 0 },
        { "in a navigation controller", false, false, content.get(), 64 },
        { "navigation bar hidden", false, true, content.get(), 20 },
        { "both hidden", true, true, content.get(), 0 },
        { "navigation controller itself", false, false, navigation.get(), 20 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        application->setStatusBarHidden(c.statusBarHidden);
        navigation->setNavigationBarHidden(c.navigationBarHidden);
        ASSERT_TRUE(c.controller->topLayoutGuide());
        EXPECT_EQ(c.controller->topLayoutGuide()->length(), c.top);
        EXPECT_EQ(c.controller->bottomLayoutGuide()->length(), 0);
    }
}

namespace {

class FixedGuide : public NSObject, public UILayoutSupport {
    OBJC_CLASS(FixedGuide, NSObject, UILayoutSupport)
public:
    CGFloat length() const override { return 7; }
};

class ReplacedGuideController : public UIViewController {
    OBJC_CLASS(ReplacedGuideController, UIViewController)
};

}

OBJC_REGISTER_CLASS(FixedGuide)
OBJC_REGISTER_CLASS(ReplacedGuideController)

TEST_F(UIResponderTest, LayoutGuidesAreSentThroughTheMethodTable)
{
    ASSERT_TRUE(class_getInstanceMethod(UIViewController::classObject(), SELECTOR(bottomLayoutGuide)));
    class_replaceMethod(ReplacedGuideController::classObject(), SELECTOR(topLayoutGuide),
        [](NSObject*, SEL, NSObject*, NSObject*) -> Ref<NSObject> { return make<FixedGuide>(); });
    auto replaced = make<ReplacedGuideController>();
    auto plain = make<UIViewController>();
    EXPECT_EQ(replaced->topLayoutGuide()->length(), 7);
    EXPECT_EQ(plain->topLayoutGuide()->length(), 20);
}
