// HVAnalytics+HVUIBase.h: the application object's analytics events.
// Any thread.
#pragma once

#include <cstdint>

class HVAnalytics;
class NSString;
class NSURL;

namespace hv {

// "open_url" in the module, with "objectType" "url" and "objectID" the
// URL's absolute string; nothing for a nil URL.
void logOpenURL(HVAnalytics* analytics, NSURL* url, NSString* module);
// "crash_counts" in the module "app" with the four counts and whether safe
// mode was entered.
void logStartupTimeoutCount(HVAnalytics* analytics, uint32_t startupTimeoutCount, uint32_t startupCrashCount, uint32_t foregroundCrashCount,
    uint32_t backgroundCrashCount, bool didEnterSafeMode);

}
