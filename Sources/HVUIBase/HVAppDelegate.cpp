#include <HVUIBase/HVAppDelegate.h>

#include <HVUIBase/HVBackgroundTaskHandler.h>
#include <HVUIBase/HVBackgroundURLSessionManager.h>

#include <HVBase/HVAssert.h>
#include <HVBase/HVQueuePerformer.h>

#include <CoreFoundation/CFRunLoop.h>

#include <pthread.h>
#include <sched.h>

OBJC_REGISTER_CLASS(HVAppDelegate)

// Fixed priority where the system allows it; an unprivileged process keeps
// the normal policy.
static void setMainThreadTimesharing(bool timesharing)
{
    sched_param parameters {};
    parameters.sched_priority = timesharing ? 0 : sched_get_priority_min(SCHED_FIFO);
    pthread_setschedparam(pthread_self(), timesharing ? SCHED_OTHER : SCHED_FIFO, &parameters);
}

HVAppDelegate::HVAppDelegate()
{
    // The observer keeps the delegate, as the platform's block would.
    Ref<HVAppDelegate> protectedThis(this);
    m_sleepObserver = CFRunLoopObserverCreateWithHandler(nullptr, kCFRunLoopBeforeWaiting, true, 0,
        [protectedThis](CFRunLoopObserverRef, CFRunLoopActivity) { protectedThis->mainRunLoopWillSleep(); });
    CFRunLoopAddObserver(CFRunLoopGetCurrent(), m_sleepObserver.get(), kCFRunLoopCommonModes);
}

HVAppDelegate::~HVAppDelegate() = default;

void HVAppDelegate::mainRunLoopWillSleep()
{
    Ref<NSString> mode = NSString::stringWithUTF8String(CFRunLoopCopyCurrentMode(CFRunLoopGetCurrent()));
    if (m_inLaunchResumeRunLoop) {
        endDisablingMainThreadTimesharing();
        m_inLaunchResumeRunLoop = false;
    }
    Ref<NSString> tracking = NSSTR(UITrackingRunLoopMode);
    if (!m_lastMode || !m_lastMode->isEqualToString(mode.get())) {
        if (m_lastMode && m_lastMode->isEqualToString(tracking.get()))
            endDisablingMainThreadTimesharing();
        else if (mode->isEqualToString(tracking.get()))
            beginDisablingMainThreadTimesharing();
    }
    m_lastMode = mode;
}

void HVAppDelegate::beginDisablingMainThreadTimesharing()
{
    HVAssertMainThread();
    if (m_timesharingDisableCount++ >= 0)
        setMainThreadTimesharing(false);
}

void HVAppDelegate::endDisablingMainThreadTimesharing()
{
    HVAssertMainThread();
    int32_t count = --m_timesharingDisableCount;
    if (count <= 0)
        setMainThreadTimesharing(true);
    if (count < 0)
        HVFailAssert("Unbalanced calls to beginDisablingMainThreadTimesharing / endDisablingMainThreadTimesharing (%d)", count);
}

bool HVAppDelegate::applicationWillFinishLaunchingWithOptions(UIApplication* application, NSDictionary* launchOptions)
{
    return hvApplicationWillFinishLaunchingWithOptions(application, launchOptions);
}

bool HVAppDelegate::applicationDidFinishLaunchingWithOptions(UIApplication* application, NSDictionary* launchOptions)
{
    beginDisablingMainThreadTimesharing();
    m_inLaunchResumeRunLoop = true;
    return hvApplicationDidFinishLaunchingWithOptions(application, launchOptions);
}

void HVAppDelegate::applicationDidBecomeActive(UIApplication* application)
{
    hvApplicationDidBecomeActive(application);
}

void HVAppDelegate::applicationWillResignActive(UIApplication* application)
{
    hvApplicationWillResignActive(application);
}

void HVAppDelegate::applicationWillEnterForeground(UIApplication* application)
{
    beginDisablingMainThreadTimesharing();
    m_inLaunchResumeRunLoop = true;
    hvApplicationWillEnterForeground(application);
}

void HVAppDelegate::applicationDidEnterBackground(UIApplication* application)
{
    // Keeps the process running until every task asked for before now has
    // begun.
    UIBackgroundTaskIdentifier task = application->beginBackgroundTaskWithExpirationHandler(nullptr);
    hvApplicationDidEnterBackground(application);
    Ref<UIApplication> protectedApplication(application);
    backgroundTaskHandler()->waitForBackgroundTask([protectedApplication, task] { protectedApplication->endBackgroundTask(task); },
        Id<HVPerforming>(HVQueuePerformer::mainQueuePerformer()));
}

void HVAppDelegate::applicationHandleEventsForBackgroundURLSessionCompletionHandler(UIApplication*, NSString* identifier, std::function<void()> completionHandler)
{
    HVBackgroundURLSessionManager::sharedInstance()->setCompletionHandlerForIdentifier(identifier, std::move(completionHandler));
}

HVBackgroundTaskHandler* HVAppDelegate::backgroundTaskHandler() const
{
    return HVBackgroundTaskHandler::sharedInstance();
}
