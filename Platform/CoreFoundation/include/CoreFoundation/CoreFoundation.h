// CoreFoundation.h: run loops, absolute time and the media clock.
#pragma once

#include <CoreFoundation/CFBase.h>
#include <CoreFoundation/CFDate.h>
#include <CoreFoundation/CFMediaClock.h>
#include <CoreFoundation/CFRunLoop.h>
