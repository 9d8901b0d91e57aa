// HVRangeHelpers.cpp: range conversions and subtraction.
#include <HVFoundation/HVRangeHelpers.h>

HVSignedRange HVCFRangeFromNSRange(NSRange range)
{
    int32_t location = range.location == static_cast<NSUInteger>(NSNotFound) ? -1 : static_cast<int32_t>(range.location);
    return { location, static_cast<int32_t>(range.length) };
}

NSRange HVNSRangeFromCFRange(HVSignedRange range)
{
    NSUInteger location = range.location == -1 ? static_cast<NSUInteger>(NSNotFound) : static_cast<NSUInteger>(range.location);
    return { location, static_cast<NSUInteger>(range.length) };
}

NSRange HVRangeSubtractRange(NSRange range, NSRange other)
{
    NSRange overlap = NSIntersectionRange(range, other);
    // Nothing taken away: the range is left whole.
    if (!overlap.length)
        return range;
    if (overlap.location == range.location)
        return { range.location + overlap.length, range.length - overlap.length };
    if (NSMaxRange(overlap) == NSMaxRange(range))
        return { range.location, range.length - overlap.length };
    if (overlap.length == range.length)
        return { range.location, 0 };
    return { static_cast<NSUInteger>(NSNotFound), 0 };
}
