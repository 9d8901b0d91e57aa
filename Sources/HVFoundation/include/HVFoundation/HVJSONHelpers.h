// HVJSONHelpers.h: filters for values read from JSON and preferences.
#pragma once

#include <ObjC/NSObject.h>

// Nil for the null object and for a string of length 0; otherwise the
// object itself.
NSObject* HVJSONNonEmptyString(NSObject* object);
