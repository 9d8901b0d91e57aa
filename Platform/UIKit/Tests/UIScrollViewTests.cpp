// UIScrollViewTests.cpp: dragging, rubber-banding, deceleration, bouncing
// and paging against their formulas on the manual clock; what wins when a
// scroll view holds views with recognizers of their own; animated offsets
// and scrolling to the top.
#include <UIKit/UIKit.h>

#include <UIKitTestSupport/InterfaceHost.h>
#include <UIKitTestSupport/TouchSynthesizer.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

class RecordingScrollDelegate : public NSObject, public UIScrollViewDelegate {
    OBJC_CLASS(RecordingScrollDelegate, NSObject, UIScrollViewDelegate)
public:
    std::vector<std::string> calls;
    int scrolls { 0 };
    CGPoint velocity {};
    CGPoint proposedTarget {};
    CGPoint releasedAt {};
    // When set, the offset the drag must end at.
    bool replaceTarget { false };
    CGPoint replacement {};
    bool allowTop { true };
    Ref<UIView> zoomView;
    int zooms { 0 };

    void scrollViewDidScroll(UIScrollView*) override { ++scrolls; }
    void scrollViewWillBeginDragging(UIScrollView*) override { calls.push_back("willBeginDragging"); }
    void scrollViewWillEndDragging(UIScrollView* scrollView, CGPoint v, CGPoint* target) override
    {
        calls.push_back("willEndDragging");
        velocity = v;
        proposedTarget = *target;
        releasedAt = scrollView->contentOffset();
        if (replaceTarget)
            *target = replacement;
    }
    void scrollViewDidEndDragging(UIScrollView*, bool decelerate) override { calls.push_back(decelerate ? "didEndDragging decelerating" : "didEndDragging"); }
    void scrollViewWillBeginDecelerating(UIScrollView*) override { calls.push_back("willBeginDecelerating"); }
    void scrollViewDidEndDecelerating(UIScrollView*) override { calls.push_back("didEndDecelerating"); }
    void scrollViewDidEndScrollingAnimation(UIScrollView*) override { calls.push_back("didEndScrollingAnimation"); }
    bool scrollViewShouldScrollToTop(UIScrollView*) override { return allowTop; }
    void scrollViewDidScrollToTop(UIScrollView*) override { calls.push_back("didScrollToTop"); }
    UIView* viewForZoomingInScrollView(UIScrollView*) override { return zoomView.get(); }
    void scrollViewWillBeginZooming(UIScrollView*, UIView*) override { calls.push_back("willBeginZooming"); }
    void scrollViewDidEndZooming(UIScrollView*, UIView*, CGFloat scale) override { calls.push_back("didEndZooming " + std::to_string(int(std::lround(scale * 10)))); }
    void scrollViewDidZoom(UIScrollView*) override { ++zooms; }
};

class InnerTarget : public NSObject {
    OBJC_CLASS(InnerTarget, NSObject)
public:
    std::vector<std::string> log;
    void handle(UIGestureRecognizer* recognizer)
    {
        static const char* const names[] = { "possible", "began", "changed", "ended", "cancelled", "failed" };
        log.push_back(names[recognizer->state()]);
    }
};

class RefusingDelegate : public NSObject, public UIGestureRecognizerDelegate {
    OBJC_CLASS(RefusingDelegate, NSObject, UIGestureRecognizerDelegate)
public:
    bool gestureRecognizerShouldBegin(UIGestureRecognizer*) override { return false; }
};

}

OBJC_REGISTER_CLASS(RecordingScrollDelegate)
OBJC_REGISTER_CLASS(InnerTarget, .methods = { objc_method<&InnerTarget::handle, "handle:">() })
OBJC_REGISTER_CLASS(RefusingDelegate)

namespace {

using Calls = std::vector<std::string>;

class ScrollViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_scroll = make<UIScrollView>(CGRectMake(0, 0, 320, 480));
        m_scroll->setContentSize(CGSizeMake(320, 3000));
        m_scroll->setDelegate(Id<UIScrollViewDelegate>(m_recorder.get()));
        m_host.controller()->view()->addSubview(m_scroll.get());
        m_host.settle();
    }

    CGFloat offsetY() const { return m_scroll->contentOffset().y; }

    Testing::InterfaceHost m_host;
    Testing::TouchSynthesizer m_finger { m_host };
    Ref<RecordingScrollDelegate> m_recorder = make<RecordingScrollDelegate>();
    Ref<UIScrollView> m_scroll;
};

