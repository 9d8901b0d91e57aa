#include <UIKit/PlatformSettings.h>

PlatformSettings& PlatformSettings::current()
{
    static PlatformSettings* const settings = new PlatformSettings;
    return *settings;
}
