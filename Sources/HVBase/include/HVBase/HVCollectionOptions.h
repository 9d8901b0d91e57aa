// HVCollectionOptions.h: the option bits of the collections made by
// newSetWithOptions, newDictionaryWithKeyOptions / ValueOptions and
// newArrayWithCapacity (declared with their categories).
//
// The platform makes these Core Foundation collections with callbacks.
// Here they are the pointer collections, whose NSPointerFunctions options
// the bits choose:
//   set         -> NSHashTable: bit 1 ObjectPointerPersonality (identity),
//                  bit 2 OpaqueMemory (unretained); else strong, isEqual.
//   dictionary  -> NSMapTable. Keys: bit 4 OpaqueMemory|IntegerPersonality;
//                  else bit 8 strong with CopyIn; else with bit 1 or 2,
//                  bit 2 ObjectPointerPersonality and bit 16 OpaqueMemory;
//                  else strong, isEqual. Values: bit 4 integers, else
//                  bit 16 OpaqueMemory, else strong. Object keys are
//                  retained, not copied (copying is bit 8).
//   array       -> NSPointerArray: StrongMemory when retaining, else
//                  OpaqueMemory; elements compared with isEqual.
// They answer the platform's calls of those classes (addObject,
// containsObject, objectForKey, setObject, removeObjectForKey, addPointer,
// count, enumeration, copy) and, dictionaries, the integer and pointer
// accessors of NSDictionary+HVFoundation.h.
#pragma once

#include <ObjC/Types.h>

// newSetWithOptions:capacity:
inline constexpr NSUInteger kHVMutableSetObjectPointerPersonality = 1u << 0;
inline constexpr NSUInteger kHVMutableSetUnsafeUnretained = 1u << 1;

// newDictionaryWithKeyOptions:... and newDictionaryWithValueOptions:...
inline constexpr NSUInteger kHVMutableDictionaryObjectPersonality = 1u << 0;
inline constexpr NSUInteger kHVMutableDictionaryObjectPointerPersonality = 1u << 1;
inline constexpr NSUInteger kHVMutableDictionaryInteger = 1u << 2;
inline constexpr NSUInteger kHVMutableDictionaryCopyStringKeys = 1u << 3;
inline constexpr NSUInteger kHVMutableDictionaryUnsafeUnretained = 1u << 4;
