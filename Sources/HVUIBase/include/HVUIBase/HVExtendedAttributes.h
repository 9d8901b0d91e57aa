// HVExtendedAttributes.h: small values kept in a file's extended attributes.
//
// Names are the platform's ("hv-ds-size"); they live in the file system's
// "user." namespace. Integers are stored as their native bytes, 4 for the
// 32-bit forms and 8 for the 64-bit ones, with nothing around them. Every
// failure (no such file, no such attribute, a file system without extended
// attributes) shows as NO, nil or 0. Any thread; no state.
#pragma once

#include <Foundation/NSString.h>

#include <cstddef>
#include <cstdint>

class NSData;
class NSValue;

// YES when `buffer` is not null and the attribute holds exactly `length` bytes.
bool HVGetExtendedAttributeBytes(NSString* path, NSString* name, void* buffer, size_t length);
// YES when `bytes` is not null, `length` is not 0 and the write succeeded.
bool HVSetExtendedAttributeBytes(NSString* path, NSString* name, const void* bytes, size_t length);

// The attribute's whole value; nil when it is absent or cannot be read.
Ref<NSData> HVExtendedAttributeData(NSString* path, NSString* name);
bool HVSetExtendedAttributeData(NSString* path, NSString* name, NSData* data);

// The value's bytes, as many as its type's size.
Ref<NSData> HVDataFromValue(NSValue* value);

// The first 4 (or 8) bytes of the attribute; 0 when it is absent or shorter.
uint32_t HVExtendedAttributeUInt32(NSString* path, NSString* name);
bool HVSetExtendedAttributeInt32(NSString* path, NSString* name, int32_t value);
uint64_t HVExtendedAttributeUInt64(NSString* path, NSString* name);
bool HVSetExtendedAttributeUInt64(NSString* path, NSString* name, uint64_t value);
