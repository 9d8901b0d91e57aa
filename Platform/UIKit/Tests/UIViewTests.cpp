#include <UIKit/UIKit.h>

#include <Foundation/NSNotificationCenter.h>
#include <Foundation/NSNotification.h>
#include <QuartzCore/CATransaction.h>
#include <ObjC/Runtime.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string>& eventLog()
{
    static std::vector<std::string> log;
    return log;
}

class LoggingView : public UIView {
    OBJC_CLASS(LoggingView, UIView)
public:
    explicit LoggingView(std::string name = "?") : UIView(CGRectMake(0, 0, 10, 10)), m_name(std::move(name)) { }
    void willMoveToSuperview(UIView* superview) override { log("willMoveToSuperview", superview ? "view" : "nil"); }
    void didMoveToSuperview() override { log("didMoveToSuperview"); }
    void willMoveToWindow(UIWindow* window) override { log("willMoveToWindow", window ? "window" : "nil"); }
    void didMoveToWindow() override { log("didMoveToWindow", window() ? "window" : "nil"); }
    void didAddSubview(UIView*) override { log("didAddSubview"); }
    void willRemoveSubview(UIView*) override { log("willRemoveSubview"); }
    void layoutSubviews() override { log("layoutSubviews"); }

private:
    void log(const char* event, const char* argument = nullptr)
    {
        eventLog().push_back(m_name + " " + event + (argument ? std::string(" ") + argument : ""));
    }
    std::string m_name;
};

class DrawingView : public UIView {
    OBJC_CLASS(DrawingView, UIView)
public:
    DrawingView() : UIView(CGRectMake(0, 0, 20, 10)) { }
    int drawCount { 0 };
    void drawRect(CGRect) override
    {
        ++drawCount;
        CGContextSetRGBFillColor(UIGraphicsGetCurrentContext(), 1, 0, 0, 1);
        CGContextFillRect(UIGraphicsGetCurrentContext(), CGRectMake(0, 0, 20, 1));
    }
};

class LoggingController : public UIViewController {
    OBJC_CLASS(LoggingController, UIViewController)
public:
    explicit LoggingController(std::string name = "?") : m_name(std::move(name)) { }
    void loadView() override
    {
        log("loadView");
        UIViewController::loadView();
    }
    void viewDidLoad() override { log("viewDidLoad"); }
    void viewWillAppear(bool) override { log("viewWillAppear"); }
    void viewDidAppear(bool) override { log("viewDidAppear"); }
    void viewWillDisappear(bool) override { log("viewWillDisappear"); }
    void viewDidDisappear(bool) override { log("viewDidDisappear"); }
    void viewWillLayoutSubviews() override { log("viewWillLayoutSubviews"); }
    void viewDidLayoutSubviews() override { log("viewDidLayoutSubviews"); }
    void willMoveToParentViewController(UIViewController* parent) override { log("willMoveToParent", parent ? "parent" : "nil"); }
    void didMoveToParentViewController(UIViewController* parent) override { log("didMoveToParent", parent ? "parent" : "nil"); }

private:
    void log(const char* event, const char* argument = nullptr)
    {
        eventLog().push_back(m_name + " " + event + (argument ? std::string(" ") + argument : ""));
    }
    std::string m_name;
};

class ScrollDelegate : public NSObject, public UIScrollViewDelegate {
    OBJC_CLASS(ScrollDelegate, NSObject, UIScrollViewDelegate)
public:
    int scrolls { 0 };
    void scrollViewDidScroll(UIScrollView*) override { ++scrolls; }
};

}

OBJC_REGISTER_CLASS(ScrollDelegate)
OBJC_REGISTER_CLASS(LoggingView)
OBJC_REGISTER_CLASS(DrawingView)
OBJC_REGISTER_CLASS(LoggingController)

class UIViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CATransaction::flush();
        eventLog().clear();
    }
    void TearDown() override
    {
        CATransaction::flush();
        UIApplication::sharedApplication()->resetForTesting();
    }
    using Log = std::vector<std::string>;
};

TEST_F(UIViewTest, MoveCallbacksComeInThePlatformOrder)
{
    Ref<UIWindow> window = make<UIWindow>(CGRectMake(0, 0, 320, 568));
    Ref<LoggingView> parent = make<LoggingView>("parent");
    Ref<LoggingView> child = make<LoggingView>("child");
    parent->addSubview(child.get());
    EXPECT_EQ(eventLog(), (Log { "child willMoveToSuperview view", "child didMoveToSuperview", "parent didAddSubview" }));

    eventLog().clear();
    window->addSubview(parent.get());
    EXPECT_EQ(eventLog(), (Log { "parent willMoveToSuperview view", "parent willMoveToWindow window", "child willMoveToWindow window",
                              "parent didMoveToWindow window", "child didMoveToWindow window", "parent didMoveToSuperview" }));
    EXPECT_EQ(child->window(), window.get());

    eventLog().clear();
    CATransaction::flush();
    EXPECT_EQ(eventLog(), (Log { "parent layoutSubviews", "child layoutSubviews" }));

    eventLog().clear();
    child->removeFromSuperview();
    EXPECT_EQ(eventLog(), (Log { "parent willRemoveSubview", "child willMoveToSuperview nil", "child willMoveToWindow nil",
                              "child didMoveToWindow nil", "child didMoveToSuperview" }));
    EXPECT_FALSE(child->window());
    EXPECT_FALSE(child->layer()->superlayer());
}

