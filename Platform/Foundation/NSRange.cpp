// NSRange.cpp
#include <Foundation/NSRange.h>

#include <algorithm>

NSRange NSUnionRange(NSRange a, NSRange b)
{
    NSUInteger location = std::min(a.location, b.location);
    NSUInteger end = std::max(NSMaxRange(a), NSMaxRange(b));
    return NSMakeRange(location, end - location);
}

NSRange NSIntersectionRange(NSRange a, NSRange b)
{
    NSUInteger location = std::max(a.location, b.location);
    NSUInteger end = std::min(NSMaxRange(a), NSMaxRange(b));
    if (end <= location)
        return NSMakeRange(0, 0);
    return NSMakeRange(location, end - location);
}
