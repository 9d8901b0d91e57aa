#include <HVBase/HVEnumeration.h>

#include "HVCollectionSupport.h"

#include <HVBase/HVAssert.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSHashTable.h>
#include <Foundation/NSMapTable.h>
#include <Foundation/NSKeyValueCoding.h>
#include <Foundation/NSOrderedSet.h>
#include <Foundation/NSSet.h>
#include <Foundation/NSSortDescriptor.h>
#include <ObjC/Runtime.h>

#include <cassert>
#include <vector>

void HVEnumerateCollection(NSObject* collection, const std::function<void(NSObject* element, bool* stop)>& body)
{
    if (!collection)
        return;
    bool stop = false;
    auto visit = [&](auto& elements) {
        for (NSObject* element : elements) {
            body(element, &stop);
            if (stop)
                return;
        }
    };
    if (auto* array = dyn_cast<NSArray>(collection))
        return visit(*array);
    if (auto* set = dyn_cast<NSSet>(collection))
        return visit(*set);
    if (auto* orderedSet = dyn_cast<NSOrderedSet>(collection))
        return visit(*orderedSet);
    if (auto* dictionary = dyn_cast<NSDictionary>(collection))
        return visit(*dictionary);
    if (auto* enumerator = dyn_cast<NSEnumerator>(collection))
        return visit(*enumerator);
    if (auto* table = dyn_cast<NSHashTable>(collection))
        return visit(*table);
    if (auto* map = dyn_cast<NSMapTable>(collection)) {
        Ref<NSEnumerator> keys = map->keyEnumerator();
        return visit(*keys);
    }
    assert(false && "not an enumerable collection");
}

namespace HVCollectionSupport {

HVMapBlock selectorBlock(SEL selector)
{
    return [selector](NSObject* element) { return objc_msgSend(element, selector); };
}

template<class Collect>
static void mapNonNil(NSObject* collection, const HVMapBlock& block, Collect&& collect)
{
    HVEnumerateCollection(collection, [&](NSObject* element, bool*) {
        if (Ref<NSObject> result = block(element))
            collect(result.get());
    });
}

Ref<NSArray> mapToArray(NSObject* collection, NSUInteger count, const HVMapBlock& block)
{
    Ref<NSMutableArray> results;
    mapNonNil(collection, block, [&](NSObject* result) {
        if (!results)
            results = NSMutableArray::arrayWithCapacity(count);
        results->addObject(result);
    });
    if (!results)
        return NSArray::array();
    return results;
}

Ref<NSSet> mapToSet(NSObject* collection, NSUInteger count, const HVMapBlock& block)
{
    Ref<NSMutableSet> results;
    mapNonNil(collection, block, [&](NSObject* result) {
        if (!results)
            results = NSMutableSet::setWithCapacity(count);
        results->addObject(result);
    });
    if (!results)
        return NSSet::set();
    return results;
}

Ref<NSOrderedSet> mapToOrderedSet(NSObject* collection, NSUInteger, const HVMapBlock& block)
{
    Ref<NSMutableOrderedSet> results;
    mapNonNil(collection, block, [&](NSObject* result) {
        if (!results)
            results = NSMutableOrderedSet::orderedSet();
        results->addObject(result);
    });
    if (!results)
        return NSOrderedSet::orderedSet();
    return results;
}

Ref<NSMutableDictionary> keyedBy(NSObject* collection, NSUInteger count, const HVMapBlock& keyBlock)
{
    Ref<NSMutableDictionary> dictionary = NSMutableDictionary::dictionaryWithCapacity(count);
    HVEnumerateCollection(collection, [&](NSObject* element, bool*) {
        if (Ref<NSObject> key = keyBlock(element))
            dictionary->setObject(element, key);
    });
    return dictionary;
}

Ref<NSMutableDictionary> keyedByValueForKey(NSObject* collection, NSUInteger count, NSString* key)
{
    return keyedBy(collection, count, [key](NSObject* element) { return element->valueForKey(key); });
}

Ref<NSMutableDictionary> keyedByValueForKeyPath(NSObject* collection, NSUInteger count, NSString* keyPath)
{
    return keyedBy(collection, count, [keyPath](NSObject* element) { return element->valueForKeyPath(keyPath); });
}

NSObject* firstPassing(NSObject* collection, const HVTestBlock& test)
{
    if (!test)
        return nullptr;
    NSObject* found = nullptr;
    HVEnumerateCollection(collection, [&](NSObject* element, bool* stop) {
        if (!test(element))
            return;
        found = element;
        *stop = true;
    });
    return found;
}

bool allPass(NSObject* collection, const HVTestBlock& test)
{
    if (!test)
        return false;
    bool allPassed = true;
    HVEnumerateCollection(collection, [&](NSObject* element, bool* stop) {
        if (test(element))
            return;
        allPassed = false;
        *stop = true;
    });
    return allPassed;
}

bool collectionContains(NSObject* collection, NSObject* object)
{
    if (auto* array = dyn_cast<NSArray>(collection))
        return array->containsObject(object);
    if (auto* set = dyn_cast<NSSet>(collection))
        return set->containsObject(object);
    if (auto* orderedSet = dyn_cast<NSOrderedSet>(collection))
        return orderedSet->containsObject(object);
    if (auto* table = dyn_cast<NSHashTable>(collection))
        return table->containsObject(object);
    return firstPassing(collection, [object](NSObject* element) { return element->isEqual(object); }) != nullptr;
}

}

