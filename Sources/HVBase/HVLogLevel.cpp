// HVLogLevel.cpp: names of log levels.
#include <HVBase/HVLogLevel.h>

#include <HVBase/HVAssert.h>

NSString* HVLogLevelName(NSUInteger flags)
{
    if (flags & HVLogFlagError)
        return NSSTR("error");
    if (flags & HVLogFlagWarn)
        return NSSTR("warn");
    if (flags & HVLogFlagInfo)
        return NSSTR("info");
    if (flags & HVLogFlagDebug)
        return NSSTR("debug");
    if (flags & HVLogFlagVerbose)
        return NSSTR("verbose");
    HVAssertNotReached();
    return nullptr;
}
