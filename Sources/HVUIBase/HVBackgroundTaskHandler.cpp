#include <HVUIBase/HVBackgroundTaskHandler.h>

#include <HVBase/HVAssert.h>
#include <HVBase/HVKeychainServices.h>
#include <HVBase/HVQueuePerformer.h>

#include <dispatch/dispatch.h>

#include <limits>

OBJC_REGISTER_CLASS(HVBackgroundTaskHandler)

HVBackgroundTaskHandler::HVBackgroundTaskHandler(UIApplication* application, const Id<HVPerforming>& serialQueuePerformer)
    : m_performer(serialQueuePerformer)
    , m_application(application)
{
}

HVBackgroundTaskHandler* HVBackgroundTaskHandler::sharedInstance()
{
    static HVBackgroundTaskHandler* const shared = [] {
        Ref<NSString> label = NSString::stringWithFormat("%@.HVBackgroundTaskHandler", HVReverseDomainPrefix);
        Ref<dispatch_queue_s> queue = dispatch_queue_create(label->UTF8String(), DISPATCH_QUEUE_SERIAL);
        Ref<HVQueuePerformer> performer = HVQueuePerformer::queuePerformerWithQueue(queue.get());
        return make<HVBackgroundTaskHandler>(UIApplication::sharedApplication(), Id<HVPerforming>(performer)).leakRef();
    }();
    return shared;
}

void HVBackgroundTaskHandler::runOnQueueUnlessInBackground(std::function<void()> block)
{
    // In the background the process may be suspended any moment: the
    // application must hear of the task now.
    if (m_application->applicationState() == UIApplicationStateBackground) {
        block();
        return;
    }
    m_performer->performBlock(std::move(block));
}

HVBackgroundTaskID HVBackgroundTaskHandler::beginBackgroundTaskWithName(NSString* name, std::function<void()> expirationHandler)
{
    HVAssert(name, "The task name should not be nil");
    HVBackgroundTaskID taskID;
    {
        Locker locker { m_lock };
        if (m_lastTaskID == std::numeric_limits<HVBackgroundTaskID>::max())
            m_lastTaskID = 0;
        taskID = ++m_lastTaskID;
        if (m_tasks.contains(taskID)) {
            locker.unlock();
            HVFailAssert("Background task id already used");
            return 0;
        }
        m_tasks.emplace(taskID, std::nullopt);
    }
    Ref<NSString> taskName = name ? name->copy() : nullptr;
    Ref<HVBackgroundTaskHandler> protectedThis(this);
    runOnQueueUnlessInBackground([protectedThis, taskID, taskName, handler = std::move(expirationHandler)]() mutable {
        protectedThis->beginApplicationTask(taskID, taskName.get(), std::move(handler));
    });
    return taskID;
}

void HVBackgroundTaskHandler::beginApplicationTask(HVBackgroundTaskID taskID, NSString* name, std::function<void()> expirationHandler)
{
    UIBackgroundTaskIdentifier identifier = m_application->beginBackgroundTaskWithName(name, std::move(expirationHandler));
    Locker locker { m_lock };
    auto task = m_tasks.find(taskID);
    if (task != m_tasks.end()) {
        task->second = identifier;
        return;
    }
    // Ended before it began.
    locker.unlock();
    m_application->endBackgroundTask(identifier);
}

void HVBackgroundTaskHandler::endBackgroundTask(HVBackgroundTaskID taskID)
{
    UIBackgroundTaskIdentifier identifier = UIBackgroundTaskInvalid;
    {
        Locker locker { m_lock };
        auto task = m_tasks.find(taskID);
        if (task == m_tasks.end())
            return;
        if (task->second)
            identifier = *task->second;
        // The entry goes either way, so that a second end of the id ends
        // nothing.
        m_tasks.erase(task);
    }
    if (identifier == UIBackgroundTaskInvalid)
        return;
    Ref<UIApplication> application = m_application;
    runOnQueueUnlessInBackground([application, identifier] { application->endBackgroundTask(identifier); });
}

void HVBackgroundTaskHandler::waitForBackgroundTask(std::function<void()> block, const Id<HVPerforming>& performer)
{
    m_performer->performBlock([block = std::move(block), performer]() mutable { performer->performBlock(std::move(block)); });
}

void HVBackgroundTaskHandler::setLastTaskIDForTesting(HVBackgroundTaskID taskID)
{
    Locker locker { m_lock };
    m_lastTaskID = taskID;
}
