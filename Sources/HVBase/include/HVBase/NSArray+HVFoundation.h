// NSArray+HVFoundation.h: mapping, indexing, tests and mutable additions of
// arrays (the platform's NSArray and NSMutableArray categories
// HVFoundation).
//
// Category methods are free functions taking the receiver first; a nil
// receiver answers nil, 0 or NO. Elements are visited in order. A selector
// is sent without arguments and its result taken; nil results are never
// inserted. Map results are made mutable once the first non-nil result
// arrives; with none they are empty immutable collections. "Keyed by": the
// computed key maps to the element, later elements winning.
#pragma once

#include <HVBase/HVCollectionOptions.h>
#include <HVBase/HVEnumeration.h>

#include <Foundation/NSRange.h>

class NSCountedSet;
class NSIndexSet;
class NSMutableIndexSet;
class NSMutableOrderedSet;
class NSOrderedSet;
class NSPointerArray;
class NSSet;

namespace hv {

Ref<NSSet> setByPerformingSelector(NSArray* array, SEL selector);
Ref<NSSet> setByPerformingBlock(NSArray* array, const HVMapBlock& block);
Ref<NSOrderedSet> orderedSetByPerformingSelector(NSArray* array, SEL selector);
Ref<NSOrderedSet> orderedSetByPerformingBlock(NSArray* array, const HVMapBlock& block);
Ref<NSArray> arrayByPerformingSelector(NSArray* array, SEL selector);
Ref<NSArray> arrayByPerformingBlock(NSArray* array, const HVMapBlock& block);
// Counts repeated results; always a counted set, possibly empty.
Ref<NSCountedSet> countedSetByPerformingSelector(NSArray* array, SEL selector);
Ref<NSCountedSet> countedSetByPerformingBlock(NSArray* array, const HVMapBlock& block);
// The non-nil results for the elements in the range (see
// enumerateObjectsInRange).
Ref<NSArray> arrayByPerformingInRange(NSArray* array, NSRange range, const HVMapBlock& block);

// Keyed by valueForKey / valueForKeyPath; elements whose value is nil are
// left out.
Ref<NSMutableDictionary> dictionaryWithKey(NSArray* array, NSString* key);
Ref<NSMutableDictionary> dictionaryWithKeyPath(NSArray* array, NSString* keyPath);
// Keyed by the block's results; nil (after an assertion) for a nil block.
Ref<NSMutableDictionary> newDictionaryWithKeyBlock(NSArray* array, const HVMapBlock& keyBlock);
// Key block result -> value block result for elements with a key; a nil
// value removes the key again. Nil (after an assertion) when a block is nil.
Ref<NSMutableDictionary> newDictionaryWithKeyBlock(NSArray* array, const HVMapBlock& keyBlock, const HVMapBlock& valueBlock);
// Each distinct value for the key -> a mutable array of the elements having
// it, in order.
Ref<NSMutableDictionary> dictionaryByGroupingWithKey(NSArray* array, NSString* key);
// The non-nil block results; nil (after an assertion) for a nil block.
Ref<NSMutableArray> newArrayWithKeyBlock(NSArray* array, const HVMapBlock& block);

NSObject* firstObjectPassingTest(NSArray* array, const HVTestBlock& test);
// NO for a nil block; YES for an empty array.
bool allObjectsPassTest(NSArray* array, const HVTestBlock& test);
// The first element, after an assertion unless there is exactly one.
NSObject* onlyObject(NSArray* array);
NSObject* firstObject(NSArray* array);
// A set of the elements; nil for an empty array.
Ref<NSSet> set(NSArray* array);
// The indexes (by equality / identity) of each object of the collection
// that occurs in the array.
Ref<NSMutableIndexSet> indexesOfObjects(NSArray* array, NSObject* collection);
Ref<NSMutableIndexSet> indexesOfObjectsIdenticalTo(NSArray* array, NSObject* collection);
// The platform's range errors apply.
Ref<NSArray> subarrayFromIndex(NSArray* array, NSUInteger index);
Ref<NSArray> subarrayToIndex(NSArray* array, NSUInteger index);
// The block for each index of the range while it has not set *stop (the
// whole-array enumeration for the whole range); an assertion for a nil
// block.
void enumerateObjectsInRange(NSArray* array, NSRange range, const HVIndexedEnumerateBlock& block);

// MARK: - NSMutableArray

void addObjectIfNotNil(NSMutableArray* array, NSObject* object);
// +arrayWithSet: the set's elements in enumeration order.
Ref<NSMutableArray> arrayWithSet(NSSet* set);
// Appends the element at the index, then removes it from the index.
void moveObjectAtIndexToEnd(NSMutableArray* array, NSUInteger index);
// Nothing for an empty array.
void removeFirstObject(NSMutableArray* array);
// Inserts the objects at indexes 0 ... count - 1, keeping their order.
void insertObjectsAtBeginning(NSMutableArray* array, NSArray* objects);
// +newArrayWithCapacity:retain: a mutable list of objects compared with
// isEqual that retains them (YES) or neither retains nor releases them
// (NO); see HVCollectionOptions.h.
Ref<NSPointerArray> newArrayWithCapacity(NSUInteger capacity, bool retain);

} // namespace hv
