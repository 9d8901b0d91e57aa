// HVCrashCounter.h: four counts of how earlier processes ended, kept in
// preferences. Main thread.
#pragma once

#include <Foundation/NSString.h>

#include <cstdint>

class HVPreferences;

class HVCrashCounter : public NSObject {
    OBJC_CLASS(HVCrashCounter, NSObject)
public:
    // Over the app preferences.
    HVCrashCounter();
    explicit HVCrashCounter(HVPreferences* preferences);

    uint32_t startupTimeoutCount() const;
    void setStartupTimeoutCount(uint32_t count);
    uint32_t startupCrashCount() const;
    void setStartupCrashCount(uint32_t count);
    uint32_t foregroundCrashCount() const;
    void setForegroundCrashCount(uint32_t count);
    uint32_t backgroundCrashCount() const;
    void setBackgroundCrashCount(uint32_t count);

    // Writes the preferences out.
    void synchronize();

private:
    uint32_t count(NSString* key) const;
    void setCount(uint32_t count, NSString* key);

    const Ref<HVPreferences> m_preferences;
};
