#include <HVBase/HVEnumeration.h>

#include <ObjC/Reflection.h>
#include <HVBase/NSArray+HVFoundation.h>
#include <HVBase/NSDictionary+HVFoundation.h>
#include <HVBase/NSOrderedSet+HVFoundation.h>
#include <HVBase/NSSet+HVFoundation.h>

#include <HVBaseTestSupport/SoftAssertCapture.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSCountedSet.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSException.h>
#include <Foundation/NSIndexSet.h>
#include <Foundation/NSKeyValueCoding.h>
#include <Foundation/NSNull.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSOrderedSet.h>
#include <Foundation/NSSet.h>
#include <Foundation/NSSortDescriptor.h>
#include <ObjC/Runtime.h>
#include <Testing/Strings.h>

#include <string>
#include <vector>

namespace {

// A model object with a name and a group, reachable by key and by the
// selector "tag" (nil for names starting with "-").
class Item : public NSObject {
    OBJC_CLASS(Item, NSObject)
public:
    Item(const char* name, const char* group)
        : m_name(NSString::stringWithUTF8String(name))
        , m_group(group ? NSString::stringWithUTF8String(group) : nullptr)
    {
    }
    OBJC_READONLY_PROPERTY(Ref<NSString>, name)
    OBJC_READONLY_PROPERTY(Ref<NSString>, group)
public:
    Ref<NSString> tag() const { return m_name->hasPrefix(NSSTR("-")) ? nullptr : m_name->uppercaseString(); }
};

}

OBJC_REGISTER_CLASS(Item, .methods = { objc_method<&Item::tag, "tag">() },
    .properties = { OBJC_READONLY_PROPERTY_ENTRY(Item, name), OBJC_READONLY_PROPERTY_ENTRY(Item, group) })

using HVCollectionAdditionsTest = SoftAssertCapture;

static std::vector<std::string> strings(NSObject* collection)
{
    std::vector<std::string> result;
    HVEnumerateCollection(collection, [&](NSObject* element, bool*) {
        result.push_back(element ? element->description()->utf8() : "<nil>");
    });
    return result;
}

using Strings = std::vector<std::string>;

static HVMapBlock upper()
{
    return [](NSObject* element) -> Ref<NSObject> { return cast<NSString>(element)->uppercaseString(); };
}

static HVMapBlock nothing()
{
    return [](NSObject*) -> Ref<NSObject> { return nullptr; };
}

TEST(HVCollectionAdditions, MappingKeepsOrderAndSkipsNil)
{
    Ref<NSArray> array = NSArray::arrayWithObjects({ ns("a"), ns("-b"), ns("c"), ns("a") });
    auto skipDashes = [](NSObject* element) -> Ref<NSObject> {
        auto* string = cast<NSString>(element);
        return string->hasPrefix(NSSTR("-")) ? nullptr : string->uppercaseString();
    };
    EXPECT_EQ(strings(hv::arrayByPerformingBlock(array, skipDashes)), (Strings { "A", "C", "A" }));
    EXPECT_EQ(strings(hv::orderedSetByPerformingBlock(array, skipDashes)), (Strings { "A", "C" }));
    EXPECT_EQ(hv::setByPerformingBlock(array, skipDashes)->count(), 2u);
    Ref<NSCountedSet> counted = hv::countedSetByPerformingBlock(array, skipDashes);
    EXPECT_EQ(counted->countForObject(ns("A")), 2u);
    EXPECT_EQ(counted->countForObject(ns("C")), 1u);
    EXPECT_EQ(strings(hv::arrayByPerformingInRange(array, NSMakeRange(1, 2), skipDashes)), (Strings { "C" }));

    Ref<NSOrderedSet> orderedSet = NSOrderedSet::orderedSetWithObjects({ ns("x"), ns("y") });
    EXPECT_EQ(strings(hv::arrayByPerformingBlock(orderedSet, upper())), (Strings { "X", "Y" }));
    EXPECT_EQ(strings(hv::orderedSetByPerformingBlock(orderedSet, [](NSObject*) -> Ref<NSObject> { return NSSTR("same"); })), (Strings { "same" }));
    Ref<NSSet> set = NSSet::setWithObjects({ ns("p"), ns("q") });
    EXPECT_TRUE(hv::setByPerformingBlock(set, upper())->isEqual(NSSet::setWithObjects({ ns("P"), ns("Q") })));
    EXPECT_EQ(hv::arrayByPerformingBlock(set, upper())->count(), 2u);
}

