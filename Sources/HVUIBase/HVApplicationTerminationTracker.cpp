#include <HVUIBase/HVApplicationTerminationTracker.h>

#include <HVUIBase/HVCrashCounter.h>

#include <HVBase/HVAssert.h>
#include <HVBase/HVExceptionHandler.h>
#include <HVFoundation/HVPreferences.h>

#include <Foundation/NSNotification.h>
#include <Foundation/NSNotificationCenter.h>
#include <UIKit/UIApplication.h>
#include <dispatch/dispatch.h>

OBJC_REGISTER_CLASS(HVApplicationTerminationTracker)


HVApplicationTerminationTracker::HVApplicationTerminationTracker(double minStartupDuration, HVExceptionHandler* exceptionHandler, HVPreferences* preferences)
    : m_minStartupDuration(minStartupDuration)
    , m_crashCounter(make<HVCrashCounter>(preferences ? preferences : HVPreferences::appPreferences()))
    , m_exceptionHandler(exceptionHandler)
    , m_preferences(preferences ? preferences : HVPreferences::appPreferences())
{
    countPreviousTermination();
    NSNotificationCenter* center = NSNotificationCenter::defaultCenter();
    Weak<HVApplicationTerminationTracker> weakThis(this);
    m_foregroundObserver = center->addObserverForName(UIApplicationWillEnterForegroundNotification, nullptr, nullptr, [weakThis](NSNotification*) {
        if (Ref<HVApplicationTerminationTracker> self = weakThis.lock())
            self->willEnterForeground();
    });
    m_backgroundObserver = center->addObserverForName(UIApplicationDidEnterBackgroundNotification, nullptr, nullptr, [weakThis](NSNotification*) {
        if (Ref<HVApplicationTerminationTracker> self = weakThis.lock())
            self->didEnterBackground();
    });
    m_terminateObserver = center->addObserverForName(UIApplicationWillTerminateNotification, nullptr, nullptr, [weakThis](NSNotification*) {
        if (Ref<HVApplicationTerminationTracker> self = weakThis.lock())
            self->willTerminate();
    });
}

HVApplicationTerminationTracker::~HVApplicationTerminationTracker()
{
    HVAssertMainThread();
    NSNotificationCenter* center = NSNotificationCenter::defaultCenter();
    for (NSObject* observer : { m_foregroundObserver.get(), m_backgroundObserver.get(), m_terminateObserver.get() })
        center->removeObserver(observer);
}

void HVApplicationTerminationTracker::countPreviousTermination()
{
    HVCrashCounter* counter = m_crashCounter.get();
    int32_t previous = m_preferences->integerForKey(NSSTR("application_state"));
    switch (previous) {
    case Terminated:
        break;
    case Starting:
        counter->setStartupTimeoutCount(counter->startupTimeoutCount() + 1);
        counter->setStartupCrashCount(0);
        break;
    case Started:
        counter->setStartupCrashCount(counter->startupCrashCount() + 1);
        counter->setForegroundCrashCount(0);
        counter->setBackgroundCrashCount(0);
        break;
    case Foreground:
        counter->setForegroundCrashCount(counter->foregroundCrashCount() + 1);
        break;
    case Background:
        counter->setBackgroundCrashCount(counter->backgroundCrashCount() + 1);
        break;
    default:
        HVFailAssert("Unknown application state: %d", previous);
        break;
    }
    counter->synchronize();
}

void HVApplicationTerminationTracker::setState(State state, NSString* exceptionInfo)
{
    if (exceptionInfo && m_exceptionHandler)
        m_exceptionHandler->setExceptionInfoString(exceptionInfo, NSSTR("application_startup_state"));
    m_preferences->setInteger(state, NSSTR("application_state"));
    m_preferences->synchronize();
}

void HVApplicationTerminationTracker::startupBegan()
{
    setState(Starting, NSSTR("starting"));
}

void HVApplicationTerminationTracker::startupCompleted()
{
    m_crashCounter->setStartupTimeoutCount(0);
    m_crashCounter->synchronize();
    setState(Started, NSSTR("started"));
    // The block keeps the tracker until it has run.
    Ref<HVApplicationTerminationTracker> protectedThis(this);
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, int64_t(m_minStartupDuration * NSEC_PER_SEC)), dispatch_get_main_queue(), [protectedThis] {
        if (UIApplication::sharedApplication()->applicationState() == UIApplicationStateBackground)
            protectedThis->didEnterBackground();
        else
            protectedThis->willEnterForeground();
    });
}

void HVApplicationTerminationTracker::willEnterForeground()
{
    m_crashCounter->setStartupTimeoutCount(0);
    m_crashCounter->setStartupCrashCount(0);
    m_crashCounter->setBackgroundCrashCount(0);
    m_crashCounter->synchronize();
    setState(Foreground, NSSTR("active"));
}

void HVApplicationTerminationTracker::didEnterBackground()
{
    m_crashCounter->setStartupTimeoutCount(0);
    m_crashCounter->setStartupCrashCount(0);
    m_crashCounter->setForegroundCrashCount(0);
    m_crashCounter->synchronize();
    setState(Background, NSSTR("active"));
}

void HVApplicationTerminationTracker::willTerminate()
{
    m_crashCounter->setStartupTimeoutCount(0);
    m_crashCounter->setStartupCrashCount(0);
    m_crashCounter->setForegroundCrashCount(0);
    m_crashCounter->setBackgroundCrashCount(0);
    m_crashCounter->synchronize();
    setState(Terminated, nullptr);
}
