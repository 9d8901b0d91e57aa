// HVBaseLifecycleManager.h: drives an application through five start-up
// stages with pluggable controllers (a synchronous start-up, a first
// asynchronous stage, the synchronous start of the main application, a
// second asynchronous stage, completion), tells a listener of each, and
// holds back URL openings until the main application has started: the
// earliest one queued is handed on then, later ones are dropped.
// Main thread.
#pragma once

#include <UIKit/UIApplication.h>

#include <ObjC/Id.h>

#include <vector>

class HVOpenURLMethodArguments;
class HVBaseLifecycleAsyncStartupControlling;

class HVBaseLifecycleSyncStartupControlling {
    OBJC_PROTOCOL(HVBaseLifecycleSyncStartupControlling, NSObjectProtocol)
public:
    virtual ~HVBaseLifecycleSyncStartupControlling() = default;
    virtual void performSynchronousStartupWithApplication(UIApplication* application, NSDictionary* launchOptions, UIApplicationState state) = 0;
};

class HVBaseLifecycleAsyncStartupControllingDelegate {
    OBJC_PROTOCOL(HVBaseLifecycleAsyncStartupControllingDelegate, NSObjectProtocol)
public:
    virtual ~HVBaseLifecycleAsyncStartupControllingDelegate() = default;
    virtual void asyncStartupControllerDidFinish(HVBaseLifecycleAsyncStartupControlling* controller, UIApplication* application, NSDictionary* launchOptions,
        UIApplicationState state)
        = 0;
};

class HVBaseLifecycleAsyncStartupControlling {
    OBJC_PROTOCOL(HVBaseLifecycleAsyncStartupControlling, NSObjectProtocol)
public:
    virtual ~HVBaseLifecycleAsyncStartupControlling() = default;
    // Tells its delegate when the work is done.
    virtual void performAsynchronousStartupWithApplication(UIApplication* application, NSDictionary* launchOptions, UIApplicationState state) = 0;
    virtual void setDelegate(const Id<HVBaseLifecycleAsyncStartupControllingDelegate>& delegate) = 0;
};

class HVBaseLifecycleListener {
    OBJC_PROTOCOL(HVBaseLifecycleListener, NSObjectProtocol)
public:
    virtual ~HVBaseLifecycleListener() = default;
    virtual void enteredSyncStartup() = 0;
    virtual void enteredAsyncStartupStage1() = 0;
    virtual void enteredMainAppStartup() = 0;
    virtual void enteredAsyncStartupStage2() = 0;
    virtual void enteredStartupComplete() = 0;
};

class HVApplicationURLOpening {
    OBJC_PROTOCOL(HVApplicationURLOpening, NSObjectProtocol)
public:
    virtual ~HVApplicationURLOpening() = default;
    virtual bool appDelegateApplicationOpenURL(const Id<UIApplicationDelegate>& appDelegate, UIApplication* application, NSURL* url,
        NSString* sourceApplication, NSObject* annotation)
        = 0;
};

// The main application's controller.
class HVBaseLifecycleMainAppControlling : public HVBaseLifecycleSyncStartupControlling, public HVApplicationURLOpening {
    OBJC_PROTOCOL(HVBaseLifecycleMainAppControlling, HVBaseLifecycleSyncStartupControlling, HVApplicationURLOpening)
};

class HVBaseLifecycleManager : public NSObject, public HVBaseLifecycleAsyncStartupControllingDelegate, public HVApplicationURLOpening {
    OBJC_CLASS(HVBaseLifecycleManager, NSObject, HVBaseLifecycleAsyncStartupControllingDelegate, HVApplicationURLOpening)
public:
    enum State : NSUInteger { SyncStartup, AsyncStartupStage1, MainAppStartup, AsyncStartupStage2, StartupComplete };

    HVBaseLifecycleManager(const Id<HVBaseLifecycleSyncStartupControlling>& syncStartupController,
        const Id<HVBaseLifecycleAsyncStartupControlling>& asyncStartupStage1Controller, const Id<HVBaseLifecycleMainAppControlling>& mainAppController,
        const Id<HVBaseLifecycleAsyncStartupControlling>& asyncStartupStage2Controller, const Id<HVBaseLifecycleListener>& listener);
    ~HVBaseLifecycleManager() override;

    // Enters the synchronous start-up, then the first asynchronous stage.
    bool appDelegateApplicationDidFinishLaunchingWithOptions(const Id<UIApplicationDelegate>& appDelegate, UIApplication* application, NSDictionary* launchOptions);
    // Forwarded once the main application has started, queued before; YES.
    bool appDelegateApplicationOpenURL(const Id<UIApplicationDelegate>& appDelegate, UIApplication* application, NSURL* url, NSString* sourceApplication,
        NSObject* annotation) override;
    void asyncStartupControllerDidFinish(HVBaseLifecycleAsyncStartupControlling* controller, UIApplication* application, NSDictionary* launchOptions,
        UIApplicationState state) override;

    State state() const { return m_state; }

private:
    void enter(State state, UIApplication* application, NSDictionary* launchOptions);

    State m_state { SyncStartup };
    const Id<HVBaseLifecycleSyncStartupControlling> m_syncStartupController;
    const Id<HVBaseLifecycleAsyncStartupControlling> m_asyncStartupStage1Controller;
    const Id<HVBaseLifecycleMainAppControlling> m_mainAppController;
    const Id<HVBaseLifecycleAsyncStartupControlling> m_asyncStartupStage2Controller;
    const Id<HVBaseLifecycleListener> m_listener;
    std::vector<Ref<HVOpenURLMethodArguments>> m_URLsToOpen;
};