TEST_F(UIViewTest, SubviewsAndLayersStayInStep)
{
    Ref<UIView> parent = make<UIView>(CGRectMake(0, 0, 100, 100));
    Ref<UIView> a = make<UIView>(), b = make<UIView>(), c = make<UIView>();
    a->setTag(1);
    b->setTag(2);
    c->setTag(3);
    Ref<CALayer> extra = CALayer::layer();
    parent->layer()->addSublayer(extra.get());
    parent->addSubview(a.get());
    parent->addSubview(c.get());
    parent->insertSubviewBelow(b.get(), c.get());
    parent->bringSubviewToFront(a.get());
    std::string tags;
    for (const auto& view : parent->subviews())
        tags += std::to_string(view->tag());
    EXPECT_EQ(tags, "231");
    const auto& layers = parent->layer()->sublayerList();
    ASSERT_EQ(layers.size(), 4u);
    EXPECT_EQ(layers[0].get(), extra.get());
    EXPECT_EQ(layers[1].get(), b->layer());
    EXPECT_EQ(layers[2].get(), c->layer());
    EXPECT_EQ(layers[3].get(), a->layer());
    EXPECT_EQ(parent->viewWithTag(3), c.get());
    EXPECT_EQ(a->layer()->delegateObject(), a.get());
}

TEST_F(UIViewTest, DrawsOnlyViewsThatDrawAndConvertsPoints)
{
    Ref<UIView> plain = make<UIView>(CGRectMake(0, 0, 10, 10));
    Ref<DrawingView> drawing = make<DrawingView>();
    drawing->layer()->setContentsScale(2);
    CATransaction::flush();
    EXPECT_FALSE(plain->layer()->contents());
    EXPECT_EQ(drawing->drawCount, 1);
    ASSERT_TRUE(drawing->layer()->contents());
    drawing->setNeedsDisplay();
    CATransaction::flush();
    EXPECT_EQ(drawing->drawCount, 2);

    Ref<UIView> root = make<UIView>(CGRectMake(0, 0, 300, 300));
    Ref<UIView> inner = make<UIView>(CGRectMake(50, 60, 100, 100));
    root->addSubview(inner.get());
    inner->addSubview(plain.get());
    plain->setCenter(CGPointMake(20, 20));
    CGPoint p = plain->convertPointToView(CGPointMake(0, 0), root.get());
    EXPECT_FLOAT_EQ(p.x, 65);
    EXPECT_FLOAT_EQ(p.y, 75);
    EXPECT_EQ(root->hitTest(CGPointMake(66, 76), nullptr), plain.get());
    EXPECT_EQ(root->hitTest(CGPointMake(140, 150), nullptr), inner.get());
    plain->setHidden(true);
    EXPECT_EQ(root->hitTest(CGPointMake(66, 76), nullptr), inner.get());
}

TEST_F(UIViewTest, ControllerLoadsItsViewOnceAndFollowsTheWindow)
{
    Ref<UIWindow> window = make<UIWindow>(UIScreen::mainScreen()->bounds());
    Ref<LoggingController> root = make<LoggingController>("root");
    window->setRootViewController(root.get());
    EXPECT_FALSE(root->isViewLoaded()) << "a hidden window does not load its root view";
    window->makeKeyAndVisible();
    EXPECT_TRUE(window->isKeyWindow());
    EXPECT_EQ(eventLog(), (Log { "root loadView", "root viewDidLoad", "root viewWillAppear", "root viewDidAppear" }));
    EXPECT_TRUE(CGRectEqualToRect(root->view()->frame(), CGRectMake(0, 0, 320, 568)));

    eventLog().clear();
    Ref<LoggingController> child = make<LoggingController>("child");
    root->addChildViewController(child.get());
    root->view()->addSubview(child->view());
    child->didMoveToParentViewController(root.get());
    EXPECT_EQ(eventLog(), (Log { "child willMoveToParent parent", "child loadView", "child viewDidLoad", "child viewWillAppear",
                              "child viewDidAppear", "child didMoveToParent parent" }));
    EXPECT_EQ(child->parentViewController(), root.get());
    ASSERT_EQ(root->childViewControllers().size(), 1u);

    eventLog().clear();
    CATransaction::flush();
    EXPECT_EQ(eventLog(), (Log { "root viewWillLayoutSubviews", "root viewDidLayoutSubviews", "child viewWillLayoutSubviews",
                              "child viewDidLayoutSubviews" }));

    eventLog().clear();
    child->willMoveToParentViewController(nullptr);
    child->view()->removeFromSuperview();
    child->removeFromParentViewController();
    EXPECT_EQ(eventLog(), (Log { "child willMoveToParent nil", "child viewWillDisappear", "child viewDidDisappear", "child didMoveToParent nil" }));
    EXPECT_FALSE(child->parentViewController());

    eventLog().clear();
    root->view()->removeFromSuperview();
    window->addSubview(root->view());
    EXPECT_EQ(eventLog(), (Log { "root viewWillDisappear", "root viewDidDisappear", "root viewWillAppear", "root viewDidAppear" }));
}

TEST_F(UIViewTest, ScrollViewOffsetIsTheBoundsOriginAndTellsTheDelegate)
{
    Ref<UIScrollView> scrollView = make<UIScrollView>(CGRectMake(0, 0, 100, 100));
    Ref<ScrollDelegate> delegate = make<ScrollDelegate>();
    scrollView->setDelegate(Id<UIScrollViewDelegate>(delegate.get()));
    scrollView->setContentSize(CGSizeMake(100, 500));
    scrollView->setContentOffset(CGPointMake(0, 40));
    scrollView->setContentOffset(CGPointMake(0, 40));
    EXPECT_EQ(scrollView->bounds().origin.y, 40);
    EXPECT_EQ(delegate->scrolls, 1) << "an unchanged offset does not scroll";
}