TEST(HVCollectionAdditions, MappingBySelector)
{
    Ref<NSArray> items = NSArray::arrayWithObjects({ make<Item>("a", "g"), make<Item>("-b", "g"), make<Item>("c", nullptr) });
    EXPECT_EQ(strings(hv::arrayByPerformingSelector(items, SELECTOR(tag))), (Strings { "A", "C" }));
    EXPECT_EQ(strings(hv::orderedSetByPerformingSelector(items, SELECTOR(tag))), (Strings { "A", "C" }));
    EXPECT_EQ(hv::setByPerformingSelector(items, SELECTOR(tag))->count(), 2u);
    EXPECT_EQ(hv::countedSetByPerformingSelector(items, SELECTOR(tag))->count(), 2u);
    Ref<NSSet> set = NSSet::setWithArray(items);
    EXPECT_EQ(hv::arrayByPerformingSelector(set, SELECTOR(tag))->count(), 2u);
    EXPECT_EQ(hv::setByPerformingSelector(NSOrderedSet::orderedSetWithArray(items), SELECTOR(tag))->count(), 2u);
}

TEST(HVCollectionAdditions, EmptyResultsAreImmutableAndNotNil)
{
    Ref<NSSet> dashes = NSSet::setWithObjects({ make<Item>("-a", nullptr), make<Item>("-b", nullptr) });
    Ref<NSArray> none = hv::arrayByPerformingSelector(dashes, SELECTOR(tag));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->count(), 0u);
    EXPECT_FALSE(dyn_cast<NSMutableArray>(none.get()));
    Ref<NSArray> some = hv::arrayByPerformingBlock(NSArray::arrayWithObject(ns("a")), upper());
    EXPECT_TRUE(dyn_cast<NSMutableArray>(some.get()));

    Ref<NSArray> empty = NSArray::array();
    EXPECT_EQ(hv::set(empty), nullptr);
    Ref<NSSet> emptySet = hv::setByPerformingBlock(empty, upper());
    ASSERT_TRUE(emptySet);
    EXPECT_EQ(emptySet->count(), 0u);
    EXPECT_FALSE(dyn_cast<NSMutableSet>(emptySet.get()));
    EXPECT_FALSE(dyn_cast<NSMutableOrderedSet>(hv::orderedSetByPerformingBlock(empty, nothing()).get()));
    Ref<NSCountedSet> counted = hv::countedSetByPerformingBlock(NSArray::arrayWithObject(ns("a")), nothing());
    ASSERT_TRUE(counted);
    EXPECT_EQ(counted->count(), 0u);
    NSArray* noArray = nullptr;
    EXPECT_EQ(hv::arrayByPerformingBlock(noArray, upper()), nullptr);
}

