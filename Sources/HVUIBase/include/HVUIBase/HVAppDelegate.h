// HVAppDelegate.h: a base for the application's delegate.
//
// Takes the platform's lifecycle callbacks, does what every application
// needs around them (the main thread without timesharing during launch,
// resume and scrolling; a background task that keeps the process alive
// until the background tasks asked for before it went to the background
// have begun; the completion handlers of background URL sessions) and
// hands each on to an hv... hook. Main thread.
#pragma once

#include <UIKit/UIApplication.h>

class CFRunLoopObserver;
class HVBackgroundTaskHandler;

class HVAppDelegate : public NSObject, public UIApplicationDelegate {
    OBJC_CLASS(HVAppDelegate, NSObject, UIApplicationDelegate)
public:
    HVAppDelegate();
    ~HVAppDelegate() override;

    bool applicationWillFinishLaunchingWithOptions(UIApplication* application, NSDictionary* launchOptions) override;
    bool applicationDidFinishLaunchingWithOptions(UIApplication* application, NSDictionary* launchOptions) override;
    void applicationDidBecomeActive(UIApplication* application) override;
    void applicationWillResignActive(UIApplication* application) override;
    void applicationWillEnterForeground(UIApplication* application) override;
    void applicationDidEnterBackground(UIApplication* application) override;
    void applicationHandleEventsForBackgroundURLSessionCompletionHandler(UIApplication* application, NSString* identifier,
        std::function<void()> completionHandler) override;

    // The hooks: YES for the launch hooks, nothing for the others, unless
    // overridden.
    virtual bool hvApplicationWillFinishLaunchingWithOptions(UIApplication*, NSDictionary*) { return true; }
    virtual bool hvApplicationDidFinishLaunchingWithOptions(UIApplication*, NSDictionary*) { return true; }
    virtual void hvApplicationDidBecomeActive(UIApplication*) { }
    virtual void hvApplicationWillResignActive(UIApplication*) { }
    virtual void hvApplicationWillEnterForeground(UIApplication*) { }
    virtual void hvApplicationDidEnterBackground(UIApplication*) { }

    virtual HVBackgroundTaskHandler* backgroundTaskHandler() const;

    // In balanced pairs: the main thread runs with a fixed priority (where
    // the system lets the process set one) while the count is above 0.
    void beginDisablingMainThreadTimesharing();
    void endDisablingMainThreadTimesharing();
    int32_t timesharingDisableCount() const { return m_timesharingDisableCount; }

    bool inLaunchResumeRunLoop() const { return m_inLaunchResumeRunLoop; }
    void setInLaunchResumeRunLoop(bool value) { m_inLaunchResumeRunLoop = value; }
    NSString* lastMode() const { return m_lastMode.get(); }

private:
    void mainRunLoopWillSleep();

    int32_t m_timesharingDisableCount { 0 };
    bool m_inLaunchResumeRunLoop { false };
    Ref<NSString> m_lastMode;
    Ref<CFRunLoopObserver> m_sleepObserver;
};
