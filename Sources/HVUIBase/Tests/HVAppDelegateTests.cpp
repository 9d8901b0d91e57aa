// The application delegate base and the lifecycle manager.
#include <HVUIBase/HVAppDelegate.h>
#include <HVUIBase/HVBackgroundURLSessionManager.h>
#include <HVUIBase/HVBaseLifecycleManager.h>

#include <HVBaseTestSupport/SoftAssertCapture.h>

#include <CoreFoundation/CFRunLoop.h>
#include <Foundation/NSURL.h>
#include <Testing/RunLoopPump.h>
#include <Testing/Strings.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;

class SyncController : public NSObject, public HVBaseLifecycleSyncStartupControlling {
    OBJC_CLASS(SyncController, NSObject, HVBaseLifecycleSyncStartupControlling)
public:
    explicit SyncController(Log* log) : m_log(log) { }
    void performSynchronousStartupWithApplication(UIApplication*, NSDictionary*, UIApplicationState) override { m_log->push_back("sync"); }

private:
    Log* m_log;
};

class AsyncController : public NSObject, public HVBaseLifecycleAsyncStartupControlling {
    OBJC_CLASS(AsyncController, NSObject, HVBaseLifecycleAsyncStartupControlling)
public:
    AsyncController(Log* log, const char* name) : m_log(log), m_name(name) { }
    void performAsynchronousStartupWithApplication(UIApplication*, NSDictionary*, UIApplicationState) override { m_log->push_back(m_name); }
    void setDelegate(const Id<HVBaseLifecycleAsyncStartupControllingDelegate>& delegate) override { m_delegate = delegate; }
    void finish()
    {
        if (Id<HVBaseLifecycleAsyncStartupControllingDelegate> delegate = m_delegate.lock())
            delegate->asyncStartupControllerDidFinish(this, UIApplication::sharedApplication(), nullptr, UIApplicationStateActive);
    }

private:
    Log* m_log;
    std::string m_name;
    WeakId<HVBaseLifecycleAsyncStartupControllingDelegate> m_delegate;
};

class MainAppController : public NSObject, public HVBaseLifecycleMainAppControlling {
    OBJC_CLASS(MainAppController, NSObject, HVBaseLifecycleMainAppControlling)
public:
    explicit MainAppController(Log* log) : m_log(log) { }
    void performSynchronousStartupWithApplication(UIApplication*, NSDictionary*, UIApplicationState) override { m_log->push_back("main"); }
    bool appDelegateApplicationOpenURL(const Id<UIApplicationDelegate>&, UIApplication*, NSURL* url, NSString* source, NSObject*) override
    {
        m_log->push_back("open " + str(url->absoluteString().get()) + (source ? " from " + str(source) : ""));
        return true;
    }

private:
    Log* m_log;
};

class StageListener : public NSObject, public HVBaseLifecycleListener {
    OBJC_CLASS(StageListener, NSObject, HVBaseLifecycleListener)
public:
    explicit StageListener(Log* log) : m_log(log) { }
    void enteredSyncStartup() override { m_log->push_back("stage 0"); }
    void enteredAsyncStartupStage1() override { m_log->push_back("stage 1"); }
    void enteredMainAppStartup() override { m_log->push_back("stage 2"); }
    void enteredAsyncStartupStage2() override { m_log->push_back("stage 3"); }
    void enteredStartupComplete() override { m_log->push_back("stage 4"); }

private:
    Log* m_log;
};

class HVAppDelegateTest : public SoftAssertCapture {
protected:
    void SetUp() override
    {
        SoftAssertCapture::SetUp();
        UIApplication::sharedApplication()->resetForTesting();
    }
    void TearDown() override
    {
        UIApplication::sharedApplication()->resetForTesting();
        SoftAssertCapture::TearDown();
    }
    static void openURL(HVBaseLifecycleManager* manager, const char* url, const char* source = nullptr)
    {
        EXPECT_TRUE(manager->appDelegateApplicationOpenURL(nullptr, UIApplication::sharedApplication(), NSURL::URLWithString(ns(url).get()).get(),
            source ? ns(source).get() : nullptr, nullptr));
    }
};

}

OBJC_REGISTER_CLASS(SyncController)
OBJC_REGISTER_CLASS(AsyncController)
OBJC_REGISTER_CLASS(MainAppController)
OBJC_REGISTER_CLASS(StageListener)

