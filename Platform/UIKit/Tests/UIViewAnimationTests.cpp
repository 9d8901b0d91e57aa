// UIViewAnimationTests.cpp: view animation blocks, the begin/commit form
// and transitions, on the manual clock through the interface host.
#include <UIKit/UIKit.h>

#include <Foundation/NSData.h>
#include <ImageIO/CGImageSource.h>
#include <QuartzCore/CATransition.h>
#include <UIKitTestSupport/InterfaceHost.h>

#include "../../QuartzCore/Tests/LayerTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <unistd.h>

namespace {

class ViewAnimationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_box = make<UIView>(CGRectMake(0, 100, 40, 40));
        m_box->setBackgroundColor(UIColor::redColor());
        m_host.controller()->view()->setBackgroundColor(UIColor::whiteColor());
        m_host.controller()->view()->addSubview(m_box.get());
        m_host.settle();
    }

    CGFloat shownX() const { return m_box->layer()->presentationLayer()->position().x - 20; }

    Testing::InterfaceHost m_host;
    Ref<UIView> m_box;
};

TEST_F(ViewAnimationTest, BlocksAnimateFromTheScreenAndCompleteOnceStopped)
{
    std::optional<bool> finished;
    UIView::animateWithDuration(1, 0, UIViewAnimationOptionCurveLinear, [&] { m_box->setFrame(CGRectMake(200, 100, 40, 40)); },
        [&](bool done) { finished = done; });
    EXPECT_FLOAT_EQ(m_box->frame().origin.x, 200) << "the model takes the new value at once";
    m_host.advance(0.5);
    EXPECT_NEAR(shownX(), 100, 0.5) << "linear: halfway at half the time";

    // The screen shows the box where the animation has it, not where the
    // model is.
    PixelReader pixels(m_host.render().get());
    const CGFloat y = 120 * 2;
    EXPECT_EQ(pixels.at(120 * 2, y), (std::array<int, 4> { 255, 0, 0, 255 }));
    EXPECT_EQ(pixels.at(220 * 2, y), (std::array<int, 4> { 255, 255, 255, 255 }));
    EXPECT_EQ(pixels.at(20 * 2, y), (std::array<int, 4> { 255, 255, 255, 255 }));

    EXPECT_FALSE(finished);
    m_host.advance(0.55);
    EXPECT_EQ(finished, true);
    EXPECT_FLOAT_EQ(shownX(), 200);
}

TEST_F(ViewAnimationTest, CurvesDelaysAndReplacement)
{
    struct Case {
        const char* name;
        UIViewAnimationOptions options;
        CFTimeInterval delay;
        CFTimeInterval at;
        CGFloat expected;
    };
    // Ease-in at a quarter of the way: the cubic through (0.42, 0), (1, 1)
    // is still slow; ease-out is already well on.
    const Case cases[] = {
        { "linear, a quarter in", UIViewAnimationOptionCurveLinear, 0, 0.25, 50 },
        { "delayed: held at the start", UIViewAnimationOptionCurveLinear, 0.5, 0.25, 0 },
        { "delayed, then a quarter in", UIViewAnimationOptionCurveLinear, 0.5, 0.75, 50 },
        { "ease-in, a quarter in", UIViewAnimationOptionCurveEaseIn, 0, 0.25, 18.6f },
        { "ease-out, a quarter in", UIViewAnimationOptionCurveEaseOut, 0, 0.25, 74.8f },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_box->layer()->removeAllAnimations();
        m_box->setFrame(CGRectMake(0, 100, 40, 40));
        m_host.settle();
        UIView::animateWithDuration(1, c.delay, c.options, [&] { m_box->setFrame(CGRectMake(200, 100, 40, 40)); }, nullptr);
        m_host.advance(c.at);
        EXPECT_NEAR(shownX(), c.expected, 2);
    }

    // A second animation of the same property replaces the first, which
    // stops unfinished; the new one starts from where the box is shown.
    m_box->layer()->removeAllAnimations();
    m_box->setFrame(CGRectMake(0, 100, 40, 40));
    m_host.settle();
    std::optional<bool> first, second;
    UIView::animateWithDuration(1, 0, UIViewAnimationOptionCurveLinear, [&] { m_box->setFrame(CGRectMake(200, 100, 40, 40)); },
        [&](bool done) { first = done; });
    m_host.advance(0.5);
    UIView::animateWithDuration(1, 0, UIViewAnimationOptionCurveLinear, [&] { m_box->setFrame(CGRectMake(0, 100, 40, 40)); },
        [&](bool done) { second = done; });
    m_host.settle();
    EXPECT_EQ(first, false);
    EXPECT_NEAR(shownX(), 100, 2);
    m_host.advance(0.5);
    EXPECT_NEAR(shownX(), 50, 2);
    m_host.advance(0.55);
    EXPECT_EQ(second, true);
}

