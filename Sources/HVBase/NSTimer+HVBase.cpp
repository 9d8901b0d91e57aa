#include <HVBase/NSTimer+HVBase.h>

#include <Foundation/NSTimer.h>

void cancel(NSTimer* timer)
{
    if (timer)
        timer->invalidate();
}