TEST_F(HVAppDelegateTest, StagesRunInOrderAndTheEarliestURLWaitsForTheMainApplication)
{
    Log log;
    auto stage1 = make<AsyncController>(&log, "async 1");
    auto stage2 = make<AsyncController>(&log, "async 2");
    auto manager = make<HVBaseLifecycleManager>(Id<HVBaseLifecycleSyncStartupControlling>(make<SyncController>(&log)),
        Id<HVBaseLifecycleAsyncStartupControlling>(stage1), Id<HVBaseLifecycleMainAppControlling>(make<MainAppController>(&log)),
        Id<HVBaseLifecycleAsyncStartupControlling>(stage2), Id<HVBaseLifecycleListener>(make<StageListener>(&log)));
    EXPECT_TRUE(manager->appDelegateApplicationDidFinishLaunchingWithOptions(nullptr, UIApplication::sharedApplication(), nullptr));
    openURL(manager.get(), "hv://first", "com.example.other");
    openURL(manager.get(), "hv://second");
    auto stranger = make<AsyncController>(&log, "stranger");
    manager->asyncStartupControllerDidFinish(stranger.get(), UIApplication::sharedApplication(), nullptr, UIApplicationStateActive);
    EXPECT_EQ(manager->state(), HVBaseLifecycleManager::AsyncStartupStage1) << "only its own controllers move it on";
    stage1->finish();
    openURL(manager.get(), "hv://third");
    stage2->finish();
    EXPECT_EQ(log, (Log { "stage 0", "sync", "stage 1", "async 1", "stage 2", "main", "open hv://first from com.example.other", "stage 3", "async 2",
                       "open hv://third", "stage 4" }));
    EXPECT_EQ(manager->state(), HVBaseLifecycleManager::StartupComplete);
}

TEST_F(HVAppDelegateTest, TimesharingIsOffFromLaunchToTheFirstSleepAndWhileScrolling)
{
    auto delegate = make<HVAppDelegate>();
    UIApplication* application = UIApplication::sharedApplication();
    application->setDelegate(Id<UIApplicationDelegate>(delegate));
    // Something to wait for in every mode, so that the loop sleeps.
    Ref<CFRunLoopTimer> keepAlive = CFRunLoopTimerCreateWithHandler(nullptr, 1e9, 0, 0, 0, [](CFRunLoopTimerRef) { });
    CFRunLoopAddTimer(CFRunLoopGetMain(), keepAlive.get(), kCFRunLoopCommonModes);
    CFRunLoopAddTimer(CFRunLoopGetMain(), keepAlive.get(), UITrackingRunLoopMode);

    application->simulateLaunch(nullptr);
    std::vector<int32_t> counts { delegate->timesharingDisableCount() };
    Testing::pumpMainRunLoop(0.05);
    counts.push_back(delegate->timesharingDisableCount());
    Testing::pumpMainRunLoop(0.05, UITrackingRunLoopMode);
    counts.push_back(delegate->timesharingDisableCount());
    Testing::pumpMainRunLoop(0.05);
    counts.push_back(delegate->timesharingDisableCount());
    CFRunLoopTimerInvalidate(keepAlive.get());
    EXPECT_EQ(counts, (std::vector<int32_t> { 1, 0, 1, 0 }));

    delegate->endDisablingMainThreadTimesharing();
    EXPECT_EQ(takeAssertionReasons(), (std::vector<std::string> { "Unbalanced calls to beginDisablingMainThreadTimesharing / endDisablingMainThreadTimesharing (-1)" }));
    delegate->beginDisablingMainThreadTimesharing();
}

TEST_F(HVAppDelegateTest, EnteringTheBackgroundWaitsForEarlierTasksAndSessionsAreKept)
{
    auto delegate = make<HVAppDelegate>();
    UIApplication* application = UIApplication::sharedApplication();
    application->setDelegate(Id<UIApplicationDelegate>(delegate));
    EXPECT_TRUE(delegate->applicationWillFinishLaunchingWithOptions(application, nullptr));
    application->simulateEnterBackground();
    EXPECT_EQ(application->backgroundTaskCount(), 1u) << "held while the handler's queue catches up";
    EXPECT_TRUE(Testing::pumpMainRunLoopUntil([&] { return application->backgroundTaskCount() == 0; }));

    application->simulateBackgroundURLSessionEvents(NSSTR("delegate-sessions"), [] { });
    EXPECT_TRUE(HVBackgroundURLSessionManager::sharedInstance()->triggerCompletionForIdentifier(NSSTR("delegate-sessions")));
    HVBackgroundURLSessionManager::sharedInstance()->clearCompletionHandlerForIdentifier(NSSTR("delegate-sessions"));
    Testing::pumpMainRunLoopUntil([] { return true; });
}
