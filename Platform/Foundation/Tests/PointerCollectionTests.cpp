// PointerCollectionTests.cpp: NSHashTable, NSMapTable, NSPointerArray and
// their pointer functions.
#include "CollectionTestSupport.h"

#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSHashTable.h>
#include <Foundation/NSMapTable.h>
#include <Foundation/NSMutableString.h>
#include <Foundation/NSPointerArray.h>
#include <Foundation/NSSet.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace collection_test;

namespace {

// Counts its own deaths.
class Mortal : public NSObject {
    OBJC_CLASS(Mortal, NSObject)
public:
    explicit Mortal(std::atomic<int>& deaths) : m_deaths(deaths) { }
    ~Mortal() override { m_deaths.fetch_add(1); }

private:
    std::atomic<int>& m_deaths;
};
OBJC_REGISTER_CLASS(Mortal)

std::string joined(const NSArray* array)
{
    return array->componentsJoinedByString(NSSTR(","))->UTF8String();
}

const void* integer(uintptr_t value)
{
    return reinterpret_cast<const void*>(value);
}

TEST(PointerCollection, RejectsOptionsThatDoNotGoTogether)
{
    const NSPointerFunctionsOptions invalid[] = {
        NSPointerFunctionsStrongMemory | NSPointerFunctionsIntegerPersonality,
        NSPointerFunctionsWeakMemory | NSPointerFunctionsOpaquePersonality,
        NSPointerFunctionsWeakMemory | NSPointerFunctionsCopyIn,
        NSPointerFunctionsOpaqueMemory | NSPointerFunctionsCopyIn,
        static_cast<NSPointerFunctionsOptions>(3u << 8), // a personality we do not have
        static_cast<NSPointerFunctionsOptions>(1u << 20),
    };
    for (NSPointerFunctionsOptions options : invalid) {
        SCOPED_TRACE(options);
        EXPECT_FALSE(NSPointerFunctions::areValidOptions(options));
        EXPECT_EQ(raisedBy([&] { NSHashTable::hashTableWithOptions(options); }).first, "NSInvalidArgumentException");
    }
    EXPECT_TRUE(NSPointerFunctions::areValidOptions(NSPointerFunctionsOpaqueMemory | NSPointerFunctionsIntegerPersonality));
    EXPECT_TRUE(NSPointerFunctions::areValidOptions(NSPointerFunctionsStrongMemory | NSPointerFunctionsCopyIn));
}

TEST(PointerCollection, HashTablePersonalities)
{
    struct Case {
        const char* name;
        NSPointerFunctionsOptions options;
        NSUInteger countOfEqualStrings; // after adding two equal, distinct strings
        bool findsEqualStranger; // containsObject of a third equal string
    };
    const Case cases[] = {
        { "object", NSPointerFunctionsStrongMemory | NSPointerFunctionsObjectPersonality, 1, true },
        { "object pointer", NSPointerFunctionsStrongMemory | NSPointerFunctionsObjectPointerPersonality, 2, false },
        { "weak object", NSPointerFunctionsWeakMemory | NSPointerFunctionsObjectPersonality, 1, true },
        { "weak object pointer", NSPointerFunctionsWeakMemory | NSPointerFunctionsObjectPointerPersonality, 2, false },
        { "opaque object", NSPointerFunctionsOpaqueMemory | NSPointerFunctionsObjectPersonality, 1, true },
        { "opaque object pointer", NSPointerFunctionsOpaqueMemory | NSPointerFunctionsObjectPointerPersonality, 2, false },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Ref<NSString> first = freshString("same");
        Ref<NSString> second = freshString("same");
        Ref<NSHashTable> table = NSHashTable::hashTableWithOptions(test.options);
        table->addObject(first);
        table->addObject(second);
        table->addObject(nullptr);
        EXPECT_EQ(table->count(), test.countOfEqualStrings);
        EXPECT_EQ(table->containsObject(freshString("same")), test.findsEqualStranger);
        // The first member added stays; identity finds each one.
        EXPECT_EQ(table->member(first).get(), first.get());
        EXPECT_EQ(table->member(second).get(), test.countOfEqualStrings == 1 ? first.get() : second.get());
        table->removeObject(first);
        EXPECT_EQ(table->count(), test.countOfEqualStrings - 1);
        EXPECT_EQ(table->containsObject(second), test.countOfEqualStrings == 2);
    }
}

TEST(PointerCollection, MemoryOptionsRetainOrNot)
{
    struct Case {
        const char* name;
        NSPointerFunctionsOptions options;
        bool retains;
    };
    const Case cases[] = {
        { "strong", NSPointerFunctionsStrongMemory, true },
        { "weak", NSPointerFunctionsWeakMemory, false },
        { "opaque", NSPointerFunctionsOpaqueMemory, false },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        std::atomic<int> deaths { 0 };
        Ref<NSObject> object = make<Mortal>(deaths);
        Ref<NSHashTable> hashTable = NSHashTable::hashTableWithOptions(test.options);
        Ref<NSMapTable> keys = NSMapTable::mapTableWithKeyOptions(test.options, NSPointerFunctionsStrongMemory);
        Ref<NSMapTable> values = NSMapTable::mapTableWithKeyOptions(NSPointerFunctionsStrongMemory, test.options);
        Ref<NSPointerArray> array = NSPointerArray::pointerArrayWithOptions(test.options);
        hashTable->addObject(object);
        keys->setObject(NSSTR("value"), object);
        values->setObject(object, NSSTR("key"));
        array->addPointer(object);
        EXPECT_EQ(object->retainCount(), test.retains ? 5u : 1u);

        // Removing lets go of the strong references exactly once.
        hashTable->removeObject(object);
        keys->removeObjectForKey(object);
        values->removeAllObjects();
        array->removePointerAtIndex(0);
        EXPECT_EQ(object->retainCount(), 1u);
        EXPECT_EQ(deaths.load(), 0);
    }
}

TEST(PointerCollection, WeakMembersLeaveWhenTheyDie)
{
    std::atomic<int> deaths { 0 };
    Ref<NSObject> kept = make<Mortal>(deaths);
    Ref<NSObject> doomed = make<Mortal>(deaths);
    Ref<NSHashTable> table = NSHashTable::weakObjectsHashTable();
    table->addObject(doomed);
    table->addObject(kept);
    Ref<NSHashTable> copy = table->copy();
    ASSERT_EQ(table->count(), 2u);

    doomed = nullptr;
    EXPECT_EQ(deaths.load(), 1);
    EXPECT_EQ(table->count(), 1u);
    EXPECT_EQ(table->anyObject().get(), kept.get());
    std::vector<NSObject*> visited;
    for (NSObject* object : *table)
        visited.push_back(object);
    EXPECT_EQ(visited, std::vector<NSObject*> { kept.get() });
    EXPECT_EQ(table->allObjects()->count(), 1u);
    EXPECT_EQ(table->setRepresentation()->count(), 1u);
    // The copy holds weakly too.
    EXPECT_EQ(copy->count(), 1u);
    EXPECT_EQ(copy->pointerFunctions()->options(), NSPointerFunctionsWeakMemory);
}

TEST(PointerCollection, DeadWeakEntryIsNotFoundByItsAddress)
{
    // Identity personality: the dead address is only compared, never used.
    std::atomic<int> deaths { 0 };
    Ref<NSHashTable> table = NSHashTable::hashTableWithOptions(NSPointerFunctionsWeakMemory | NSPointerFunctionsObjectPointerPersonality);
    Ref<NSMapTable> map = NSMapTable::mapTableWithKeyOptions(NSPointerFunctionsWeakMemory | NSPointerFunctionsObjectPointerPersonality, NSPointerFunctionsStrongMemory);
    Ref<NSObject> object = make<Mortal>(deaths);
    const void* address = object.get();
    table->addObject(object);
    map->setObject(NSSTR("value"), object);
    ASSERT_EQ(NSHashGet(table, address), address);
    object = nullptr;

    // An object born at the same address later must not meet the stale entry.
    EXPECT_EQ(NSHashGet(table, address), nullptr);
    EXPECT_EQ(NSMapGet(map, address), nullptr);
    EXPECT_FALSE(NSMapMember(map, address, nullptr, nullptr));
    EXPECT_EQ(map->count(), 0u);
}

TEST(PointerCollection, WeakEntriesClearedWhenObjectsDieOnOtherThreads)
{
    constexpr int kObjects = 200;
    std::atomic<int> deaths { 0 };
    std::atomic<int> valueDeaths { 0 };
    Ref<NSHashTable> table = NSHashTable::weakObjectsHashTable();
    Ref<NSMapTable> weakKeys = NSMapTable::weakToStrongObjectsMapTable();
    Ref<NSMapTable> weakValues = NSMapTable::strongToWeakObjectsMapTable();
    std::vector<Ref<NSObject>> objects;
    for (int i = 0; i < kObjects; ++i) {
        Ref<NSObject> object = make<Mortal>(deaths);
        table->addObject(object);
        weakKeys->setObject(make<Mortal>(valueDeaths), object);
        weakValues->setObject(object, num(i));
        objects.push_back(std::move(object));
    }

    // The only strong references die on another thread while this one keeps
    // reading the collections.
    std::atomic<bool> done { false };
    std::thread killer([&objects, &done] {
        while (!objects.empty())
            objects.pop_back();
        done = true;
    });
    NSUInteger seen = 0;
    while (!done) {
        for (NSObject* object : *table)
            seen += object != nullptr;
        Ref<NSEnumerator> keys = weakKeys->keyEnumerator();
        for (NSObject* key : *keys)
            seen += weakKeys->objectForKey(key) != nullptr;
        seen += weakValues->objectForKey(num(0)) != nullptr;
        seen += weakValues->count();
    }
    killer.join();
    (void)seen;

    EXPECT_EQ(deaths.load(), kObjects);
    EXPECT_EQ(table->count(), 0u);
    EXPECT_EQ(table->allObjects()->count(), 0u);
    EXPECT_EQ(weakValues->count(), 0u);
    EXPECT_EQ(weakValues->objectEnumerator()->nextObject(), nullptr);
    // A dead key's value is let go when the map purges the entry.
    EXPECT_EQ(weakKeys->count(), 0u);
    EXPECT_EQ(valueDeaths.load(), kObjects);
    EXPECT_EQ(weakKeys->dictionaryRepresentation()->count(), 0u);
}

TEST(PointerCollection, MapTableFactoriesAndEntries)
{
    struct Case {
        const char* name;
        Ref<NSMapTable> (*factory)();
        NSPointerFunctionsOptions keys;
        NSPointerFunctionsOptions values;
    };
    const Case cases[] = {
        { "strong to strong", &NSMapTable::strongToStrongObjectsMapTable, NSPointerFunctionsStrongMemory, NSPointerFunctionsStrongMemory },
        { "weak to strong", &NSMapTable::weakToStrongObjectsMapTable, NSPointerFunctionsWeakMemory, NSPointerFunctionsStrongMemory },
        { "strong to weak", &NSMapTable::strongToWeakObjectsMapTable, NSPointerFunctionsStrongMemory, NSPointerFunctionsWeakMemory },
        { "weak to weak", &NSMapTable::weakToWeakObjectsMapTable, NSPointerFunctionsWeakMemory, NSPointerFunctionsWeakMemory },
    };
    Ref<NSString> a = ns("a"), b = ns("b"), c = ns("c");
    Ref<NSNumber> one = num(1), two = num(2), three = num(3);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Ref<NSMapTable> map = test.factory();
        EXPECT_EQ(map->keyPointerFunctions()->options(), test.keys);
        EXPECT_EQ(map->valuePointerFunctions()->options(), test.values);
        map->setObject(one, b);
        map->setObject(two, a);
        map->setObject(three, c);
        map->setObject(three, freshString("a")); // an equal key keeps its place
        map->setObject(nullptr, c); // nil removes
        EXPECT_EQ(map->count(), 2u);
        EXPECT_EQ(map->objectForKey(freshString("a")).get(), three.get());
        EXPECT_EQ(map->objectForKey(c), nullptr);
        EXPECT_EQ(joined(map->keyEnumerator()->allObjects()), "b,a");
        EXPECT_EQ(joined(map->objectEnumerator()->allObjects()), "1,3");
        EXPECT_TRUE(map->dictionaryRepresentation()->isEqual(NSDictionary::dictionaryWithKeysAndObjects({ { a, three }, { b, one } })));
        EXPECT_EQ(str(map), "NSMapTable {\n[0] b -> 1\n[1] a -> 3\n}");
        Ref<NSMapTable> copy = map->copy();
        map->removeObjectForKey(b);
        EXPECT_EQ(map->count(), 1u);
        EXPECT_EQ(copy->count(), 2u);
        EXPECT_EQ(copy->valuePointerFunctions()->options(), test.values);
        EXPECT_EQ(raisedBy([&] { map->setObject(one, nullptr); }).second, "*** -[NSMapTable setObject:forKey:]: key cannot be nil");
    }
}

