// HVUserSession.h: the user session as the foundation utilities see it:
// its API session store (who is signed in) and the signed-in user's
// preferences. Any thread.
#pragma once

#include <Foundation/NSString.h>
#include <ObjC/Lock.h>

class HVAPISessionStore;
class HVPreferences;

class HVUserSession : public NSObject {
    OBJC_CLASS(HVUserSession, NSObject)
public:
    HVUserSession();
    ~HVUserSession() override;

    HVAPISessionStore* apiSessionStore() const { return m_apiSessionStore.get(); }
    // Whether the store has a signed-in user id of non-zero length.
    bool hasUser() const;
    // The signed-in user's preferences, made on first use for each user and
    // kept while that user stays signed in; nil without a user.
    Ref<HVPreferences> sessionPreferences() EXCLUDES(m_lock);

private:
    Ref<HVAPISessionStore> m_apiSessionStore;
    Lock m_lock;
    Ref<HVPreferences> m_preferences GUARDED_BY(m_lock);
};
