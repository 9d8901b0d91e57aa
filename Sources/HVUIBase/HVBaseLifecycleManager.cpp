#include <HVUIBase/HVBaseLifecycleManager.h>

#include <HVUIBase/HVOpenURLMethodArguments.h>

#include <Foundation/NSURL.h>

OBJC_REGISTER_CLASS(HVBaseLifecycleManager)

HVBaseLifecycleManager::HVBaseLifecycleManager(const Id<HVBaseLifecycleSyncStartupControlling>& syncStartupController,
    const Id<HVBaseLifecycleAsyncStartupControlling>& asyncStartupStage1Controller, const Id<HVBaseLifecycleMainAppControlling>& mainAppController,
    const Id<HVBaseLifecycleAsyncStartupControlling>& asyncStartupStage2Controller, const Id<HVBaseLifecycleListener>& listener)
    : m_syncStartupController(syncStartupController)
    , m_asyncStartupStage1Controller(asyncStartupStage1Controller)
    , m_mainAppController(mainAppController)
    , m_asyncStartupStage2Controller(asyncStartupStage2Controller)
    , m_listener(listener)
{
    for (const Id<HVBaseLifecycleAsyncStartupControlling>* controller : { &m_asyncStartupStage1Controller, &m_asyncStartupStage2Controller }) {
        if (*controller)
            (*controller)->setDelegate(Id<HVBaseLifecycleAsyncStartupControllingDelegate>(this));
    }
}

HVBaseLifecycleManager::~HVBaseLifecycleManager()
{
    for (const Id<HVBaseLifecycleAsyncStartupControlling>* controller : { &m_asyncStartupStage1Controller, &m_asyncStartupStage2Controller }) {
        if (*controller)
            (*controller)->setDelegate(nullptr);
    }
}

void HVBaseLifecycleManager::enter(State state, UIApplication* application, NSDictionary* launchOptions)
{
    m_state = state;
    UIApplicationState applicationState = application->applicationState();
    switch (state) {
    case SyncStartup:
        if (m_listener)
            m_listener->enteredSyncStartup();
        if (m_syncStartupController)
            m_syncStartupController->performSynchronousStartupWithApplication(application, launchOptions, applicationState);
        break;
    case AsyncStartupStage1:
        if (m_listener)
            m_listener->enteredAsyncStartupStage1();
        if (m_asyncStartupStage1Controller)
            m_asyncStartupStage1Controller->performAsynchronousStartupWithApplication(application, launchOptions, applicationState);
        break;
    case MainAppStartup: {
        if (m_listener)
            m_listener->enteredMainAppStartup();
        if (!m_mainAppController)
            break;
        m_mainAppController->performSynchronousStartupWithApplication(application, launchOptions, applicationState);
        std::vector<Ref<HVOpenURLMethodArguments>> queued = std::move(m_URLsToOpen);
        m_URLsToOpen.clear();
        if (!queued.empty()) {
            HVOpenURLMethodArguments* earliest = queued.front().get();
            m_mainAppController->appDelegateApplicationOpenURL(earliest->appDelegate(), earliest->application(), earliest->url(), earliest->sourceApplication(),
                earliest->annotation());
        }
        break;
    }
    case AsyncStartupStage2:
        if (m_listener)
            m_listener->enteredAsyncStartupStage2();
        if (m_asyncStartupStage2Controller)
            m_asyncStartupStage2Controller->performAsynchronousStartupWithApplication(application, launchOptions, applicationState);
        break;
    case StartupComplete:
        if (m_listener)
            m_listener->enteredStartupComplete();
        break;
    }
}

bool HVBaseLifecycleManager::appDelegateApplicationDidFinishLaunchingWithOptions(const Id<UIApplicationDelegate>&, UIApplication* application, NSDictionary* launchOptions)
{
    Ref<HVBaseLifecycleManager> protectedThis(this);
    enter(SyncStartup, application, launchOptions);
    enter(AsyncStartupStage1, application, launchOptions);
    return true;
}

void HVBaseLifecycleManager::asyncStartupControllerDidFinish(HVBaseLifecycleAsyncStartupControlling* controller, UIApplication* application,
    NSDictionary* launchOptions, UIApplicationState)
{
    Ref<HVBaseLifecycleManager> protectedThis(this);
    if (m_asyncStartupStage1Controller && controller == m_asyncStartupStage1Controller.get()) {
        enter(MainAppStartup, application, launchOptions);
        enter(AsyncStartupStage2, application, launchOptions);
        return;
    }
    if (m_asyncStartupStage2Controller && controller == m_asyncStartupStage2Controller.get())
        enter(StartupComplete, application, launchOptions);
}

bool HVBaseLifecycleManager::appDelegateApplicationOpenURL(const Id<UIApplicationDelegate>& appDelegate, UIApplication* application, NSURL* url,
    NSString* sourceApplication, NSObject* annotation)
{
    if (m_state >= AsyncStartupStage2) {
        if (m_mainAppController)
            m_mainAppController->appDelegateApplicationOpenURL(appDelegate, application, url, sourceApplication, annotation);
        return true;
    }
    m_URLsToOpen.push_back(make<HVOpenURLMethodArguments>(application, appDelegate, url, sourceApplication, annotation));
    return true;
}