TEST(PointerCollection, IntegerKeysAndValues)
{
    Ref<NSMapTable> byInteger = NSMapTable::mapTableWithKeyOptions(NSPointerFunctionsOpaqueMemory | NSPointerFunctionsIntegerPersonality, NSPointerFunctionsStrongMemory);
    Ref<NSString> value = freshString("seven");
    NSMapInsert(byInteger, integer(7), value);
    NSMapInsert(byInteger, integer(UINT32_MAX), NSSTR("max"));
    EXPECT_EQ(value->retainCount(), 2u);
    EXPECT_EQ(byInteger->count(), 2u);
    // 0 is an integer key like any other.
    EXPECT_EQ(NSMapGet(byInteger, integer(0)), nullptr);
    NSMapInsert(byInteger, integer(0), NSSTR("zero"));
    EXPECT_NE(NSMapGet(byInteger, integer(0)), nullptr);
    NSMapRemove(byInteger, integer(0));
    EXPECT_EQ(NSMapGet(byInteger, integer(7)), value.get());
    EXPECT_EQ(NSMapGet(byInteger, integer(8)), nullptr);
    void* key = nullptr;
    void* found = nullptr;
    EXPECT_TRUE(NSMapMember(byInteger, integer(UINT32_MAX), &key, &found));
    EXPECT_EQ(key, integer(UINT32_MAX));
    // Integer keys are described, never messaged.
    EXPECT_EQ(str(byInteger), "NSMapTable {\n[0] 0x7 -> seven\n[1] 0xffffffff -> max\n}");
    EXPECT_EQ(raisedBy([&] { byInteger->keyEnumerator(); }).first, "NSInvalidArgumentException");
    NSMapRemove(byInteger, integer(7));
    EXPECT_EQ(value->retainCount(), 1u);

    Ref<NSMapTable> toInteger = NSMapTable::mapTableWithKeyOptions(NSPointerFunctionsStrongMemory, NSPointerFunctionsOpaqueMemory | NSPointerFunctionsIntegerPersonality);
    NSMapInsert(toInteger, NSSTR("minus one"), integer(static_cast<uintptr_t>(-1)));
    NSMapInsert(toInteger, NSSTR("zero"), nullptr);
    EXPECT_EQ(reinterpret_cast<intptr_t>(NSMapGet(toInteger, freshString("minus one"))), -1);
    EXPECT_TRUE(NSMapMember(toInteger, freshString("zero"), nullptr, nullptr));
    EXPECT_EQ(raisedBy([&] { toInteger->objectForKey(NSSTR("zero")); }).first, "NSInvalidArgumentException");

    Ref<NSHashTable> integers = NSHashTable::hashTableWithOptions(NSPointerFunctionsOpaqueMemory | NSPointerFunctionsIntegerPersonality);
    for (uintptr_t value : { 3u, 1u, 3u, 1u << 31 })
        NSHashInsert(integers, integer(value));
    EXPECT_EQ(integers->count(), 3u);
    EXPECT_EQ(NSHashGet(integers, integer(3)), integer(3));
    NSHashRemove(integers, integer(3));
    EXPECT_EQ(NSHashGet(integers, integer(3)), nullptr);
    NSHashInsert(integers, integer(0));
    EXPECT_EQ(integers->count(), 3u);
    NSHashRemove(integers, integer(0));
    // Object tables have no nil member.
    Ref<NSMapTable> objects = NSMapTable::strongToStrongObjectsMapTable();
    NSMapInsert(objects, nullptr, NSSTR("nil key"));
    EXPECT_EQ(objects->count(), 0u);
    EXPECT_EQ(str(integers), "NSHashTable {\n[0] 0x1\n[1] 0x80000000\n}");
}

