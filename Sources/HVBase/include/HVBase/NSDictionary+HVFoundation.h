// NSDictionary+HVFoundation.h: nested lookups, merging and updating of
// dictionaries (the platform's NSDictionary categories HVFoundation).
// Category methods are free functions taking the receiver first.
#pragma once

#include <HVBase/HVCollectionOptions.h>

#include <Foundation/NSDictionary.h>

#include <initializer_list>

class NSMapTable;

namespace hv {

// hv_objectForKeys: the value for the first key, then that value's value
// for each next key (the list ends at the first nil). Nil when the first
// key is nil or a step finds nothing; a step that finds NSNull ends the walk
// with NSNull.
NSObject* hv_objectForKeys(NSDictionary* dictionary, std::initializer_list<NSObject*> keys);
// +dictionaryByMergingDictionary:withDictionary: a new mutable dictionary
// of the first's entries and then the second's when both are given;
// otherwise whichever is given (itself), or nil.
Ref<NSDictionary> dictionaryByMergingDictionary(NSDictionary* first, NSDictionary* second);
// Sets the object, or removes the key when the object is nil.
void updateObject(NSMutableDictionary* dictionary, NSObject* object, NSObject* key);

// MARK: - Dictionaries with key and value options

// +newDictionaryWithKeyOptions:capacity:, +newDictionaryWithValueOptions:capacity:
// and +newDictionaryWithKeyOptions:valueOptions:capacity: a mutable
// dictionary holding its keys and values as the kHVMutableDictionary bits
// say (the side without options is ordinary); see HVCollectionOptions.h.
// Bit 8 with bit 16 is an assertion, and bit 16 is then ignored.
Ref<NSMapTable> newDictionaryWithKeyOptions(NSUInteger keyOptions, NSUInteger capacity);
Ref<NSMapTable> newDictionaryWithValueOptions(NSUInteger valueOptions, NSUInteger capacity);
Ref<NSMapTable> newDictionaryWithKeyOptions(NSUInteger keyOptions, NSUInteger valueOptions, NSUInteger capacity);

// Integer and pointer keys and values: the raw value is the key or value
// itself (integer keys and values for dictionaries made with
// kHVMutableDictionaryInteger; a pointer key goes through the dictionary's
// own key handling, so for object keys it must be the NSObject*). A missing
// key reads as nil or 0; a nil object removes the key.
Ref<NSObject> objectForIntegerKey(NSMapTable* dictionary, NSUInteger key);
Ref<NSObject> objectForPointerKey(NSMapTable* dictionary, const void* key);
NSInteger hv_integerForKey(NSMapTable* dictionary, NSObject* key);
NSInteger hv_integerForPointerKey(NSMapTable* dictionary, const void* key);
void setObjectForIntegerKey(NSMapTable* dictionary, NSObject* object, NSUInteger key);
void removeObjectForIntegerKey(NSMapTable* dictionary, NSUInteger key);
void hv_setIntegerForKey(NSMapTable* dictionary, NSInteger value, NSObject* key);
void qob_removeIntegerForKey(NSMapTable* dictionary, NSObject* key);
void setObjectForPointerKey(NSMapTable* dictionary, NSObject* object, const void* key);
void removeObjectForPointerKey(NSMapTable* dictionary, const void* key);
void hv_setIntegerForPointerKey(NSMapTable* dictionary, NSInteger value, const void* key);
void qob_removeIntegerForPointerKey(NSMapTable* dictionary, const void* key);

} // namespace hv
