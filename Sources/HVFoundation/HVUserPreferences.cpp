#include <HVFoundation/HVUserPreferences.h>

OBJC_REGISTER_CLASS(HVUserPreferences)

bool HVUserPreferences::isEmployee() const
{
    return boolForKey(NSSTR("employee"));
}

void HVUserPreferences::setEmployee(bool employee)
{
    HVPreferencesSetBoolOrRemove(this, NSSTR("employee"), employee, false);
}
