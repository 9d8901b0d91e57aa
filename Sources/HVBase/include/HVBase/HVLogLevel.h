// HVLogLevel.h: names of log levels.
#pragma once

#include <ObjC/Types.h>

class NSString;

// Log-level bits: the lowest set bit of a flag set names its level.
enum HVLogFlag : NSUInteger {
    HVLogFlagError = 1u << 0,
    HVLogFlagWarn = 1u << 1,
    HVLogFlagInfo = 1u << 2,
    HVLogFlagDebug = 1u << 3,
    HVLogFlagVerbose = 1u << 4,
};

// "error", "warn", "info", "debug" or "verbose" by the lowest of the five
// bits that is set; nil, after a non-fatal assertion, when none is.
NSString* HVLogLevelName(NSUInteger flags);
