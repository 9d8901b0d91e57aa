// CFMediaClock.h: the media clock and its manual test mode.
//
// The media clock counts monotonic seconds; it is the time of the media
// functions, display links and run-loop timers. A test may switch it to the
// manual mode (see <dispatch/clock.h>): then the media clock, the absolute
// time and dispatch times stand still and move only by CFMediaClockAdvance,
// and run-loop timers fire when an advance reaches their fire date.
// Run-loop time-outs stay in real time.
#pragma once

#include <CoreFoundation/CFBase.h>

CFTimeInterval CFMediaClockGetCurrent();

void CFMediaClockSetManual(bool manual);
bool CFMediaClockIsManual();
// Manual mode only; wakes run loops and timers waiting for a time.
void CFMediaClockAdvance(CFTimeInterval seconds);
