#include <UIKit/UIApplication.h>

#include <UIKit/UIScrollView.h>
#include <UIKit/UITouch.h>
#include <UIKit/UIViewController.h>
#include <UIKit/UIWindow.h>

#include <QuartzCore/CABase.h>
#include <Foundation/NSRunLoop.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSDate.h>
#include <Foundation/NSBundle.h>
#include <Foundation/NSObjCRuntime.h>
#include <Foundation/NSNotificationCenter.h>
#include <Foundation/NSThread.h>
#include <Foundation/NSURL.h>

#include <algorithm>
#include <cfloat>
#include <cassert>

NSString* const UIApplicationDidEnterBackgroundNotification = NSString::constantString("UIApplicationDidEnterBackgroundNotification");
NSString* const UIApplicationWillEnterForegroundNotification = NSString::constantString("UIApplicationWillEnterForegroundNotification");
NSString* const UIApplicationDidBecomeActiveNotification = NSString::constantString("UIApplicationDidBecomeActiveNotification");
NSString* const UIApplicationWillResignActiveNotification = NSString::constantString("UIApplicationWillResignActiveNotification");
NSString* const UIApplicationDidReceiveMemoryWarningNotification = NSString::constantString("UIApplicationDidReceiveMemoryWarningNotification");
NSString* const UIApplicationWillTerminateNotification = NSString::constantString("UIApplicationWillTerminateNotification");
NSString* const UIApplicationDidFinishLaunchingNotification = NSString::constantString("UIApplicationDidFinishLaunchingNotification");
NSString* const UIApplicationProtectedDataWillBecomeUnavailable = NSString::constantString("UIApplicationProtectedDataWillBecomeUnavailable");
NSString* const UIApplicationProtectedDataDidBecomeAvailable = NSString::constantString("UIApplicationProtectedDataDidBecomeAvailable");
NSString* const UIApplicationSignificantTimeChangeNotification = NSString::constantString("UIApplicationSignificantTimeChangeNotification");

OBJC_REGISTER_CLASS(UIApplication)

namespace {

Lock sharedApplicationLock;
UIApplication* sharedApplicationObject GUARDED_BY(sharedApplicationLock) = nullptr;

// The Info dictionary's principal class when it is an application class
// that can be made by name.
Ref<UIApplication> makePrincipalApplication()
{
    Ref<NSString> name = dyn_cast<NSString>(NSBundle::mainBundle()->objectForInfoDictionaryKey(NSSTR("NSPrincipalClass")).get());
    Class principalClass = name ? NSClassFromString(name.get()) : nullptr;
    if (principalClass && principalClass->isSubclassOfClass(UIApplication::classObject())) {
        if (Ref<UIApplication> application = dyn_cast<UIApplication>(principalClass->createInstance().get()))
            return application;
    }
    return make<UIApplication>();
}

}

UIApplication::UIApplication()
{
    // The first application object is the shared one, for the life of the
    // process.
    Locker locker { sharedApplicationLock };
    if (!sharedApplicationObject) {
        retain();
        sharedApplicationObject = this;
    }
}

UIApplication* UIApplication::sharedApplication()
{
    {
        Locker locker { sharedApplicationLock };
        if (sharedApplicationObject)
            return sharedApplicationObject;
    }
    // Made outside the lock: its constructor takes it to register itself.
    Ref<UIApplication> made = makePrincipalApplication();
    Locker locker { sharedApplicationLock };
    return sharedApplicationObject;
}

Ref<NSArray> UIApplication::windows() const
{
    Ref<NSMutableArray> list = NSMutableArray::array();
    for (const auto& weak : m_windows) {
        if (Ref<UIWindow> window = weak.lock())
            list->addObject(window.get());
    }
    return list;
}

Ref<UIWindow> UIApplication::keyWindow() const
{
    return m_keyWindow.lock();
}

void UIApplication::setKeyWindow(UIWindow* window)
{
    m_keyWindow = window;
}

void UIApplication::windowWasCreated(UIWindow* window)
{
    std::erase_if(m_windows, [](const Weak<UIWindow>& weak) { return weak.expired(); });
    m_windows.emplace_back(window);
}

CGRect UIApplication::statusBarFrame() const
{
    if (m_statusBarHidden)
        return CGRectZero;
    const PlatformSettings& settings = PlatformSettings::current();
    // Screen coordinates: along the top of the portrait screen, or its side
    // in landscape.
    if (UIInterfaceOrientationIsLandscape(settings.orientation))
        return CGRectMake(0, 0, settings.statusBarHeight, settings.screenSize.height);
    return CGRectMake(0, 0, settings.screenSize.width, settings.statusBarHeight);
}

