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
class UIEvent;
class UIWindow;
class NSArray;
class NSDictionary;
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
extern NSString* const UIApplicationDidFinishLaunchingNotification;
extern NSString* const UIApplicationProtectedDataWillBecomeUnavailable;
extern NSString* const UIApplicationProtectedDataDidBecomeAvailable;
extern NSString* const UIApplicationSignificantTimeChangeNotification;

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
    // application:willFinishLaunchingWithOptions: and
    // application:didFinishLaunchingWithOptions:; YES when absent.
    virtual bool applicationWillFinishLaunchingWithOptions(UIApplication*, NSDictionary*) { return true; }
    virtual bool applicationDidFinishLaunchingWithOptions(UIApplication*, NSDictionary*) { return true; }
    virtual void applicationWillTerminate(UIApplication*) { }
    // application:openURL:sourceApplication:annotation:
    virtual bool applicationOpenURLSourceApplicationAnnotation(UIApplication*, NSURL*, NSString*, NSObject*) { return false; }
    // application:handleEventsForBackgroundURLSession:completionHandler:
    virtual void applicationHandleEventsForBackgroundURLSessionCompletionHandler(UIApplication*, NSString*, std::function<void()>) { }
    virtual void applicationProtectedDataWillBecomeUnavailable(UIApplication*) { }
    virtual void applicationProtectedDataDidBecomeAvailable(UIApplication*) { }
    virtual void applicationSignificantTimeChange(UIApplication*) { }
};
OBJC_METHOD_SELECTORS(UIApplicationDelegate,
    (applicationWillResignActive, "applicationWillResignActive:"),
    (applicationDidEnterBackground, "applicationDidEnterBackground:"),
    (applicationWillEnterForeground, "applicationWillEnterForeground:"),
    (applicationDidBecomeActive, "applicationDidBecomeActive:"),
    (applicationDidReceiveMemoryWarning, "applicationDidReceiveMemoryWarning:"),
    (applicationWillFinishLaunchingWithOptions, "application:willFinishLaunchingWithOptions:"),
    (applicationDidFinishLaunchingWithOptions, "application:didFinishLaunchingWithOptions:"),
    (applicationWillTerminate, "applicationWillTerminate:"),
    (applicationOpenURLSourceApplicationAnnotation, "application:openURL:sourceApplication:annotation:"),
    (applicationHandleEventsForBackgroundURLSessionCompletionHandler, "application:handleEventsForBackgroundURLSession:completionHandler:"),
    (applicationProtectedDataWillBecomeUnavailable, "applicationProtectedDataWillBecomeUnavailable:"),
    (applicationProtectedDataDidBecomeAvailable, "applicationProtectedDataDidBecomeAvailable:"),
    (applicationSignificantTimeChange, "applicationSignificantTimeChange:"))

class UIApplication : public UIResponder {
    OBJC_CLASS(UIApplication, UIResponder)
public:
    // The process's one application object: the first one made, by a
    // subclass's constructor or by the first call here, which makes the
    // Info dictionary's NSPrincipalClass (a registered subclass that can be
    // made by name), else a UIApplication. Later objects are not shared.
    static UIApplication* sharedApplication();
    UIApplication();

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
    virtual UIBackgroundTaskIdentifier beginBackgroundTaskWithExpirationHandler(std::function<void()> handler) EXCLUDES(m_backgroundTaskLock);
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

    // beginBackgroundTaskWithName:expirationHandler: (the name may be nil).
    UIBackgroundTaskIdentifier beginBackgroundTaskWithName(NSString* name, std::function<void()> handler) EXCLUDES(m_backgroundTaskLock);
    // The name a running task was begun with; nil for an unnamed or ended one.
    Ref<NSString> backgroundTaskName(UIBackgroundTaskIdentifier identifier) const EXCLUDES(m_backgroundTaskLock);
    // Seconds left for background work: the platform's 180 seconds from
    // entering the background, counted on the media clock; the largest
    // double while not in the background.
    double backgroundTimeRemaining() const;

    // Hands the URL to the application of its scheme; NO when none handles
    // it (canOpenURL). The URLs handed over are kept, oldest first, for
    // tests to read. Main thread.
    virtual bool openURL(NSURL* url);
    Ref<NSArray> openedURLs() const;

    // What the platform does to a launched application, in its order: the
    // delegate's will- and did-finish-launching, the launch notification,
    // then active (DidBecomeActive). Main thread.
    void simulateLaunch(NSDictionary* launchOptions);
    // Another application asks this one to open a URL: the delegate's
    // answer, NO without one.
    bool simulateOpenURL(NSURL* url, NSString* sourceApplication, NSObject* annotation);
    // The delegate hears, then WillTerminate is posted.
    void simulateTerminate();
    void simulateBackgroundURLSessionEvents(NSString* identifier, std::function<void()> completionHandler);
    void simulateProtectedDataWillBecomeUnavailable();
    void simulateProtectedDataDidBecomeAvailable();
    bool isProtectedDataAvailable() const { return m_protectedDataAvailable; }
    void simulateSignificantTimeChange();
    // The system clock was set: NSSystemClockDidChangeNotification.
    void simulateSystemClockChange();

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
    std::vector<std::pair<UIBackgroundTaskIdentifier, Ref<NSString>>> m_backgroundTaskNames GUARDED_BY(m_backgroundTaskLock);
    std::atomic<double> m_enteredBackgroundAt { 0 };
    std::vector<Ref<NSURL>> m_openedURLs;
    bool m_protectedDataAvailable { true };
};

// Makes the shared application (of the principal class when named, else as
// sharedApplication does), the delegate of the named class (kept for the
// life of the process), launches it and runs the main run loop; does not
// return.
[[noreturn]] int UIApplicationMain(int argc, char** argv, NSString* principalClassName, NSString* delegateClassName);
