// CFDate.h: absolute time.
#pragma once

#include <CoreFoundation/CFBase.h>

// Seconds from 1 January 1970 to 1 January 2001.
inline constexpr CFTimeInterval kCFAbsoluteTimeIntervalSince1970 = 978307200.0;

// The wall clock (which the test clock drives in its manual mode).
CFAbsoluteTime CFAbsoluteTimeGetCurrent();