bool UIApplication::canOpenURL(NSURL* url) const
{
    Ref<NSString> scheme = url ? url->scheme() : nullptr;
    if (!scheme)
        return false;
    std::string lowered = scheme->lowercaseString()->utf8();
    const std::vector<std::string>& schemes = PlatformSettings::current().openableURLSchemes;
    return std::find(schemes.begin(), schemes.end(), lowered) != schemes.end();
}

UIBackgroundTaskIdentifier UIApplication::beginBackgroundTaskWithName(NSString* name, std::function<void()> handler)
{
    UIBackgroundTaskIdentifier identifier = UIApplication::beginBackgroundTaskWithExpirationHandler(std::move(handler));
    if (name) {
        Locker locker { m_backgroundTaskLock };
        m_backgroundTaskNames.emplace_back(identifier, name->copy());
    }
    return identifier;
}

Ref<NSString> UIApplication::backgroundTaskName(UIBackgroundTaskIdentifier identifier) const
{
    Locker locker { m_backgroundTaskLock };
    bool isRunning = std::any_of(m_backgroundTasks.begin(), m_backgroundTasks.end(), [identifier](const auto& task) { return task.first == identifier; });
    for (const auto& entry : m_backgroundTaskNames) {
        if (isRunning && entry.first == identifier)
            return entry.second;
    }
    return nullptr;
}

double UIApplication::backgroundTimeRemaining() const
{
    if (applicationState() != UIApplicationStateBackground)
        return DBL_MAX;
    return std::max(0.0, 180.0 - (CACurrentMediaTime() - m_enteredBackgroundAt.load()));
}

bool UIApplication::openURL(NSURL* url)
{
    assert(NSThread::isMainThread() && "URLs are opened on the main thread");
    if (!canOpenURL(url))
        return false;
    m_openedURLs.push_back(url);
    return true;
}

Ref<NSArray> UIApplication::openedURLs() const
{
    Ref<NSMutableArray> list = NSMutableArray::array();
    for (const Ref<NSURL>& url : m_openedURLs)
        list->addObject(url.get());
    return list;
}

UIBackgroundTaskIdentifier UIApplication::beginBackgroundTaskWithExpirationHandler(std::function<void()> handler)
{
    Locker locker { m_backgroundTaskLock };
    UIBackgroundTaskIdentifier identifier = m_nextBackgroundTask++;
    m_backgroundTasks.emplace_back(identifier, std::move(handler));
    return identifier;
}

void UIApplication::endBackgroundTask(UIBackgroundTaskIdentifier identifier)
{
    std::function<void()> handler;
    Locker locker { m_backgroundTaskLock };
    auto task = std::find_if(m_backgroundTasks.begin(), m_backgroundTasks.end(), [identifier](const auto& entry) { return entry.first == identifier; });
    if (task == m_backgroundTasks.end())
        return;
    // The handler is destroyed outside the lock: what it holds may end
    // tasks of its own.
    handler = std::move(task->second);
    m_backgroundTasks.erase(task);
    std::erase_if(m_backgroundTaskNames, [identifier](const auto& entry) { return entry.first == identifier; });
    locker.unlock();
}

size_t UIApplication::backgroundTaskCount() const
{
    Locker locker { m_backgroundTaskLock };
    return m_backgroundTasks.size();
}

void UIApplication::simulateBackgroundTaskExpiration()
{
    assert(NSThread::isMainThread() && "expiration handlers run on the main thread");
    std::vector<UIBackgroundTaskIdentifier> identifiers;
    {
        Locker locker { m_backgroundTaskLock };
        for (const auto& task : m_backgroundTasks)
            identifiers.push_back(task.first);
    }
    for (UIBackgroundTaskIdentifier identifier : identifiers) {
        std::function<void()> handler;
        {
            Locker locker { m_backgroundTaskLock };
            auto task = std::find_if(m_backgroundTasks.begin(), m_backgroundTasks.end(), [identifier](const auto& entry) { return entry.first == identifier; });
            if (task == m_backgroundTasks.end())
                continue;
            handler = task->second;
        }
        if (handler)
            handler();
    }
}

void UIApplication::post(NSString* name)
{
    NSNotificationCenter::defaultCenter()->postNotificationName(name, this);
}

#define UIAPPLICATION_TELL_DELEGATE(method, selector)                                          \
    do {                                                                                        \
        if (Id<UIApplicationDelegate> delegate = this->delegate()) {                            \
            if (delegate.object()->respondsToSelector(SELECTOR(selector)))                      \
                delegate->method(this);                                                         \
        }                                                                                       \
    } while (0)

void UIApplication::simulateResignActive()
{
    assert(NSThread::isMainThread() && "the application changes state on the main thread");
    if (m_state != UIApplicationStateActive)
        return;
    Ref<UIApplication> protectedThis(this);
    UIAPPLICATION_TELL_DELEGATE(applicationWillResignActive, applicationWillResignActive:);
    post(UIApplicationWillResignActiveNotification);
    m_state = UIApplicationStateInactive;
}

