#include <HVBase/HVDirectories.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSObjCRuntime.h>
#include <Foundation/NSPathUtilities.h>

namespace {

Ref<NSString> userDirectory(NSSearchPathDirectory directory)
{
    Ref<NSArray> paths = NSSearchPathForDirectoriesInDomains(directory, NSUserDomainMask, true);
    return paths && paths->count() ? Ref(dyn_cast<NSString>(paths->objectAtIndex(0))) : nullptr;
}

} // namespace

Ref<NSString> HVDocumentsDirectoryPath()
{
    return userDirectory(NSDocumentDirectory);
}

NSString* HVCachesDirectoryPath()
{
    static NSString* const path = userDirectory(NSCachesDirectory).leakRef();
    return path;
}

NSURL* HVCachesDirectoryURL()
{
    static NSURL* const url = NSURL::fileURLWithPath(HVCachesDirectoryPath(), true).leakRef();
    return url;
}

NSURL* HVLibraryDirectoryURL()
{
    static NSURL* const url = NSURL::fileURLWithPath(userDirectory(NSLibraryDirectory).get(), true).leakRef();
    return url;
}

Ref<NSURL> HVTemporaryDirectoryURL()
{
    return NSURL::fileURLWithPath(NSTemporaryDirectory().get(), true);
}

bool HVIsRunningUnitTests()
{
    static const bool running = NSClassFromString(NSSTR("SenTestCase")) || NSClassFromString(NSSTR("XCTest"));
    return running;
}

Ref<NSMutableString> HVStringByJoiningStrings(NSString* separator, std::initializer_list<NSString*> strings)
{
    Ref<NSMutableString> joined = NSMutableString::string();
    bool first = true;
    for (NSString* string : strings) {
        if (!string)
            break;
        if (!first && separator)
            joined->appendString(separator);
        joined->appendString(string);
        first = false;
    }
    return joined;
}
