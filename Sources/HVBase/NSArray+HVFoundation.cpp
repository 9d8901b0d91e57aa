#include <HVBase/NSArray+HVFoundation.h>

#include "HVCollectionSupport.h"

#include <HVBase/HVAssert.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSCountedSet.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSIndexSet.h>
#include <Foundation/NSOrderedSet.h>
#include <Foundation/NSSet.h>

using namespace HVCollectionSupport;

namespace hv {

Ref<NSSet> setByPerformingSelector(NSArray* array, SEL selector)
{
    return setByPerformingBlock(array, selectorBlock(selector));
}

Ref<NSSet> setByPerformingBlock(NSArray* array, const HVMapBlock& block)
{
    if (!array)
        return nullptr;
    return mapToSet(array, array->count(), block);
}

Ref<NSOrderedSet> orderedSetByPerformingSelector(NSArray* array, SEL selector)
{
    return orderedSetByPerformingBlock(array, selectorBlock(selector));
}

Ref<NSOrderedSet> orderedSetByPerformingBlock(NSArray* array, const HVMapBlock& block)
{
    if (!array)
        return nullptr;
    return mapToOrderedSet(array, array->count(), block);
}

Ref<NSArray> arrayByPerformingSelector(NSArray* array, SEL selector)
{
    return arrayByPerformingBlock(array, selectorBlock(selector));
}

Ref<NSArray> arrayByPerformingBlock(NSArray* array, const HVMapBlock& block)
{
    if (!array)
        return nullptr;
    return mapToArray(array, array->count(), block);
}

Ref<NSCountedSet> countedSetByPerformingSelector(NSArray* array, SEL selector)
{
    return countedSetByPerformingBlock(array, selectorBlock(selector));
}

Ref<NSCountedSet> countedSetByPerformingBlock(NSArray* array, const HVMapBlock& block)
{
    if (!array)
        return nullptr;
    Ref<NSCountedSet> results = NSCountedSet::set();
    for (NSObject* element : *array) {
        if (Ref<NSObject> result = block(element))
            results->addObject(result);
    }
    return results;
}

Ref<NSArray> arrayByPerformingInRange(NSArray* array, NSRange range, const HVMapBlock& block)
{
    if (!array)
        return nullptr;
    Ref<NSMutableArray> results;
    enumerateObjectsInRange(array, range, [&](NSObject* element, NSUInteger, bool*) {
        Ref<NSObject> result = block(element);
        if (!result)
            return;
        if (!results)
            results = NSMutableArray::arrayWithCapacity(array->count());
        results->addObject(result);
    });
    if (!results)
        return NSArray::array();
    return results;
}

Ref<NSMutableDictionary> dictionaryWithKey(NSArray* array, NSString* key)
{
    if (!array)
        return nullptr;
    return keyedByValueForKey(array, array->count(), key);
}

Ref<NSMutableDictionary> dictionaryWithKeyPath(NSArray* array, NSString* keyPath)
{
    if (!array)
        return nullptr;
    return keyedByValueForKeyPath(array, array->count(), keyPath);
}

Ref<NSMutableDictionary> newDictionaryWithKeyBlock(NSArray* array, const HVMapBlock& keyBlock)
{
    if (!array)
        return nullptr;
    if (!keyBlock) {
        HVAssertWithConditionText(false, "(((void*)0) != block)");
        return nullptr;
    }
    return keyedBy(array, array->count(), keyBlock);
}

Ref<NSMutableDictionary> newDictionaryWithKeyBlock(NSArray* array, const HVMapBlock& keyBlock, const HVMapBlock& valueBlock)
{
    if (!array)
        return nullptr;
    if (!keyBlock || !valueBlock) {
        HVAssertWithConditionText(false, "(((void*)0) != aKeyBlock && ((void*)0) != aValueBlock)", "missing required parameters");
        return nullptr;
    }
    Ref<NSMutableDictionary> dictionary = NSMutableDictionary::dictionaryWithCapacity(array->count());
    for (NSObject* element : *array) {
        Ref<NSObject> key = keyBlock(element);
        if (!key)
            continue;
        Ref<NSObject> value = valueBlock(element);
        if (value)
            dictionary->setObject(value, key);
        else
            dictionary->removeObjectForKey(key);
    }
    return dictionary;
}

Ref<NSMutableDictionary> dictionaryByGroupingWithKey(NSArray* array, NSString* key)
{
    if (!array)
        return nullptr;
    Ref<NSMutableDictionary> groups = NSMutableDictionary::dictionary();
    for (NSObject* element : *array) {
        Ref<NSObject> value = element->valueForKey(key);
        if (!value)
            continue;
        auto* group = cast<NSMutableArray>(groups->objectForKey(value));
        if (!group) {
            Ref<NSMutableArray> newGroup = NSMutableArray::array();
            groups->setObject(newGroup, value);
            group = newGroup;
        }
        group->addObject(element);
    }
    return groups;
}

Ref<NSMutableArray> newArrayWithKeyBlock(NSArray* array, const HVMapBlock& block)
{
    if (!array)
        return nullptr;
    if (!block) {
        HVAssertWithConditionText(false, "(aBlock)", "must have an aBlock method");
        return nullptr;
    }
    return HVEnumerationMap(array, block);
}

NSObject* firstObjectPassingTest(NSArray* array, const HVTestBlock& test)
{
    return firstPassing(array, test);
}

bool allObjectsPassTest(NSArray* array, const HVTestBlock& test)
{
    return array && allPass(array, test);
}

NSObject* onlyObject(NSArray* array)
{
    if (!array)
        return nullptr;
    NSUInteger count = array->count();
    HVAssertWithConditionText(count == 1, "(self.count == 1)", "Expected collection with exactly 1 element. Found %d elements.", count);
    return array->firstObject();
}

NSObject* firstObject(NSArray* array)
{
    return array ? array->firstObject() : nullptr;
}

Ref<NSSet> set(NSArray* array)
{
    if (!array || !array->count())
        return nullptr;
    return NSSet::setWithArray(array);
}

template<class Find>
static Ref<NSMutableIndexSet> indexesOf(NSArray* array, NSObject* collection, Find&& find)
{
    if (!array)
        return nullptr;
    Ref<NSMutableIndexSet> indexes = NSMutableIndexSet::indexSet();
    HVEnumerateCollection(collection, [&](NSObject* object, bool*) {
        NSUInteger index = find(object);
        if (index != static_cast<NSUInteger>(NSNotFound))
            indexes->addIndex(index);
    });
    return indexes;
}

Ref<NSMutableIndexSet> indexesOfObjects(NSArray* array, NSObject* collection)
{
    return indexesOf(array, collection, [array](NSObject* object) { return array->indexOfObject(object); });
}

Ref<NSMutableIndexSet> indexesOfObjectsIdenticalTo(NSArray* array, NSObject* collection)
{
    return indexesOf(array, collection, [array](NSObject* object) { return array->indexOfObjectIdenticalTo(object); });
}

Ref<NSArray> subarrayFromIndex(NSArray* array, NSUInteger index)
{
    if (!array)
        return nullptr;
    // An index past the end makes the length wrap; the range check raises.
    return array->subarrayWithRange(NSMakeRange(index, array->count() - index));
}

Ref<NSArray> subarrayToIndex(NSArray* array, NSUInteger index)
{
    if (!array)
        return nullptr;
    return array->subarrayWithRange(NSMakeRange(0, index));
}

void enumerateObjectsInRange(NSArray* array, NSRange range, const HVIndexedEnumerateBlock& block)
{
    if (!array)
        return;
    if (!block) {
        HVAssertWithConditionText(false, "(block)", "must have a block method");
        return;
    }
    if (range.location == 0 && range.length == array->count()) {
        array->enumerateObjectsUsingBlock(block);
        return;
    }
    bool stop = false;
    for (NSUInteger index = range.location; index < NSMaxRange(range) && !stop; ++index)
        block(array->objectAtIndex(index), index, &stop);
}

void addObjectIfNotNil(NSMutableArray* array, NSObject* object)
{
    if (array && object)
        array->addObject(object);
}

Ref<NSMutableArray> arrayWithSet(NSSet* set)
{
    Ref<NSMutableArray> array = NSMutableArray::arrayWithCapacity(set ? set->count() : 0);
    HVEnumerateCollection(set, [&](NSObject* element, bool*) { array->addObject(element); });
    return array;
}

void moveObjectAtIndexToEnd(NSMutableArray* array, NSUInteger index)
{
    if (!array)
        return;
    Ref<NSObject> object = array->objectAtIndex(index);
    array->addObject(object);
    array->removeObjectAtIndex(index);
}

void removeFirstObject(NSMutableArray* array)
{
    if (array && array->count())
        array->removeObjectAtIndex(0);
}

void insertObjectsAtBeginning(NSMutableArray* array, NSArray* objects)
{
    if (!array || !objects || !objects->count())
        return;
    array->insertObjects(objects, NSIndexSet::indexSetWithIndexesInRange(NSMakeRange(0, objects->count())));
}

} // namespace hv
