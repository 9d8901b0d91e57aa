// HVJSONReader.h: the JSON reader of the networker's response serializers.
//
// The platform's reader, made lenient in two ways the servers' bodies need:
// bytes that are not UTF-8 read as U+FFFD instead of failing, and whatever
// follows the first complete value is ignored. The top level must be an
// object or an array. Any thread.
#pragma once

#include <ObjC/NSObject.h>

class NSData;
class NSError;

// The value, or nil with the reader's error.
Ref<NSObject> HVJSONReadLenient(NSData* data, Ref<NSError>* error);
// The platform's strict reading (objects and arrays only).
Ref<NSObject> HVJSONReadStrict(NSData* data, Ref<NSError>* error);