TEST_F(HVCollectionAdditionsTest, Indexing)
{
    Ref<Item> first = make<Item>("a", "g1");
    Ref<Item> second = make<Item>("b", "g1");
    Ref<Item> third = make<Item>("c", "g2");
    Ref<Item> loner = make<Item>("d", nullptr);
    Ref<NSArray> items = NSArray::arrayWithObjects({ first, second, third, loner });

    // The later element wins a shared key; nil values are left out.
    Ref<NSMutableDictionary> byGroup = hv::dictionaryWithKey(items, ns("group"));
    EXPECT_EQ(byGroup->count(), 2u);
    EXPECT_EQ(byGroup->objectForKey(ns("g1")), second.get());
    EXPECT_EQ(hv::dictionaryWithKeyPath(NSOrderedSet::orderedSetWithArray(items), ns("group"))->objectForKey(ns("g1")), second.get());
    EXPECT_EQ(hv::dictionaryWithKey(NSSet::setWithArray(items), ns("name"))->count(), 4u);

    Ref<NSMutableDictionary> groups = hv::dictionaryByGroupingWithKey(items, ns("group"));
    EXPECT_EQ(groups->count(), 2u);
    EXPECT_TRUE(cast<NSArray>(groups->objectForKey(ns("g1")))->isEqual(NSArray::arrayWithObjects({ first, second })));

    auto nameOf = [](NSObject* element) -> Ref<NSObject> { return static_cast<Item*>(element)->name(); };
    EXPECT_EQ(hv::newDictionaryWithKeyBlock(items, nameOf)->objectForKey(ns("c")), third.get());
    EXPECT_EQ(hv::dictionaryWithKeyBlock(NSSet::setWithArray(items), nameOf)->count(), 4u);
    EXPECT_EQ(strings(hv::newArrayWithKeyBlock(items, nameOf)), (Strings { "a", "b", "c", "d" }));
    EXPECT_TRUE(takeAssertions().empty());

    EXPECT_EQ(hv::newDictionaryWithKeyBlock(items, nullptr), nullptr);
    EXPECT_EQ(hv::dictionaryWithKeyBlock(NSOrderedSet::orderedSetWithArray(items), nullptr), nullptr);
    EXPECT_EQ(hv::newDictionaryWithKeyBlock(items, nameOf, nullptr), nullptr);
    EXPECT_EQ(hv::newArrayWithKeyBlock(items, nullptr), nullptr);
    Strings expected {
        "*** Assertion failure: (((void*)0) != block)",
        "*** Assertion failure: (((void*)0) != block)",
        "*** Assertion failure: missing required parameters",
        "*** Assertion failure: must have an aBlock method",
    };
    EXPECT_EQ(takeAssertions(), expected);
}

TEST(HVCollectionAdditions, KeyAndValueBlocksRemoveOnNilValue)
{
    Ref<NSArray> words = NSArray::arrayWithObjects({ ns("apple"), ns("avocado"), ns("banana"), ns("blank") });
    auto initial = [](NSObject* element) -> Ref<NSObject> { return cast<NSString>(element)->substringToIndex(1); };
    auto valueUnlessBlank = [](NSObject* element) -> Ref<NSObject> {
        return element->isEqual(NSSTR("blank")) ? nullptr : Ref<NSObject>(element);
    };
    Ref<NSMutableDictionary> dictionary = hv::newDictionaryWithKeyBlock(words, initial, valueUnlessBlank);
    EXPECT_EQ(dictionary->count(), 1u);
    EXPECT_TRUE(dictionary->objectForKey(ns("a"))->isEqual(ns("avocado")));
    EXPECT_EQ(dictionary->objectForKey(ns("b")), nullptr);
}

TEST_F(HVCollectionAdditionsTest, SortedArrayByKeyPath)
{
    Ref<Item> a = make<Item>("a", nullptr);
    Ref<Item> b = make<Item>("b", nullptr);
    Ref<Item> c = make<Item>("c", nullptr);
    Ref<NSSet> set = NSSet::setWithObjects({ a, b, c });
    Ref<NSArray> sorted = hv::sortedArrayByKeyPath(set, ns("name"), NSArray::arrayWithObjects({ ns("c"), ns("a"), ns("b") }));
    EXPECT_TRUE(sorted->isEqual(NSArray::arrayWithObjects({ c, a, b })));
    EXPECT_TRUE(takeAssertions().empty());

    // A key that matches nothing is skipped, and the counts differ.
    sorted = hv::sortedArrayByKeyPath(set, ns("name"), NSArray::arrayWithObjects({ ns("b"), ns("zz") }));
    EXPECT_TRUE(sorted->isEqual(NSArray::arrayWithObject(b)));
    EXPECT_EQ(takeAssertions(), Strings { "*** Assertion failure: must have the same number of keys as elements" });
    EXPECT_EQ(hv::sortedArrayByKeyPath(NSSet::setWithObject(a), ns("name"), NSArray::arrayWithObject(ns("x")))->count(), 1u);
}

