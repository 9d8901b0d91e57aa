// NSTimer+HVBase.h: the platform's NSTimer category HVBase.
#pragma once

class NSTimer;

namespace hv {

// Invalidates the timer (nothing for nil); call it on the timer's thread.
void cancel(NSTimer* timer);

} // namespace hv
