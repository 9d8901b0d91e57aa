// HVWatchdogTimer.h: watches the main thread for hangs while the
// application is active.
//
// The main run loop stamps a keep-alive time (media time) at each of its
// activities, and the largest double before it sleeps; a watchdog thread
// checks the stamp every keep-alive interval. A main thread away from its
// run loop for more than `stall` (1 s) has its stack written to the stall
// file, again each further second; one away for longer than `timeout` is
// reported once per hang as a soft assert through the installed exception
// handler (at most ten reports). Gaps of 16 ms or more go into a histogram.
//
// There is one per process (startMainThreadWatchdogWithExceptionHandler).
// It monitors only while enabled, the application is active and
// forceWatchdogTimerForTesting is set. Configuration is main-thread only;
// the check runs on the "Watchdog Thread".
#pragma once

#include <Foundation/NSString.h>
#include <ObjC/Lock.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

class HVExceptionHandler;
class HVLogarithmicBucketizer;
class NSThread;
class CFRunLoopObserver;

class HVWatchdogTimer : public NSObject {
    OBJC_CLASS(HVWatchdogTimer, NSObject)
public:
    // Main thread. The stall file is "watchdog_stall" in the caches
    // directory unless a path is given.
    explicit HVWatchdogTimer(HVExceptionHandler* exceptionHandler, NSString* stallFilePath = nullptr);
    HVWatchdogTimer() : HVWatchdogTimer(nullptr) { }
    ~HVWatchdogTimer() override;

    // The process's watchdog: made on the first call (a later call is
    // reported and answers the existing one).
    static HVWatchdogTimer* startMainThreadWatchdogWithExceptionHandler(HVExceptionHandler* exceptionHandler);
    // Nil before it was made.
    static HVWatchdogTimer* mainThreadWatchdog();

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    double timeout() const { return m_timeout; }
    // Must be above 0.
    void setTimeout(double timeout);
    double stall() const { return m_stall; }
    double keepAliveInterval() const { return m_keepAliveInterval; }
    bool forceWatchdogTimerForTesting() const { return m_forceWatchdogTimerForTesting; }
    void setForceWatchdogTimerForTesting(bool force);

    // For code that may block the main thread for long: the timeout is the
    // platform's limit until the current main-run-loop turn is over.
    void raiseTimeoutForThisRunloop();

    // Whether a keep-alive observer and a watchdog thread exist.
    bool isMonitoring() const { return m_keepAliveObserver; }
    NSThread* watchdogThread() const { return m_watchdogThread.get(); }
    int32_t numberOfStalls() const { return m_numberOfStalls; }
    HVLogarithmicBucketizer* stats() const { return m_stats.get(); }
    NSString* stallFilePath() const { return m_stallFilePath.get(); }
    // Runs on the watchdog thread after each check.
    void setCheckObserverForTesting(std::function<void()> observer) EXCLUDES(m_checkObserverLock);

    Ref<NSString> description() const override;

private:
    void startWatching();
    void stopWatching();
    void startMonitoring();
    void stopMonitoring();
    void keepAlive(bool beforeWaiting);
    void check();
    void reportTimeout();
    void writeStall(bool isNew);
    void addNotificationObservers();
    void removeNotificationObservers();

    std::atomic<double> m_lastKeepAlive;
    std::atomic<double> m_keepAliveInterval { 0.25 };
    const double m_stall { 1.0 };
    std::atomic<bool> m_currentlyStalled { false };
    std::atomic<int32_t> m_numberOfStalls { 0 };
    std::atomic<double> m_timeout;
    const double m_platformTimeout;
    const Ref<HVExceptionHandler> m_exceptionHandler;
    const pid_t m_mainThreadID;
    const int32_t m_mainThreadNumber;
    const Ref<HVLogarithmicBucketizer> m_stats;
    std::atomic<bool> m_forceWatchdogTimerForTesting { false };
    bool m_enabled { false };
    std::atomic<bool> m_applicationIsActive { false };
    Ref<CFRunLoopObserver> m_keepAliveObserver;
    Ref<NSThread> m_watchdogThread;
    double m_lastStallReport { 0 };
    const Ref<NSString> m_stallFilePath;
    Ref<NSObject> m_activeObserver;
    Ref<NSObject> m_resignObserver;
    Ref<NSObject> m_backgroundObserver;
    Lock m_checkObserverLock;
    std::function<void()> m_checkObserver GUARDED_BY(m_checkObserverLock);
};
