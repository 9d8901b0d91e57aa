// NSPathUtilities.cpp
#include <Foundation/NSPathUtilities.h>

#include "ServicesInternal.h"

#include <Foundation/NSArray.h>

#include <vector>

namespace {

// Where each directory lives inside the container (the user domain).
std::vector<const char*> subpathsOfDirectory(NSSearchPathDirectory directory)
{
    switch (directory) {
    case NSApplicationDirectory:
        return { "Applications" };
    case NSDemoApplicationDirectory:
        return { "Applications/Demos" };
    case NSDeveloperApplicationDirectory:
        return { "Developer/Applications" };
    case NSAdminApplicationDirectory:
        return { "Applications/Utilities" };
    case NSLibraryDirectory:
        return { "Library" };
    case NSDeveloperDirectory:
        return { "Developer" };
    case NSDocumentationDirectory:
        return { "Library/Documentation" };
    case NSDocumentDirectory:
        return { "Documents" };
    case NSAutosavedInformationDirectory:
        return { "Library/Autosave Information" };
    case NSDesktopDirectory:
        return { "Desktop" };
    case NSCachesDirectory:
        return { "Library/Caches" };
    case NSApplicationSupportDirectory:
        return { "Library/Application Support" };
    case NSDownloadsDirectory:
        return { "Downloads" };
    case NSInputMethodsDirectory:
        return { "Library/Input Methods" };
    case NSMoviesDirectory:
        return { "Movies" };
    case NSMusicDirectory:
        return { "Music" };
    case NSPicturesDirectory:
        return { "Pictures" };
    case NSSharedPublicDirectory:
        return { "Public" };
    case NSPreferencePanesDirectory:
        return { "Library/PreferencePanes" };
    case NSAllApplicationsDirectory:
        return { "Applications", "Applications/Utilities", "Developer/Applications", "Applications/Demos" };
    case NSAllLibrariesDirectory:
        return { "Library", "Developer" };
    case NSUserDirectory:
    case NSCoreServiceDirectory:
    case NSPrinterDescriptionDirectory:
    case NSItemReplacementDirectory:
        break;
    }
    return {};
}

}

Ref<NSArray> NSSearchPathForDirectoriesInDomains(NSSearchPathDirectory directory, NSSearchPathDomainMask domainMask, bool expandTilde)
{
    Ref<NSMutableArray> paths = make<NSMutableArray>();
    if (!(domainMask & NSUserDomainMask))
        return paths;
    std::string home = expandTilde ? services::preparedContainerPath() : std::string("~");
    for (const char* subpath : subpathsOfDirectory(directory)) {
        if (Ref<NSString> path = NSString::stringWithUTF8String(home + "/" + subpath))
            paths->addObject(path);
    }
    return paths;
}

Ref<NSString> NSHomeDirectory()
{
    return NSString::stringWithUTF8String(services::preparedContainerPath());
}

Ref<NSString> NSTemporaryDirectory()
{
    return NSString::stringWithUTF8String(services::preparedContainerPath() + "/tmp/");
}