TEST_F(HVCollectionAdditionsTest, TestsAndPicks)
{
    Ref<NSArray> array = NSArray::arrayWithObjects({ ns("a"), ns("bb"), ns("cc") });
    auto isLong = [](NSObject* element) { return cast<NSString>(element)->length() > 1; };
    EXPECT_TRUE(hv::firstObjectPassingTest(array, isLong)->isEqual(ns("bb")));
    EXPECT_EQ(hv::firstObjectPassingTest(array, [](NSObject*) { return false; }), nullptr);
    EXPECT_TRUE(hv::containsObjectPassingTest(NSSet::setWithArray(array), isLong));
    EXPECT_TRUE(hv::containsObjectPassingTest(NSOrderedSet::orderedSetWithArray(array), isLong));
    EXPECT_FALSE(hv::allObjectsPassTest(array, isLong));
    EXPECT_TRUE(hv::allObjectsPassTest(NSSet::setWithObjects({ ns("xx") }), isLong));
    EXPECT_TRUE(hv::allObjectsPassTest(NSArray::array(), isLong));
    EXPECT_FALSE(hv::allObjectsPassTest(NSArray::array(), nullptr));

    // allObjectsPassTest stops at the first NO.
    int calls = 0;
    hv::allObjectsPassTest(array, [&](NSObject*) { ++calls; return false; });
    EXPECT_EQ(calls, 1);

    EXPECT_TRUE(hv::onlyObject(NSArray::arrayWithObject(ns("x")))->isEqual(ns("x")));
    EXPECT_TRUE(takeAssertions().empty());
    EXPECT_TRUE(hv::onlyObject(NSArray::arrayWithObjects({ ns("first"), ns("second") }))->isEqual(ns("first")));
    EXPECT_EQ(hv::onlyObject(NSOrderedSet::orderedSet()), nullptr);
    EXPECT_TRUE(hv::onlyObject(NSSet::setWithObjects({ ns("p"), ns("q") })));
    Strings expected {
        "*** Assertion failure: Expected collection with exactly 1 element. Found 2 elements.",
        "*** Assertion failure: Expected collection with exactly 1 element. Found 0 elements.",
        "*** Assertion failure: Expected collection with exactly 1 element. Found 2 elements.",
    };
    EXPECT_EQ(takeAssertions(), expected);

    EXPECT_EQ(hv::firstObject(NSArray::array()), nullptr);
    EXPECT_TRUE(hv::set(array)->isEqual(NSSet::setWithArray(array)));
}

TEST(HVCollectionAdditions, IndexesAndSubarrays)
{
    Ref<NSString> b1 = ns("b");
    Ref<NSString> b2 = ns("b");
    Ref<NSArray> array = NSArray::arrayWithObjects({ ns("a"), b1, ns("c"), b2 });
    Ref<NSIndexSet> byEquality = hv::indexesOfObjects(array, NSArray::arrayWithObjects({ b2, ns("c"), ns("zz") }));
    EXPECT_TRUE(byEquality->isEqual(make<NSIndexSet>(NSMakeRange(1, 2))));
    Ref<NSIndexSet> byIdentity = hv::indexesOfObjectsIdenticalTo(array, NSSet::setWithObject(b2));
    EXPECT_TRUE(byIdentity->isEqual(NSIndexSet::indexSetWithIndex(3)));

    EXPECT_EQ(strings(hv::subarrayFromIndex(array, 2)), (Strings { "c", "b" }));
    EXPECT_EQ(strings(hv::subarrayFromIndex(array, 4)), Strings {});
    EXPECT_EQ(strings(hv::subarrayToIndex(array, 1)), (Strings { "a" }));
    EXPECT_THROW(hv::subarrayFromIndex(array, 5), ObjCException);
    EXPECT_THROW(hv::subarrayToIndex(array, 5), ObjCException);
}

