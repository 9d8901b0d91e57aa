// HVRangeHelpers.h: the two not-found conventions of ranges and range
// subtraction.
//
// NSRange marks "not found" with NSNotFound as location; the signed form
// (the Core Foundation one) with -1.
#pragma once

#include <Foundation/NSRange.h>

#include <cstdint>

struct HVSignedRange {
    int32_t location { 0 };
    int32_t length { 0 };
    friend bool operator==(const HVSignedRange&, const HVSignedRange&) = default;
};

// NSNotFound becomes -1; other ranges are unchanged.
HVSignedRange HVCFRangeFromNSRange(NSRange range);
// -1 becomes NSNotFound; other ranges are unchanged.
NSRange HVNSRangeFromCFRange(HVSignedRange range);
// What is left of `range` after taking `other` away: the part after the
// overlap when it starts at the range's start, the part before it when it
// ends at the range's end, the range itself when they do not overlap, and
// (NSNotFound, 0) when `other` lies strictly inside (two pieces would be
// left).
NSRange HVRangeSubtractRange(NSRange range, NSRange other);
