// CABase.h: the media time of layers and animations.
#pragma once

#include <CoreFoundation/CFBase.h>

// Seconds on the shared media clock (see <CoreFoundation/CFMediaClock.h>);
// stands still while a test drives the clock by hand.
CFTimeInterval CACurrentMediaTime();
