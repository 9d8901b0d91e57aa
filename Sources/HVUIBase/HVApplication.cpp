#include <HVUIBase/HVApplication.h>

#include <HVUIBase/HVAnalytics+HVUIBase.h>
#include <HVUIBase/HVCrashCounter.h>
#include <HVUIBase/HVSafeModeChecker.h>
#include <HVUIBase/HVWatchdogTimer.h>

#include <HVAnalytics/HVAnalytics.h>
#include <HVBase/HVAssert.h>
#include <HVBase/HVCoreLocale.h>
#include <HVBase/HVDirectories.h>
#include <HVBase/HVExceptionHandler.h>
#include <HVBase/HVURL.h>
#include <HVFoundation/HVPreferences.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSBundle.h>
#include <Foundation/NSDate.h>
#include <Foundation/NSLocale.h>
#include <Foundation/NSNotification.h>
#include <Foundation/NSNotificationCenter.h>
#include <Foundation/NSThread.h>
#include <Foundation/NSURL.h>
#include <QuartzCore/CABase.h>
#include <UIKit/UIImage.h>
#include <UIKit/UIWindow.h>
#include <dispatch/dispatch.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef HV_BUILD_BRANCH_NAME
#define HV_BUILD_BRANCH_NAME "local"
#endif
#ifndef HV_BUILD_REVISION
#define HV_BUILD_REVISION "0000000000000000000000000000000000000000"
#endif
#ifndef HV_BUILD_TIME
#define HV_BUILD_TIME "0"
#endif

OBJC_REGISTER_CLASS(HVApplication)

HVApplication* HVApp = nullptr;

static std::atomic<bool> isDuskenFlag { false };
static std::atomic<int32_t> backgroundTaskCounter { 0 };

static Ref<NSString> infoString(NSString* key)
{
    Ref<NSString> value = dyn_cast<NSString>(NSBundle::mainBundle()->objectForInfoDictionaryKey(key).get());
    return value ? value->copy() : NSString::string();
}

HVApplication::HVApplication()
{
    HVAssertWithConditionText(!HVApp, "!(HVApp)");
    HVApp = this;
    Weak<HVApplication> weakThis(this);
    m_backgroundObserver = NSNotificationCenter::defaultCenter()->addObserverForName(UIApplicationDidEnterBackgroundNotification, nullptr, nullptr,
        [weakThis](NSNotification*) {
            if (Ref<HVApplication> self = weakThis.lock())
                self->m_lastBackgroundTime = CACurrentMediaTime();
        });
    Ref<NSBundle> bundle = NSBundle::mainBundle();
    Ref<NSString> buildNumber = dyn_cast<NSString>(bundle->objectForInfoDictionaryKey(NSSTR("CFBundleVersion")).get());
    Ref<NSString> bundleID = bundle->bundleIdentifier();
    m_exceptionHandler = make<HVExceptionHandler>(applicationHVID(), NSSTR(HV_BUILD_BRANCH_NAME), buildNumber ?: NSString::string(), NSSTR(HV_BUILD_REVISION),
        NSSTR(HV_BUILD_TIME), bundleID ?: NSString::string(), NSLocale::currentLocale()->localeIdentifier().get());
    m_safeModeChecker = make<HVSafeModeChecker>(m_exceptionHandler.get());
}

HVApplication::~HVApplication()
{
    NSNotificationCenter::defaultCenter()->removeObserver(m_backgroundObserver.get());
    if (HVApp == this)
        HVApp = nullptr;
}

NSString* HVApplication::applicationHVID()
{
    static NSString* const value = infoString(NSSTR("HalvoraAppID")).leakRef();
    return value;
}

NSString* HVApplication::softwareName()
{
    static NSString* const value = infoString(NSSTR("SoftwareName")).leakRef();
    return value;
}

UIImage* HVApplication::appIcon()
{
    static UIImage* const icon = [] {
        Ref<NSArray> files = dyn_cast<NSArray>(NSBundle::mainBundle()->objectForInfoDictionaryKey(NSSTR("CFBundleIconFiles")).get());
        NSString* name = files && files->count() ? dyn_cast<NSString>(files->objectAtIndex(0)) : nullptr;
        return name ? HVImageNamedInBundle(name, nullptr, nullptr, false).leakRef() : nullptr;
    }();
    return icon;
}

float HVApplication::statusBarHeight()
{
    UIApplication* application = sharedApplication();
    CGRect frame = application->statusBarFrame();
    return UIInterfaceOrientationIsLandscape(application->statusBarOrientation()) ? frame.size.width : frame.size.height;
}

CGRect HVApplication::statusBarFrameWithRespectToView(UIView* view)
{
    if (!view)
        return CGRectZero;
    CGRect frame = sharedApplication()->statusBarFrame();
    UIWindow* window = view->window();
    if (!window)
        return frame;
    // Screen to window: windows lie on the screen untransformed.
    CGRect windowFrame = window->frame();
    CGRect inWindow = CGRectMake(frame.origin.x - windowFrame.origin.x, frame.origin.y - windowFrame.origin.y, frame.size.width, frame.size.height);
    return view->convertRectFromView(inWindow, window);
}

bool HVApplication::isDusken()
{
    return isDuskenFlag;
}

