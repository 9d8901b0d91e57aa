// HVBackgroundTaskHandler.h: the process's named background tasks.
//
// Hands out its own ids (1 to 4294967295, then 1 again) and maps them to
// the application's task identifiers. Beginning and ending the
// application's tasks runs on one serial performer, so that no caller
// waits on the application and an id may be ended before its task has
// begun; while the application is in the background they run at once on
// the caller's thread. Any thread.
#pragma once

#include <Foundation/NSString.h>
#include <ObjC/Id.h>
#include <ObjC/Lock.h>
#include <UIKit/UIApplication.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

class HVPerforming;

using HVBackgroundTaskID = uint32_t;

class HVBackgroundTaskHandler : public NSObject {
    OBJC_CLASS(HVBackgroundTaskHandler, NSObject)
public:
    HVBackgroundTaskHandler(UIApplication* application, const Id<HVPerforming>& serialQueuePerformer);

    // Over the shared application and a serial queue of its own.
    static HVBackgroundTaskHandler* sharedInstance();

    // 0 when no id could be reserved.
    HVBackgroundTaskID beginBackgroundTaskWithName(NSString* name, std::function<void()> expirationHandler) EXCLUDES(m_lock);
    // Ends the application's task once it has begun; an unknown id does
    // nothing.
    void endBackgroundTask(HVBackgroundTaskID taskID) EXCLUDES(m_lock);
    // Hands the block to the performer after every begin and end queued
    // before this call has run.
    void waitForBackgroundTask(std::function<void()> block, const Id<HVPerforming>& performer);

    void setLastTaskIDForTesting(HVBackgroundTaskID taskID) EXCLUDES(m_lock);

private:
    void beginApplicationTask(HVBackgroundTaskID taskID, NSString* name, std::function<void()> expirationHandler) EXCLUDES(m_lock);
    void runOnQueueUnlessInBackground(std::function<void()> block);

    const Id<HVPerforming> m_performer;
    Lock m_lock;
    HVBackgroundTaskID m_lastTaskID GUARDED_BY(m_lock) { 0 };
    // nullopt while the application's task has not begun.
    std::map<HVBackgroundTaskID, std::optional<UIBackgroundTaskIdentifier>> m_tasks GUARDED_BY(m_lock);
    const Ref<UIApplication> m_application;
};
