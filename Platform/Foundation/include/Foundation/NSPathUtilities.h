// NSPathUtilities.h: the application's standard directories.
//
// Everything lives in the application container, one directory chosen by the
// environment variable TRELLION_CONTAINER (read each time it is needed), by
// default $XDG_DATA_HOME/Trellion/Container or
// ~/.local/share/Trellion/Container. Its Documents, Library/Caches,
// Library/Preferences and tmp subdirectories are created on first use.
#pragma once

#include <Foundation/NSString.h>

class NSArray;

enum NSSearchPathDirectory : NSUInteger {
    NSApplicationDirectory = 1,
    NSDemoApplicationDirectory = 2,
    NSDeveloperApplicationDirectory = 3,
    NSAdminApplicationDirectory = 4,
    NSLibraryDirectory = 5,
    NSDeveloperDirectory = 6,
    NSUserDirectory = 7,
    NSDocumentationDirectory = 8,
    NSDocumentDirectory = 9,
    NSCoreServiceDirectory = 10,
    NSAutosavedInformationDirectory = 11,
    NSDesktopDirectory = 12,
    NSCachesDirectory = 13,
    NSApplicationSupportDirectory = 14,
    NSDownloadsDirectory = 15,
    NSInputMethodsDirectory = 16,
    NSMoviesDirectory = 17,
    NSMusicDirectory = 18,
    NSPicturesDirectory = 19,
    NSPrinterDescriptionDirectory = 20,
    NSSharedPublicDirectory = 21,
    NSPreferencePanesDirectory = 22,
    NSItemReplacementDirectory = 99,
    NSAllApplicationsDirectory = 100,
    NSAllLibrariesDirectory = 101,
};

enum NSSearchPathDomainMask : NSUInteger {
    NSUserDomainMask = 1,
    NSLocalDomainMask = 2,
    NSNetworkDomainMask = 4,
    NSSystemDomainMask = 8,
    NSAllDomainsMask = 0x0ffff,
};
inline NSSearchPathDomainMask operator|(NSSearchPathDomainMask a, NSSearchPathDomainMask b)
{
    return static_cast<NSSearchPathDomainMask>(static_cast<NSUInteger>(a) | static_cast<NSUInteger>(b));
}

// Paths of the directory inside the container. Only the user domain exists
// in a container: other domains add nothing. Without tilde expansion the
// container is written "~".
Ref<NSArray> NSSearchPathForDirectoriesInDomains(NSSearchPathDirectory directory, NSSearchPathDomainMask domainMask, bool expandTilde);
// The container.
Ref<NSString> NSHomeDirectory();
// The container's tmp directory, with a trailing "/".
Ref<NSString> NSTemporaryDirectory();
