// NSSet+HVFoundation.h: mapping, indexing and tests of sets, mutable and
// counted set additions (the platform's set categories HVFoundation).
// The rules of NSArray+HVFoundation.h apply.
#pragma once

#include <HVBase/HVCollectionOptions.h>
#include <HVBase/HVEnumeration.h>

class NSCountedSet;
class NSHashTable;
class NSMutableSet;
class NSSet;

namespace hv {

Ref<NSSet> setByPerformingSelector(NSSet* set, SEL selector);
Ref<NSSet> setByPerformingBlock(NSSet* set, const HVMapBlock& block);
Ref<NSArray> arrayByPerformingSelector(NSSet* set, SEL selector);
Ref<NSArray> arrayByPerformingBlock(NSSet* set, const HVMapBlock& block);

Ref<NSMutableDictionary> dictionaryWithKey(NSSet* set, NSString* key);
Ref<NSMutableDictionary> dictionaryWithKeyPath(NSSet* set, NSString* keyPath);
Ref<NSMutableDictionary> dictionaryWithKeyBlock(NSSet* set, const HVMapBlock& keyBlock);
// The elements ordered as their values for the key path appear in
// sortedKeys (keys matching nothing are skipped); with 0 or 1 elements,
// all of them. An assertion when the counts differ.
Ref<NSArray> sortedArrayByKeyPath(NSSet* set, NSString* keyPath, NSArray* sortedKeys);

NSObject* firstObjectPassingTest(NSSet* set, const HVTestBlock& test);
bool containsObjectPassingTest(NSSet* set, const HVTestBlock& test);
bool allObjectsPassTest(NSSet* set, const HVTestBlock& test);
// Some element, after an assertion unless there is exactly one.
NSObject* onlyObject(NSSet* set);

// MARK: - NSMutableSet

void addObjectIfNotNil(NSMutableSet* set, NSObject* object);
// +newSetWithOptions:capacity: a mutable set whose members are compared by
// identity (kHVMutableSetObjectPointerPersonality) and held unretained
// (kHVMutableSetUnsafeUnretained) as the options say; see
// HVCollectionOptions.h.
Ref<NSHashTable> newSetWithOptions(NSUInteger options, NSUInteger capacity);
// Removes each object of the collection.
void removeObjects(NSMutableSet* set, NSObject* collection);

// MARK: - NSCountedSet

// "<NSCountedSet:0x... {(\n\ta => 2,\n\tb => 1\n)}>"
Ref<NSString> descriptionWithCounts(NSCountedSet* set);

} // namespace hv
