// HVCollectionSupport.h: what the collection additions of the several
// collection classes share. Private to HVBase.
#pragma once

#include <HVBase/HVEnumeration.h>

class NSMutableDictionary;
class NSOrderedSet;
class NSSet;

namespace HVCollectionSupport {

// Sends the selector without arguments and takes its result.
HVMapBlock selectorBlock(SEL selector);

// The non-nil results in enumeration order; the mutable result is made,
// sized to `count`, with the first of them, and an empty immutable
// collection stands for none.
Ref<NSArray> mapToArray(NSObject* collection, NSUInteger count, const HVMapBlock& block);
Ref<NSSet> mapToSet(NSObject* collection, NSUInteger count, const HVMapBlock& block);
Ref<NSOrderedSet> mapToOrderedSet(NSObject* collection, NSUInteger count, const HVMapBlock& block);

// The elements under their non-nil keys; later elements win.
Ref<NSMutableDictionary> keyedBy(NSObject* collection, NSUInteger count, const HVMapBlock& keyBlock);
Ref<NSMutableDictionary> keyedByValueForKey(NSObject* collection, NSUInteger count, NSString* key);
Ref<NSMutableDictionary> keyedByValueForKeyPath(NSObject* collection, NSUInteger count, NSString* keyPath);

// Held strongly: an enumerator may own the only reference to its objects.
// The collection keeps the element it answers.
NSObject* firstPassing(NSObject* collection, const HVTestBlock& test);
bool allPass(NSObject* collection, const HVTestBlock& test);

// Whether the collection (array, set, ordered set or any enumerable)
// contains an object equal to `object`.
bool collectionContains(NSObject* collection, NSObject* object);

}
