#include <HVBase/NSTimer+HVBase.h>

#include <Foundation/NSTimer.h>

namespace hv {

void cancel(NSTimer* timer)
{
    if (timer)
        timer->invalidate();
}

} // namespace hv
