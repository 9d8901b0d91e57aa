#include <UIKit/PlatformSettings.h>

#include <CoreFoundation/CFBase.h>

#include <cstdio>

static void writeSystemVersion(char* buffer, size_t size)
{
    std::snprintf(buffer, size, "%s", PlatformSettings::current().systemVersion.c_str());
}

PlatformSettings& PlatformSettings::current()
{
    // Core Foundation's version number follows the system version.
    static PlatformSettings* const settings = [] {
        CFSetSystemVersionProvider(writeSystemVersion);
        return new PlatformSettings;
    }();
    return *settings;
}