TEST_F(HVCollectionAdditionsTest, EnumerateObjectsInRange)
{
    Ref<NSArray> array = NSArray::arrayWithObjects({ ns("a"), ns("b"), ns("c"), ns("d") });
    Ref<NSOrderedSet> orderedSet = NSOrderedSet::orderedSetWithArray(array);
    for (NSObject* collection : std::initializer_list<NSObject*> { array.get(), orderedSet.get() }) {
        SCOPED_TRACE(collection->getClass()->name());
        auto visit = [&](NSRange range, NSUInteger stopAt) {
            std::vector<std::string> seen;
            HVIndexedEnumerateBlock block = [&](NSObject* object, NSUInteger index, bool* stop) {
                seen.push_back(std::to_string(index) + cast<NSString>(object)->utf8());
                if (index == stopAt)
                    *stop = true;
            };
            if (auto* a = dyn_cast<NSArray>(collection))
                hv::enumerateObjectsInRange(a, range, block);
            else
                hv::enumerateObjectsInRange(cast<NSOrderedSet>(collection), range, block);
            return seen;
        };
        EXPECT_EQ(visit(NSMakeRange(1, 2), 99), (Strings { "1b", "2c" }));
        EXPECT_EQ(visit(NSMakeRange(0, 4), 99), (Strings { "0a", "1b", "2c", "3d" }));
        EXPECT_EQ(visit(NSMakeRange(0, 4), 1), (Strings { "0a", "1b" }));
        EXPECT_EQ(visit(NSMakeRange(1, 3), 2), (Strings { "1b", "2c" }));
        EXPECT_EQ(visit(NSMakeRange(2, 0), 99), Strings {});
        EXPECT_THROW(visit(NSMakeRange(3, 2), 99), ObjCException);
    }
    EXPECT_TRUE(takeAssertions().empty());
    hv::enumerateObjectsInRange(array, NSMakeRange(0, 1), nullptr);
    hv::enumerateObjectsInRange(orderedSet, NSMakeRange(0, 1), nullptr);
    Strings expected { "*** Assertion failure: must have a block method", "*** Assertion failure: (block)" };
    EXPECT_EQ(takeAssertions(), expected);
}

TEST(HVCollectionAdditions, MutableArrayAdditions)
{
    Ref<NSMutableArray> array = NSMutableArray::arrayWithObjects({ ns("a"), ns("b"), ns("c") });
    hv::addObjectIfNotNil(array, nullptr);
    hv::addObjectIfNotNil(array, ns("d"));
    EXPECT_EQ(strings(array), (Strings { "a", "b", "c", "d" }));
    hv::moveObjectAtIndexToEnd(array, 3);
    EXPECT_EQ(strings(array), (Strings { "a", "b", "c", "d" }));
    hv::moveObjectAtIndexToEnd(array, 0);
    EXPECT_EQ(strings(array), (Strings { "b", "c", "d", "a" }));
    hv::removeFirstObject(array);
    EXPECT_EQ(strings(array), (Strings { "c", "d", "a" }));
    hv::insertObjectsAtBeginning(array, NSArray::arrayWithObjects({ ns("x"), ns("y") }));
    EXPECT_EQ(strings(array), (Strings { "x", "y", "c", "d", "a" }));
    Ref<NSMutableArray> empty = NSMutableArray::array();
    hv::removeFirstObject(empty);
    EXPECT_EQ(empty->count(), 0u);

    Ref<NSOrderedSet> ordered = NSOrderedSet::orderedSetWithObjects({ ns("p"), ns("q") });
    EXPECT_EQ(strings(hv::arrayWithSet(ordered->set())).size(), 2u);
    Ref<NSMutableOrderedSet> orderedSet = NSMutableOrderedSet::orderedSetWithArray(NSArray::arrayWithObjects({ ns("c"), ns("d") }));
    hv::insertObjectsAtBeginning(orderedSet, NSArray::arrayWithObjects({ ns("a"), ns("b") }));
    EXPECT_EQ(strings(orderedSet), (Strings { "a", "b", "c", "d" }));
}