void HVApplication::setIsDusken(bool isDusken)
{
    isDuskenFlag = isDusken;
}

bool HVApplication::canStartInBackground(double interval)
{
    static const bool answer = checkBackgroundStartMarker(interval);
    return answer;
}

bool HVApplication::checkBackgroundStartMarker(double interval)
{
    std::string caches = HVLibraryDirectoryURL()->path()->utf8() + "/Caches";
    mkdir(caches.c_str(), 0755);
    std::string marker = caches + "/hv.run";
    bool answer = true;
    struct stat info;
    if (stat(marker.c_str(), &info) == 0) {
        double modified = double(info.st_mtim.tv_sec) + double(info.st_mtim.tv_nsec) / 1e9;
        double elapsed = NSDate::date()->timeIntervalSince1970() - modified;
        answer = elapsed > interval || elapsed <= -interval;
    }
    int fd = open(marker.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) {
        ssize_t written = write(fd, "1", 1);
        (void)written;
        // Dated by the application's clock, which is what the next start
        // compares with.
        double now = NSDate::date()->timeIntervalSince1970();
        struct timespec times[2];
        times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(now);
        times[0].tv_nsec = times[1].tv_nsec = static_cast<long>((now - double(times[0].tv_sec)) * 1e9);
        futimens(fd, times);
        close(fd);
    }
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, int64_t(interval * NSEC_PER_SEC)), dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0),
        [marker] { unlink(marker.c_str()); });
    return answer;
}

// Drops the listener and the entries of freed listeners; false for nil.
bool HVApplication::forgetEventListener(const Id<HVEventListener>& listener)
{
    HVAssertMainThread();
    if (!listener) {
        HVFailAssert("eventListener cannot be nil");
        return false;
    }
    std::erase_if(m_eventListeners, [&](const WeakId<HVEventListener>& entry) {
        Id<HVEventListener> live = entry.lock();
        return !live || live == listener;
    });
    return true;
}

void HVApplication::addEventListener(const Id<HVEventListener>& listener)
{
    if (forgetEventListener(listener))
        m_eventListeners.emplace_back(listener);
}

void HVApplication::removeEventListener(const Id<HVEventListener>& listener)
{
    forgetEventListener(listener);
}

std::vector<Id<HVEventListener>> HVApplication::liveListeners()
{
    std::vector<Id<HVEventListener>> listeners;
    for (const WeakId<HVEventListener>& entry : m_eventListeners) {
        if (Id<HVEventListener> listener = entry.lock())
            listeners.push_back(listener);
    }
    return listeners;
}

void HVApplication::sendEvent(UIEvent* event)
{
    // One snapshot for both passes.
    std::vector<Id<HVEventListener>> listeners = liveListeners();
    if (!m_safeModeChecker->isCheckingSafeMode()) {
        for (const Id<HVEventListener>& listener : listeners)
            listener->willSendEvent(event);
    }
    UIApplication::sendEvent(event);
    if (!m_safeModeChecker->isCheckingSafeMode()) {
        for (const Id<HVEventListener>& listener : listeners)
            listener->didSendEvent(event);
    }
}

bool HVApplication::openURL(NSURL* url, NSString* analyticsModule)
{
    if (!url) {
        HVFailAssert("an URL must be given");
        return false;
    }
    if (NSThread::isMainThread()) {
        if (HVWatchdogTimer* watchdog = HVWatchdogTimer::mainThreadWatchdog())
            watchdog->raiseTimeoutForThisRunloop();
    }
    Ref<NSURL> opened = url;
    Ref<NSString> host = url->host();
    if (!url->query() && host
        && (host->isEqualToString(HVHostForHostKind(HVHostKindWeb).get()) || host->isEqualToString(HVHostForHostKind(HVHostKindMobileWeb).get()))) {
        Ref<NSString> text = url->absoluteString();
        if (!text->hasSuffix(NSSTR("/")))
            text = text->stringByAppendingString(NSSTR("/"));
        text = text->stringByAppendingString(NSSTR("?"));
        if (Ref<NSURL> rewritten = NSURL::URLWithString(text.get()))
            opened = rewritten;
    }
    hv::logOpenURL(HVAnalytics::sharedAnalytics(), opened.get(), analyticsModule ?: NSSTR("app"));
    return UIApplication::openURL(opened.get());
}

UIBackgroundTaskIdentifier HVApplication::beginBackgroundTaskWithExpirationHandler(std::function<void()> handler)
{
    int32_t number = ++backgroundTaskCounter;
    return beginBackgroundTaskWithName(NSString::stringWithFormat("task-%d", number).get(), std::move(handler));
}

void HVApplication::checkSafeModeWithCrashThreshold(uint32_t threshold, bool showDialog, std::function<void(bool)> completionBlock)
{
    m_safeModeChecker->checkSafeModeWithCrashThreshold(threshold, showDialog, std::move(completionBlock));
}

void HVApplication::logCrashCounts()
{
    auto counter = make<HVCrashCounter>(HVPreferences::appPreferences());
    hv::logStartupTimeoutCount(HVAnalytics::sharedAnalytics(), counter->startupTimeoutCount(), counter->startupCrashCount(), counter->foregroundCrashCount(),
        counter->backgroundCrashCount(), m_safeModeChecker->enteredSafeMode());
}