void UIApplication::simulateEnterBackground()
{
    assert(NSThread::isMainThread() && "the application changes state on the main thread");
    if (m_state == UIApplicationStateBackground)
        return;
    simulateResignActive();
    m_enteredBackgroundAt = CACurrentMediaTime();
    m_state = UIApplicationStateBackground;
    UIAPPLICATION_TELL_DELEGATE(applicationDidEnterBackground, applicationDidEnterBackground:);
    post(UIApplicationDidEnterBackgroundNotification);
}

void UIApplication::simulateEnterForeground()
{
    assert(NSThread::isMainThread() && "the application changes state on the main thread");
    if (m_state != UIApplicationStateBackground)
        return;
    UIAPPLICATION_TELL_DELEGATE(applicationWillEnterForeground, applicationWillEnterForeground:);
    post(UIApplicationWillEnterForegroundNotification);
    m_state = UIApplicationStateInactive;
    simulateBecomeActive();
}

void UIApplication::simulateBecomeActive()
{
    assert(NSThread::isMainThread() && "the application changes state on the main thread");
    if (m_state != UIApplicationStateInactive)
        return;
    m_state = UIApplicationStateActive;
    UIAPPLICATION_TELL_DELEGATE(applicationDidBecomeActive, applicationDidBecomeActive:);
    post(UIApplicationDidBecomeActiveNotification);
}

void UIApplication::simulateMemoryWarning()
{
    assert(NSThread::isMainThread() && "memory warnings arrive on the main thread");
    UIAPPLICATION_TELL_DELEGATE(applicationDidReceiveMemoryWarning, applicationDidReceiveMemoryWarning:);
    post(UIApplicationDidReceiveMemoryWarningNotification);
}

void UIApplication::simulateLaunch(NSDictionary* launchOptions)
{
    assert(NSThread::isMainThread() && "the application launches on the main thread");
    m_state = UIApplicationStateInactive;
    if (Id<UIApplicationDelegate> delegate = this->delegate()) {
        if (delegate.object()->respondsToSelector(SELECTOR(application:willFinishLaunchingWithOptions:)))
            delegate->applicationWillFinishLaunchingWithOptions(this, launchOptions);
        if (delegate.object()->respondsToSelector(SELECTOR(application:didFinishLaunchingWithOptions:)))
            delegate->applicationDidFinishLaunchingWithOptions(this, launchOptions);
    }
    NSNotificationCenter::defaultCenter()->postNotificationName(UIApplicationDidFinishLaunchingNotification, this, launchOptions);
    simulateBecomeActive();
}

bool UIApplication::simulateOpenURL(NSURL* url, NSString* sourceApplication, NSObject* annotation)
{
    assert(NSThread::isMainThread() && "URLs arrive on the main thread");
    Id<UIApplicationDelegate> delegate = this->delegate();
    if (!delegate || !delegate.object()->respondsToSelector(SELECTOR(application:openURL:sourceApplication:annotation:)))
        return false;
    return delegate->applicationOpenURLSourceApplicationAnnotation(this, url, sourceApplication, annotation);
}

void UIApplication::simulateTerminate()
{
    assert(NSThread::isMainThread() && "the application terminates on the main thread");
    UIAPPLICATION_TELL_DELEGATE(applicationWillTerminate, applicationWillTerminate:);
    post(UIApplicationWillTerminateNotification);
}

void UIApplication::simulateBackgroundURLSessionEvents(NSString* identifier, std::function<void()> completionHandler)
{
    assert(NSThread::isMainThread() && "session events arrive on the main thread");
    Id<UIApplicationDelegate> delegate = this->delegate();
    if (delegate && delegate.object()->respondsToSelector(SELECTOR(application:handleEventsForBackgroundURLSession:completionHandler:)))
        delegate->applicationHandleEventsForBackgroundURLSessionCompletionHandler(this, identifier, std::move(completionHandler));
}

void UIApplication::simulateProtectedDataWillBecomeUnavailable()
{
    assert(NSThread::isMainThread() && "protected data changes on the main thread");
    m_protectedDataAvailable = false;
    UIAPPLICATION_TELL_DELEGATE(applicationProtectedDataWillBecomeUnavailable, applicationProtectedDataWillBecomeUnavailable:);
    post(UIApplicationProtectedDataWillBecomeUnavailable);
}

void UIApplication::simulateProtectedDataDidBecomeAvailable()
{
    assert(NSThread::isMainThread() && "protected data changes on the main thread");
    m_protectedDataAvailable = true;
    UIAPPLICATION_TELL_DELEGATE(applicationProtectedDataDidBecomeAvailable, applicationProtectedDataDidBecomeAvailable:);
    post(UIApplicationProtectedDataDidBecomeAvailable);
}

