// Crash counting: the termination tracker's states and counts, and the
// safe-mode decision.
#include <HVUIBase/HVApplicationTerminationTracker.h>
#include <HVUIBase/HVCrashCounter.h>
#include <HVUIBase/HVSafeModeChecker.h>

#include <HVBase/HVExceptionHandler.h>
#include <HVBaseTestSupport/SoftAssertCapture.h>
#include <HVFoundation/HVPreferences.h>

#include <Foundation/NSNotificationCenter.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSUserDefaults.h>
#include <Testing/ApplicationContainer.h>
#include <Testing/ManualClock.h>
#include <Testing/RunLoopPump.h>
#include <Testing/Strings.h>
#include <UIKit/UIAlertView.h>
#include <UIKit/UIApplication.h>

#include <gtest/gtest.h>

#include <optional>
#include <unistd.h>
#include <vector>

namespace {

struct Counts {
    uint32_t startupTimeout, startupCrash, foreground, background;
    bool operator==(const Counts&) const = default;
};

std::ostream& operator<<(std::ostream& stream, const Counts& counts)
{
    return stream << "{" << counts.startupTimeout << ", " << counts.startupCrash << ", " << counts.foreground << ", " << counts.background << "}";
}

class CrashCountingTest : public SoftAssertCapture {
protected:
    void SetUp() override
    {
        SoftAssertCapture::SetUp();
        NSUserDefaults::resetStandardUserDefaults();
        UIApplication::sharedApplication()->resetForTesting();
        m_handler = make<HVExceptionHandler>(NSSTR("1"), NSSTR("main"), NSSTR("1"), NSSTR("r1"), NSSTR("now"), NSSTR("com.example.trellion"),
            NSSTR("en_US"), false, ns(Testing::applicationContainerPath()).get(), static_cast<int32_t>(getpid()));
    }
    void TearDown() override
    {
        // Trackers live until their delayed transition: it runs here, not
        // in a later test.
        m_clock.advance(13);
        EXPECT_TRUE(Testing::pumpMainRunLoopUntilDueWorkRan());
        HVPreferences::appPreferences()->clear();
        for (const Ref<UIAlertView>& alert : UIAlertView::visibleAlertViews())
            alert->dismissWithClickedButtonIndex(-1, false);
        UIApplication::sharedApplication()->resetForTesting();
        NSUserDefaults::resetStandardUserDefaults();
        SoftAssertCapture::TearDown();
    }

    static Counts counts(HVPreferences* preferences = HVPreferences::appPreferences())
    {
        auto counter = make<HVCrashCounter>(preferences);
        return { counter->startupTimeoutCount(), counter->startupCrashCount(), counter->foregroundCrashCount(), counter->backgroundCrashCount() };
    }
    static void setCounts(const Counts& counts, HVPreferences* preferences = HVPreferences::appPreferences())
    {
        auto counter = make<HVCrashCounter>(preferences);
        counter->setStartupTimeoutCount(counts.startupTimeout);
        counter->setStartupCrashCount(counts.startupCrash);
        counter->setForegroundCrashCount(counts.foreground);
        counter->setBackgroundCrashCount(counts.background);
    }
    static int32_t state(HVPreferences* preferences = HVPreferences::appPreferences()) { return preferences->integerForKey(NSSTR("application_state")); }
    std::string startupState() const
    {
        std::string params = m_handler->errorParamsText();
        for (const char* value : { "starting", "started", "active" }) {
            if (params.find(std::string("\"application_startup_state\":\"") + value + "\"") != std::string::npos)
                return value;
        }
        return "";
    }

    Testing::ManualClock m_clock;
    Ref<HVExceptionHandler> m_handler;
};

}

