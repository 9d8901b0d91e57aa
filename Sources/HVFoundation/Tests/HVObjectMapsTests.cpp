// HVObjectMapsTests.cpp: the set map and the two-level map: adding and
// removing with the delegate's notices, nil refusals, enumeration while
// changing, copies and equality, destruction notices.
#include <HVBaseTestSupport/SoftAssertCapture.h>

#include <HVBase/HVCollectionOptions.h>
#include <HVFoundation/HVObjectToDictionaryMap.h>
#include <HVFoundation/HVObjectToSetMap.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSSet.h>
#include <Foundation/NSString.h>
#include <Testing/Strings.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

class RemovalRecorder : public NSObject, public HVObjectToSetMapDelegate, public HVObjectToDictionaryMapDelegate {
    OBJC_CLASS(RemovalRecorder, NSObject, HVObjectToSetMapDelegate, HVObjectToDictionaryMapDelegate)
public:
    RemovalRecorder() = default;
    void objectToSetMap(HVObjectToSetMap*, NSObject* object, NSObject* key) override { events.push_back("remove " + str(key) + ":" + str(object)); }
    void objectToDictionaryMapDidSetObjectForKey1Key2(HVObjectToDictionaryMap*, NSObject* object, NSObject* key1, NSObject* key2) override
    {
        events.push_back("set " + str(key1) + "/" + str(key2) + ":" + str(object));
    }
    void objectToDictionaryMapDidRemoveObjectForKey1Key2(HVObjectToDictionaryMap*, NSObject* object, NSObject* key1, NSObject* key2) override
    {
        events.push_back("remove " + str(key1) + "/" + str(key2) + ":" + str(object));
    }
    std::vector<std::string> sorted() const
    {
        auto copy = events;
        std::sort(copy.begin(), copy.end());
        return copy;
    }
    std::vector<std::string> events;
};

}

OBJC_REGISTER_CLASS(RemovalRecorder)

