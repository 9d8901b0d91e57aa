// HVApplication.h: the process's application object, the principal class
// that the bundle names, so that UIApplication::sharedApplication() is it.
//
// It carries what the system asks of the application: bundle values, the
// status bar's geometry, the design-generation flag, listeners around every
// dispatched event, URL opening logged to analytics, named background
// tasks, the exception handler, the safe-mode check and the crash counts,
// and the guard against repeating background start-up work. HVApp is the
// one instance. Main thread, except the class-side values.
#pragma once

#include <UIKit/UIApplication.h>

#include <functional>
#include <vector>

class HVExceptionHandler;
class HVSafeModeChecker;
class UIImage;
class UIView;

class HVEventListener {
    OBJC_PROTOCOL(HVEventListener, NSObjectProtocol)
public:
    virtual ~HVEventListener() = default;
    virtual void willSendEvent(UIEvent* event) = 0;
    virtual void didSendEvent(UIEvent* event) = 0;
};

class HVApplicationSendEventHookable {
    OBJC_PROTOCOL(HVApplicationSendEventHookable, NSObjectProtocol)
public:
    virtual ~HVApplicationSendEventHookable() = default;
    virtual void addEventListener(const Id<HVEventListener>& listener) = 0;
    virtual void removeEventListener(const Id<HVEventListener>& listener) = 0;
};

class HVApplication : public UIApplication, public HVApplicationSendEventHookable {
    OBJC_CLASS(HVApplication, UIApplication, HVApplicationSendEventHookable)
public:
    HVApplication();
    ~HVApplication() override;

    // Information-dictionary values, read once: "HalvoraAppID" and
    // "SoftwareName" (empty strings when absent), the image of the first
    // "CFBundleIconFiles" entry (nil when there is none).
    static NSString* applicationHVID();
    static NSString* softwareName();
    static UIImage* appIcon();
    // The status bar's thickness: its frame's height, or its width in
    // landscape.
    static float statusBarHeight();
    // The status bar's frame in the view's coordinates; zero for nil.
    static CGRect statusBarFrameWithRespectToView(UIView* view);
    static bool isDusken();
    static void setIsDusken(bool isDusken);
    // Whether background start-up work may run: NO when the previous
    // process started less than `interval` seconds ago (the "hv.run" marker
    // in Library/Caches says when). Decided on the first call; later calls
    // answer the same.
    static bool canStartInBackground(double interval);
    // The decision itself, each time it is asked: reads and rewrites the
    // marker and removes it `interval` seconds later.
    static bool checkBackgroundStartMarker(double interval);

    void addEventListener(const Id<HVEventListener>& listener) override;
    void removeEventListener(const Id<HVEventListener>& listener) override;
    void sendEvent(UIEvent* event) override;

    // Opens the URL through the platform and logs it in the module ("app"
    // when nil); the web hosts' URLs without a query get "/?" first.
    bool openURL(NSURL* url, NSString* analyticsModule);
    bool openURL(NSURL* url) override { return openURL(url, nullptr); }

    // Every task is named "task-<n>", n counting from 1 for the process.
    UIBackgroundTaskIdentifier beginBackgroundTaskWithExpirationHandler(std::function<void()> handler) override;

    void checkSafeModeWithCrashThreshold(uint32_t threshold, bool showDialog, std::function<void(bool)> completionBlock);
    void logCrashCounts();

    HVExceptionHandler* exceptionHandler() const { return m_exceptionHandler.get(); }
    HVSafeModeChecker* safeModeChecker() const { return m_safeModeChecker.get(); }
    double lastBackgroundTime() const { return m_lastBackgroundTime; }
    double lastForegroundingTime() const { return m_lastForegroundingTime; }
    void setLastForegroundingTime(double time) { m_lastForegroundingTime = time; }
    bool isBecomingActive() const { return m_becomingActive; }
    void setBecomingActive(bool becomingActive) { m_becomingActive = becomingActive; }

private:
    bool forgetEventListener(const Id<HVEventListener>& listener);
    std::vector<Id<HVEventListener>> liveListeners();

    Ref<HVExceptionHandler> m_exceptionHandler;
    Ref<HVSafeModeChecker> m_safeModeChecker;
    std::vector<WeakId<HVEventListener>> m_eventListeners;
    double m_lastBackgroundTime { 0 };
    double m_lastForegroundingTime { 0 };
    bool m_becomingActive { false };
    Ref<NSObject> m_backgroundObserver;
};

// The application object; null before it is made.
extern HVApplication* HVApp;
