// NSRange.h: ranges of UTF-16 units and indexes.
#pragma once

#include <ObjC/Types.h>

struct NSRange {
    NSUInteger location { 0 };
    NSUInteger length { 0 };

    NSUInteger end() const { return location + length; }
    friend bool operator==(const NSRange&, const NSRange&) = default;
};

inline NSRange NSMakeRange(NSUInteger location, NSUInteger length) { return { location, length }; }
inline NSUInteger NSMaxRange(NSRange range) { return range.location + range.length; }
inline bool NSLocationInRange(NSUInteger location, NSRange range) { return location - range.location < range.length; }
inline bool NSEqualRanges(NSRange a, NSRange b) { return a == b; }
NSRange NSUnionRange(NSRange a, NSRange b);
NSRange NSIntersectionRange(NSRange a, NSRange b);
