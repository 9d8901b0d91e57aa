#include <UIKit/UIApplication.h>

#include <UIKit/UIScrollView.h>
#include <UIKit/UITouch.h>
#include <UIKit/UIViewController.h>
#include <UIKit/UIWindow.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSNotificationCenter.h>
#include <Foundation/NSThread.h>
#include <Foundation/NSURL.h>

#include <algorithm>
#include <cassert>

NSString* const UIApplicationDidEnterBackgroundNotification = NSString::constantString("UIApplicationDidEnterBackgroundNotification");
NSString* const UIApplicationWillEnterForegroundNotification = NSString::constantString("UIApplicationWillEnterForegroundNotification");
NSString* const UIApplicationDidBecomeActiveNotification = NSString::constantString("UIApplicationDidBecomeActiveNotification");
NSString* const UIApplicationWillResignActiveNotification = NSString::constantString("UIApplicationWillResignActiveNotification");
NSString* const UIApplicationDidReceiveMemoryWarningNotification = NSString::constantString("UIApplicationDidReceiveMemoryWarningNotification");
NSString* const UIApplicationWillTerminateNotification = NSString::constantString("UIApplicationWillTerminateNotification");

OBJC_REGISTER_CLASS(UIApplication)

UIApplication* UIApplication::sharedApplication()
{
    static UIApplication* const application = make<UIApplication>().leakRef();
    return application;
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
    m_tracking = 0;
    m_state = UIApplicationStateActive;
    m_keyWindow = nullptr;
    m_firstResponder = nullptr;
    m_statusBarHidden = false;
    {
        Locker locker { m_backgroundTaskLock };
        m_backgroundTasks.clear();
    }
    m_networkActivityIndicatorVisible = false;
    m_delegate = nullptr;
}
