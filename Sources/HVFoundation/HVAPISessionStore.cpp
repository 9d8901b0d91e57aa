#include <HVFoundation/HVAPISessionStore.h>

OBJC_REGISTER_CLASS(HVAPISessionStore)

Ref<NSString> HVAPISessionStore::userID() const
{
    Locker locker { m_lock };
    return m_userID;
}

void HVAPISessionStore::setUserID(NSString* userID)
{
    Ref<NSString> copy = userID ? NSString::stringWithString(userID) : nullptr;
    Locker locker { m_lock };
    m_userID = std::move(copy);
}