TEST(PointerCollection, CopyInCopiesKeysAndMembers)
{
    Ref<NSMutableString> text = NSMutableString::stringWithUTF8String("before");
    Ref<NSMapTable> map = NSMapTable::mapTableWithKeyOptions(NSPointerFunctionsStrongMemory | NSPointerFunctionsCopyIn, NSPointerFunctionsStrongMemory);
    Ref<NSHashTable> table = NSHashTable::hashTableWithOptions(NSPointerFunctionsCopyIn);
    Ref<NSString> value = ns("value");
    map->setObject(value, text);
    table->addObject(text);
    text->appendString(NSSTR(" and after"));

    // The stored copies keep the text they had when stored.
    EXPECT_EQ(map->objectForKey(ns("before")).get(), value.get());
    EXPECT_EQ(map->objectForKey(text), nullptr);
    EXPECT_TRUE(table->containsObject(ns("before")));
    EXPECT_NE(table->member(ns("before")).get(), text.get());
    EXPECT_EQ(text->retainCount(), 1u);

    // Without CopyIn the key is the caller's object.
    Ref<NSMapTable> plain = NSMapTable::strongToStrongObjectsMapTable();
    plain->setObject(value, text);
    EXPECT_EQ(plain->keyEnumerator()->nextObject().get(), text.get());

    // Objects that cannot be copied are refused before the table changes.
    EXPECT_EQ(raisedBy([&] { map->setObject(value, make<NSObject>()); }).first, "NSInvalidArgumentException");
    EXPECT_EQ(map->count(), 1u);
}

