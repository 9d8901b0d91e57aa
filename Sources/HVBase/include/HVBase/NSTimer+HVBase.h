// NSTimer+HVBase.h: the platform's NSTimer category HVBase.
#pragma once

class NSTimer;

// Invalidates the timer (nothing for nil); call it on the timer's thread.
void cancel(NSTimer* timer);