TEST(HVCollectionAdditions, MutableAndCountedSetAdditions)
{
    Ref<NSMutableSet> set = NSMutableSet::setWithObjects({ ns("a"), ns("b"), ns("c") });
    hv::addObjectIfNotNil(set, nullptr);
    hv::addObjectIfNotNil(set, ns("d"));
    hv::removeObjects(set, NSArray::arrayWithObjects({ ns("a"), ns("c"), ns("zz") }));
    EXPECT_TRUE(set->isEqual(NSSet::setWithObjects({ ns("b"), ns("d") })));
    hv::removeObjects(set, set);
    EXPECT_EQ(set->count(), 0u);

    Ref<NSCountedSet> counted = NSCountedSet::set();
    counted->addObject(ns("a"));
    counted->addObject(ns("b"));
    counted->addObject(ns("a"));
    std::string expected = NSString::stringWithFormat("<NSCountedSet:%p {(\n\ta => 2,\n\tb => 1\n)}>", counted.get())->utf8();
    EXPECT_EQ(hv::descriptionWithCounts(counted)->utf8(), expected);
    std::string empty = NSString::stringWithFormat("<NSCountedSet:%p {(\n\n)}>", counted.get())->utf8();
    counted->removeObject(ns("a"));
    counted->removeObject(ns("a"));
    counted->removeObject(ns("b"));
    EXPECT_EQ(hv::descriptionWithCounts(counted)->utf8(), empty);
}

TEST(HVCollectionAdditions, DictionaryHelpers)
{
    Ref<NSDictionary> inner = NSDictionary::dictionaryWithObject(ns("deep"), ns("c"));
    Ref<NSDictionary> dictionary = NSDictionary::dictionaryWithKeysAndObjects({
        { ns("a"), NSDictionary::dictionaryWithObject(inner, ns("b")) },
        { ns("n"), NSNull::null() },
        { ns("s"), ns("leaf") },
    });
    EXPECT_TRUE(hv::hv_objectForKeys(dictionary, { ns("a"), ns("b"), ns("c") })->isEqual(ns("deep")));
    EXPECT_EQ(hv::hv_objectForKeys(dictionary, { ns("a"), ns("b"), ns("c"), nullptr, ns("ignored") })->description()->utf8(), "deep");
    EXPECT_EQ(hv::hv_objectForKeys(dictionary, { ns("n"), ns("x"), ns("y") }), NSNull::null());
    EXPECT_EQ(hv::hv_objectForKeys(dictionary, { ns("a"), ns("zz"), ns("c") }), nullptr);
    EXPECT_EQ(hv::hv_objectForKeys(dictionary, { ns("s"), ns("x") }), nullptr);
    EXPECT_EQ(hv::hv_objectForKeys(dictionary, { nullptr, ns("a") }), nullptr);

    Ref<NSDictionary> first = NSDictionary::dictionaryWithKeysAndObjects({ { ns("a"), ns("1") }, { ns("b"), ns("2") } });
    Ref<NSDictionary> second = NSDictionary::dictionaryWithKeysAndObjects({ { ns("b"), ns("3") }, { ns("c"), ns("4") } });
    Ref<NSDictionary> merged = hv::dictionaryByMergingDictionary(first, second);
    EXPECT_TRUE(dyn_cast<NSMutableDictionary>(merged.get()));
    EXPECT_TRUE(merged->isEqual(NSDictionary::dictionaryWithKeysAndObjects({ { ns("a"), ns("1") }, { ns("b"), ns("3") }, { ns("c"), ns("4") } })));
    EXPECT_EQ(hv::dictionaryByMergingDictionary(first, nullptr).get(), first.get());
    EXPECT_EQ(hv::dictionaryByMergingDictionary(nullptr, second).get(), second.get());
    EXPECT_EQ(hv::dictionaryByMergingDictionary(nullptr, nullptr), nullptr);

    Ref<NSMutableDictionary> mutableDictionary = NSMutableDictionary::dictionary();
    hv::updateObject(mutableDictionary, ns("v"), ns("k"));
    EXPECT_EQ(mutableDictionary->count(), 1u);
    hv::updateObject(mutableDictionary, nullptr, ns("k"));
    EXPECT_EQ(mutableDictionary->count(), 0u);
}

