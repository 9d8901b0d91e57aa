#include <QuartzCore/CABase.h>

#include <CoreFoundation/CFMediaClock.h>

CFTimeInterval CACurrentMediaTime()
{
    return CFMediaClockGetCurrent();
}