namespace {

using Strings = std::vector<std::string>;

class HVObjectMaps : public SoftAssertCapture {
protected:
    Ref<RemovalRecorder> recorder = make<RemovalRecorder>();
};

TEST_F(HVObjectMaps, SetMapAddsWithoutDuplicatesAndCounts)
{
    auto map = make<HVObjectToSetMap>();
    EXPECT_TRUE(map->addObject(NSSTR("a"), NSSTR("k")));
    EXPECT_FALSE(map->addObject(NSSTR("a"), NSSTR("k")));
    EXPECT_TRUE(map->addObjects(NSArray::arrayWithObjects({ NSSTR("a"), NSSTR("b") }).get(), NSSTR("k")));
    EXPECT_FALSE(map->addObjects(NSArray::arrayWithObjects({ NSSTR("b") }).get(), NSSTR("k")));
    EXPECT_TRUE(map->addObject(NSSTR("a"), NSSTR("j")));
    EXPECT_EQ(map->keyCount(), 2u);
    EXPECT_EQ(map->objectCount(), 3u);
    EXPECT_EQ(map->allValues()->count(), 2u);
    EXPECT_EQ(map->allKeys()->count(), 2u);
    EXPECT_TRUE(map->containsObject(NSSTR("b"), NSSTR("k")));
    EXPECT_FALSE(map->containsObject(NSSTR("b"), NSSTR("j")));
    EXPECT_EQ(map->objectsForKey(NSSTR("k"))->count(), 2u);
    EXPECT_EQ(map->objectsForKey(NSSTR("absent")), nullptr);

    // An empty collection still makes the key.
    EXPECT_FALSE(map->addObjects(NSArray::array().get(), NSSTR("empty")));
    EXPECT_TRUE(map->containsObjectsForKey(NSSTR("empty")));
    EXPECT_EQ(map->objectsForKey(NSSTR("empty"))->count(), 0u);
    EXPECT_TRUE(takeAssertionReasons().empty());
}

TEST_F(HVObjectMaps, SetMapRefusesNilArgumentsWithTheirMessages)
{
    auto map = make<HVObjectToSetMap>();
    struct Case {
        std::function<bool()> call;
        std::string message;
    };
    const Case cases[] = {
        { [&] { return map->addObject(NSSTR("a"), nullptr); }, "Cannot add object for a nil key." },
        { [&] { return map->addObject(nullptr, NSSTR("k")); }, "Cannot add nil object." },
        { [&] { return map->removeObject(NSSTR("a"), nullptr); }, "Cannot remove object for a nil key." },
        { [&] { return map->removeObject(nullptr, NSSTR("k")); }, "Cannot remove nil object." },
        { [&] { return map->removeAllObjectsForKey(nullptr); }, "Cannot remove objects for a nil key." },
        { [&] { return map->containsObject(NSSTR("a"), nullptr); }, "Cannot lookup object for a nil key." },
        { [&] { return map->containsObject(nullptr, NSSTR("k")); }, "Cannot lookup nil object." },
        { [&] { return map->containsObjectsForKey(nullptr); }, "Cannot lookup objects for a nil key." },
        { [&] { return bool(map->objectsForKey(nullptr)); }, "Cannot lookup objects for a nil key." },
        { [&] { map->enumerateObjectsForKey(nullptr, [](NSObject*, bool*) { }); return false; }, "Cannot iterate over objects for a nil key." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_FALSE(c.call());
        EXPECT_EQ(takeAssertionReasons(), Strings { c.message });
    }
    EXPECT_EQ(map->keyCount(), 0u);
}

TEST_F(HVObjectMaps, SetMapRemovalTellsTheDelegateOncePerRemovedObject)
{
    auto map = make<HVObjectToSetMap>();
    map->setDelegate(recorder.get());
    map->addObjects(NSArray::arrayWithObjects({ NSSTR("a"), NSSTR("b") }).get(), NSSTR("k"));
    map->addObject(NSSTR("c"), NSSTR("j"));

    EXPECT_FALSE(map->removeObject(NSSTR("a"), NSSTR("never")));
    EXPECT_FALSE(map->removeObject(NSSTR("z"), NSSTR("k")));
    EXPECT_TRUE(recorder->events.empty());

    EXPECT_TRUE(map->removeObject(NSSTR("a"), NSSTR("k")));
    EXPECT_EQ(recorder->events, Strings { "remove k:a" });
    recorder->events.clear();
    // The only member: the key goes with it.
    EXPECT_TRUE(map->removeObject(NSSTR("c"), NSSTR("j")));
    EXPECT_FALSE(map->containsObjectsForKey(NSSTR("j")));
    EXPECT_EQ(recorder->events, Strings { "remove j:c" });
    recorder->events.clear();

    EXPECT_TRUE(map->removeAllObjectsForKey(NSSTR("unknown")));
    EXPECT_TRUE(recorder->events.empty());

    map->addObject(NSSTR("d"), NSSTR("m"));
    map->removeAllObjectsForAllKeys();
    EXPECT_EQ(map->keyCount(), 0u);
    EXPECT_EQ(recorder->sorted(), (Strings { "remove k:b", "remove m:d" }));
}

TEST_F(HVObjectMaps, DestroyingAMapTellsTheDelegateAboutEveryRemainingObject)
{
    {
        auto map = make<HVObjectToSetMap>();
        map->setDelegate(recorder.get());
        map->addObjects(NSArray::arrayWithObjects({ NSSTR("a"), NSSTR("b") }).get(), NSSTR("k"));
    }
    EXPECT_EQ(recorder->sorted(), (Strings { "remove k:a", "remove k:b" }));
    recorder->events.clear();
    {
        auto map = make<HVObjectToDictionaryMap>();
        map->setObject(NSSTR("o1"), NSSTR("a"), NSSTR("x"));
        map->setObject(NSSTR("o2"), NSSTR("b"), NSSTR("y"));
        map->setDelegate(recorder.get());
    }
    EXPECT_EQ(recorder->sorted(), (Strings { "remove a/x:o1", "remove b/y:o2" }));
}

TEST_F(HVObjectMaps, ADelegateThatHasGoneIsNotTold)
{
    // Not retained, and not called once it has gone (it used to be called
    // after it had been freed).
    auto setMap = make<HVObjectToSetMap>();
    auto dictionaryMap = make<HVObjectToDictionaryMap>();
    setMap->addObjects(NSArray::arrayWithObjects({ NSSTR("a"), NSSTR("b"), NSSTR("c") }).get(), NSSTR("k"));
    dictionaryMap->setObject(NSSTR("o1"), NSSTR("a"), NSSTR("x"));
    dictionaryMap->setObject(NSSTR("o2"), NSSTR("b"), NSSTR("y"));
    Weak<RemovalRecorder> weakGone;
    {
        auto gone = make<RemovalRecorder>();
        weakGone = gone.get();
        setMap->setDelegate(gone.get());
        dictionaryMap->setDelegate(gone.get());
        EXPECT_EQ(setMap->delegate().object(), gone.get());
        EXPECT_EQ(dictionaryMap->delegate().object(), gone.get());
    }
    EXPECT_FALSE(weakGone.lock());
    EXPECT_FALSE(setMap->delegate());
    EXPECT_FALSE(dictionaryMap->delegate());

    EXPECT_TRUE(setMap->removeObject(NSSTR("a"), NSSTR("k")));
    EXPECT_TRUE(setMap->removeAllObjectsForKey(NSSTR("k")));
    setMap->addObject(NSSTR("d"), NSSTR("j"));
    setMap->removeAllObjectsForAllKeys();
    EXPECT_TRUE(dictionaryMap->setObject(NSSTR("o3"), NSSTR("a"), NSSTR("x")));
    dictionaryMap->removeObjectForKey1(NSSTR("a"), NSSTR("x"));
    dictionaryMap->removeAllObjectsForKey1(NSSTR("b"));
    dictionaryMap->setObject(NSSTR("o4"), NSSTR("c"), NSSTR("z"));
    dictionaryMap->removeAllObjectsForAllKeys();
    dictionaryMap->setObject(NSSTR("o5"), NSSTR("c"), NSSTR("z"));
    setMap->addObject(NSSTR("e"), NSSTR("j"));
    // Destroyed with entries left: nobody to tell.
    setMap = nullptr;
    dictionaryMap = nullptr;
    EXPECT_TRUE(takeAssertionReasons().empty());
}

TEST_F(HVObjectMaps, EnumerationToleratesChangesAndStops)
{
    auto map = make<HVObjectToSetMap>();
    for (NSString* key : { NSSTR("k1"), NSSTR("k2"), NSSTR("k3") })
        map->addObjects(NSArray::arrayWithObjects({ NSSTR("a"), NSSTR("b") }).get(), key);
    int visited = 0;
    map->enumerateKeysUsingBlock([&](NSObject* key, NSSet* objects, bool*) {
        ++visited;
        EXPECT_EQ(objects->count(), 2u);
        map->removeAllObjectsForKey(key);
        map->removeAllObjectsForKey(NSSTR("k3"));
    });
    EXPECT_EQ(visited, 3);
    EXPECT_EQ(map->keyCount(), 0u);

    for (NSString* key : { NSSTR("k1"), NSSTR("k2") })
        map->addObjects(NSArray::arrayWithObjects({ NSSTR("a"), NSSTR("b") }).get(), key);
    int pairs = 0;
    map->enumerateKeysAndObjectsUsingBlock([&](NSObject*, NSObject*, bool* stop) { *stop = ++pairs == 3; });
    EXPECT_EQ(pairs, 3);
    int members = 0;
    map->enumerateObjectsForKey(NSSTR("k1"), [&](NSObject* object, bool*) {
        ++members;
        map->removeObject(object, NSSTR("k1"));
    });
    EXPECT_EQ(members, 2);
    EXPECT_FALSE(map->containsObjectsForKey(NSSTR("k1")));
}

TEST_F(HVObjectMaps, SetMapCopiesAreEqualAndIndependent)
{
    auto map = make<HVObjectToSetMap>(0, kHVMutableSetObjectPointerPersonality);
    map->setDelegate(recorder.get());
    map->addObjects(NSArray::arrayWithObjects({ NSSTR("a"), NSSTR("b") }).get(), NSSTR("k"));
    Ref<HVObjectToSetMap> copy = map->copy();
    EXPECT_TRUE(copy->isEqual(map.get()));
    EXPECT_EQ(copy->hash(), map->hash());
    EXPECT_FALSE(copy->delegate());
    copy->addObject(NSSTR("c"), NSSTR("k"));
    EXPECT_FALSE(copy->isEqual(map.get()));
    EXPECT_EQ(map->objectCount(), 2u);
    EXPECT_FALSE(make<HVObjectToSetMap>()->isEqual(make<HVObjectToSetMap>(0, kHVMutableSetObjectPointerPersonality).get()));
    EXPECT_EQ(str(make<HVObjectToSetMap>()->description().get()).rfind("[HVObjectToSetMap(0x", 0), 0u);
    map->setDelegate(nullptr);
}

TEST_F(HVObjectMaps, IntegerOptionsAreRefused)
{
    make<HVObjectToSetMap>(kHVMutableDictionaryInteger, 0);
    make<HVObjectToDictionaryMap>(0, 0, kHVMutableDictionaryInteger);
    EXPECT_EQ(takeAssertionReasons(), (Strings { "Integer keys are not currently supported.", "Integer values are not currently supported." }));
}

TEST_F(HVObjectMaps, TwoLevelMapStoresReplacesAndRemovesWithNotices)
{
    auto map = make<HVObjectToDictionaryMap>();
    map->setDelegate(recorder.get());
    EXPECT_TRUE(map->setObject(NSSTR("o1"), NSSTR("a"), NSSTR("x")));
    EXPECT_TRUE(map->setObject(NSSTR("o2"), NSSTR("a"), NSSTR("x")));
    EXPECT_EQ(recorder->events, (Strings { "set a/x:o1", "remove a/x:o1", "set a/x:o2" }));
    EXPECT_TRUE(takeAssertionReasons().empty());
    recorder->events.clear();

    map->setObject(NSSTR("o3"), NSSTR("a"), NSSTR("y"));
    EXPECT_EQ(str(map->objectForKey1(NSSTR("a"), NSSTR("x")).get()), "o2");
    EXPECT_EQ(map->objectsForKey1(NSSTR("a"))->count(), 2u);
    EXPECT_FALSE(map->containsObjectForKey1(NSSTR("b"), NSSTR("x")));

    recorder->events.clear();
    map->removeObjectForKey1(NSSTR("a"), NSSTR("absent"));
    EXPECT_TRUE(recorder->events.empty());
    map->removeObjectForKey1(NSSTR("a"), NSSTR("x"));
    EXPECT_TRUE(map->containsObjectsForKey1(NSSTR("a")));
    map->removeObjectForKey1(NSSTR("a"), NSSTR("y"));
    EXPECT_FALSE(map->containsObjectsForKey1(NSSTR("a")));
    EXPECT_EQ(recorder->events, (Strings { "remove a/x:o2", "remove a/y:o3" }));
    recorder->events.clear();

    map->setObject(NSSTR("o4"), NSSTR("b"), NSSTR("x"));
    map->setObject(NSSTR("o5"), NSSTR("b"), NSSTR("y"));
    map->setObject(NSSTR("o6"), NSSTR("c"), NSSTR("x"));
    recorder->events.clear();
    map->removeAllObjectsForKey1(NSSTR("b"));
    EXPECT_EQ(recorder->sorted(), (Strings { "remove b/x:o4", "remove b/y:o5" }));
    recorder->events.clear();
    map->removeAllObjectsForAllKeys();
    EXPECT_EQ(recorder->events, Strings { "remove c/x:o6" });
    EXPECT_EQ(map->allKeys()->count(), 0u);
    map->setDelegate(nullptr);
}

TEST_F(HVObjectMaps, TwoLevelMapReportsOverwritesWhenReplacementsAreOff)
{
    auto map = make<HVObjectToDictionaryMap>();
    map->setAllowValueReplacements(false);
    map->setObject(NSSTR("old"), NSSTR("a"), NSSTR("x"));
    EXPECT_TRUE(map->setObject(NSSTR("new"), NSSTR("a"), NSSTR("x")));
    EXPECT_EQ(takeAssertionReasons(), Strings { "Overwriting map value for keys (a, x) [old] with [new]" });
    EXPECT_EQ(str(map->objectForKey1(NSSTR("a"), NSSTR("x")).get()), "new");
}

TEST_F(HVObjectMaps, TwoLevelMapRefusesNilArgumentsWithTheirMessages)
{
    auto map = make<HVObjectToDictionaryMap>();
    struct Case {
        std::function<bool()> call;
        std::string message;
    };
    const Case cases[] = {
        { [&] { return map->setObject(NSSTR("o"), nullptr, NSSTR("x")); }, "Cannot set object for a nil key1." },
        { [&] { return map->setObject(NSSTR("o"), NSSTR("a"), nullptr); }, "Cannot set object for a nil key2." },
        { [&] { return map->setObject(nullptr, NSSTR("a"), NSSTR("x")); }, "Cannot set a nil object." },
        { [&] { return bool(map->objectForKey1(nullptr, NSSTR("x"))); }, "Cannot lookup object for a nil key1." },
        { [&] { return bool(map->objectForKey1(NSSTR("a"), nullptr)); }, "Cannot lookup object for a nil key2." },
        { [&] { return bool(map->objectsForKey1(nullptr)); }, "Cannot lookup objects for a nil key1." },
        { [&] { map->removeObjectForKey1(nullptr, NSSTR("x")); return false; }, "Cannot remove object for a nil key1." },
        { [&] { map->removeObjectForKey1(NSSTR("a"), nullptr); return false; }, "Cannot remove object for a nil key2." },
        { [&] { map->removeAllObjectsForKey1(nullptr); return false; }, "Cannot remove objects for a nil key1." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_FALSE(c.call());
        EXPECT_EQ(takeAssertionReasons(), Strings { c.message });
    }
}

TEST_F(HVObjectMaps, TwoLevelMapCopiesAllowReplacementsAndEnumerationSurvivesChanges)
{
    auto map = make<HVObjectToDictionaryMap>();
    map->setObject(NSSTR("o1"), NSSTR("a"), NSSTR("x"));
    map->setObject(NSSTR("o2"), NSSTR("b"), NSSTR("y"));
    Ref<HVObjectToDictionaryMap> copy = map->copy();
    EXPECT_TRUE(copy->isEqual(map.get()));
    EXPECT_EQ(copy->hash(), map->hash());

    map->setAllowValueReplacements(false);
    Ref<HVObjectToDictionaryMap> strictCopy = map->copy();
    EXPECT_TRUE(strictCopy->allowValueReplacements());
    EXPECT_FALSE(strictCopy->isEqual(map.get()));

    copy->setObject(NSSTR("changed"), NSSTR("a"), NSSTR("x"));
    EXPECT_FALSE(copy->isEqual(strictCopy.get()));
    EXPECT_EQ(str(map->objectForKey1(NSSTR("a"), NSSTR("x")).get()), "o1");

    int visited = 0;
    copy->enumerateKeysUsingBlock([&](NSObject* key1, NSDictionary* objects, bool*) {
        ++visited;
        EXPECT_EQ(objects->count(), 1u);
        copy->removeAllObjectsForKey1(NSSTR("a"));
        copy->removeAllObjectsForKey1(NSSTR("b"));
    });
    EXPECT_EQ(visited, 2);
    int entries = 0;
    map->enumerateKeysAndObjectsUsingBlock([&](NSObject*, NSObject*, NSObject*, bool* stop) {
        ++entries;
        *stop = true;
    });
    EXPECT_EQ(entries, 1);
    EXPECT_EQ(str(map->description().get()).rfind("[HVObjectToDictionaryMap(0x", 0), 0u);
}

}