TEST_F(CrashCountingTest, TheStateLeftBehindBecomesCounts)
{
    struct Case {
        int32_t previousState;
        Counts expected;
        std::vector<std::string> assertions;
    } cases[] = {
        { 0, { 1, 1, 1, 1 }, {} },
        { 1, { 2, 0, 1, 1 }, {} },
        { 2, { 1, 2, 0, 0 }, {} },
        { 3, { 1, 1, 2, 1 }, {} },
        { 4, { 1, 1, 1, 2 }, {} },
        { 7, { 1, 1, 1, 1 }, { "Unknown application state: 7" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.previousState);
        Ref<HVPreferences> preferences = HVPreferences::preferencesWithID(NSSTR("crashes"));
        setCounts({ 1, 1, 1, 1 }, preferences.get());
        preferences->setInteger(c.previousState, NSSTR("application_state"));
        auto tracker = make<HVApplicationTerminationTracker>(12, m_handler.get(), preferences.get());
        EXPECT_EQ(counts(preferences.get()), c.expected);
        EXPECT_EQ(state(preferences.get()), c.previousState) << "making the tracker records nothing";
        EXPECT_EQ(takeAssertionReasons(), c.assertions);
    }
}

TEST_F(CrashCountingTest, TransitionsAreRecordedAsTheyHappen)
{
    setCounts({ 3, 3, 3, 3 });
    HVPreferences::appPreferences()->setInteger(0, NSSTR("application_state"));
    {
        auto tracker = make<HVApplicationTerminationTracker>(12, m_handler.get());
        tracker->startupBegan();
        EXPECT_EQ(state(), 1);
        EXPECT_EQ(startupState(), "starting");
        tracker->startupCompleted();
        EXPECT_EQ(state(), 2);
        EXPECT_EQ(startupState(), "started");
        EXPECT_EQ(counts(), (Counts { 0, 3, 3, 3 }));
    }
    // The tracker lives on until its delayed transition has run.
    m_clock.advance(11.9);
    ASSERT_TRUE(Testing::pumpMainRunLoopUntilDueWorkRan());
    EXPECT_EQ(state(), 2);
    m_clock.advance(0.2);
    ASSERT_TRUE(Testing::pumpMainRunLoopUntilDueWorkRan());
    EXPECT_EQ(state(), 3);
    EXPECT_EQ(startupState(), "active");
    EXPECT_EQ(counts(), (Counts { 0, 0, 3, 0 }));

    // Now only the notifications move it.
    auto tracker = make<HVApplicationTerminationTracker>(12, m_handler.get());
    UIApplication* application = UIApplication::sharedApplication();
    application->simulateEnterBackground();
    EXPECT_EQ(state(), 4);
    setCounts({ 1, 1, 1, 1 });
    application->simulateEnterForeground();
    EXPECT_EQ(state(), 3);
    EXPECT_EQ(counts(), (Counts { 0, 0, 1, 0 }));
    NSNotificationCenter::defaultCenter()->postNotificationName(UIApplicationWillTerminateNotification, application);
    EXPECT_EQ(state(), 0);
    EXPECT_EQ(counts(), (Counts { 0, 0, 0, 0 }));
}

TEST_F(CrashCountingTest, SafeModeFollowsStartupFailuresOnly)
{
    struct Case {
        const char* name;
        Counts counts;
        bool expected;
    } cases[] = {
        { "one timeout, one crash", { 1, 1, 0, 0 }, true },
        { "foreground crashes", { 0, 0, 2, 0 }, false },
        { "background crashes", { 0, 1, 0, 5 }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setCounts(c.counts);
        HVPreferences::appPreferences()->setInteger(0, NSSTR("application_state"));
        auto checker = make<HVSafeModeChecker>(m_handler.get());
        std::optional<bool> decision;
        checker->checkSafeModeWithCrashThreshold(2, false, [&](bool entered) { decision = entered; });
        EXPECT_EQ(decision, c.expected);
        EXPECT_EQ(checker->enteredSafeMode(), c.expected);
        EXPECT_FALSE(checker->isCheckingSafeMode());
        EXPECT_EQ(state(), 2) << "the check ends with the start-up completed";
    }
}

TEST_F(CrashCountingTest, TheDialogAsksWhetherToClearTheStories)
{
    for (NSInteger button : { 0, 1 }) {
        SCOPED_TRACE(button);
        setCounts({ 2, 0, 0, 0 });
        HVPreferences::appPreferences()->setInteger(0, NSSTR("application_state"));
        auto checker = make<HVSafeModeChecker>(m_handler.get());
        std::optional<bool> decision;
        checker->checkSafeModeWithCrashThreshold(2, true, [&](bool entered) { decision = entered; });
        EXPECT_TRUE(checker->isCheckingSafeMode());
        EXPECT_FALSE(decision);
        EXPECT_EQ(state(), 1);
        ASSERT_EQ(UIAlertView::visibleAlertViews().size(), 1u);
        Ref<UIAlertView> alert = UIAlertView::visibleAlertViews().front();
        EXPECT_EQ(str(alert->title()), "Safe Mode");
        EXPECT_EQ(str(alert->buttonTitleAtIndex(0).get()), "Clear Stories");
        EXPECT_EQ(str(alert->buttonTitleAtIndex(1).get()), "Keep Stories");
        alert->dismissWithClickedButtonIndex(button, false);
        EXPECT_EQ(decision, button == 0) << "Clear Stories enters safe mode";
        EXPECT_FALSE(checker->isCheckingSafeMode());
        EXPECT_FALSE(checker->alertView());
        EXPECT_EQ(state(), 2);
    }
}

TEST_F(CrashCountingTest, CheckingCanBeSwitchedOff)
{
    setCounts({ 5, 5, 0, 0 });
    for (bool enabled : { false, true }) {
        SCOPED_TRACE(enabled);
        HVPreferences::appPreferences()->setBool(enabled, NSSTR("HVSafeModeCheckingEnabled"));
        auto checker = make<HVSafeModeChecker>(m_handler.get());
        std::optional<bool> decision;
        checker->checkSafeModeWithCrashThreshold(2, false, [&](bool entered) { decision = entered; });
        EXPECT_EQ(decision, enabled);
        EXPECT_EQ(checker->enteredSafeMode(), enabled) << "unchanged when switched off";
        EXPECT_EQ(state(), 2);
    }
}
