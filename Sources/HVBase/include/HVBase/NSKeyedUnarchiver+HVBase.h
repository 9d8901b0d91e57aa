// NSKeyedUnarchiver+HVBase.h: keyed unarchiving that turns the exceptions
// raised for damaged or foreign archives into errors (the keyed unarchiver's
// category HVBase).
//
// Every function takes an optional error slot last. When the unarchiver
// raises an NSException the slot gets an error of HVUnarchiverErrorDomain,
// code HVUnarchiverErrorCodeException, with the exception under
// HVUnarchiverErrorExceptionKey, and the function answers its failure value
// (nil, NO or 0). When the operation completes the slot is cleared. Any
// other C++ exception clears the slot and goes on to the caller. Nothing is
// logged. A null unarchiver answers the failure value and leaves the slot
// alone, as a message to nil does.
#pragma once

#include <Foundation/NSKeyedUnarchiver.h>

class NSData;
class NSError;
class NSString;

extern NSString* const HVUnarchiverErrorDomain;
// The user-info key of the raised exception: "HVUnarchiverErrorException".
extern NSString* const HVUnarchiverErrorExceptionKey;

enum HVUnarchiverErrorCode : NSInteger {
    HVUnarchiverErrorCodeNoData = 1, // no data (or no path) was given; no user info
    HVUnarchiverErrorCodeException = 2, // the unarchiver raised
};

namespace hv {

// The root object of an archive in memory, or nil. Nil data gives
// HVUnarchiverErrorCodeNoData without calling the unarchiver.
Ref<NSObject> hv_unarchiveObjectWithData(NSData* data, Ref<NSError>* error);
// The root object of an archive file, or nil (also for a file that cannot be
// read, without an error). A nil path gives HVUnarchiverErrorCodeNoData.
Ref<NSObject> hv_unarchiveObjectWithFile(NSString* path, Ref<NSError>* error);
// An unarchiver on the data, or nil; nil data raises inside and so gives
// HVUnarchiverErrorCodeException.
Ref<NSKeyedUnarchiver> hv_initForReadingWithData(NSData* data, Ref<NSError>* error);

Ref<NSObject> hv_decodeObjectForKey(NSKeyedUnarchiver* unarchiver, NSString* key, Ref<NSError>* error);
bool hv_decodeBoolForKey(NSKeyedUnarchiver* unarchiver, NSString* key, Ref<NSError>* error);
int hv_decodeIntForKey(NSKeyedUnarchiver* unarchiver, NSString* key, Ref<NSError>* error);
int32_t hv_decodeInt32ForKey(NSKeyedUnarchiver* unarchiver, NSString* key, Ref<NSError>* error);
int64_t hv_decodeInt64ForKey(NSKeyedUnarchiver* unarchiver, NSString* key, Ref<NSError>* error);
float hv_decodeFloatForKey(NSKeyedUnarchiver* unarchiver, NSString* key, Ref<NSError>* error);
double hv_decodeDoubleForKey(NSKeyedUnarchiver* unarchiver, NSString* key, Ref<NSError>* error);
// The bytes (owned by the unarchiver), or null on failure; *returnedLength
// is left as it was when the unarchiver raises.
const uint8_t* hv_decodeBytesForKey(NSKeyedUnarchiver* unarchiver, NSString* key, NSUInteger* returnedLength, Ref<NSError>* error);

} // namespace hv
