// NSDictionary+HVFoundation.h: nested lookups, merging and updating of
// dictionaries (the platform's NSDictionary categories HVFoundation).
// Category methods are free functions taking the receiver first.
#pragma once

#include <Foundation/NSDictionary.h>

#include <initializer_list>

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
