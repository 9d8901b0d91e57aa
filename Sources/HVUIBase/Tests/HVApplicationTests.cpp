// The application object. This executable's shared application is an
// HVApplication: the first test makes it before anything asks for the
// shared one.
#include <HVUIBase/HVApplication.h>
#include <HVUIBase/HVCrashCounter.h>
#include <HVUIBase/HVSafeModeChecker.h>

#include <HVAnalytics/HVAnalytics.h>
#include <HVBase/HVDirectories.h>
#include <HVBase/HVURL.h>
#include <HVBaseTestSupport/SoftAssertCapture.h>
#include <HVFoundation/HVPreferences.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSDate.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSURL.h>
#include <Foundation/NSUserDefaults.h>
#include <QuartzCore/CABase.h>
#include <Testing/ManualClock.h>
#include <Testing/RunLoopPump.h>
#include <Testing/Strings.h>
#include <UIKit/PlatformSettings.h>
#include <UIKit/UIAlertView.h>
#include <UIKit/UIWindow.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

class EventLog : public NSObject, public HVEventListener {
    OBJC_CLASS(EventLog, NSObject, HVEventListener)
public:
    explicit EventLog(std::vector<std::string>* log, const char* name) : m_log(log), m_name(name) { }
    void willSendEvent(UIEvent*) override { m_log->push_back(m_name + " will"); }
    void didSendEvent(UIEvent*) override { m_log->push_back(m_name + " did"); }

private:
    std::vector<std::string>* m_log;
    std::string m_name;
};

class LoggingWindow : public UIWindow {
    OBJC_CLASS(LoggingWindow, UIWindow)
public:
    void motionBegan(UIEventSubtype, UIEvent*) override { log->push_back("dispatch"); }
    std::vector<std::string>* log { nullptr };
};

class HVApplicationTest : public SoftAssertCapture {
protected:
    void SetUp() override
    {
        SoftAssertCapture::SetUp();
        if (!HVApp)
            make<HVApplication>();
        NSUserDefaults::resetStandardUserDefaults();
        HVApp->resetForTesting();
    }
    void TearDown() override
    {
        for (const Ref<UIAlertView>& alert : UIAlertView::visibleAlertViews())
            alert->dismissWithClickedButtonIndex(1, false);
        m_clock.advance(13);
        EXPECT_TRUE(Testing::pumpMainRunLoopUntilDueWorkRan());
        HVPreferences::appPreferences()->clear();
        HVApp->resetForTesting();
        SoftAssertCapture::TearDown();
    }

    static NSDictionary* lastEvent() { return cast<NSDictionary>(HVAnalytics::sharedAnalytics()->pendingEvents()->lastObject()); }

    Testing::ManualClock m_clock;
};

}

OBJC_REGISTER_CLASS(EventLog)
OBJC_REGISTER_CLASS(LoggingWindow)

TEST_F(HVApplicationTest, IsTheSharedApplication)
{
    EXPECT_EQ(UIApplication::sharedApplication(), HVApp);
    EXPECT_TRUE(HVApp->exceptionHandler());
    EXPECT_EQ(str(HVApplication::applicationHVID()), "") << "no Info dictionary here";
    EXPECT_FALSE(HVApplication::appIcon());

    ScopedPlatformSettings settings;
    PlatformSettings::current().orientation = UIInterfaceOrientationPortrait;
    EXPECT_EQ(HVApplication::statusBarHeight(), 20);
    PlatformSettings::current().orientation = UIInterfaceOrientationLandscapeLeft;
    EXPECT_EQ(HVApplication::statusBarHeight(), 20) << "the bar's width in landscape is its thickness";
    EXPECT_TRUE(CGRectEqualToRect(HVApplication::statusBarFrameWithRespectToView(nullptr), CGRectZero));

    m_clock.advance(5);
    HVApp->simulateEnterBackground();
    EXPECT_EQ(HVApp->lastBackgroundTime(), CACurrentMediaTime());
}

