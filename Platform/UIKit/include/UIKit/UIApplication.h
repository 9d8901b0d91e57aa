// UIApplication.h: the application object, its state and its windows.
//
// Main thread only, except applicationState, the background tasks and the
// network activity indicator, which any thread may use, as on the
// platform. The application starts active. Tests drive state
// changes with the simulate... hooks, which move the state, tell the
// delegate and post the notifications in the platform's order:
//   resign:     WillResignActive (then inactive)
//   background: resign when active, inactive -> background, DidEnterBackground
//   foreground: WillEnterForeground (still background), inactive, then
//               become active
//   become:     active, DidBecomeActive
// Each notification's object is the application.
#pragma once

#include <UIKit/PlatformSettings.h>
#include <UIKit/UIResponder.h>

#include <CoreFoundation/CFRunLoop.h>

#include <Foundation/NSString.h>
#include <ObjC/Id.h>
#include <ObjC/Lock.h>

#include <atomic>

#include <functional>
#include <vector>

class UIApplication;
class UIWindow;
class NSArray;
class NSURL;

enum UIApplicationState : NSInteger {
    UIApplicationStateActive,
    UIApplicationStateInactive,
    UIApplicationStateBackground,
};

using UIBackgroundTaskIdentifier = NSUInteger;
inline constexpr UIBackgroundTaskIdentifier UIBackgroundTaskInvalid = 0;

extern NSString* const UIApplicationDidEnterBackgroundNotification;
extern NSString* const UIApplicationWillEnterForegroundNotification;
extern NSString* const UIApplicationDidBecomeActiveNotification;
extern NSString* const UIApplicationWillResignActiveNotification;
extern NSString* const UIApplicationDidReceiveMemoryWarningNotification;
extern NSString* const UIApplicationWillTerminateNotification;

// All optional.
class UIApplicationDelegate {
    OBJC_PROTOCOL(UIApplicationDelegate)
public:
    virtual ~UIApplicationDelegate() = default;
    virtual void applicationWillResignActive(UIApplication*) { }
    virtual void applicationDidEnterBackground(UIApplication*) { }
    virtual void applicationWillEnterForeground(UIApplication*) { }
    virtual void applicationDidBecomeActive(UIApplication*) { }
    virtual void applicationDidReceiveMemoryWarning(UIApplication*) { }
};
OBJC_METHOD_SELECTORS(UIApplicationDelegate,
    (applicationWillResignActive, "applicationWillResignActive:"),
    (applicationDidEnterBackground, "applicationDidEnterBackground:"),
    (applicationWillEnterForeground, "applicationWillEnterForeground:"),
    (applicationDidBecomeActive, "applicationDidBecomeActive:"),
    (applicationDidReceiveMemoryWarning, "applicationDidReceiveMemoryWarning:"))

class UIApplication : public UIResponder {
    OBJC_CLASS(UIApplication, UIResponder)
public:
    static UIApplication* sharedApplication();

    UIApplicationState applicationState() const { return m_state.load(std::memory_order_acquire); }
    // Held weakly, as on the platform.
    Id<UIApplicationDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const Id<UIApplicationDelegate>& delegate) { m_delegate = WeakId<UIApplicationDelegate>(delegate); }

    // The windows made so far that still exist, in the order made.
    Ref<NSArray> windows() const;
    Ref<UIWindow> keyWindow() const;

    CGRect statusBarFrame() const;
    bool isStatusBarHidden() const { return m_statusBarHidden; }
    void setStatusBarHidden(bool hidden) { m_statusBarHidden = hidden; }
    UIInterfaceOrientation statusBarOrientation() const { return PlatformSettings::current().orientation; }

    // Whether some application handles the URL's scheme
    // (PlatformSettings::openableURLSchemes, compared without case).
    bool canOpenURL(NSURL* url) const;

    // Identifiers count up from 1; the handler is kept until the task ends
    // or expires (simulateBackgroundTaskExpiration).
    UIBackgroundTaskIdentifier beginBackgroundTaskWithExpirationHandler(std::function<void()> handler) EXCLUDES(m_backgroundTaskLock);
    void endBackgroundTask(UIBackgroundTaskIdentifier identifier) EXCLUDES(m_backgroundTaskLock);
    size_t backgroundTaskCount() const EXCLUDES(m_backgroundTaskLock);

    // The status bar's network activity indicator.
    bool isNetworkActivityIndicatorVisible() const { return m_networkActivityIndicatorVisible.load(); }
    void setNetworkActivityIndicatorVisible(bool visible) { m_networkActivityIndicatorVisible = visible; }

    // Test hooks (see the header comment). Each does nothing when the
    // application is already in the target state.
    void simulateResignActive();
    void simulateEnterBackground();
    void simulateEnterForeground();
    void simulateBecomeActive();
    void simulateMemoryWarning();
    // The platform's time for background work runs out: each task's
    // expiration handler runs on the main thread, in the order begun (a
    // task ended by an earlier handler is skipped). Main thread.
    void simulateBackgroundTaskExpiration() EXCLUDES(m_backgroundTaskLock);
    // Active, no key window, status bar shown, no background tasks.
    void resetForTesting();

    // sendEvent:: a touch event goes to the windows of its touches, a motion
    // event to the first responder (the key window when there is none).
    virtual void sendEvent(UIEvent* event);
    // sendAction:to:from:forEvent:: sends the action (with the sender and
    // the event) to the target; a nil target means the first responder that
    // has the action, from the first responder (else the sender) up the
    // responder chain. NO when no one took it.
    bool sendAction(SEL action, NSObject* target, NSObject* sender, UIEvent* event);
    // The status bar was tapped: the one scroll view of the key window that
    // scrolls to the top (scrollsToTop) does so, when its delegate agrees.
    // Nothing when none or more than one is eligible.
    void simulateStatusBarTap();

    // Window bookkeeping (UIWindow calls these).
    void windowWasCreated(UIWindow* window);
    void setKeyWindow(UIWindow* window);
    // While a scroll view tracks (a finger drags it, or it decelerates or
    // springs back after), events run the main run loop in
    // UITrackingRunLoopMode, else in the default mode: the mode the main
    // run loop runs in now (a test's interface host runs it so). Scroll
    // views begin and end tracking; the calls nest.
    CFRunLoopMode eventRunLoopMode() const;
    void beginTracking() { ++m_tracking; }
    void endTracking() { m_tracking = m_tracking > 0 ? m_tracking - 1 : 0; }

    // UIResponder's first responder; nil when there is none.
    Ref<UIResponder> firstResponder() const { return m_firstResponder.lock(); }
    void setFirstResponder(UIResponder* responder) { m_firstResponder = responder; }

private:
    void post(NSString* name);

    std::atomic<UIApplicationState> m_state { UIApplicationStateActive };
    WeakId<UIApplicationDelegate> m_delegate;
    std::vector<Weak<UIWindow>> m_windows;
    Weak<UIWindow> m_keyWindow;
    Weak<UIResponder> m_firstResponder;
    int m_tracking { 0 };
    bool m_statusBarHidden { false };
    mutable Lock m_backgroundTaskLock;
    UIBackgroundTaskIdentifier m_nextBackgroundTask GUARDED_BY(m_backgroundTaskLock) { 1 };
    std::vector<std::pair<UIBackgroundTaskIdentifier, std::function<void()>>> m_backgroundTasks GUARDED_BY(m_backgroundTaskLock);
    std::atomic<bool> m_networkActivityIndicatorVisible { false };
};
