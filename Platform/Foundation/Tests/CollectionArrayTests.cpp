// CollectionArrayTests.cpp: NSArray, NSMutableArray, NSEnumerator and
// NSSortDescriptor.
#include "CollectionTestSupport.h"

#include <ObjC/Reflection.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSDate.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSIndexSet.h>
#include <Foundation/NSNull.h>
#include <Foundation/NSSortDescriptor.h>
#include <ObjC/Lock.h>
#include <ObjC/Runtime.h>

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <vector>

using namespace collection_test;

namespace {

std::string joined(const NSArray* array)
{
    return array->componentsJoinedByString(NSSTR(","))->UTF8String();
}

TEST(CollectionArray, LiteralCreationAndAccess)
{
    Ref<NSArray> array = NSArray::arrayWithObjects({ NSSTR("a"), num(2), NSNull::null() });
    ASSERT_EQ(array->count(), 3u);
    EXPECT_TRUE(array->objectAtIndex(0)->isEqual(NSSTR("a")));
    EXPECT_TRUE(array->objectAtIndex(1)->isEqual(num(2)));
    EXPECT_EQ(array->lastObject(), NSNull::null());
    EXPECT_EQ(array->firstObject(), array->objectAtIndex(0));
    EXPECT_EQ(NSArray::array()->firstObject(), nullptr);
    EXPECT_EQ(NSArray::array()->lastObject(), nullptr);

    auto [name, reason] = raisedBy([] { NSArray::arrayWithObjects({ NSSTR("a"), nullptr }); });
    EXPECT_EQ(name, "NSInvalidArgumentException");
    EXPECT_EQ(reason, "*** -[NSArray initWithObjects:count:]: attempt to insert nil object from objects[1]");
}

TEST(CollectionArray, RaisesWithThePlatformMessages)
{
    Ref<NSArray> three = NSArray::arrayWithObjects({ NSSTR("a"), NSSTR("b"), NSSTR("c") });
    Ref<NSMutableArray> mutableThree = three->mutableCopy();
    struct Case {
        const char* label;
        std::function<void()> body;
        const char* name;
        const char* reason;
    } cases[] = {
        { "past end", [&] { three->objectAtIndex(3); }, "NSRangeException", "*** -[NSArray objectAtIndex:]: index 3 beyond bounds [0 .. 2]" },
        { "empty", [] { NSArray::array()->objectAtIndex(0); }, "NSRangeException", "*** -[NSArray objectAtIndex:]: index 0 beyond bounds for empty array" },
        { "mutable past end", [&] { mutableThree->objectAtIndex(7); }, "NSRangeException", "*** -[NSMutableArray objectAtIndex:]: index 7 beyond bounds [0 .. 2]" },
        { "insert past end", [&] { mutableThree->insertObject(NSSTR("x"), 4); }, "NSRangeException",
            "*** -[NSMutableArray insertObject:atIndex:]: index 4 beyond bounds [0 .. 2]" },
        { "add nil", [&] { mutableThree->addObject(nullptr); }, "NSInvalidArgumentException",
            "*** -[NSMutableArray insertObject:atIndex:]: object cannot be nil" },
        { "insert nil", [&] { mutableThree->insertObject(nullptr, 0); }, "NSInvalidArgumentException",
            "*** -[NSMutableArray insertObject:atIndex:]: object cannot be nil" },
        { "remove past end", [&] { mutableThree->removeObjectAtIndex(3); }, "NSRangeException",
            "*** -[NSMutableArray removeObjectAtIndex:]: index 3 beyond bounds [0 .. 2]" },
        { "remove from empty", [] { NSMutableArray::array()->removeObjectAtIndex(0); }, "NSRangeException",
            "*** -[NSMutableArray removeObjectAtIndex:]: index 0 beyond bounds for empty array" },
        { "replace with nil", [&] { mutableThree->replaceObjectAtIndex(0, nullptr); }, "NSInvalidArgumentException",
            "*** -[NSMutableArray replaceObjectAtIndex:withObject:]: object cannot be nil" },
        { "subarray", [&] { three->subarrayWithRange(NSMakeRange(2, 2)); }, "NSRangeException",
            "*** -[NSArray subarrayWithRange:]: range {2, 2} extends beyond bounds [0 .. 2]" },
        { "subarray wrapping", [&] { three->subarrayWithRange(NSMakeRange(1, NSUIntegerMax)); }, "NSRangeException",
            "*** -[NSArray subarrayWithRange:]: range {1, 4294967295} extends beyond bounds [0 .. 2]" },
        { "remove range", [&] { mutableThree->removeObjectsInRange(NSMakeRange(1, 3)); }, "NSRangeException",
            "*** -[NSMutableArray removeObjectsInRange:]: range {1, 3} extends beyond bounds [0 .. 2]" },
        { "objects at indexes", [&] { three->objectsAtIndexes(NSIndexSet::indexSetWithIndex(3)); }, "NSRangeException",
            "*** -[NSArray objectsAtIndexes:]: index 3 in index set beyond bounds [0 .. 2]" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto [name, reason] = raisedBy(c.body);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(reason, c.reason);
    }
    // Nothing changed on the failed calls.
    EXPECT_EQ(joined(mutableThree), "a,b,c");
}

TEST(CollectionArray, DescriptionUsesThePlatformLayoutAndQuoting)
{
    EXPECT_EQ(str(NSArray::array()), "(\n)");
    EXPECT_EQ(str(NSArray::arrayWithObjects({ NSSTR("a"), num(1) })), "(\n    a,\n    1\n)");
    Ref<NSArray> nested = NSArray::arrayWithObjects({ NSArray::arrayWithObjects({ num(1), num(2) }), NSSTR("x") });
    EXPECT_EQ(str(nested), "(\n        (\n        1,\n        2\n    ),\n    x\n)");
    // Other objects' descriptions are quoted by the same rule.
    EXPECT_EQ(str(NSArray::arrayWithObjects({ NSNull::null(), NSNumber::numberWithDouble(-1.5) })), "(\n    \"<null>\",\n    -1.5\n)");

    struct Case {
        const char* text;
        const char* shown;
    } cases[] = {
        { "plain_word$1", "plain_word$1" },
        { "a.b/c:d-e", "a.b/c:d-e" },
        { "", "\"\"" },
        { "hello world", "\"hello world\"" },
        { "say \"hi\"", "\"say \\\"hi\\\"\"" },
        { "back\\slash", "\"back\\\\slash\"" },
        { "two\nlines", "\"two\\nlines\"" },
        { "caf\xC3\xA9", "\"caf\\U00e9\"" },
        { "a,b", "\"a,b\"" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(str(NSArray::arrayWithObject(ns(c.text))), std::string("(\n    ") + c.shown + "\n)");
    }
}

TEST(CollectionArray, SearchesByEqualityUnlessIdentityIsAsked)
{
    Ref<NSString> stored = freshString("key");
    Ref<NSString> equal = freshString("key");
    ASSERT_NE(stored.get(), equal.get());
    Ref<NSMutableArray> array = NSMutableArray::arrayWithObjects({ NSSTR("x"), stored, NSSTR("y"), freshString("key") });

    EXPECT_TRUE(array->containsObject(equal));
    EXPECT_EQ(array->indexOfObject(equal), 1u);
    EXPECT_EQ(array->indexOfObject(equal, NSMakeRange(2, 2)), 3u);
    EXPECT_EQ(array->indexOfObjectIdenticalTo(equal), static_cast<NSUInteger>(NSNotFound));
    EXPECT_EQ(array->indexOfObjectIdenticalTo(stored), 1u);
    EXPECT_EQ(array->indexOfObject(NSSTR("missing")), static_cast<NSUInteger>(NSNotFound));

    array->removeObjectIdenticalTo(stored);
    EXPECT_EQ(joined(array), "x,y,key");
    array->addObject(stored);
    array->removeObject(equal);
    EXPECT_EQ(joined(array), "x,y");
}

TEST(CollectionArray, EqualityHashAndCopies)
{
    Ref<NSArray> a = NSArray::arrayWithObjects({ freshString("p"), num(1) });
    Ref<NSMutableArray> b = NSMutableArray::arrayWithObjects({ freshString("p"), NSNumber::numberWithInt(1) });
    EXPECT_TRUE(a->isEqual(b));
    EXPECT_TRUE(b->isEqual(a));
    EXPECT_EQ(a->hash(), b->hash());
    EXPECT_FALSE(a->isEqual(NSArray::arrayWithObjects({ num(1), freshString("p") })));
    EXPECT_FALSE(a->isEqual(NSSTR("p")));

    // An immutable array is its own copy; a mutable one is snapshotted.
    EXPECT_EQ(a->copy().get(), a.get());
    Ref<NSArray> snapshot = b->copy();
    EXPECT_NE(snapshot.get(), b.get());
    EXPECT_TRUE(snapshot->isMemberOfClass(NSArray::classObject()));
    b->addObject(NSSTR("q"));
    EXPECT_EQ(snapshot->count(), 2u);

    Ref<NSMutableArray> mutableCopy = a->mutableCopy();
    mutableCopy->removeAllObjects();
    EXPECT_EQ(a->count(), 2u);
    EXPECT_TRUE(mutableCopy->isKindOfClass(NSMutableArray::classObject()));
}

TEST(CollectionArray, MutationsKeepOrder)
{
    Ref<NSMutableArray> array = NSMutableArray::arrayWithObjects({ NSSTR("a"), NSSTR("b"), NSSTR("c"), NSSTR("d"), NSSTR("e") });
    array->insertObject(NSSTR("z"), 0);
    array->insertObject(NSSTR("end"), array->count());
    EXPECT_EQ(joined(array), "z,a,b,c,d,e,end");
    array->removeObjectsInRange(NSMakeRange(1, 2));
    EXPECT_EQ(joined(array), "z,c,d,e,end");
    array->exchangeObjectAtIndex(0, 4);
    array->replaceObjectAtIndex(1, NSSTR("C"));
    EXPECT_EQ(joined(array), "end,C,d,e,z");
    Ref<NSMutableIndexSet> indexes = NSMutableIndexSet::indexSetWithIndex(0);
    indexes->addIndex(3);
    array->removeObjectsAtIndexes(indexes);
    EXPECT_EQ(joined(array), "C,d,z");
    // Inserted indexes are positions in the resulting array.
    Ref<NSMutableIndexSet> positions = NSMutableIndexSet::indexSetWithIndex(0);
    positions->addIndex(2);
    array->insertObjects(NSArray::arrayWithObjects({ NSSTR("1"), NSSTR("2") }), positions);
    EXPECT_EQ(joined(array), "1,C,2,d,z");
    array->removeLastObject();
    array->addObjectsFromArray(array);
    EXPECT_EQ(joined(array), "1,C,2,d,1,C,2,d");
    array->removeObjectsInArray(NSArray::arrayWithObjects({ NSSTR("C"), NSSTR("d") }));
    EXPECT_EQ(joined(array), "1,2,1,2");

    EXPECT_EQ(joined(array->subarrayWithRange(NSMakeRange(1, 2))), "2,1");
    EXPECT_EQ(joined(array->arrayByAddingObject(NSSTR("x"))), "1,2,1,2,x");
    EXPECT_EQ(joined(array->arrayByAddingObjectsFromArray(NSArray::arrayWithObject(num(9)))), "1,2,1,2,9");
    EXPECT_EQ(str(NSArray::array()->componentsJoinedByString(NSSTR("-"))), "");
}

TEST(CollectionArray, SortingIsStable)
{
    // Sorted by the first letter only: equal keys keep their order.
    Ref<NSArray> words = NSArray::arrayWithObjects({ NSSTR("b1"), NSSTR("a1"), NSSTR("b2"), NSSTR("a2"), NSSTR("c1"), NSSTR("a3") });
    NSComparator byFirstLetter = [](NSObject* x, NSObject* y) {
        unichar a = cast<NSString>(x)->characterAtIndex(0);
        unichar b = cast<NSString>(y)->characterAtIndex(0);
        return a < b ? NSOrderedAscending : (a > b ? NSOrderedDescending : NSOrderedSame);
    };
    EXPECT_EQ(joined(words->sortedArrayUsingComparator(byFirstLetter)), "a1,a2,a3,b1,b2,c1");
    EXPECT_EQ(joined(words), "b1,a1,b2,a2,c1,a3");

    Ref<NSMutableArray> mutableWords = words->mutableCopy();
    mutableWords->sortUsingComparator(byFirstLetter);
    EXPECT_EQ(joined(mutableWords), "a1,a2,a3,b1,b2,c1");
    mutableWords->sortUsingSelector(SELECTOR(compare:));
    EXPECT_EQ(joined(mutableWords), "a1,a2,a3,b1,b2,c1");

    // A comparator that throws leaves the array as it was.
    auto [name, reason] = raisedBy([&] {
        mutableWords->sortUsingComparator([](NSObject*, NSObject*) -> NSComparisonResult { NSException::raise(NSGenericException, "stop"); });
    });
    EXPECT_EQ(name, "NSGenericException");
    EXPECT_EQ(joined(mutableWords), "a1,a2,a3,b1,b2,c1");
}

TEST(CollectionArray, SortDescriptorsApplyInTurnThroughKeyPaths)
{
    auto person = [](const char* name, long long age) {
        return NSDictionary::dictionaryWithKeysAndObjects({ { NSSTR("name"), ns(name) }, { NSSTR("age"), num(age) } });
    };
    Ref<NSArray> people = NSArray::arrayWithObjects({ person("carol", 30), person("alice", 25), person("bob", 30), person("dave", 25) });
    Ref<NSArray> descriptors = NSArray::arrayWithObjects({
        NSSortDescriptor::sortDescriptorWithKey(NSSTR("age"), false),
        NSSortDescriptor::sortDescriptorWithKey(NSSTR("name"), true),
    });
    Ref<NSArray> sorted = people->sortedArrayUsingDescriptors(descriptors);
    EXPECT_EQ(joined(dyn_cast<NSArray>(sorted->valueForKey(NSSTR("name")).get())), "bob,carol,alice,dave");

    Ref<NSSortDescriptor> byLength = NSSortDescriptor::sortDescriptorWithKey(NSSTR("name"), true, [](NSObject* a, NSObject* b) {
        NSUInteger x = cast<NSString>(a)->length();
        NSUInteger y = cast<NSString>(b)->length();
        return x < y ? NSOrderedAscending : (x > y ? NSOrderedDescending : NSOrderedSame);
    });
    sorted = people->sortedArrayUsingDescriptors(NSArray::arrayWithObject(byLength->reversedSortDescriptor()));
    EXPECT_EQ(joined(dyn_cast<NSArray>(sorted->valueForKey(NSSTR("name")).get())), "carol,alice,dave,bob");
    EXPECT_EQ(str(NSSortDescriptor::sortDescriptorWithKey(NSSTR("age"), false)), "(age, descending, compare:)");

    // Dates compare by compare: as strings and numbers do.
    Ref<NSSortDescriptor> byDate = NSSortDescriptor::sortDescriptorWithKey(nullptr, true);
    EXPECT_EQ(byDate->compareObject(NSDate::dateWithTimeIntervalSinceReferenceDate(2), NSDate::dateWithTimeIntervalSinceReferenceDate(1)), NSOrderedDescending);
}

TEST(CollectionArray, MutationWhileEnumeratingRaises)
{
    Ref<NSMutableArray> array = NSMutableArray::arrayWithObjects({ num(1), num(2), num(3) });
    auto expectMutationError = [](std::pair<std::string, std::string> raised) {
        EXPECT_EQ(raised.first, "NSGenericException");
        EXPECT_NE(raised.second.find("*** Collection <NSMutableArray: 0x"), std::string::npos) << raised.second;
        EXPECT_NE(raised.second.find("> was mutated while being enumerated."), std::string::npos) << raised.second;
    };
    {
        SCOPED_TRACE("range for");
        expectMutationError(raisedBy([&] {
            for (NSObject* object : *array) {
                if (object->isEqual(num(2)))
                    array->removeObjectAtIndex(0);
            }
        }));
    }
    {
        SCOPED_TRACE("range for, adding at the end");
        expectMutationError(raisedBy([&] {
            for (NSObject* object : *array)
                array->addObject(object);
        }));
    }
    {
        SCOPED_TRACE("block");
        expectMutationError(raisedBy([&] { array->enumerateObjectsUsingBlock([&](NSObject*, NSUInteger, bool*) { array->removeAllObjects(); }); }));
    }
    array->addObject(num(4));
    {
        SCOPED_TRACE("enumerator");
        Ref<NSEnumerator> enumerator = array->objectEnumerator();
        enumerator->nextObject();
        array->addObject(num(5));
        expectMutationError(raisedBy([&] { enumerator->nextObject(); }));
    }
    // Enumerating a copy while changing the original is fine.
    Ref<NSArray> snapshot = array->copy();
    for (NSObject* object : *snapshot)
        array->addObject(object);
    EXPECT_EQ(array->count(), snapshot->count() * 2);
}

TEST(CollectionArray, BlockEnumerationOptions)
{
    Ref<NSMutableArray> array = NSMutableArray::array();
    for (int i = 0; i < 100; ++i)
        array->addObject(num(i));

    std::vector<NSUInteger> visited;
    array->enumerateObjectsWithOptions(NSEnumerationReverse, [&](NSObject* object, NSUInteger index, bool* stop) {
        EXPECT_TRUE(object->isEqual(num(index)));
        visited.push_back(index);
        *stop = index == 97;
    });
    EXPECT_EQ(visited, (std::vector<NSUInteger> { 99, 98, 97 }));

    Lock lock;
    std::multiset<NSUInteger> seen;
    array->enumerateObjectsWithOptions(NSEnumerationConcurrent, [&](NSObject* object, NSUInteger index, bool*) {
        EXPECT_TRUE(object->isEqual(num(index)));
        Locker locker { lock };
        seen.insert(index);
    });
    ASSERT_EQ(seen.size(), 100u);
    for (NSUInteger i = 0; i < 100; ++i)
        EXPECT_EQ(seen.count(i), 1u);

    std::atomic<int> calls { 0 };
    array->enumerateObjectsWithOptions(NSEnumerationConcurrent, [&](NSObject*, NSUInteger, bool* stop) {
        ++calls;
        *stop = true;
    });
    EXPECT_LT(calls.load(), 100);

    Ref<NSIndexSet> even = array->indexesOfObjectsPassingTest([](NSObject* object, NSUInteger, bool*) {
        return cast<NSNumber>(object)->intValue() % 2 == 0;
    });
    EXPECT_EQ(even->count(), 50u);
    EXPECT_EQ(joined(array->objectsAtIndexes(even)->subarrayWithRange(NSMakeRange(0, 3))), "0,2,4");
    EXPECT_EQ(array->indexOfObjectPassingTest([](NSObject* object, NSUInteger, bool*) { return cast<NSNumber>(object)->intValue() > 41; }), 42u);

    // A block that raises ends a concurrent enumeration with that exception.
    auto [name, reason] = raisedBy([&] {
        array->enumerateObjectsWithOptions(NSEnumerationConcurrent, [](NSObject*, NSUInteger index, bool*) {
            if (index == 50)
                NSException::raise(NSInternalInconsistencyException, "bad element %lu", index);
        });
    });
    EXPECT_EQ(name, "NSInternalInconsistencyException");
    EXPECT_EQ(reason, "bad element 50");
}

TEST(CollectionArray, EnumeratorsGiveEveryObjectOnce)
{
    Ref<NSArray> array = NSArray::arrayWithObjects({ NSSTR("a"), NSSTR("b"), NSSTR("c") });
    EXPECT_EQ(joined(array->reverseObjectEnumerator()->allObjects()), "c,b,a");
    Ref<NSEnumerator> enumerator = array->objectEnumerator();
    EXPECT_EQ(str(enumerator->nextObject()), "a");
    EXPECT_EQ(joined(enumerator->allObjects()), "b,c");
    EXPECT_EQ(enumerator->nextObject(), nullptr);
    std::string seen;
    Ref<NSEnumerator> forward = array->objectEnumerator();
    for (NSObject* object : *forward)
        seen += str(object);
    EXPECT_EQ(seen, "abc");
}

TEST(CollectionArray, KeyValueCodingMapsOverElements)
{
    Ref<NSArray> records = NSArray::arrayWithObjects({
        NSDictionary::dictionaryWithObject(NSSTR("one"), NSSTR("name")),
        NSDictionary::dictionary(),
        NSDictionary::dictionaryWithObject(NSSTR("three"), NSSTR("name")),
    });
    Ref<NSObject> names = records->valueForKey(NSSTR("name"));
    auto* list = dyn_cast<NSArray>(names.get());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->count(), 3u);
    EXPECT_EQ(list->objectAtIndex(1), NSNull::null());
    EXPECT_TRUE(records->valueForKey(NSSTR("@count"))->isEqual(num(3)));
    EXPECT_TRUE(records->valueForKeyPath(NSSTR("@count"))->isEqual(num(3)));
}

class CollectionCounter : public NSObject {
    OBJC_CLASS(CollectionCounter, NSObject)
public:
    void touch() { ++touches; }
    void touchWith(NSObject* object) { touches += cast<NSNumber>(object)->intValue(); }
    int touches { 0 };
};

}

OBJC_REGISTER_CLASS(CollectionCounter, .methods = { objc_method<&CollectionCounter::touch, "touch">(), objc_method<&CollectionCounter::touchWith, "touchWith:">() })

namespace {

TEST(CollectionArray, MakeObjectsPerformSelector)
{
    Ref<CollectionCounter> a = make<CollectionCounter>();
    Ref<CollectionCounter> b = make<CollectionCounter>();
    Ref<NSArray> array = NSArray::arrayWithObjects({ a, b, a });
    array->makeObjectsPerformSelector(SELECTOR(touch));
    array->makeObjectsPerformSelector(SELECTOR(touchWith:), num(10));
    EXPECT_EQ(a->touches, 22);
    EXPECT_EQ(b->touches, 11);
}

}

namespace {

TEST(CollectionArray, ExceptionCallStackSymbolsListFrames)
{
    Ref<NSArray> symbols;
    try {
        NSArray::array()->objectAtIndex(0);
    } catch (const ObjCException& e) {
        symbols = e.exception()->callStackSymbols();
    }
    ASSERT_TRUE(symbols);
    ASSERT_GT(symbols->count(), 2u);
    std::string first = str(symbols->objectAtIndex(0));
    EXPECT_EQ(first.rfind("0   ", 0), 0u) << first;
    EXPECT_NE(first.find(" 0x"), std::string::npos) << first;
    std::string all = joined(symbols);
    EXPECT_NE(all.find("libtrellion-Foundation.so"), std::string::npos) << all;
    EXPECT_NE(all.find("NSArray::objectAtIndex"), std::string::npos) << all;
}

}
