// HVScrollSensitiveViewControllerTests.cpp: scroll callbacks count at most
// one interaction per controller, and the user-sensitive queue holds its
// blocks while any interaction lasts.
#include <HVFoundation/HVScrollSensitiveViewController.h>
#include <HVFoundation/HVUserSensitiveMainThread.h>

#include <HVBaseTestSupport/SoftAssertCapture.h>

#include <Testing/RunLoopPump.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Testing::pumpMainRunLoop;
using Testing::pumpMainRunLoopUntil;

class HVScrollSensitiveViewControllerTest : public SoftAssertCapture {
protected:
    void TearDown() override
    {
        EXPECT_EQ(HVUserSensitiveMainThreadInteractionCount(), 0);
        SoftAssertCapture::TearDown();
    }

    Ref<UIScrollView> m_scrollView = make<UIScrollView>();
};

enum class Event { BeginDrag, EndDragDecelerating, EndDragStill, EndDecelerating, Disappear };

void send(HVScrollSensitiveViewController* controller, UIScrollView* scrollView, Event event)
{
    switch (event) {
    case Event::BeginDrag:
        controller->scrollViewWillBeginDragging(scrollView);
        break;
    case Event::EndDragDecelerating:
        controller->scrollViewDidEndDragging(scrollView, true);
        break;
    case Event::EndDragStill:
        controller->scrollViewDidEndDragging(scrollView, false);
        break;
    case Event::EndDecelerating:
        controller->scrollViewDidEndDecelerating(scrollView);
        break;
    case Event::Disappear:
        controller->viewDidDisappear(false);
        break;
    }
}

TEST_F(HVScrollSensitiveViewControllerTest, OneControllerHoldsAtMostOneInteraction)
{
    using enum Event;
    struct Case {
        const char* label;
        std::vector<Event> events;
        std::vector<int> counts;
    };
    const Case cases[] = {
        { "drag without deceleration", { BeginDrag, EndDragStill }, { 1, 0 } },
        { "deceleration keeps the interaction", { BeginDrag, EndDragDecelerating, EndDecelerating }, { 1, 1, 0 } },
        { "new drag while decelerating", { BeginDrag, EndDragDecelerating, BeginDrag, EndDragStill, EndDecelerating }, { 1, 1, 1, 0, 0 } },
        { "disappearing mid-drag", { BeginDrag, Disappear, EndDragDecelerating, EndDecelerating, EndDragStill }, { 1, 0, 0, 0, 0 } },
        { "ends without a start", { EndDragStill, EndDecelerating, Disappear }, { 0, 0, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Ref<HVScrollSensitiveViewController> controller = make<HVScrollSensitiveViewController>();
        for (size_t i = 0; i < c.events.size(); ++i) {
            send(controller.get(), m_scrollView.get(), c.events[i]);
            EXPECT_EQ(HVUserSensitiveMainThreadInteractionCount(), c.counts[i]) << "after event " << i;
            EXPECT_EQ(controller->isScrollSensitiveIncremented(), c.counts[i] == 1);
        }
    }
    EXPECT_TRUE(takeAssertionReasons().empty());
}

TEST_F(HVScrollSensitiveViewControllerTest, QueueWaitsUntilEveryScrollerHasEnded)
{
    Ref<HVScrollSensitiveViewController> first = make<HVScrollSensitiveViewController>();
    Ref<HVScrollSensitiveViewController> second = make<HVScrollSensitiveViewController>();
    m_scrollView->setDelegate(Id<UIScrollViewDelegate>(first.get()));
    EXPECT_EQ(std::string(dispatch_queue_get_label(HVUserSensitiveMainThreadQueue())), "HVScrollSensitiveViewController Queue");

    first->scrollViewWillBeginDragging(m_scrollView.get());
    second->scrollViewWillBeginDragging(m_scrollView.get());
    EXPECT_EQ(HVUserSensitiveMainThreadInteractionCount(), 2);

    int ran = 0;
    dispatch_async(HVUserSensitiveMainThreadQueue(), [&ran] { ++ran; });
    pumpMainRunLoop(0.1);
    EXPECT_EQ(ran, 0);

    first->scrollViewDidEndDragging(m_scrollView.get(), false);
    pumpMainRunLoop(0.1);
    EXPECT_EQ(ran, 0);

    second->viewDidDisappear(false);
    EXPECT_TRUE(pumpMainRunLoopUntil([&] { return ran == 1; }));

    // Idle again: blocks run at once.
    dispatch_async(HVUserSensitiveMainThreadQueue(), [&ran] { ++ran; });
    EXPECT_TRUE(pumpMainRunLoopUntil([&] { return ran == 2; }));
    EXPECT_TRUE(takeAssertionReasons().empty());
}

TEST_F(HVScrollSensitiveViewControllerTest, CountStaysWithinItsBounds)
{
    HVUserSensitiveMainThreadEndInteraction();
    EXPECT_EQ(HVUserSensitiveMainThreadInteractionCount(), 0);
    std::vector<std::string> assertions = takeAssertionReasons();
    ASSERT_EQ(assertions.size(), 1u);
    EXPECT_NE(assertions[0].find("Scroll count cannot go below 0"), std::string::npos) << assertions[0];

    // The queue was not resumed by the bad end: a begin still holds it back.
    HVUserSensitiveMainThreadBeginInteraction();
    int ran = 0;
    dispatch_async(HVUserSensitiveMainThreadQueue(), [&ran] { ++ran; });
    pumpMainRunLoop(0.05);
    EXPECT_EQ(ran, 0);
    for (int i = 0; i < 5; ++i)
        HVUserSensitiveMainThreadBeginInteraction();
    assertions = takeAssertionReasons();
    ASSERT_EQ(assertions.size(), 1u);
    EXPECT_NE(assertions[0].find("Too many scrollers on screen, probably a bug!"), std::string::npos) << assertions[0];
    for (int i = 0; i < 6; ++i)
        HVUserSensitiveMainThreadEndInteraction();
    takeAssertionReasons();
    EXPECT_TRUE(pumpMainRunLoopUntil([&] { return ran == 1; }));
}

} // namespace
