#include <HVUIBase/HVWatchdogTimer.h>

#include <HVBase/HVAssert.h>
#include <HVBase/HVCrashReport.h>
#include <HVBase/HVDevice.h>
#include <HVBase/HVDirectories.h>
#include <HVBase/HVExceptionHandler.h>
#include <HVBase/NSObject+HVBase.h>
#include <HVFoundation/HVLogarithmicBucketizer.h>

#include <CoreFoundation/CFDate.h>
#include <CoreFoundation/CFRunLoop.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSNotification.h>
#include <Foundation/NSNotificationCenter.h>
#include <Foundation/NSNull.h>
#include <Foundation/NSThread.h>
#include <QuartzCore/CABase.h>
#include <UIKit/UIApplication.h>
#include <dispatch/dispatch.h>

#include <cfloat>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

OBJC_REGISTER_CLASS(HVWatchdogTimer)

static constexpr double kAsleep = DBL_MAX;

static Lock& watchdogLock()
{
    static Lock* const lock = new Lock;
    return *lock;
}

static HVWatchdogTimer*& sharedWatchdog()
{
    static HVWatchdogTimer* watchdog = nullptr;
    return watchdog;
}

// Slower devices get the platform's more lenient limit.
static bool isAggressive()
{
    return !HVDevice::isSlowerDevice() && !HVDevice::machineName()->isEqualToString(NSSTR("iPhone4,1"));
}

HVWatchdogTimer::HVWatchdogTimer(HVExceptionHandler* exceptionHandler, NSString* stallFilePath)
    : m_lastKeepAlive(kAsleep)
    , m_timeout(isAggressive() ? 5.0 : 18.0)
    , m_platformTimeout(isAggressive() ? 9.0 : 18.0)
    , m_exceptionHandler(exceptionHandler)
    , m_mainThreadID(getpid())
    , m_mainThreadNumber(HVCurrentThreadIndex())
    , m_stats(make<HVLogarithmicBucketizer>(16, 5000))
    , m_stallFilePath(stallFilePath ? Ref<NSString>(stallFilePath) : HVCachesDirectoryPath()->stringByAppendingPathComponent(NSSTR("watchdog_stall")))
{
    HVAssertWithConditionText(NSThread::isMainThread(), "([NSThread isMainThread])", "Init Watchdog on Main Queue");
    m_keepAliveInterval = std::min(std::min(m_stall, m_timeout.load()) * 0.25, 0.25);
    // Stack walks of the main thread need the suspension signal.
    HVCrashReportPrepare();
}

HVWatchdogTimer::~HVWatchdogTimer()
{
    removeNotificationObservers();
    stopMonitoring();
}

HVWatchdogTimer* HVWatchdogTimer::startMainThreadWatchdogWithExceptionHandler(HVExceptionHandler* exceptionHandler)
{
    Locker locker { watchdogLock() };
    HVWatchdogTimer*& watchdog = sharedWatchdog();
    if (watchdog) {
        HVFailAssert("Only init a singleton once");
        return watchdog;
    }
    watchdog = make<HVWatchdogTimer>(exceptionHandler).leakRef();
    return watchdog;
}

HVWatchdogTimer* HVWatchdogTimer::mainThreadWatchdog()
{
    Locker locker { watchdogLock() };
    return sharedWatchdog();
}

void HVWatchdogTimer::setEnabled(bool enabled)
{
    HVAssertMainThread();
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    if (enabled) {
        addNotificationObservers();
        startWatching();
    } else {
        removeNotificationObservers();
        stopWatching();
    }
}

void HVWatchdogTimer::setTimeout(double timeout)
{
    HVAssertMainThread();
    HVAssert(timeout > 0, "Invalid Timeout value");
    if (timeout == m_timeout)
        return;
    bool wasEnabled = m_enabled;
    if (wasEnabled)
        setEnabled(false);
    m_timeout = timeout;
    m_keepAliveInterval = std::min(std::min(m_stall, timeout) * 0.25, 0.25);
    if (wasEnabled)
        setEnabled(true);
}

void HVWatchdogTimer::setForceWatchdogTimerForTesting(bool force)
{
    HVAssertMainThread();
    if (force == m_forceWatchdogTimerForTesting)
        return;
    bool wasEnabled = m_enabled;
    setEnabled(false);
    m_forceWatchdogTimerForTesting = force;
    setEnabled(wasEnabled);
}