TEST_F(ViewAnimationTest, WithoutAnimationsTheBlockChangesAtOnce)
{
    struct Case {
        const char* name;
        std::function<void(const std::function<void()>&, std::function<void(bool)>)> run;
    };
    const Case cases[] = {
        { "zero duration", [](auto& block, auto done) { UIView::animateWithDuration(0, block, done); } },
        { "zero duration after a delay", [](auto& block, auto done) { UIView::animateWithDuration(0, 0.5, 0, block, done); } },
        { "inside performWithoutAnimation",
            [](auto& block, auto done) { UIView::performWithoutAnimation([&] { UIView::animateWithDuration(1, block, done); }); } },
        { "animations disabled",
            [](auto& block, auto done) {
                UIView::setAnimationsEnabled(false);
                UIView::animateWithDuration(1, block, done);
                UIView::setAnimationsEnabled(true);
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_box->setFrame(CGRectMake(0, 100, 40, 40));
        std::optional<bool> finished;
        c.run([&] { m_box->setFrame(CGRectMake(200, 100, 40, 40)); }, [&](bool done) { finished = done; });
        EXPECT_FALSE(m_box->layer()->hasAnimations());
        EXPECT_FALSE(finished) << "the completion waits for the run loop";
        m_host.settle();
        EXPECT_EQ(finished, true);
        EXPECT_FLOAT_EQ(shownX(), 200);
    }
    EXPECT_TRUE(UIView::areAnimationsEnabled());
}

TEST_F(ViewAnimationTest, HitTestingSkipsViewsAnimatingWithoutInteraction)
{
    UIView* root = m_host.window();
    CGPoint inBox = CGPointMake(20, 120);
    for (UIViewAnimationOptions options : { UIViewAnimationOptions(0), UIViewAnimationOptions(UIViewAnimationOptionAllowUserInteraction) }) {
        bool allows = options & UIViewAnimationOptionAllowUserInteraction;
        SCOPED_TRACE(allows ? "allowing interaction" : "not allowing interaction");
        UIView::animateWithDuration(0.5, 0, options, [&] { m_box->setAlpha(0.5); }, nullptr);
        m_host.settle();
        EXPECT_EQ(root->hitTest(inBox, nullptr) == m_box.get(), allows);
        m_host.advance(0.6);
        EXPECT_EQ(root->hitTest(inBox, nullptr), m_box.get()) << "once the animation has stopped";
        m_box->setAlpha(1);
    }
}

TEST_F(ViewAnimationTest, BeginCommitNestingAndTransitions)
{
    // The older form: settings between begin and commit.
    UIView::beginAnimations(NSSTR("slide"), nullptr);
    UIView::setAnimationDuration(2);
    UIView::setAnimationCurve(UIViewAnimationCurveLinear);
    m_box->setFrame(CGRectMake(200, 100, 40, 40));
    UIView::commitAnimations();
    m_host.advance(0.5);
    EXPECT_NEAR(shownX(), 50, 1);
    m_host.advance(1.6);
    EXPECT_FALSE(m_box->layer()->hasAnimations());
    UIView::commitAnimations(); // without a begin: nothing
    UIView::beginAnimations(nullptr, nullptr);
    UIView::setAnimationDuration(0);
    m_box->setFrame(CGRectMake(150, 100, 40, 40));
    UIView::commitAnimations();
    EXPECT_FALSE(m_box->layer()->hasAnimations()) << "a zero duration changes at once";
    m_box->setFrame(CGRectMake(200, 100, 40, 40));

    // A nested block takes the outer duration and curve unless it
    // overrides them.
    UIView::animateWithDuration(1, 0, UIViewAnimationOptionCurveLinear, [&] {
        UIView::animateWithDuration(4, 0, UIViewAnimationOptionCurveEaseIn, [&] { m_box->setFrame(CGRectMake(0, 100, 40, 40)); }, nullptr);
    }, nullptr);
    m_host.advance(0.5);
    EXPECT_NEAR(shownX(), 100, 1);
    m_host.advance(0.6);

    // A transition cross-dissolves the view's old picture into the new.
    Ref<UIView> container = m_host.controller()->view();
    Ref<UIView> replacement = make<UIView>(CGRectMake(0, 100, 40, 40));
    std::optional<bool> finished;
    UIView::transitionFromView(m_box.get(), replacement.get(), 0.4, UIViewAnimationOptionTransitionCrossDissolve, [&](bool done) { finished = done; });
    EXPECT_EQ(replacement->superview(), container.get());
    EXPECT_FALSE(m_box->superview());
    auto* transition = dyn_cast<CATransition>(container->layer()->animationForKey(kCATransition));
    ASSERT_TRUE(transition);
    EXPECT_TRUE(transition->type()->isEqualToString(kCATransitionFade));
    m_host.advance(0.45);
    EXPECT_EQ(finished, true);
}

TEST_F(ViewAnimationTest, TheHostFindsViewsByLabelAndWritesTheScreen)
{
    Ref<UIView> inner = make<UIView>(CGRectMake(5, 5, 10, 10));
    m_box->addSubview(inner.get());
    inner->setAccessibilityLabel(NSSTR("Inner"));
    m_box->setAccessibilityLabel(NSSTR("Box"));
    EXPECT_EQ(m_host.viewWithAccessibilityLabel(NSSTR("Box")), m_box.get());
    EXPECT_EQ(m_host.viewWithAccessibilityLabel(NSSTR("Inner")), inner.get());
    EXPECT_FALSE(m_host.viewWithAccessibilityLabel(NSSTR("Nowhere")));
    EXPECT_FALSE(m_host.viewWithAccessibilityLabel(nullptr));

    // The PNG holds what the screen shows, at the screen's scale.
    std::filesystem::path path = std::filesystem::temp_directory_path() / ("interface-host-" + std::to_string(getpid()) + ".png");
    ASSERT_TRUE(m_host.writePNG(NSString::stringWithUTF8String(path.string()).get()));
    Ref<NSData> data = NSData::dataWithContentsOfFile(NSString::stringWithUTF8String(path.string()).get());
    std::filesystem::remove(path);
    ASSERT_TRUE(data);
    Ref<CGImageSource> source = CGImageSourceCreateWithData(data.get(), nullptr);
    Ref<CGImage> image = source ? CGImageSourceCreateImageAtIndex(source.get(), 0, nullptr) : nullptr;
    ASSERT_TRUE(image);
    PixelReader pixels(image.get());
    EXPECT_EQ(pixels.width(), 640u);
    EXPECT_EQ(pixels.height(), 1136u);
    EXPECT_EQ(pixels.at(2 * 35, 2 * 135), (std::array<int, 4> { 255, 0, 0, 255 }));
    EXPECT_EQ(pixels.at(2 * 100, 2 * 300), (std::array<int, 4> { 255, 255, 255, 255 }));
}

}
