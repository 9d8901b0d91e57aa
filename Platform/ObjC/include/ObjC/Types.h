// Types.h: the platform's scalar widths. The phone is a 32-bit platform:
// NSInteger and NSUInteger are 32 bits, and so are hashes.
#pragma once

#include <cstdint>

using NSInteger = int32_t;
using NSUInteger = uint32_t;

inline constexpr NSInteger NSIntegerMax = INT32_MAX;
inline constexpr NSInteger NSIntegerMin = INT32_MIN;
inline constexpr NSUInteger NSUIntegerMax = UINT32_MAX;
inline constexpr NSInteger NSNotFound = NSIntegerMax;

// Seconds, as the platform counts time intervals.
using NSTimeInterval = double;