TEST_F(ScrollViewTest, DragsRubberBandPastTheEdgeAndSpringBack)
{
    // Down by 100 at the top: 100 points past the edge show as
    // (1 - 1 / (100 * 0.55 / 480 + 1)) * 480.
    Ref<UITouch> touch = m_finger.touchDown(CGPointMake(160, 200));
    m_finger.moveTouchAlong(touch.get(), CGPointMake(160, 300), 0.2);
    EXPECT_TRUE(m_scroll->isDragging());
    const double shown = (1 - 1 / (100 * 0.55 / 480 + 1)) * 480;
    EXPECT_NEAR(offsetY(), -shown, 0.01);

    // Without bouncing the content stops at the edge.
    m_scroll->setBounces(false);
    m_finger.moveTouchAlong(touch.get(), CGPointMake(160, 310), 0.05);
    EXPECT_FLOAT_EQ(offsetY(), 0);
    m_scroll->setBounces(true);
    m_finger.moveTouchAlong(touch.get(), CGPointMake(160, 300), 0.05);

    // Resting before the lift: no speed; the critically damped spring
    // d(t) = d0 (1 + 10 t) e^(-10 t) brings it back.
    m_host.advance(0.2);
    m_finger.liftTouch(touch.get());
    EXPECT_EQ(m_recorder->calls, (Calls { "willBeginDragging", "willEndDragging", "didEndDragging decelerating", "willBeginDecelerating" }));
    EXPECT_FLOAT_EQ(m_recorder->proposedTarget.y, 0) << "the edge";
    m_host.advance(0.2);
    EXPECT_NEAR(offsetY(), -shown * (1 + 10 * 0.2) * std::exp(-10 * 0.2), 0.05);
    m_host.advance(1);
    EXPECT_FLOAT_EQ(offsetY(), 0);
    EXPECT_FALSE(m_scroll->isDecelerating());
    EXPECT_EQ(m_recorder->calls.back(), "didEndDecelerating");
}

TEST_F(ScrollViewTest, FlingsDecelerateToTheTargetTheDelegateSettles)
{
    m_scroll->setContentOffset(CGPointMake(0, 500));
    // 200 points up in 0.1 s: 2000 points a second, 2 per millisecond.
    m_finger.fling(CGPointMake(160, 400), CGPointMake(160, 200), 0.1);
    EXPECT_NEAR(m_recorder->velocity.y, 2, 0.05);
    EXPECT_FLOAT_EQ(m_recorder->velocity.x, 0) << "the content is no wider than the view";
    // The content would coast v / (-1000 ln 0.998) further.
    double coast = m_recorder->velocity.y * 1000 / (-1000 * std::log(0.998));
    EXPECT_NEAR(m_recorder->proposedTarget.y, m_recorder->releasedAt.y + coast, 0.5);
    EXPECT_TRUE(m_scroll->isDecelerating());
    m_host.advance(10);
    EXPECT_FLOAT_EQ(offsetY(), m_recorder->proposedTarget.y);

    // A replaced target is where it ends; the way left falls as 0.998 to
    // the power of the milliseconds gone.
    m_recorder->replaceTarget = true;
    m_recorder->replacement = CGPointMake(0, 1800);
    m_finger.fling(CGPointMake(160, 400), CGPointMake(160, 200), 0.1);
    CGFloat released = m_recorder->releasedAt.y;
    m_host.advance(0.5);
    EXPECT_NEAR(offsetY(), 1800 - (1800 - released) * std::pow(0.998, 500), 1);
    m_host.advance(10);
    EXPECT_FLOAT_EQ(offsetY(), 1800);

    // Past the far end it stops at the end.
    m_recorder->replacement = CGPointMake(0, 99999);
    m_finger.fling(CGPointMake(160, 400), CGPointMake(160, 200), 0.1);
    m_host.advance(10);
    EXPECT_FLOAT_EQ(offsetY(), 3000 - 480);
}

