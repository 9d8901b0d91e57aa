// ManualClock.h: a test that drives the clocks by hand.
//
// While a ManualClock lives, the media clock, the absolute time and dispatch
// times stand still and move only by advance() (see <CoreFoundation/CFMediaClock.h>).
#pragma once

#include <CoreFoundation/CFMediaClock.h>

namespace Testing {

class ManualClock {
public:
    ManualClock() { CFMediaClockSetManual(true); }
    ~ManualClock() { CFMediaClockSetManual(false); }
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    void advance(CFTimeInterval seconds) { CFMediaClockAdvance(seconds); }
};

}
