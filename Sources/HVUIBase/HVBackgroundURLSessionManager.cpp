#include <HVUIBase/HVBackgroundURLSessionManager.h>

#include <HVBase/HVAssert.h>

#include <dispatch/dispatch.h>

OBJC_REGISTER_CLASS(HVBackgroundURLSessionManager)

HVBackgroundURLSessionManager* HVBackgroundURLSessionManager::sharedInstance()
{
    static HVBackgroundURLSessionManager* const shared = make<HVBackgroundURLSessionManager>().leakRef();
    return shared;
}

void HVBackgroundURLSessionManager::setCompletionHandlerForIdentifier(NSString* identifier, std::function<void()> completionHandler)
{
    if (!identifier) {
        HVFailAssert("Expected identifier");
        return;
    }
    bool wasSet;
    {
        Locker locker { m_lock };
        wasSet = m_handlers.contains(identifier->utf8());
        m_handlers[identifier->utf8()] = std::move(completionHandler);
    }
    if (wasSet)
        HVFailAssert("A completion handler for identifier %@ is already set", identifier);
}

bool HVBackgroundURLSessionManager::triggerCompletionForIdentifier(NSString* identifier)
{
    if (!identifier) {
        HVFailAssert("Expected identifier");
        return false;
    }
    std::function<void()> handler;
    {
        Locker locker { m_lock };
        auto entry = m_handlers.find(identifier->utf8());
        if (entry == m_handlers.end())
            return false;
        handler = entry->second;
    }
    dispatch_async(dispatch_get_main_queue(), [handler = std::move(handler)] {
        if (handler)
            handler();
    });
    return true;
}

void HVBackgroundURLSessionManager::clearCompletionHandlerForIdentifier(NSString* identifier)
{
    if (!identifier) {
        HVFailAssert("Expected identifier");
        return;
    }
    bool wasSet;
    {
        Locker locker { m_lock };
        wasSet = m_handlers.erase(identifier->utf8());
    }
    if (!wasSet)
        HVFailAssert("A completion handler for identifier %@ was never set", identifier);
}
