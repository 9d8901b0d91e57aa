// NSDate+HVBase.h: date helpers (the platform's NSDate category
// HVFoundation): the network's event timestamps and day arithmetic.
//
// Category methods are free functions taking the receiver first; a nil
// receiver answers nil or NO. Calendar arithmetic uses the current
// calendar (the user's locale, the default time zone). Any thread.
#pragma once

#include <Foundation/NSDate.h>

namespace hv {

// +timeIntervalSince1970: the current time in seconds since 1970-01-01 UTC.
NSTimeInterval timeIntervalSince1970();
// +dateWithHalvoraEventTimestamp: the date at which an event stamped with
// seconds since 1970 is shown: its US/Pacific wall-clock time read as local
// time, with the minutes rounded to the nearest five and no seconds.
Ref<NSDate> dateWithHalvoraEventTimestamp(NSTimeInterval timestamp);
// Same year, month and day in the current calendar.
bool isSameDayAsDate(NSDate* date, NSDate* otherDate);
// Midnight at the start of the date's day.
Ref<NSDate> startOfDay(NSDate* date);
// The next boundary of `interval` minutes strictly after the date's minute,
// seconds 0 (10:45 with 15 gives 11:00; 10:44:59 gives 10:45:00). Nil for 0.
Ref<NSDate> roundUpToNextMinuteInterval(NSDate* date, NSUInteger interval);

} // namespace hv