TEST_F(ScrollViewTest, PagesStopOnePageAtMostFromTheStart)
{
    m_scroll->setContentSize(CGSizeMake(320 * 5, 480));
    m_scroll->setPagingEnabled(true);
    struct Case {
        const char* name;
        CGFloat from, to;
        CFTimeInterval duration;
        bool fling;
        CGFloat expectedPage;
    };
    const Case cases[] = {
        { "a short slow drag: back", 250, 150, 0.5, false, 0 },
        { "past half way: the next page", 300, 100, 0.5, false, 1 },
        { "a short fast fling: the next page", 200, 120, 0.05, true, 2 },
        { "a long fast fling: still one page", 310, 10, 0.05, true, 3 },
        { "backwards", 100, 250, 0.1, true, 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fling)
            m_finger.fling(CGPointMake(c.from, 240), CGPointMake(c.to, 240), c.duration);
        else
            m_finger.drag(CGPointMake(c.from, 240), CGPointMake(c.to, 240), c.duration);
        m_host.advance(3);
        EXPECT_FLOAT_EQ(m_scroll->contentOffset().x, c.expectedPage * 320);
        EXPECT_FLOAT_EQ(offsetY(), 0);
    }
}

TEST_F(ScrollViewTest, ViewsInsideWithRecognizersOfTheirOwn)
{
    struct Case {
        const char* name;
        bool pan;
        bool refuses;
        bool scrolls;
        Calls inner;
    };
    const Case cases[] = {
        { "a pan inside: it wins", true, false, false, { "began", "changed", "ended" } },
        { "a pan inside that may not begin: the scroll view drags", true, true, true, { } },
        { "a tap inside: the drag wins, the tap fails", false, false, true, { } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_scroll->setContentOffset(CGPointMake(0, 500));
        Ref<UIView> inner = make<UIView>(CGRectMake(0, 500, 320, 480));
        m_scroll->addSubview(inner.get());
        Ref<InnerTarget> target = make<InnerTarget>();
        Ref<RefusingDelegate> refusing = make<RefusingDelegate>();
        Ref<UIGestureRecognizer> recognizer = c.pan ? Ref<UIGestureRecognizer>(make<UIPanGestureRecognizer>(target.get(), SELECTOR(handle:)))
                                                    : Ref<UIGestureRecognizer>(make<UITapGestureRecognizer>(target.get(), SELECTOR(handle:)));
        if (c.refuses)
            recognizer->setDelegate(Id<UIGestureRecognizerDelegate>(refusing.get()));
        inner->addGestureRecognizer(recognizer.get());
        m_finger.drag(CGPointMake(160, 300), CGPointMake(160, 200), 0.2);
        m_host.advance(1);
        Calls inner_log;
        for (const std::string& state : target->log) {
            if (inner_log.empty() || inner_log.back() != state)
                inner_log.push_back(state);
        }
        EXPECT_EQ(inner_log, c.inner);
        EXPECT_EQ(offsetY() > 550, c.scrolls) << offsetY();
        inner->removeFromSuperview();
    }
}

TEST_F(ScrollViewTest, AnimatedOffsetsAndScrollingToTheTop)
{
    m_scroll->setContentOffset(CGPointMake(0, 300), true);
    m_host.advance(0.15);
    EXPECT_NEAR(offsetY(), 150, 1) << "ease-in-ease-out: half way at half the time";
    m_host.advance(0.2);
    EXPECT_FLOAT_EQ(offsetY(), 300);
    EXPECT_GT(m_recorder->scrolls, 5) << "every frame";
    EXPECT_EQ(m_recorder->calls, (Calls { "didEndScrollingAnimation" }));

    // The status bar: the one scroll view that scrolls to the top does,
    // if its delegate agrees.
    m_recorder->calls.clear();
    m_recorder->allowTop = false;
    UIApplication::sharedApplication()->simulateStatusBarTap();
    m_host.advance(0.4);
    EXPECT_FLOAT_EQ(offsetY(), 300);
    m_recorder->allowTop = true;
    UIApplication::sharedApplication()->simulateStatusBarTap();
    m_host.advance(0.4);
    EXPECT_FLOAT_EQ(offsetY(), 0);
    EXPECT_EQ(m_recorder->calls, (Calls { "didEndScrollingAnimation", "didScrollToTop" }));

    // Two that would: neither does.
    m_scroll->setContentOffset(CGPointMake(0, 300));
    Ref<UIScrollView> other = make<UIScrollView>(CGRectMake(0, 480, 320, 88));
    m_host.controller()->view()->addSubview(other.get());
    UIApplication::sharedApplication()->simulateStatusBarTap();
    m_host.advance(0.4);
    EXPECT_FLOAT_EQ(offsetY(), 300);
}

TEST_F(ScrollViewTest, ZoomsByScaleRectangleAndPinch)
{
    Ref<UIView> photo = make<UIView>(CGRectMake(0, 0, 320, 480));
    m_scroll->addSubview(photo.get());
    m_scroll->setContentSize(CGSizeMake(320, 480));
    m_recorder->zoomView = photo;
    EXPECT_FALSE(m_scroll->pinchGestureRecognizer()) << "no room between the limits";
    m_scroll->setMaximumZoomScale(3);
    EXPECT_TRUE(m_scroll->pinchGestureRecognizer());

    // The middle of the view stays in the middle.
    m_scroll->setZoomScale(2);
    EXPECT_FLOAT_EQ(m_scroll->zoomScale(), 2);
    EXPECT_TRUE(CGSizeEqualToSize(m_scroll->contentSize(), CGSizeMake(640, 960)));
    EXPECT_TRUE(CGRectEqualToRect(photo->frame(), CGRectMake(0, 0, 640, 960)));
    EXPECT_TRUE(CGPointEqualToPoint(m_scroll->contentOffset(), CGPointMake(160, 240)));
    EXPECT_GT(m_recorder->zooms, 0);
    m_scroll->setZoomScale(10);
    EXPECT_FLOAT_EQ(m_scroll->zoomScale(), 3) << "held to the maximum";

    // A rectangle of the photo fills the view, animated.
    m_scroll->setZoomScale(1);
    m_scroll->zoomToRect(CGRectMake(160, 240, 80, 120), true);
    m_host.advance(0.15);
    EXPECT_GT(m_scroll->zoomScale(), 1);
    EXPECT_LT(m_scroll->zoomScale(), 3);
    m_host.advance(0.2);
    EXPECT_FLOAT_EQ(m_scroll->zoomScale(), 3);
    EXPECT_TRUE(CGPointEqualToPoint(m_scroll->contentOffset(), CGPointMake(200 * 3 - 160, 300 * 3 - 240)));
    EXPECT_EQ(m_recorder->calls, (Calls { "didEndScrollingAnimation" }));

    // Pinching out to twice the distance doubles the scale about the
    // fingers: the photo's point under them stays under them.
    m_scroll->setZoomScale(1);
    m_recorder->calls.clear();
    m_finger.pinch(CGPointMake(100, 200), 80, 160, 0.5);
    EXPECT_NEAR(m_scroll->zoomScale(), 2, 0.01);
    EXPECT_NEAR(m_scroll->contentOffset().x, 100, 0.5);
    EXPECT_NEAR(m_scroll->contentOffset().y, 200, 0.5);
    EXPECT_EQ(m_recorder->calls, (Calls { "willBeginZooming", "didEndZooming 20" }));

    // Past the maximum: the square root of the excess, then back to it.
    m_recorder->calls.clear();
    m_finger.pinch(CGPointMake(160, 240), 50, 150, 0.5);
    EXPECT_TRUE(m_scroll->isZoomBouncing());
    EXPECT_NEAR(m_scroll->zoomScale(), 3 * std::sqrt(2.0), 0.02) << "2 x 3 = 6 asked, twice the maximum";
    m_host.advance(0.4);
    EXPECT_FLOAT_EQ(m_scroll->zoomScale(), 3);
    EXPECT_EQ(m_recorder->calls, (Calls { "willBeginZooming", "didEndZooming 30" }));
}

TEST_F(ScrollViewTest, IndicatorsAndScrollingRectanglesIntoView)
{
    EXPECT_FALSE(m_scroll->verticalScrollIndicator()) << "made when first shown";
    m_scroll->setContentOffset(CGPointMake(0, 500));
    Ref<UITouch> touch = m_finger.touchDown(CGPointMake(160, 300));
    m_finger.moveTouchAlong(touch.get(), CGPointMake(160, 200), 0.1);
    m_host.advance(0.2);
    UIView* vertical = m_scroll->verticalScrollIndicator();
    ASSERT_TRUE(vertical);
    EXPECT_FALSE(vertical->isHidden());
    EXPECT_TRUE(m_scroll->horizontalScrollIndicator()->isHidden()) << "the content is no wider than the view";
    // Track 480 - 2 x 3; the bar its 480 / 3000 share, as far along as the
    // offset is of 3000 - 480.
    CGFloat offset = offsetY();
    CGFloat track = 474, length = track * 480 / 3000;
    CGRect expected = CGRectMake(320 - 3 - 2.5f, offset + 3 + (offset / 2520) * (track - length), 2.5f, length);
    EXPECT_NEAR(vertical->frame().origin.x, expected.origin.x, 0.01);
    EXPECT_NEAR(vertical->frame().origin.y, expected.origin.y, 0.01);
    EXPECT_NEAR(vertical->frame().size.height, expected.size.height, 0.01);
    EXPECT_FALSE(vertical->isUserInteractionEnabled());
    m_finger.liftTouch(touch.get());
    m_host.advance(0.6);
    EXPECT_TRUE(vertical->isHidden()) << "a moment after the scrolling stopped";
    m_scroll->flashScrollIndicators();
    EXPECT_FALSE(vertical->isHidden());
    m_host.advance(0.6);
    EXPECT_TRUE(vertical->isHidden());

    struct Case {
        const char* name;
        CGFloat from;
        CGRect rect;
        CGFloat expected;
    };
    const Case cases[] = {
        { "below: its bottom to the bottom", 0, CGRectMake(0, 1000, 320, 100), 620 },
        { "above: its top to the top", 620, CGRectMake(0, 100, 320, 100), 100 },
        { "in view: no move", 100, CGRectMake(0, 200, 320, 100), 100 },
        { "taller than the view: its top", 0, CGRectMake(0, 1000, 320, 900), 1000 },
        { "past the end: the end", 0, CGRectMake(0, 2900, 320, 500), 2520 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_scroll->setContentOffset(CGPointMake(0, c.from));
        m_scroll->scrollRectToVisible(c.rect, false);
        EXPECT_FLOAT_EQ(offsetY(), c.expected);
    }
}

TEST_F(ScrollViewTest, TheRunLoopTracksWhileTheContentMoves)
{
    // The mode the main run loop is in when it next runs a block.
    auto modeNow = [&] {
        std::string mode;
        CFRunLoopPerformBlock(CFRunLoopGetMain(), kCFRunLoopCommonModes, [&] { mode = CFRunLoopCopyCurrentMode(CFRunLoopGetMain()); });
        CFRunLoopWakeUp(CFRunLoopGetMain());
        m_host.settle();
        return mode;
    };
    EXPECT_EQ(modeNow(), kCFRunLoopDefaultMode);
    Ref<UITouch> touch = m_finger.touchDown(CGPointMake(160, 400));
    EXPECT_EQ(modeNow(), kCFRunLoopDefaultMode) << "a finger alone does not track";
    m_finger.moveTouchAlong(touch.get(), CGPointMake(160, 200), 0.1);
    EXPECT_EQ(modeNow(), UITrackingRunLoopMode);
    m_finger.liftTouch(touch.get());
    EXPECT_TRUE(m_scroll->isDecelerating());
    EXPECT_EQ(modeNow(), UITrackingRunLoopMode) << "while it decelerates";
    m_host.advance(10);
    EXPECT_FALSE(m_scroll->isDecelerating());
    EXPECT_EQ(modeNow(), kCFRunLoopDefaultMode);

    // A drag that ends at rest stops tracking at the lift.
    m_finger.drag(CGPointMake(160, 400), CGPointMake(160, 300), 0.2);
    EXPECT_EQ(modeNow(), kCFRunLoopDefaultMode);
}

}
