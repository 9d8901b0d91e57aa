// CollectionSetTests.cpp: NSSet, NSMutableSet, NSCountedSet, NSOrderedSet,
// NSIndexSet and NSIndexPath.
#include "CollectionTestSupport.h"

#include <Foundation/NSArray.h>
#include <Foundation/NSCountedSet.h>
#include <Foundation/NSIndexPath.h>
#include <Foundation/NSIndexSet.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSNull.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSOrderedSet.h>
#include <Foundation/NSSet.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace collection_test;

namespace {

std::string joined(const NSArray* array)
{
    return array->componentsJoinedByString(NSSTR(","))->UTF8String();
}

std::vector<NSUInteger> indexesOf(const NSIndexSet* set)
{
    std::vector<NSUInteger> indexes;
    set->enumerateIndexesUsingBlock([&](NSUInteger index, bool*) { indexes.push_back(index); });
    return indexes;
}

TEST(CollectionSet, MembershipIsByEquality)
{
    Ref<NSString> first = freshString("x");
    Ref<NSMutableSet> set = NSMutableSet::setWithObjects({ first, freshString("x"), NSSTR("y") });
    EXPECT_EQ(set->count(), 2u);
    // The first equal object added stays the member.
    EXPECT_EQ(set->member(freshString("x")), first.get());
    EXPECT_TRUE(set->containsObject(NSSTR("y")));
    EXPECT_FALSE(set->containsObject(NSSTR("z")));
    EXPECT_NE(set->anyObject(), nullptr);
    EXPECT_EQ(NSSet::set()->anyObject(), nullptr);

    set->removeObject(freshString("x"));
    EXPECT_EQ(joined(set->allObjects()), "y");
    auto [name, reason] = raisedBy([&] { set->addObject(nullptr); });
    EXPECT_EQ(name, "NSInvalidArgumentException");
    EXPECT_EQ(reason, "*** -[NSMutableSet addObject:]: object cannot be nil");
}

TEST(CollectionSet, SetAlgebra)
{
    Ref<NSSet> abc = NSSet::setWithObjects({ NSSTR("a"), NSSTR("b"), NSSTR("c") });
    Ref<NSSet> bc = NSSet::setWithArray(NSArray::arrayWithObjects({ freshString("c"), freshString("b"), freshString("b") }));
    Ref<NSSet> xy = NSSet::setWithObjects({ NSSTR("x"), NSSTR("y") });

    EXPECT_TRUE(bc->isSubsetOfSet(abc));
    EXPECT_FALSE(abc->isSubsetOfSet(bc));
    EXPECT_TRUE(NSSet::set()->isSubsetOfSet(xy));
    EXPECT_TRUE(abc->intersectsSet(bc));
    EXPECT_FALSE(abc->intersectsSet(xy));
    EXPECT_TRUE(bc->isEqual(NSSet::setWithObjects({ NSSTR("b"), NSSTR("c") })));
    EXPECT_EQ(bc->hash(), 2u);

    Ref<NSMutableSet> work = abc->mutableCopy();
    work->unionSet(xy);
    EXPECT_EQ(work->count(), 5u);
    work->minusSet(bc);
    EXPECT_TRUE(work->isEqualToSet(NSSet::setWithObjects({ NSSTR("a"), NSSTR("x"), NSSTR("y") })));
    work->intersectSet(xy);
    EXPECT_TRUE(work->isEqualToSet(xy));
    work->minusSet(work);
    EXPECT_EQ(work->count(), 0u);

    EXPECT_EQ(abc->setByAddingObject(NSSTR("a"))->count(), 3u);
    EXPECT_EQ(abc->setByAddingObjectsFromSet(xy)->count(), 5u);
    Ref<NSSet> passed = abc->objectsPassingTest([](NSObject* object, bool*) { return !object->isEqual(NSSTR("b")); });
    EXPECT_TRUE(passed->isEqualToSet(NSSet::setWithObjects({ NSSTR("a"), NSSTR("c") })));

    EXPECT_EQ(abc->copy().get(), abc.get());
    EXPECT_EQ(str(NSSet::setWithObject(NSSTR("only one"))), "{(\n    \"only one\"\n)}");
}

TEST(CollectionSet, MutationWhileEnumeratingRaises)
{
    Ref<NSMutableSet> set = NSMutableSet::setWithObjects({ num(1), num(2) });
    auto [name, reason] = raisedBy([&] {
        for (NSObject* object : *set)
            set->addObject(num(object->hash() + 10));
    });
    EXPECT_EQ(name, "NSGenericException");
    EXPECT_NE(reason.find("was mutated while being enumerated."), std::string::npos);
}

TEST(CollectionSet, CountedSetCountsAdditions)
{
    Ref<NSCountedSet> counted = NSCountedSet::setWithArray(NSArray::arrayWithObjects({ NSSTR("a"), NSSTR("b"), freshString("a"), NSSTR("a") }));
    EXPECT_EQ(counted->count(), 2u);
    EXPECT_EQ(counted->countForObject(NSSTR("a")), 3u);
    EXPECT_EQ(counted->countForObject(NSSTR("b")), 1u);
    EXPECT_EQ(counted->countForObject(NSSTR("z")), 0u);
    counted->removeObject(NSSTR("a"));
    counted->removeObject(NSSTR("b"));
    EXPECT_EQ(counted->countForObject(NSSTR("a")), 2u);
    EXPECT_FALSE(counted->containsObject(NSSTR("b")));

    Ref<NSObject> copy = counted->copy();
    auto* countedCopy = dyn_cast<NSCountedSet>(copy.get());
    ASSERT_TRUE(countedCopy);
    counted->addObject(NSSTR("a"));
    EXPECT_EQ(countedCopy->countForObject(NSSTR("a")), 2u);
    EXPECT_FALSE(counted->isEqual(countedCopy));
    EXPECT_NE(str(counted).find("> (a [3])"), std::string::npos) << str(counted);
}

TEST(CollectionSet, OrderedSetHasIndexesAndSetMembership)
{
    Ref<NSMutableOrderedSet> ordered = NSMutableOrderedSet::orderedSetWithArray(
        NSArray::arrayWithObjects({ NSSTR("c"), NSSTR("a"), freshString("c"), NSSTR("b") }));
    EXPECT_EQ(joined(ordered->array()), "c,a,b");
    EXPECT_EQ(ordered->indexOfObject(freshString("b")), 2u);
    EXPECT_EQ(ordered->indexOfObject(NSSTR("z")), static_cast<NSUInteger>(NSNotFound));

    ordered->insertObject(NSSTR("a"), 0); // already a member: ignored
    ordered->insertObject(NSSTR("z"), 0);
    ordered->addObject(NSSTR("c"));
    EXPECT_EQ(joined(ordered->array()), "z,c,a,b");
    ordered->removeObject(freshString("c"));
    ordered->exchangeObjectAtIndex(0, 2);
    EXPECT_EQ(joined(ordered->array()), "b,a,z");
    EXPECT_EQ(ordered->indexOfObject(NSSTR("z")), 2u);
    EXPECT_FALSE(ordered->containsObject(NSSTR("c")));

    ordered->unionOrderedSet(NSOrderedSet::orderedSetWithObjects({ NSSTR("a"), NSSTR("q") }));
    EXPECT_EQ(joined(ordered->array()), "b,a,z,q");
    ordered->minusOrderedSet(NSOrderedSet::orderedSetWithObjects({ NSSTR("b") }));
    ordered->intersectOrderedSet(NSOrderedSet::orderedSetWithObjects({ NSSTR("q"), NSSTR("a"), NSSTR("x") }));
    EXPECT_EQ(joined(ordered->array()), "a,q");
    EXPECT_TRUE(ordered->set()->isEqualToSet(NSSet::setWithObjects({ NSSTR("q"), NSSTR("a") })));

    // Equality is order-sensitive.
    EXPECT_TRUE(ordered->isEqual(NSOrderedSet::orderedSetWithObjects({ NSSTR("a"), NSSTR("q") })));
    EXPECT_FALSE(ordered->isEqual(NSOrderedSet::orderedSetWithObjects({ NSSTR("q"), NSSTR("a") })));

    auto [name, reason] = raisedBy([&] { ordered->objectAtIndex(2); });
    EXPECT_EQ(name, "NSRangeException");
    EXPECT_EQ(reason, "*** -[NSMutableOrderedSet objectAtIndex:]: index 2 beyond bounds [0 .. 1]");
    std::tie(name, reason) = raisedBy([&] {
        for (NSObject* object : *ordered)
            ordered->removeObject(object);
    });
    EXPECT_EQ(name, "NSGenericException");

    // Key-value coding: the members' values in order, equal ones once, and
    // the set's own keys after "@".
    auto item = [](int size) { return NSDictionary::dictionaryWithObject(NSNumber::numberWithInt(size), NSSTR("size")); };
    Ref<NSOrderedSet> items = NSOrderedSet::orderedSetWithObjects({ item(2).get(), item(1).get(), NSDictionary::dictionary().get() });
    EXPECT_EQ(str(items->valueForKey(NSSTR("size"))), str(NSOrderedSet::orderedSetWithObjects({ NSNumber::numberWithInt(2), NSNumber::numberWithInt(1), NSNull::null() })));
    EXPECT_EQ(str(items->valueForKey(NSSTR("@count"))), "3");
}

TEST(CollectionIndexSet, RangesMergeAndSplit)
{
    Ref<NSMutableIndexSet> set = NSMutableIndexSet::indexSet();
    set->addIndexesInRange(NSMakeRange(10, 5)); // 10-14
    set->addIndex(3);
    set->addIndex(16);
    set->addIndex(15); // joins 10-14 and 16
    EXPECT_EQ(set->ranges().size(), 2u);
    EXPECT_EQ(set->count(), 8u);
    EXPECT_EQ(str(set).substr(str(set).find('[')), "[number of indexes: 8 (in 2 ranges), indexes: (3 10-16)]");

    set->removeIndexesInRange(NSMakeRange(12, 2)); // 10-11, 14-16
    EXPECT_EQ(indexesOf(set), (std::vector<NSUInteger> { 3, 10, 11, 14, 15, 16 }));
    EXPECT_TRUE(set->containsIndex(14));
    EXPECT_FALSE(set->containsIndex(12));
    EXPECT_TRUE(set->containsIndexesInRange(NSMakeRange(14, 3)));
    EXPECT_FALSE(set->containsIndexesInRange(NSMakeRange(11, 4)));
    EXPECT_EQ(set->countOfIndexesInRange(NSMakeRange(0, 12)), 3u);
    EXPECT_TRUE(set->intersectsIndexesInRange(NSMakeRange(4, 7)));

    struct Case {
        const char* label;
        NSUInteger got;
        NSUInteger expected;
    } cases[] = {
        { "first", set->firstIndex(), 3 },
        { "last", set->lastIndex(), 16 },
        { "greater than 3", set->indexGreaterThanIndex(3), 10 },
        { "greater than 11", set->indexGreaterThanIndex(11), 14 },
        { "greater or equal 14", set->indexGreaterThanOrEqualToIndex(14), 14 },
        { "greater than last", set->indexGreaterThanIndex(16), static_cast<NSUInteger>(NSNotFound) },
        { "less than 14", set->indexLessThanIndex(14), 11 },
        { "less or equal 13", set->indexLessThanOrEqualToIndex(13), 11 },
        { "less than first", set->indexLessThanIndex(3), static_cast<NSUInteger>(NSNotFound) },
        { "empty first", NSIndexSet::indexSet()->firstIndex(), static_cast<NSUInteger>(NSNotFound) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.got, c.expected);
    }

    NSUInteger buffer[4];
    NSRange range = NSMakeRange(0, 20);
    EXPECT_EQ(set->getIndexes(buffer, 4, &range), 4u);
    EXPECT_EQ(buffer[3], 14u);
    EXPECT_EQ(range, NSMakeRange(15, 5));
    EXPECT_EQ(set->getIndexes(buffer, 4, &range), 2u);
    EXPECT_EQ(range, NSMakeRange(20, 0));

    std::vector<NSUInteger> reversed;
    set->enumerateIndexesWithOptions(NSEnumerationReverse, [&](NSUInteger index, bool* stop) {
        reversed.push_back(index);
        *stop = index == 14;
    });
    EXPECT_EQ(reversed, (std::vector<NSUInteger> { 16, 15, 14 }));
    EXPECT_TRUE(set->isEqual(set->copy()));
    EXPECT_FALSE(set->isEqual(NSIndexSet::indexSetWithIndex(3)));

    auto [name, reason] = raisedBy([] { NSIndexSet::indexSetWithIndexesInRange(NSMakeRange(NSNotFound - 1, 2)); });
    EXPECT_EQ(name, "NSRangeException");
    EXPECT_EQ(str(NSIndexSet::indexSet()).substr(str(NSIndexSet::indexSet()).find('>') + 1), "(no indexes)");
}

TEST(CollectionIndexSet, ShiftMovesIndexesAtAndAboveTheStart)
{
    struct Case {
        const char* label;
        NSUInteger start;
        NSInteger delta;
        std::vector<NSUInteger> expected;
    } cases[] = {
        { "up", 5, 2, { 1, 2, 7, 8, 12 } },
        { "up from inside a range", 2, 3, { 1, 5, 8, 9, 13 } },
        { "down drops what it moves over", 6, -2, { 1, 2, 4, 8 } },
        { "down past zero", 2, -4, { 1, 2, 6 } },
        { "nothing at or above", 20, 5, { 1, 2, 5, 6, 10 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Ref<NSMutableIndexSet> set = NSMutableIndexSet::indexSetWithIndexesInRange(NSMakeRange(1, 2));
        set->addIndexesInRange(NSMakeRange(5, 2));
        set->addIndex(10);
        set->shiftIndexesStartingAtIndex(c.start, c.delta);
        EXPECT_EQ(indexesOf(set), c.expected);
        EXPECT_EQ(set->count(), c.expected.size());
    }
}

TEST(CollectionIndexPath, ComparesAndAnswersPositions)
{
    Ref<NSIndexPath> path = NSIndexPath::indexPathForRow(4, 1);
    EXPECT_EQ(path->length(), 2u);
    EXPECT_EQ(path->section(), 1);
    EXPECT_EQ(path->row(), 4);
    EXPECT_EQ(path->indexAtPosition(0), 1u);
    EXPECT_EQ(path->indexAtPosition(2), static_cast<NSUInteger>(NSNotFound));
    EXPECT_TRUE(path->isEqual(NSIndexPath::indexPathForItem(4, 1)));
    EXPECT_TRUE(path->isEqual(NSIndexPath::indexPathWithIndexes({ 1, 4 })));
    EXPECT_EQ(path->hash(), NSIndexPath::indexPathWithIndexes({ 1, 4 })->hash());
    EXPECT_FALSE(path->isEqual(NSIndexPath::indexPathForRow(1, 4)));

    struct Case {
        std::vector<NSUInteger> a;
        std::vector<NSUInteger> b;
        NSComparisonResult expected;
    } cases[] = {
        { { 0, 5 }, { 1, 0 }, NSOrderedAscending },
        { { 1, 2 }, { 1, 2 }, NSOrderedSame },
        { { 1, 3 }, { 1, 2 }, NSOrderedDescending },
        { { 1 }, { 1, 0 }, NSOrderedAscending },
        { { 2 }, { 1, 9 }, NSOrderedDescending },
    };
    for (const Case& c : cases) {
        Ref<NSIndexPath> a = NSIndexPath::indexPathWithIndexes(c.a.data(), static_cast<NSUInteger>(c.a.size()));
        Ref<NSIndexPath> b = NSIndexPath::indexPathWithIndexes(c.b.data(), static_cast<NSUInteger>(c.b.size()));
        EXPECT_EQ(a->compare(b), c.expected) << str(a) << " vs " << str(b);
    }
    EXPECT_EQ(path->indexPathByAddingIndex(7)->indexPathByRemovingLastIndex()->isEqual(path), true);
    std::string text = str(path);
    EXPECT_EQ(text.substr(text.find('>')), "> {length = 2, path = 1 - 4}");
}

}
