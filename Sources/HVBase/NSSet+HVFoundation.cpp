#include <HVBase/NSSet+HVFoundation.h>

#include "HVCollectionSupport.h"

#include <HVBase/HVAssert.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSCountedSet.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSMutableString.h>
#include <Foundation/NSObjCRuntime.h>

using namespace HVCollectionSupport;

namespace hv {

Ref<NSSet> setByPerformingSelector(NSSet* set, SEL selector)
{
    return setByPerformingBlock(set, selectorBlock(selector));
}

Ref<NSSet> setByPerformingBlock(NSSet* set, const HVMapBlock& block)
{
    if (!set)
        return nullptr;
    return mapToSet(set, set->count(), block);
}

Ref<NSArray> arrayByPerformingSelector(NSSet* set, SEL selector)
{
    return arrayByPerformingBlock(set, selectorBlock(selector));
}

Ref<NSArray> arrayByPerformingBlock(NSSet* set, const HVMapBlock& block)
{
    if (!set)
        return nullptr;
    return mapToArray(set, set->count(), block);
}

Ref<NSMutableDictionary> dictionaryWithKey(NSSet* set, NSString* key)
{
    if (!set)
        return nullptr;
    return keyedByValueForKey(set, set->count(), key);
}

Ref<NSMutableDictionary> dictionaryWithKeyPath(NSSet* set, NSString* keyPath)
{
    if (!set)
        return nullptr;
    return keyedByValueForKeyPath(set, set->count(), keyPath);
}

Ref<NSMutableDictionary> dictionaryWithKeyBlock(NSSet* set, const HVMapBlock& keyBlock)
{
    if (!set)
        return nullptr;
    if (!keyBlock) {
        HVAssertWithConditionText(false, "(((void*)0) != block)");
        return nullptr;
    }
    return keyedBy(set, set->count(), keyBlock);
}

Ref<NSArray> sortedArrayByKeyPath(NSSet* set, NSString* keyPath, NSArray* sortedKeys)
{
    if (!set)
        return nullptr;
    NSUInteger keyCount = sortedKeys ? sortedKeys->count() : 0;
    HVAssertWithConditionText(set->count() == keyCount, "(self.count == sortedKeys.count)", "must have the same number of keys as elements");
    if (set->count() <= 1)
        return set->allObjects();
    Ref<NSMutableDictionary> elementsByKey = dictionaryWithKeyPath(set, keyPath);
    Ref<NSMutableArray> sorted = NSMutableArray::arrayWithCapacity(set->count());
    HVEnumerateCollection(sortedKeys, [&](NSObject* key, bool*) {
        if (NSObject* element = elementsByKey->objectForKey(key))
            sorted->addObject(element);
    });
    return sorted;
}

NSObject* firstObjectPassingTest(NSSet* set, const HVTestBlock& test)
{
    return firstPassing(set, test);
}

bool containsObjectPassingTest(NSSet* set, const HVTestBlock& test)
{
    return firstPassing(set, test) != nullptr;
}

bool allObjectsPassTest(NSSet* set, const HVTestBlock& test)
{
    return set && allPass(set, test);
}

NSObject* onlyObject(NSSet* set)
{
    if (!set)
        return nullptr;
    NSUInteger count = set->count();
    HVAssertWithConditionText(count == 1, "(self.count == 1)", "Expected collection with exactly 1 element. Found %d elements.", count);
    return set->anyObject();
}

void addObjectIfNotNil(NSMutableSet* set, NSObject* object)
{
    if (set && object)
        set->addObject(object);
}

void removeObjects(NSMutableSet* set, NSObject* collection)
{
    if (!set || !collection)
        return;
    // A copy first: the collection may be the set itself.
    Ref<NSArray> objects = HVEnumerationMap(collection, [](NSObject* object) { return Ref<NSObject>(object); });
    for (NSObject* object : *objects)
        set->removeObject(object);
}

Ref<NSString> descriptionWithCounts(NSCountedSet* set)
{
    if (!set)
        return nullptr;
    Ref<NSMutableString> description = NSMutableString::stringWithFormat("<%@:%p {(\n", NSStringFromClass(set->getClass()), set);
    bool isFirst = true;
    for (NSObject* object : *set) {
        if (!isFirst)
            description->appendString(NSSTR(",\n"));
        isFirst = false;
        description->appendFormat("\t%@ => %lu", object->description(), set->countForObject(object));
    }
    description->appendString(NSSTR("\n)}>"));
    return description;
}

} // namespace hv
