// HVBackgroundURLSessionManager.h: the completion handlers the platform
// gives the application for its background URL sessions, kept by session
// identifier until the session's owner has handled the events. Any thread.
#pragma once

#include <Foundation/NSString.h>
#include <ObjC/Lock.h>

#include <functional>
#include <map>
#include <string>

class HVBackgroundURLSessionManager : public NSObject {
    OBJC_CLASS(HVBackgroundURLSessionManager, NSObject)
public:
    static HVBackgroundURLSessionManager* sharedInstance();

    // A second handler for an identifier is reported and replaces the first.
    void setCompletionHandlerForIdentifier(NSString* identifier, std::function<void()> completionHandler) EXCLUDES(m_lock);
    // Runs the identifier's handler on the main queue (it stays stored);
    // NO when there is none.
    bool triggerCompletionForIdentifier(NSString* identifier) EXCLUDES(m_lock);
    void clearCompletionHandlerForIdentifier(NSString* identifier) EXCLUDES(m_lock);

private:
    Lock m_lock;
    std::map<std::string, std::function<void()>> m_handlers GUARDED_BY(m_lock);
};
