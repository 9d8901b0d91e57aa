// HVTwoWayDictionaryTests.cpp: lookups both ways, stale reverse entries,
// removal, copies, equality and the description.
#include <HVFoundation/HVTwoWayDictionary.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSString.h>
#include <Testing/Strings.h>

#include <gtest/gtest.h>

namespace {

TEST(HVTwoWayDictionary, LooksUpBothWaysAndKeepsEarlierReverseEntries)
{
    auto dictionary = make<HVTwoWayDictionary>();
    dictionary->setObject(NSSTR("o1"), NSSTR("k"));
    dictionary->setObject(NSSTR("o2"), NSSTR("k"));
    EXPECT_EQ(str(dictionary->objectForKey(NSSTR("k"))), "o2");
    EXPECT_EQ(str(dictionary->keyForObject(NSSTR("o2"))), "k");
    EXPECT_EQ(str(dictionary->keyForObject(NSSTR("o1"))), "k");
    EXPECT_EQ(dictionary->count(), 1u);
    EXPECT_EQ(dictionary->objectForKey(NSSTR("absent")), nullptr);
    EXPECT_EQ(dictionary->keyForObject(NSSTR("absent")), nullptr);
}

TEST(HVTwoWayDictionary, RemovalClearsBothSides)
{
    auto dictionary = make<HVTwoWayDictionary>();
    dictionary->addEntriesFromDictionary(NSDictionary::dictionaryWithKeysAndObjects({ { NSSTR("temp-1"), NSSTR("perm-1") }, { NSSTR("temp-2"), NSSTR("perm-2") } }).get());
    dictionary->removeObjectForKey(NSSTR("absent"));
    EXPECT_EQ(dictionary->count(), 2u);

    dictionary->removeObjectForKey(NSSTR("temp-1"));
    EXPECT_EQ(dictionary->objectForKey(NSSTR("temp-1")), nullptr);
    EXPECT_EQ(dictionary->keyForObject(NSSTR("perm-1")), nullptr);
    EXPECT_EQ(str(dictionary->keyForObject(NSSTR("perm-2"))), "temp-2");

    std::vector<std::string> entries;
    dictionary->enumerateKeysAndObjectsUsingBlock([&](NSObject* key, NSObject* object, bool*) { entries.push_back(str(key) + "=" + str(object)); });
    EXPECT_EQ(entries, std::vector<std::string> { "temp-2=perm-2" });
    EXPECT_EQ(str(dictionary->allKeys()->firstObject()), "temp-2");
    EXPECT_EQ(str(dictionary->allValues()->firstObject()), "perm-2");

    dictionary->removeAllObjects();
    EXPECT_EQ(dictionary->count(), 0u);
    EXPECT_EQ(dictionary->keyForObject(NSSTR("perm-2")), nullptr);
}

TEST(HVTwoWayDictionary, CopyIsEqualWithTheSameHashAndChangesApart)
{
    auto dictionary = make<HVTwoWayDictionary>();
    dictionary->setObject(NSSTR("1"), NSSTR("a"));
    dictionary->setObject(NSSTR("2"), NSSTR("b"));
    Ref<HVTwoWayDictionary> copy = dictionary->copy();
    ASSERT_NE(copy.get(), dictionary.get());
    EXPECT_TRUE(copy->isEqual(dictionary.get()));
    EXPECT_TRUE(dictionary->isEqual(copy.get()));
    EXPECT_EQ(copy->hash(), dictionary->hash());

    copy->setObject(NSSTR("3"), NSSTR("c"));
    EXPECT_EQ(dictionary->objectForKey(NSSTR("c")), nullptr);
    EXPECT_FALSE(copy->isEqual(dictionary.get()));

    // Equal key maps are not enough: the reverse maps must match too.
    auto stale = make<HVTwoWayDictionary>();
    stale->setObject(NSSTR("0"), NSSTR("a"));
    stale->setObject(NSSTR("1"), NSSTR("a"));
    stale->setObject(NSSTR("2"), NSSTR("b"));
    EXPECT_FALSE(stale->isEqual(dictionary.get()));
    EXPECT_FALSE(dictionary->isEqual(NSSTR("a")));
}

TEST(HVTwoWayDictionary, DescriptionListsEachPairingInKeyOrder)
{
    auto dictionary = make<HVTwoWayDictionary>();
    char base[64];
    std::snprintf(base, sizeof base, "<HVTwoWayDictionary: %p>", static_cast<void*>(dictionary.get()));
    EXPECT_EQ(dictionary->description()->utf8(), std::string(base) + ": <\n>");
    dictionary->setObject(NSSTR("1"), NSSTR("a"));
    dictionary->setObject(NSSTR("2"), NSSTR("b"));
    EXPECT_EQ(dictionary->description()->utf8(), std::string(base) + ": <\n\ta <-> 1\n\tb <-> 2\n>");
}

}
