// HVUserPreferences.h: the signed-in user's preferences, a domain named by
// the user's id. The user session makes and registers them at sign-in and
// drops them at sign-out without clearing them. Any thread.
#pragma once

#include <HVFoundation/HVPreferences.h>

class HVUserPreferences : public HVPreferences {
    OBJC_CLASS(HVUserPreferences, HVPreferences)
public:
    explicit HVUserPreferences(NSString* ID) : HVPreferences(ID) { }

    // YES only when "employee" holds a true number; NO removes the key.
    bool isEmployee() const;
    void setEmployee(bool employee);
};
