// CFTime.cpp: absolute time and the media clock, both read from the
// process's clocks.
#include <CoreFoundation/CFDate.h>
#include <CoreFoundation/CFMediaClock.h>

#include <dispatch/clock.h>
#include <dispatch/time.h>

#include <cmath>

CFType::~CFType() = default;

CFAbsoluteTime CFAbsoluteTimeGetCurrent()
{
    return double(dispatch_clock_wall_nanoseconds()) / double(NSEC_PER_SEC) - kCFAbsoluteTimeIntervalSince1970;
}

CFTimeInterval CFMediaClockGetCurrent()
{
    return double(dispatch_clock_monotonic_nanoseconds()) / double(NSEC_PER_SEC);
}

void CFMediaClockSetManual(bool manual)
{
    dispatch_clock_set_manual(manual);
}

bool CFMediaClockIsManual()
{
    return dispatch_clock_is_manual();
}

void CFMediaClockAdvance(CFTimeInterval seconds)
{
    if (!(seconds > 0))
        return;
    dispatch_clock_advance(uint64_t(std::llround(seconds * double(NSEC_PER_SEC))));
}
