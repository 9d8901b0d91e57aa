#include <HVBase/NSOrderedSet+HVFoundation.h>

#include "HVCollectionSupport.h"

#include <HVBase/HVAssert.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSOrderedSet.h>
#include <Foundation/NSSet.h>

using namespace HVCollectionSupport;

namespace hv {

Ref<NSArray> arrayByPerformingSelector(NSOrderedSet* orderedSet, SEL selector)
{
    return arrayByPerformingBlock(orderedSet, selectorBlock(selector));
}

Ref<NSArray> arrayByPerformingBlock(NSOrderedSet* orderedSet, const HVMapBlock& block)
{
    if (!orderedSet)
        return nullptr;
    return mapToArray(orderedSet, orderedSet->count(), block);
}

Ref<NSSet> setByPerformingSelector(NSOrderedSet* orderedSet, SEL selector)
{
    return setByPerformingBlock(orderedSet, selectorBlock(selector));
}

Ref<NSSet> setByPerformingBlock(NSOrderedSet* orderedSet, const HVMapBlock& block)
{
    if (!orderedSet)
        return nullptr;
    return mapToSet(orderedSet, orderedSet->count(), block);
}

Ref<NSOrderedSet> orderedSetByPerformingSelector(NSOrderedSet* orderedSet, SEL selector)
{
    return orderedSetByPerformingBlock(orderedSet, selectorBlock(selector));
}

Ref<NSOrderedSet> orderedSetByPerformingBlock(NSOrderedSet* orderedSet, const HVMapBlock& block)
{
    if (!orderedSet)
        return nullptr;
    return mapToOrderedSet(orderedSet, orderedSet->count(), block);
}

Ref<NSMutableDictionary> dictionaryWithKey(NSOrderedSet* orderedSet, NSString* key)
{
    if (!orderedSet)
        return nullptr;
    return keyedByValueForKey(orderedSet, orderedSet->count(), key);
}

Ref<NSMutableDictionary> dictionaryWithKeyPath(NSOrderedSet* orderedSet, NSString* keyPath)
{
    if (!orderedSet)
        return nullptr;
    return keyedByValueForKeyPath(orderedSet, orderedSet->count(), keyPath);
}

Ref<NSMutableDictionary> dictionaryWithKeyBlock(NSOrderedSet* orderedSet, const HVMapBlock& keyBlock)
{
    if (!orderedSet)
        return nullptr;
    if (!keyBlock) {
        HVAssertWithConditionText(false, "(((void*)0) != block)");
        return nullptr;
    }
    return keyedBy(orderedSet, orderedSet->count(), keyBlock);
}

NSObject* firstObjectPassingTest(NSOrderedSet* orderedSet, const HVTestBlock& test)
{
    return firstPassing(orderedSet, test);
}

bool containsObjectPassingTest(NSOrderedSet* orderedSet, const HVTestBlock& test)
{
    return firstPassing(orderedSet, test) != nullptr;
}

NSObject* onlyObject(NSOrderedSet* orderedSet)
{
    if (!orderedSet)
        return nullptr;
    NSUInteger count = orderedSet->count();
    HVAssertWithConditionText(count == 1, "(self.count == 1)", "Expected collection with exactly 1 element. Found %d elements.", count);
    return orderedSet->firstObject();
}

void enumerateObjectsInRange(NSOrderedSet* orderedSet, NSRange range, const HVIndexedEnumerateBlock& block)
{
    if (!orderedSet)
        return;
    if (!block) {
        HVAssertWithConditionText(false, "(block)");
        return;
    }
    if (range.location == 0 && range.length == orderedSet->count()) {
        orderedSet->enumerateObjectsUsingBlock(block);
        return;
    }
    bool stop = false;
    for (NSUInteger index = range.location; index < NSMaxRange(range) && !stop; ++index)
        block(orderedSet->objectAtIndex(index), index, &stop);
}

void insertObjectsAtBeginning(NSMutableOrderedSet* orderedSet, NSArray* objects)
{
    if (!orderedSet || !objects)
        return;
    NSUInteger index = 0;
    for (NSObject* object : *objects) {
        // An object already in the set keeps its place and takes no index.
        if (orderedSet->containsObject(object))
            continue;
        orderedSet->insertObject(object, index++);
    }
}

} // namespace hv
