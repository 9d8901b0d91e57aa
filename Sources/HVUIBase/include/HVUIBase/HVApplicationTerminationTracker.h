// HVApplicationTerminationTracker.h: records the application's lifecycle
// state in preferences at every transition ("application_state"), so that
// the next start knows in which state this process died, and turns the
// state the previous process left into crash counts when it is made.
//
// States: 0 terminated cleanly, 1 starting, 2 started less than the
// minimum start-up duration ago, 3 foreground, 4 background. The exception
// handler's "application_startup_state" says "starting", "started" or
// "active". Main thread; the preferences are written out after each change.
#pragma once

#include <Foundation/NSString.h>

class HVCrashCounter;
class HVExceptionHandler;
class HVPreferences;

class HVApplicationTerminationTracker : public NSObject {
    OBJC_CLASS(HVApplicationTerminationTracker, NSObject)
public:
    // Over the app preferences unless others are given. There is no plain
    // init.
    HVApplicationTerminationTracker(double minStartupDuration, HVExceptionHandler* exceptionHandler, HVPreferences* preferences = nullptr);
    ~HVApplicationTerminationTracker() override;

    void startupBegan();
    // Then, once the minimum start-up duration has passed, the foreground
    // or background transition that fits the application's state.
    void startupCompleted();

    HVCrashCounter* crashCounter() const { return m_crashCounter.get(); }

private:
    enum State : int32_t { Terminated = 0, Starting = 1, Started = 2, Foreground = 3, Background = 4 };

    void countPreviousTermination();
    void willEnterForeground();
    void didEnterBackground();
    void willTerminate();
    void setState(State state, NSString* exceptionInfo);

    const double m_minStartupDuration;
    const Ref<HVCrashCounter> m_crashCounter;
    const Ref<HVExceptionHandler> m_exceptionHandler;
    const Ref<HVPreferences> m_preferences;
    Ref<NSObject> m_foregroundObserver;
    Ref<NSObject> m_backgroundObserver;
    Ref<NSObject> m_terminateObserver;
};