TEST(HVEnumeration, FreeFunctions)
{
    Ref<NSArray> array = NSArray::arrayWithObjects({ ns("a"), ns("-b"), ns("c") });
    EXPECT_EQ(strings(HVEnumerationMap(array, [](NSObject* element) -> Ref<NSObject> {
        return cast<NSString>(element)->hasPrefix(NSSTR("-")) ? nullptr : Ref<NSObject>(element);
    })),
        (Strings { "a", "c" }));
    auto concatenate = [](NSObject* accumulator, NSObject* element) -> Ref<NSObject> {
        return cast<NSString>(accumulator)->stringByAppendingString(cast<NSString>(element));
    };
    EXPECT_EQ(HVEnumerationReduce(array, concatenate, ns(">"))->description()->utf8(), ">a-bc");
    Ref<NSString> initial = ns("init");
    EXPECT_EQ(HVEnumerationReduce(NSSet::set(), concatenate, initial).get(), initial.get());
    // Dictionaries enumerate their keys; enumerators their objects.
    Ref<NSDictionary> dictionary = NSDictionary::dictionaryWithKeysAndObjects({ { ns("k1"), ns("v") }, { ns("k2"), ns("w") } });
    EXPECT_EQ(HVEnumerationReduce(dictionary, concatenate, ns(""))->description()->utf8(), "k1k2");
    EXPECT_EQ(HVEnumerationReduce(array->reverseObjectEnumerator(), concatenate, ns(""))->description()->utf8(), "c-ba");

    auto isDash = [](NSObject* element) { return cast<NSString>(element)->hasPrefix(NSSTR("-")); };
    EXPECT_TRUE(HVEnumerationFirstObjectPassingTest(array, isDash)->isEqual(ns("-b")));
    EXPECT_TRUE(HVEnumerationContainsObjectPassingTest(NSSet::setWithArray(array), isDash));
    EXPECT_FALSE(HVEnumerationContainsObjectPassingTest(NSArray::array(), isDash));
    EXPECT_EQ(strings(HVArrayFilteredByTest(array, isDash)), (Strings { "-b" }));
    EXPECT_FALSE(dyn_cast<NSMutableArray>(HVArrayFilteredByTest(array, isDash).get()));
    EXPECT_EQ(strings(HVArrayExcludingObjectsInCollection(array, NSSet::setWithObjects({ ns("a"), ns("zz") }))), (Strings { "-b", "c" }));
    EXPECT_EQ(strings(HVArrayExcludingObjectsInCollection(array, dictionary)), (Strings { "a", "-b", "c" }));

    Ref<NSMutableDictionary> mutableDictionary = NSMutableDictionary::dictionary();
    EXPECT_EQ(HVDictionarySetOrRemoveObjectForKey(mutableDictionary, ns("k"), ns("v")), mutableDictionary.get());
    EXPECT_EQ(mutableDictionary->count(), 1u);
    HVDictionarySetOrRemoveObjectForKey(mutableDictionary, ns("absent"), nullptr);
    HVDictionarySetOrRemoveObjectForKey(mutableDictionary, ns("k"), nullptr);
    EXPECT_EQ(mutableDictionary->count(), 0u);

    auto keyIsK1 = [](NSObject* key, NSObject*) { return key->isEqual(NSSTR("k1")); };
    Ref<NSDictionary> filtered = HVDictionaryFilteredByTest(dictionary, keyIsK1);
    EXPECT_TRUE(filtered->isEqual(NSDictionary::dictionaryWithObject(ns("v"), ns("k1"))));
    EXPECT_FALSE(dyn_cast<NSMutableDictionary>(filtered.get()));
    EXPECT_EQ(HVDictionaryFilteredByTest(dictionary, nullptr).get(), dictionary.get());
    EXPECT_EQ(HVDictionaryFilteredByTest(nullptr, keyIsK1), nullptr);
}

