// HVAPISessionStore.h: the session's API credentials; here only the
// signed-in user's id, which tells whether the session has a user. Any
// thread.
#pragma once

#include <Foundation/NSString.h>

#include <ObjC/Lock.h>

class HVAPISessionStore : public NSObject {
    OBJC_CLASS(HVAPISessionStore, NSObject)
public:
    HVAPISessionStore() = default;

    // The signed-in user's id; nil when signed out. Copied.
    Ref<NSString> userID() const EXCLUDES(m_lock);
    void setUserID(NSString* userID) EXCLUDES(m_lock);

private:
    mutable Lock m_lock;
    Ref<NSString> m_userID GUARDED_BY(m_lock);
};