TEST(PointerCollection, ChangingWhileEnumeratingRaises)
{
    Ref<NSHashTable> table = NSHashTable::hashTableWithOptions(NSPointerFunctionsStrongMemory);
    Ref<NSMapTable> map = NSMapTable::strongToStrongObjectsMapTable();
    for (const char* text : { "a", "b", "c" }) {
        table->addObject(ns(text));
        map->setObject(ns(text), ns(text));
    }
    auto [name, reason] = raisedBy([&] {
        for (NSObject* object : *table)
            table->addObject(ns(std::string(str(object) + "+").c_str()));
    });
    EXPECT_EQ(name, "NSGenericException");
    EXPECT_NE(reason.find("was mutated while being enumerated"), std::string::npos);

    Ref<NSEnumerator> keys = map->keyEnumerator();
    keys->nextObject();
    map->removeObjectForKey(NSSTR("c"));
    EXPECT_EQ(raisedBy([&] { keys->nextObject(); }).first, "NSGenericException");

    // Replacing a value is no change of the keys.
    Ref<NSEnumerator> again = map->keyEnumerator();
    for (NSObject* key : *again)
        map->setObject(NSSTR("new"), key);
    EXPECT_EQ(joined(map->objectEnumerator()->allObjects()), "new,new");
}

TEST(PointerCollection, PointerArrayKeepsPlacesOfDeadWeakEntries)
{
    std::atomic<int> deaths { 0 };
    Ref<NSObject> kept = make<Mortal>(deaths);
    Ref<NSObject> doomed = make<Mortal>(deaths);
    Ref<NSPointerArray> array = NSPointerArray::weakObjectsPointerArray();
    array->addPointer(doomed);
    array->addPointer(nullptr);
    array->insertPointer(kept, 0);
    doomed = nullptr;

    EXPECT_EQ(array->count(), 3u);
    EXPECT_EQ(array->pointerAtIndex(0), kept.get());
    EXPECT_EQ(array->pointerAtIndex(1), nullptr);
    EXPECT_EQ(array->allObjects()->count(), 1u);
    array->compact();
    EXPECT_EQ(array->count(), 1u);
    array->setCount(3);
    EXPECT_EQ(array->pointerAtIndex(2), nullptr);
    array->replacePointerAtIndex(2, kept);
    EXPECT_EQ(array->pointerAtIndex(2), kept.get());
    EXPECT_EQ(kept->retainCount(), 1u);

    auto [name, reason] = raisedBy([&] { array->pointerAtIndex(3); });
    EXPECT_EQ(name, "NSRangeException");
    EXPECT_EQ(reason, "*** -[NSPointerArray pointerAtIndex:]: attempt to access pointer at index 3 beyond bounds 3");
    EXPECT_EQ(raisedBy([&] { array->insertPointer(kept, 5); }).first, "NSRangeException");
    EXPECT_EQ(raisedBy([&] { array->removePointerAtIndex(3); }).first, "NSRangeException");
}

}
