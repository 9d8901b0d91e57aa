// HVEnumeration.h: the block types of the collection additions and the
// free functions over any enumerable collection.
//
// "Enumerable" means an NSArray, NSSet (counted sets too), NSOrderedSet,
// NSDictionary (its keys), NSEnumerator, NSHashTable or NSMapTable (its
// keys); nil enumerates nothing. Stateless;
// any thread, as long as nobody changes the collection meanwhile.
#pragma once

#include <Foundation/NSEnumerator.h>

#include <functional>
#include <initializer_list>

class NSArray;
class NSDictionary;
class NSMutableArray;
class NSMutableDictionary;

// Maps an element to an object; nil results are skipped.
using HVMapBlock = std::function<Ref<NSObject>(NSObject* element)>;
using HVTestBlock = std::function<bool(NSObject* element)>;
using HVReduceBlock = std::function<Ref<NSObject>(NSObject* accumulator, NSObject* element)>;
using HVKeyValueTestBlock = std::function<bool(NSObject* key, NSObject* value)>;
using HVEnumerateBlock = std::function<void(NSObject* object, bool* stop)>;
using HVIndexedEnumerateBlock = std::function<void(NSObject* object, NSUInteger index, bool* stop)>;

// Calls body with each element in the collection's order until it sets
// *stop.
void HVEnumerateCollection(NSObject* collection, const std::function<void(NSObject* element, bool* stop)>& body);

// A new array of the non-nil results, in order.
Ref<NSMutableArray> HVEnumerationMap(NSObject* collection, const HVMapBlock& block);
// The block folded over the elements from the initial value (the initial
// value for an empty collection).
Ref<NSObject> HVEnumerationReduce(NSObject* collection, const HVReduceBlock& block, NSObject* initialValue);
Ref<NSObject> HVEnumerationFirstObjectPassingTest(NSObject* collection, const HVTestBlock& test);
bool HVEnumerationContainsObjectPassingTest(NSObject* collection, const HVTestBlock& test);
// A new array of the elements passing the test, in order.
Ref<NSArray> HVArrayFilteredByTest(NSArray* array, const HVTestBlock& test);
// The elements that the collection does not contain (isEqual).
Ref<NSArray> HVArrayExcludingObjectsInCollection(NSArray* array, NSObject* collection);
// Sets the object, or removes the key for nil; returns the dictionary.
NSMutableDictionary* HVDictionarySetOrRemoveObjectForKey(NSMutableDictionary* dictionary, NSObject* key, NSObject* object);
// Nil for nil; the dictionary itself for a nil block; else an immutable
// copy of the entries passing the test.
Ref<NSDictionary> HVDictionaryFilteredByTest(NSDictionary* dictionary, const HVKeyValueTestBlock& test);
// Calls the block with each object of the list up to the first nil, until
// it sets *stop.
void HVEnumerateObjects(const HVEnumerateBlock& block, std::initializer_list<NSObject*> objects);
// Compares with each descriptor in turn; the first answer other than
// NSOrderedSame decides. An element that is not a sort descriptor is a
// programming error (non-fatal assertion) and is left out.
NSComparator HVComparatorWithSortDescriptors(NSArray* sortDescriptors);
