#include <HVFoundation/HVUserSession.h>

#include <HVFoundation/HVAPISessionStore.h>
#include <HVFoundation/HVPreferences.h>

#include <cctype>
#include <cstdio>
#include <string>

OBJC_REGISTER_CLASS(HVUserSession)

// The user id names a preferences file, so anything but plain name
// characters is escaped.
static Ref<NSString> preferencesDomainForUser(NSString* userID)
{
    std::string domain = "HVUserPreferences.";
    for (unsigned char c : userID->utf8()) {
        if (std::isalnum(c) || c == '-' || c == '_') {
            domain += char(c);
            continue;
        }
        char escaped[4];
        snprintf(escaped, sizeof escaped, "%%%02X", c);
        domain += escaped;
    }
    return NSString::stringWithUTF8String(domain);
}

HVUserSession::HVUserSession()
    : m_apiSessionStore(make<HVAPISessionStore>())
{
}

HVUserSession::~HVUserSession() = default;

bool HVUserSession::hasUser() const
{
    Ref<NSString> userID = m_apiSessionStore->userID();
    return userID && userID->length() > 0;
}

Ref<HVPreferences> HVUserSession::sessionPreferences()
{
    Ref<NSString> userID = m_apiSessionStore->userID();
    if (!userID || !userID->length())
        return nullptr;
    Ref<NSString> domain = preferencesDomainForUser(userID.get());
    Locker locker { m_lock };
    if (!m_preferences || !m_preferences->ID()->isEqualToString(domain.get()))
        m_preferences = make<HVPreferences>(domain.get());
    return m_preferences;
}