TEST(HVEnumeration, EnumerateObjectsStopsAtNilOrStop)
{
    std::vector<std::string> seen;
    auto record = [&](NSObject* object, bool* stop) {
        seen.push_back(object->description()->utf8());
        if (object->isEqual(NSSTR("stop")))
            *stop = true;
    };
    HVEnumerateObjects(record, { ns("a"), ns("b"), nullptr, ns("c") });
    EXPECT_EQ(seen, (Strings { "a", "b" }));
    seen.clear();
    HVEnumerateObjects(record, { ns("a"), ns("stop"), ns("c") });
    EXPECT_EQ(seen, (Strings { "a", "stop" }));
    seen.clear();
    HVEnumerateObjects(record, { nullptr, ns("a") });
    EXPECT_TRUE(seen.empty());
}

TEST(HVEnumeration, ComparatorWithSortDescriptors)
{
    Ref<NSArray> items = NSArray::arrayWithObjects({ make<Item>("b", "g2"), make<Item>("a", "g2"), make<Item>("c", "g1") });
    NSComparator comparator = HVComparatorWithSortDescriptors(NSArray::arrayWithObjects({
        NSSortDescriptor::sortDescriptorWithKey(ns("group"), true),
        NSSortDescriptor::sortDescriptorWithKey(ns("name"), false),
    }));
    Ref<NSArray> sorted = items->sortedArrayUsingComparator(comparator);
    EXPECT_EQ(strings(hv::arrayByPerformingBlock(sorted, [](NSObject* item) -> Ref<NSObject> { return static_cast<Item*>(item)->name(); })), (Strings { "c", "b", "a" }));
    EXPECT_EQ(comparator(items->objectAtIndex(0), items->objectAtIndex(0)), NSOrderedSame);
    EXPECT_EQ(HVComparatorWithSortDescriptors(NSArray::array())(items->objectAtIndex(0), items->objectAtIndex(2)), NSOrderedSame);
}

// The descriptors come from the caller: anything else in the list is
// reported and left out rather than compared with as a descriptor.
TEST_F(HVCollectionAdditionsTest, ComparatorLeavesOutWhatIsNotASortDescriptor)
{
    Ref<NSArray> items = NSArray::arrayWithObjects({ make<Item>("b", "g1"), make<Item>("a", "g2") });
    NSComparator comparator = HVComparatorWithSortDescriptors(NSArray::arrayWithObjects({
        ns("group"),
        NSSortDescriptor::sortDescriptorWithKey(ns("name"), true),
    }));
    EXPECT_EQ(takeAssertions().size(), 1u);
    EXPECT_EQ(comparator(items->objectAtIndex(0), items->objectAtIndex(1)), NSOrderedDescending);
    EXPECT_EQ(comparator(items->objectAtIndex(1), items->objectAtIndex(0)), NSOrderedAscending);
}
