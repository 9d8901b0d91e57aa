// HVAPISessionStore.h: the session's API credentials; here only the
// signed-in user's id, which tells whether the session has a user. Any
// thread.
#pragma once

#include <Foundation/NSString.h>

#include <mutex>

class HVAPISessionStore : public NSObject {
    OBJC_CLASS(HVAPISessionStore, NSObject)
public:
    HVAPISessionStore() = default;

    // The signed-in user's id; nil when signed out. Copied.
    Ref<NSString> userID() const;
    void setUserID(NSString* userID);

private:
    mutable std::mutex m_lock;
    Ref<NSString> m_userID;
};