TEST_F(HVApplicationTest, OpenedURLsOfTheWebHostsEndInAQueryAndAreLogged)
{
    std::string web = str(HVHostForHostKind(HVHostKindWeb).get());
    std::string mobile = str(HVHostForHostKind(HVHostKindMobileWeb).get());
    struct Case {
        std::string url;
        const char* module;
        std::string opened;
        const char* loggedModule;
    } cases[] = {
        { "https://" + web + "/page", "pages", "https://" + web + "/page/?", "pages" },
        { "https://" + mobile + "/page/", nullptr, "https://" + mobile + "/page/?", "app" },
        { "https://" + web + "/page?x=1", "pages", "https://" + web + "/page?x=1", "pages" },
        { "https://example.com/page", "pages", "https://example.com/page", "pages" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        HVApp->resetForTesting();
        EXPECT_TRUE(HVApp->openURL(NSURL::URLWithString(ns(c.url).get()).get(), c.module ? ns(c.module).get() : nullptr));
        EXPECT_EQ(str(cast<NSURL>(HVApp->openedURLs()->lastObject())->absoluteString().get()), c.opened);
        NSDictionary* event = lastEvent();
        EXPECT_EQ(str(event->objectForKey(NSSTR("name"))), "open_url");
        EXPECT_EQ(str(event->objectForKey(NSSTR("module"))), c.loggedModule);
        EXPECT_EQ(str(cast<NSDictionary>(event->objectForKey(NSSTR("extra")))->objectForKey(NSSTR("objectID"))), c.opened);
    }
    EXPECT_FALSE(HVApp->openURL(nullptr, nullptr));
    EXPECT_EQ(takeAssertionReasons(), (std::vector<std::string> { "an URL must be given" }));
}

TEST_F(HVApplicationTest, BackgroundTasksAreNamedInOrder)
{
    UIBackgroundTaskIdentifier first = HVApp->beginBackgroundTaskWithExpirationHandler(nullptr);
    UIBackgroundTaskIdentifier second = HVApp->beginBackgroundTaskWithExpirationHandler(nullptr);
    std::string firstName = str(HVApp->backgroundTaskName(first).get());
    ASSERT_EQ(firstName.rfind("task-", 0), 0u) << firstName;
    int number = std::stoi(firstName.substr(5));
    EXPECT_EQ(str(HVApp->backgroundTaskName(second).get()), "task-" + std::to_string(number + 1));
}

TEST_F(HVApplicationTest, ListenersHearEveryEventButNotDuringTheSafeModeQuestion)
{
    std::vector<std::string> log;
    auto window = make<LoggingWindow>();
    window->log = &log;
    window->makeKeyAndVisible();
    auto kept = make<EventLog>(&log, "kept");
    {
        auto freed = make<EventLog>(&log, "freed");
        HVApp->addEventListener(Id<HVEventListener>(kept));
        HVApp->addEventListener(Id<HVEventListener>(freed));
    }
    HVApp->sendEvent(make<UIEvent>(UIEventTypeMotion, UIEventSubtypeMotionShake, 0).get());
    EXPECT_EQ(log, (std::vector<std::string> { "kept will", "dispatch", "kept did" }));

    // The safe-mode dialog is up.
    auto counter = make<HVCrashCounter>();
    counter->setStartupCrashCount(3);
    HVApp->checkSafeModeWithCrashThreshold(2, true, nullptr);
    ASSERT_TRUE(HVApp->safeModeChecker()->isCheckingSafeMode());
    log.clear();
    HVApp->sendEvent(make<UIEvent>(UIEventTypeMotion, UIEventSubtypeMotionShake, 0).get());
    EXPECT_EQ(log, (std::vector<std::string> { "dispatch" }));

    UIAlertView::visibleAlertViews().front()->dismissWithClickedButtonIndex(1, false);
    HVApp->logCrashCounts();
    NSDictionary* extra = cast<NSDictionary>(lastEvent()->objectForKey(NSSTR("extra")));
    EXPECT_EQ(str(extra->objectForKey(NSSTR("startup_crash_count"))), "3");
    EXPECT_EQ(str(extra->objectForKey(NSSTR("did_enter_safe_mode"))), "0") << "Keep Stories";

    HVApp->removeEventListener(Id<HVEventListener>(kept));
    HVApp->removeEventListener(nullptr);
    EXPECT_EQ(takeAssertionReasons(), (std::vector<std::string> { "eventListener cannot be nil" }));
    log.clear();
    HVApp->sendEvent(make<UIEvent>(UIEventTypeMotion, UIEventSubtypeMotionShake, 0).get());
    EXPECT_EQ(log, (std::vector<std::string> { "dispatch" }));
}

TEST_F(HVApplicationTest, ASecondStartWithinTheIntervalSkipsBackgroundWork)
{
    std::string marker = str(HVLibraryDirectoryURL()->path().get()) + "/Caches/hv.run";
    auto markerAged = [&](double age) {
        std::ofstream(marker) << "1";
        double date = NSDate::date()->timeIntervalSince1970() - age;
        struct timespec times[2] = { { static_cast<time_t>(date), 0 }, { static_cast<time_t>(date), 0 } };
        utimensat(AT_FDCWD, marker.c_str(), times, 0);
    };
    struct stat info;
    EXPECT_TRUE(HVApplication::checkBackgroundStartMarker(60)) << "no marker";
    ASSERT_EQ(stat(marker.c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 1);
    EXPECT_FALSE(HVApplication::checkBackgroundStartMarker(60)) << "started again at once";
    markerAged(61);
    EXPECT_TRUE(HVApplication::checkBackgroundStartMarker(60));
    markerAged(-61);
    EXPECT_TRUE(HVApplication::checkBackgroundStartMarker(60)) << "the clock was set back";
    markerAged(-30);
    EXPECT_FALSE(HVApplication::checkBackgroundStartMarker(60));

    // The marker goes after the interval.
    m_clock.advance(61);
    EXPECT_TRUE(Testing::pumpMainRunLoopUntil([&] { return stat(marker.c_str(), &info) != 0; }));

    bool first = HVApplication::canStartInBackground(60);
    EXPECT_EQ(HVApplication::canStartInBackground(0), first) << "decided once";
}
