#include <HVUIBase/HVAnalytics+HVUIBase.h>

#include <HVAnalytics/HVAnalytics.h>

#include <Foundation/NSDictionary.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSURL.h>

namespace hv {

void logOpenURL(HVAnalytics* analytics, NSURL* url, NSString* module)
{
    if (!analytics || !url)
        return;
    Ref<NSDictionary> extra = NSDictionary::dictionaryWithKeysAndObjects({ { NSSTR("objectType"), NSSTR("url") }, { NSSTR("objectID"), url->absoluteString().get() } });
    analytics->logEvent(NSSTR("open_url"), module, extra.get());
}

void logStartupTimeoutCount(HVAnalytics* analytics, uint32_t startupTimeoutCount, uint32_t startupCrashCount, uint32_t foregroundCrashCount,
    uint32_t backgroundCrashCount, bool didEnterSafeMode)
{
    if (!analytics)
        return;
    Ref<NSDictionary> extra = NSDictionary::dictionaryWithKeysAndObjects({
        { NSSTR("startup_timeout_count"), NSNumber::numberWithUnsignedInt(startupTimeoutCount).get() },
        { NSSTR("startup_crash_count"), NSNumber::numberWithUnsignedInt(startupCrashCount).get() },
        { NSSTR("foreground_crash_count"), NSNumber::numberWithUnsignedInt(foregroundCrashCount).get() },
        { NSSTR("background_crash_count"), NSNumber::numberWithUnsignedInt(backgroundCrashCount).get() },
        { NSSTR("did_enter_safe_mode"), NSNumber::numberWithBool(didEnterSafeMode).get() },
    });
    analytics->logEvent(NSSTR("crash_counts"), NSSTR("app"), extra.get());
}

}