void HVWatchdogTimer::raiseTimeoutForThisRunloop()
{
    HVAssertMainThread();
    if (!m_enabled || m_timeout == m_platformTimeout)
        return;
    double timeout = m_timeout;
    setTimeout(m_platformTimeout);
    // The main queue drains after the current turn of the main run loop.
    dispatch_async(dispatch_get_main_queue(), [self = Ref<HVWatchdogTimer>(this), timeout] { self->setTimeout(timeout); });
}

void HVWatchdogTimer::addNotificationObservers()
{
    NSNotificationCenter* center = NSNotificationCenter::defaultCenter();
    Weak<HVWatchdogTimer> weakThis(this);
    m_activeObserver = center->addObserverForName(UIApplicationDidBecomeActiveNotification, nullptr, nullptr, [weakThis](NSNotification*) {
        if (Ref<HVWatchdogTimer> self = weakThis.lock())
            self->startWatching();
    });
    m_backgroundObserver = center->addObserverForName(UIApplicationDidEnterBackgroundNotification, nullptr, nullptr, [weakThis](NSNotification*) {
        if (Ref<HVWatchdogTimer> self = weakThis.lock())
            self->stopWatching();
    });
    // The watchdog thread acts only while the application is active; it
    // cannot ask the application object, which lives on the main thread.
    m_resignObserver = center->addObserverForName(UIApplicationWillResignActiveNotification, nullptr, nullptr, [weakThis](NSNotification*) {
        if (Ref<HVWatchdogTimer> self = weakThis.lock())
            self->m_applicationIsActive = false;
    });
}

void HVWatchdogTimer::removeNotificationObservers()
{
    NSNotificationCenter* center = NSNotificationCenter::defaultCenter();
    for (Ref<NSObject>* observer : { &m_activeObserver, &m_backgroundObserver, &m_resignObserver }) {
        if (*observer)
            center->removeObserver(observer->get());
        *observer = nullptr;
    }
}

void HVWatchdogTimer::startWatching()
{
    HVAssertMainThread();
    UIApplicationState state = UIApplication::sharedApplication()->applicationState();
    m_applicationIsActive = state == UIApplicationStateActive;
    if (m_enabled && state != UIApplicationStateBackground)
        startMonitoring();
}

void HVWatchdogTimer::stopWatching()
{
    HVAssertMainThread();
    m_applicationIsActive = false;
    stopMonitoring();
}

void HVWatchdogTimer::startMonitoring()
{
    if (!m_enabled || !m_forceWatchdogTimerForTesting)
        return;
    m_lastKeepAlive = CACurrentMediaTime();
    if (!m_keepAliveObserver) {
        CFOptionFlags activities = kCFRunLoopBeforeTimers | kCFRunLoopBeforeSources | kCFRunLoopBeforeWaiting | kCFRunLoopAfterWaiting;
        Weak<HVWatchdogTimer> weakThis(this);
        m_keepAliveObserver = CFRunLoopObserverCreateWithHandler(nullptr, activities, true, 0, [weakThis](CFRunLoopObserverRef, CFRunLoopActivity activity) {
            if (Ref<HVWatchdogTimer> self = weakThis.lock())
                self->keepAlive(activity == kCFRunLoopBeforeWaiting);
        });
        CFRunLoopAddObserver(CFRunLoopGetMain(), m_keepAliveObserver.get(), kCFRunLoopCommonModes);
    }
    if (!m_watchdogThread) {
        Weak<HVWatchdogTimer> weakThis(this);
        // Ticks count from now, however late the thread starts.
        CFAbsoluteTime start = CFAbsoluteTimeGetCurrent();
        m_watchdogThread = make<NSThread>([weakThis, start, interval = m_keepAliveInterval.load()] {
            NSThread* thread = NSThread::currentThread();
            Ref<CFRunLoopTimer> timer = CFRunLoopTimerCreateWithHandler(nullptr, start + interval, interval, 0, 0, [weakThis](CFRunLoopTimerRef) {
                if (Ref<HVWatchdogTimer> self = weakThis.lock())
                    self->check();
            });
            CFRunLoopAddTimer(CFRunLoopGetCurrent(), timer.get(), kCFRunLoopDefaultMode);
            while (!thread->isCancelled())
                CFRunLoopRunInMode(kCFRunLoopDefaultMode, 60, false);
            CFRunLoopTimerInvalidate(timer.get());
        });
        m_watchdogThread->setName(NSSTR("Watchdog Thread"));
        m_watchdogThread->start();
    }
}