using namespace HVCollectionSupport;

Ref<NSMutableArray> HVEnumerationMap(NSObject* collection, const HVMapBlock& block)
{
    Ref<NSMutableArray> results = NSMutableArray::array();
    if (!block)
        return results;
    HVEnumerateCollection(collection, [&](NSObject* element, bool*) {
        if (Ref<NSObject> result = block(element))
            results->addObject(result);
    });
    return results;
}

Ref<NSObject> HVEnumerationReduce(NSObject* collection, const HVReduceBlock& block, NSObject* initialValue)
{
    Ref<NSObject> accumulator = initialValue;
    if (!block)
        return accumulator;
    HVEnumerateCollection(collection, [&](NSObject* element, bool*) {
        accumulator = block(accumulator, element);
    });
    return accumulator;
}

Ref<NSObject> HVEnumerationFirstObjectPassingTest(NSObject* collection, const HVTestBlock& test)
{
    return firstPassing(collection, test);
}

bool HVEnumerationContainsObjectPassingTest(NSObject* collection, const HVTestBlock& test)
{
    return firstPassing(collection, test) != nullptr;
}

Ref<NSArray> HVArrayFilteredByTest(NSArray* array, const HVTestBlock& test)
{
    if (!array)
        return nullptr;
    Ref<NSMutableArray> passing = NSMutableArray::array();
    for (NSObject* element : *array) {
        if (test && test(element))
            passing->addObject(element);
    }
    return passing->copy();
}

Ref<NSArray> HVArrayExcludingObjectsInCollection(NSArray* array, NSObject* collection)
{
    return HVArrayFilteredByTest(array, [collection](NSObject* element) {
        return !collection || !collectionContains(collection, element);
    });
}

NSMutableDictionary* HVDictionarySetOrRemoveObjectForKey(NSMutableDictionary* dictionary, NSObject* key, NSObject* object)
{
    if (!dictionary)
        return nullptr;
    if (object)
        dictionary->setObject(object, key);
    else if (key && dictionary->objectForKey(key))
        dictionary->removeObjectForKey(key);
    return dictionary;
}

Ref<NSDictionary> HVDictionaryFilteredByTest(NSDictionary* dictionary, const HVKeyValueTestBlock& test)
{
    if (!dictionary)
        return nullptr;
    if (!test)
        return dictionary;
    Ref<NSMutableDictionary> passing = NSMutableDictionary::dictionary();
    dictionary->enumerateKeysAndObjectsUsingBlock([&](NSObject* key, NSObject* value, bool*) {
        if (test(key, value))
            passing->setObject(value, key);
    });
    return passing->copy();
}

void HVEnumerateObjects(const HVEnumerateBlock& block, std::initializer_list<NSObject*> objects)
{
    if (!block)
        return;
    for (NSObject* object : objects) {
        if (!object)
            return;
        bool stop = false;
        block(object, &stop);
        if (stop)
            return;
    }
}

NSComparator HVComparatorWithSortDescriptors(NSArray* sortDescriptors)
{
    // The caller's list may hold anything; only its sort descriptors compare.
    std::vector<Ref<NSSortDescriptor>> descriptors;
    if (sortDescriptors) {
        for (NSObject* object : *sortDescriptors) {
            auto* descriptor = dyn_cast<NSSortDescriptor>(object);
            HVAssert(descriptor, "Not a sort descriptor: %@", object);
            if (descriptor)
                descriptors.emplace_back(descriptor);
        }
    }
    return [descriptors = std::move(descriptors)](NSObject* a, NSObject* b) {
        for (const Ref<NSSortDescriptor>& descriptor : descriptors) {
            NSComparisonResult result = descriptor->compareObject(a, b);
            if (result != NSOrderedSame)
                return result;
        }
        return NSOrderedSame;
    };
}
