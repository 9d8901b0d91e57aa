// NSOrderedSet+HVFoundation.h: mapping, indexing and tests of ordered sets
// (the platform's NSOrderedSet categories HVFoundation). The rules of
// NSArray+HVFoundation.h apply.
#pragma once

#include <HVBase/HVEnumeration.h>

#include <Foundation/NSRange.h>

class NSMutableOrderedSet;
class NSOrderedSet;
class NSSet;

namespace hv {

Ref<NSArray> arrayByPerformingSelector(NSOrderedSet* orderedSet, SEL selector);
Ref<NSArray> arrayByPerformingBlock(NSOrderedSet* orderedSet, const HVMapBlock& block);
Ref<NSSet> setByPerformingSelector(NSOrderedSet* orderedSet, SEL selector);
Ref<NSSet> setByPerformingBlock(NSOrderedSet* orderedSet, const HVMapBlock& block);
// A repeated result keeps its first place.
Ref<NSOrderedSet> orderedSetByPerformingSelector(NSOrderedSet* orderedSet, SEL selector);
Ref<NSOrderedSet> orderedSetByPerformingBlock(NSOrderedSet* orderedSet, const HVMapBlock& block);

Ref<NSMutableDictionary> dictionaryWithKey(NSOrderedSet* orderedSet, NSString* key);
Ref<NSMutableDictionary> dictionaryWithKeyPath(NSOrderedSet* orderedSet, NSString* keyPath);
Ref<NSMutableDictionary> dictionaryWithKeyBlock(NSOrderedSet* orderedSet, const HVMapBlock& keyBlock);

NSObject* firstObjectPassingTest(NSOrderedSet* orderedSet, const HVTestBlock& test);
bool containsObjectPassingTest(NSOrderedSet* orderedSet, const HVTestBlock& test);
NSObject* onlyObject(NSOrderedSet* orderedSet);
// The block for each index of the range (the whole-set enumeration for the
// whole range); an assertion for a nil block.
void enumerateObjectsInRange(NSOrderedSet* orderedSet, NSRange range, const HVIndexedEnumerateBlock& block);

// MARK: - NSMutableOrderedSet

void insertObjectsAtBeginning(NSMutableOrderedSet* orderedSet, NSArray* objects);

} // namespace hv