void HVWatchdogTimer::stopMonitoring()
{
    if (m_watchdogThread) {
        m_watchdogThread->cancel();
        // Ends the current slice; a loop not yet running sees the
        // cancellation before it starts.
        if (CFRunLoop* runLoop = m_watchdogThread->runLoop())
            CFRunLoopStop(runLoop);
        m_watchdogThread = nullptr;
    }
    if (m_keepAliveObserver) {
        CFRunLoopRemoveObserver(CFRunLoopGetMain(), m_keepAliveObserver.get(), kCFRunLoopCommonModes);
        CFRunLoopObserverInvalidate(m_keepAliveObserver.get());
        m_keepAliveObserver = nullptr;
    }
}

void HVWatchdogTimer::keepAlive(bool beforeWaiting)
{
    double now = CACurrentMediaTime();
    double previous = m_lastKeepAlive.exchange(beforeWaiting ? kAsleep : now);
    if (!beforeWaiting)
        m_currentlyStalled = false;
    if (now - previous >= 0.016)
        m_stats->addSample(static_cast<uint32_t>((now - previous) * 1000));
}

void HVWatchdogTimer::check()
{
    double stamp = m_lastKeepAlive.load();
    double now = CACurrentMediaTime();
    if (stamp != kAsleep) {
        // The watchdog thread's object is dropped when it is cancelled.
        bool mayAct = m_applicationIsActive && !NSThread::currentThread()->isCancelled();
        if (now - stamp > m_timeout && mayAct) {
            if (!m_currentlyStalled.exchange(true)) {
                ++m_numberOfStalls;
                reportTimeout();
            }
        } else if (now - std::max(stamp, m_lastStallReport) > m_stall && mayAct) {
            bool isNew = m_lastStallReport < stamp;
            m_lastStallReport = now;
            writeStall(isNew);
        }
    }
    std::function<void()> observer;
    {
        Locker locker { m_checkObserverLock };
        observer = m_checkObserver;
    }
    if (observer)
        observer();
}

void HVWatchdogTimer::reportTimeout()
{
    if (!m_forceWatchdogTimerForTesting || m_numberOfStalls > 10)
        return;
    Ref<NSString> message = NSString::stringWithFormat("Watchdog timer expired, ignore crashed thread & observe Thread #%d for diagnosis.", m_mainThreadNumber);
    Ref<NSString> timeout = NSString::stringWithFormat("%.2f", m_timeout.load());
    Ref<NSDictionary> extra = NSDictionary::dictionaryWithKeysAndObjects({ { NSSTR("softError"), NSSTR("watchdogExpired") }, { NSSTR("watchdogTimeout"), timeout.get() } });
    HVExceptionHandlerLogSoftAssertWithInfo(HV_SOURCE_PATH, -m_numberOfStalls, message.get(), extra.get());
}

void HVWatchdogTimer::writeStall(bool isNew)
{
    // Everything that allocates happens before the main thread stops.
    std::string path = m_stallFilePath->utf8();
    std::string header;
    if (isNew) {
        char threshold[64];
        snprintf(threshold, sizeof threshold, "Stall Detected; Threshold: %.2f\n", m_stall);
        header = threshold;
        if (m_exceptionHandler && m_exceptionHandler->preamble())
            header += m_exceptionHandler->preamble()->utf8();
        unlink(path.c_str());
    }
    char entry[64];
    int entryLength = snprintf(entry, sizeof entry, "\n\n@ %d\nMain Thread:\n", static_cast<int>(m_lastStallReport));
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd < 0)
        return;
    HVWriteBytes(fd, header.data(), header.size());
    HVWriteBytes(fd, entry, static_cast<size_t>(entryLength));
    HVSuspendedThread mainThread;
    if (HVSuspendThread(m_mainThreadID, &mainThread)) {
        HVWriteThreadBacktrace(mainThread, fd, false);
        HVResumeThread(&mainThread);
    }
    close(fd);
}

void HVWatchdogTimer::setCheckObserverForTesting(std::function<void()> observer)
{
    Locker locker { m_checkObserverLock };
    m_checkObserver = std::move(observer);
}

Ref<NSString> HVWatchdogTimer::description() const
{
    Ref<NSDictionary> properties = NSDictionary::dictionaryWithKeysAndObjects({
        { NSSTR("enabled"), m_enabled ? NSSTR("YES") : NSSTR("NO") },
        { NSSTR("keepaliveObserver"), m_keepAliveObserver ? NSSTR("YES") : NSSTR("NO") },
        { NSSTR("watchdogThread"), m_watchdogThread ? static_cast<NSObject*>(m_watchdogThread.get()) : NSNull::null() },
    });
    return hv::hv_description(this, properties.get());
}