void UIApplication::simulateSignificantTimeChange()
{
    assert(NSThread::isMainThread() && "time changes arrive on the main thread");
    UIAPPLICATION_TELL_DELEGATE(applicationSignificantTimeChange, applicationSignificantTimeChange:);
    post(UIApplicationSignificantTimeChangeNotification);
}

void UIApplication::simulateSystemClockChange()
{
    NSNotificationCenter::defaultCenter()->postNotificationName(NSSystemClockDidChangeNotification, nullptr);
}

int UIApplicationMain(int, char**, NSString* principalClassName, NSString* delegateClassName)
{
    if (principalClassName) {
        Class principalClass = NSClassFromString(principalClassName);
        if (principalClass && principalClass->isSubclassOfClass(UIApplication::classObject()))
            principalClass->createInstance();
    }
    UIApplication* application = UIApplication::sharedApplication();
    Class delegateClass = delegateClassName ? NSClassFromString(delegateClassName) : nullptr;
    // The platform keeps the delegate it made.
    static Ref<NSObject>* const delegate = new Ref<NSObject>(delegateClass ? delegateClass->createInstance() : nullptr);
    application->setDelegate(Id<UIApplicationDelegate>(delegate->get()));
    application->simulateLaunch(nullptr);
    for (;;)
        NSRunLoop::mainRunLoop()->run();
}

bool UIApplication::sendAction(SEL action, NSObject* target, NSObject* sender, UIEvent* event)
{
    assert(NSThread::isMainThread() && "actions are sent on the main thread");
    if (!action)
        return false;
    if (target) {
        objc_msgSend(target, action, sender, event);
        return true;
    }
    Ref<UIResponder> responder = firstResponder();
    if (!responder)
        responder = Ref<UIResponder>(dyn_cast<UIResponder>(sender));
    for (; responder; responder = responder->nextResponder()) {
        if (responder->respondsToSelector(action)) {
            objc_msgSend(responder.get(), action, sender, event);
            return true;
        }
    }
    return false;
}

void UIApplication::sendEvent(UIEvent* event)
{
    assert(NSThread::isMainThread() && "events arrive on the main thread");
    if (!event)
        return;
    Ref<UIEvent> protectedEvent(event);
    if (event->type() == UIEventTypeTouches) {
        std::vector<Ref<UIWindow>> windows;
        for (const auto& touch : event->touchList()) {
            Ref<UIWindow> window(touch->window());
            if (window && std::find(windows.begin(), windows.end(), window) == windows.end())
                windows.push_back(window);
        }
        for (const auto& window : windows)
            window->sendEvent(event);
        return;
    }
    if (event->type() != UIEventTypeMotion)
        return;
    Ref<UIResponder> target = firstResponder();
    if (!target)
        target = keyWindow();
    if (!target)
        return;
    switch (event->motionPhase()) {
    case UIEvent::MotionPhase::Began:
        target->motionBegan(event->subtype(), event);
        return;
    case UIEvent::MotionPhase::Ended:
        target->motionEnded(event->subtype(), event);
        return;
    case UIEvent::MotionPhase::Cancelled:
        target->motionCancelled(event->subtype(), event);
        return;
    }
}

static void collectScrollsToTop(UIView* view, std::vector<Ref<UIScrollView>>& found)
{
    if (view->isHidden())
        return;
    if (auto* scrollView = dyn_cast<UIScrollView>(view); scrollView && scrollView->scrollsToTop())
        found.emplace_back(scrollView);
    for (const auto& subview : view->subviews())
        collectScrollsToTop(subview.get(), found);
}

void UIApplication::simulateStatusBarTap()
{
    Ref<UIWindow> window = keyWindow();
    if (!window)
        return;
    std::vector<Ref<UIScrollView>> found;
    collectScrollsToTop(window.get(), found);
    if (found.size() == 1)
        found.front()->scrollToTop();
}

CFRunLoopMode UIApplication::eventRunLoopMode() const
{
    return m_tracking > 0 ? CFRunLoopMode(UITrackingRunLoopMode) : CFRunLoopMode(kCFRunLoopDefaultMode);
}

void UIApplication::resetForTesting()
{
    m_protectedDataAvailable = true;
    m_tracking = 0;
    m_state = UIApplicationStateActive;
    m_keyWindow = nullptr;
    m_firstResponder = nullptr;
    m_statusBarHidden = false;
    {
        Locker locker { m_backgroundTaskLock };
        m_backgroundTasks.clear();
        m_backgroundTaskNames.clear();
    }
    m_openedURLs.clear();
    m_networkActivityIndicatorVisible = false;
    m_delegate = nullptr;
}
