// HVOrderedDictionaryTests.cpp: sorted walks, replacement, removal, copies
// and nil reports.
#include <HVFoundation/HVOrderedDictionary.h>

#include <HVBaseTestSupport/SoftAssertCapture.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSMutableString.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSString.h>
#include <Testing/Strings.h>

namespace {

class HVOrderedDictionaryTest : public SoftAssertCapture { };

// The keys as each of the four walks gives them.
struct Walks {
    std::vector<std::string> allKeys, enumerator, rangeFor, block;
};

Walks walk(const HVOrderedDictionary& dictionary)
{
    Walks walks;
    Ref<NSMutableArray> allKeys = dictionary.allKeys();
    for (NSObject* key : *allKeys)
        walks.allKeys.push_back(str(key));
    Ref<NSEnumerator> enumerator = dictionary.keyEnumerator();
    while (Ref<NSObject> key = enumerator->nextObject())
        walks.enumerator.push_back(str(key.get()));
    EXPECT_FALSE(enumerator->nextObject());
    for (NSObject* key : dictionary)
        walks.rangeFor.push_back(str(key));
    dictionary.enumerateKeysAndObjectsUsingBlock([&](NSObject* key, NSObject*, bool*) { walks.block.push_back(str(key)); });
    return walks;
}

void expectAllWalks(const HVOrderedDictionary& dictionary, const std::vector<std::string>& keys)
{
    Walks walks = walk(dictionary);
    EXPECT_EQ(walks.allKeys, keys);
    EXPECT_EQ(walks.enumerator, keys);
    EXPECT_EQ(walks.rangeFor, keys);
    EXPECT_EQ(walks.block, keys);
    EXPECT_EQ(dictionary.count(), keys.size());
}

TEST_F(HVOrderedDictionaryTest, EveryWalkGivesTheKeysInAscendingOrder)
{
    auto dictionary = make<HVOrderedDictionary>();
    expectAllWalks(*dictionary, {});
    for (const char* key : { "b", "a", "c" })
        dictionary->setObject(ns(key).get(), ns(key).get());
    expectAllWalks(*dictionary, { "a", "b", "c" });

    auto numbers = make<HVOrderedDictionary>();
    for (int value : { 10, -3, 2, 100 })
        numbers->setObject(NSSTR("x"), NSNumber::numberWithInt(value));
    expectAllWalks(*numbers, { "-3", "2", "10", "100" });
}

TEST_F(HVOrderedDictionaryTest, InitialisersFillInTheComparatorsOrder)
{
    NSComparator descending = [](NSObject* a, NSObject* b) {
        return cast<NSString>(b)->compare(cast<NSString>(a));
    };
    Ref<NSDictionary> source = NSDictionary::dictionaryWithKeysAndObjects({ { ns("b"), ns("2") }, { ns("a"), ns("1") }, { ns("c"), ns("3") } });
    expectAllWalks(*make<HVOrderedDictionary>(source.get()), { "a", "b", "c" });
    expectAllWalks(*make<HVOrderedDictionary>(source.get(), descending), { "c", "b", "a" });
    const NSDictionary* const noDictionary = nullptr;
    expectAllWalks(*make<HVOrderedDictionary>(noDictionary), {});

    Ref<NSArray> objects = NSArray::arrayWithObjects({ ns("1").get(), ns("2").get() });
    Ref<NSArray> keys = NSArray::arrayWithObjects({ ns("y").get(), ns("x").get(), ns("z").get() });
    auto fromArrays = make<HVOrderedDictionary>(objects.get(), keys.get());
    expectAllWalks(*fromArrays, { "x", "y" });
    EXPECT_EQ(str(fromArrays->objectForKey(NSSTR("x"))), "2");
    EXPECT_EQ(str(fromArrays->objectForKeyedSubscript(NSSTR("y"))), "1");
}

TEST_F(HVOrderedDictionaryTest, SettingAnExistingKeyReplacesTheObjectAndKeepsTheFirstKey)
{
    auto dictionary = make<HVOrderedDictionary>();
    Ref<NSString> firstKey = ns("key");
    dictionary->setObject(NSSTR("old"), firstKey.get());
    NSObject* storedKey = *dictionary->begin();
    dictionary->setObjectForKeyedSubscript(NSSTR("new"), ns("key").get());
    EXPECT_EQ(dictionary->count(), 1u);
    EXPECT_EQ(str(dictionary->objectForKey(NSSTR("key"))), "new");
    EXPECT_EQ(*dictionary->begin(), storedKey);
}

TEST_F(HVOrderedDictionaryTest, KeysTheComparatorCallsTheSameAreOneEntry)
{
    auto dictionary = make<HVOrderedDictionary>([](NSObject* a, NSObject* b) {
        return cast<NSString>(a)->caseInsensitiveCompare(cast<NSString>(b));
    });
    dictionary->setObject(NSSTR("1"), NSSTR("Mail"));
    dictionary->setObject(NSSTR("2"), NSSTR("MAIL"));
    dictionary->setObject(NSSTR("3"), NSSTR("news"));
    expectAllWalks(*dictionary, { "Mail", "news" });
    EXPECT_EQ(str(dictionary->objectForKey(NSSTR("mail"))), "2");
}

TEST_F(HVOrderedDictionaryTest, TheDictionaryHoldsItsOwnCopyOfEachKey)
{
    auto dictionary = make<HVOrderedDictionary>();
    Ref<NSMutableString> key = NSMutableString::stringWithString(NSSTR("m"));
    dictionary->setObject(NSSTR("middle"), key.get());
    dictionary->setObject(NSSTR("last"), NSSTR("z"));
    key->setString(NSSTR("zz"));
    expectAllWalks(*dictionary, { "m", "z" });
    EXPECT_EQ(str(dictionary->objectForKey(NSSTR("m"))), "middle");
    EXPECT_EQ(dictionary->objectForKey(key.get()), nullptr);
}

TEST_F(HVOrderedDictionaryTest, RemovalAndAbsentKeys)
{
    auto dictionary = make<HVOrderedDictionary>();
    dictionary->setObject(NSSTR("1"), NSSTR("a"));
    dictionary->setObject(NSSTR("2"), NSSTR("b"));
    dictionary->removeObjectForKey(NSSTR("absent"));
    EXPECT_EQ(dictionary->objectForKey(NSSTR("absent")), nullptr);
    expectAllWalks(*dictionary, { "a", "b" });
    dictionary->removeObjectForKey(ns("a").get());
    expectAllWalks(*dictionary, { "b" });
    EXPECT_EQ(dictionary->objectForKey(NSSTR("a")), nullptr);
    EXPECT_TRUE(takeAssertionReasons().empty());
}

TEST_F(HVOrderedDictionaryTest, NilKeysAndObjectsAreReportedAndNotStored)
{
    auto dictionary = make<HVOrderedDictionary>();
    dictionary->setObject(NSSTR("x"), nullptr);
    dictionary->setObject(nullptr, NSSTR("k"));
    EXPECT_EQ(dictionary->objectForKey(nullptr), nullptr);
    dictionary->removeObjectForKey(nullptr);
    EXPECT_EQ(takeAssertionReasons(), (std::vector<std::string> { "Key must not be nil", "Object must not be nil", "Key must not be nil", "Key must not be nil" }));
    EXPECT_EQ(dictionary->count(), 0u);
}

TEST_F(HVOrderedDictionaryTest, CopiesShareEntriesButNotChanges)
{
    NSComparator descending = [](NSObject* a, NSObject* b) {
        return cast<NSString>(b)->compare(cast<NSString>(a));
    };
    auto source = make<HVOrderedDictionary>(descending);
    Ref<NSString> object = ns("one");
    source->setObject(object.get(), NSSTR("a"));
    source->setObject(NSSTR("two"), NSSTR("b"));
    Ref<HVOrderedDictionary> copy = source->copy();
    ASSERT_NE(copy.get(), source.get());
    expectAllWalks(*copy, { "b", "a" });
    EXPECT_EQ(copy->objectForKey(NSSTR("a")), object.get());
    EXPECT_EQ(*copy->begin(), *source->begin());

    copy->removeObjectForKey(NSSTR("a"));
    copy->setObject(NSSTR("three"), NSSTR("c"));
    expectAllWalks(*source, { "b", "a" });
    expectAllWalks(*copy, { "c", "b" });

    Ref<NSObject> mutableCopy = source->mutableCopy();
    ASSERT_TRUE(dyn_cast<HVOrderedDictionary>(mutableCopy.get()));
    expectAllWalks(*dyn_cast<HVOrderedDictionary>(mutableCopy.get()), { "b", "a" });
    EXPECT_FALSE(copy->isEqual(source.get()));
}

TEST_F(HVOrderedDictionaryTest, StoppingTheBlockWalkAtTheFirstEntry)
{
    auto dictionary = make<HVOrderedDictionary>();
    for (const char* key : { "c", "a", "b" })
        dictionary->setObject(NSSTR("v"), ns(key).get());
    std::vector<std::string> seen;
    dictionary->enumerateKeysAndObjectsUsingBlock([&](NSObject* key, NSObject*, bool* stop) {
        seen.push_back(str(key));
        *stop = true;
    });
    EXPECT_EQ(seen, std::vector<std::string> { "a" });
}

TEST_F(HVOrderedDictionaryTest, KeyEnumeratorOutlivesItsOwnersReference)
{
    Ref<NSEnumerator> enumerator;
    {
        auto dictionary = make<HVOrderedDictionary>();
        dictionary->setObject(NSSTR("v"), NSSTR("b"));
        dictionary->setObject(NSSTR("v"), NSSTR("a"));
        enumerator = dictionary->keyEnumerator();
    }
    EXPECT_EQ(str(enumerator->nextObject().get()), "a");
    EXPECT_EQ(str(enumerator->nextObject().get()), "b");
    EXPECT_FALSE(enumerator->nextObject());
}

TEST_F(HVOrderedDictionaryTest, DescriptionListsTheEntries)
{
    auto dictionary = make<HVOrderedDictionary>();
    dictionary->setObject(NSSTR("1"), NSSTR("a"));
    std::string description = dictionary->description()->utf8();
    char prefix[64];
    std::snprintf(prefix, sizeof prefix, "<HVOrderedDictionary: %p", static_cast<void*>(dictionary.get()));
    EXPECT_TRUE(description.starts_with(prefix)) << description;
    EXPECT_NE(description.find("a = 1"), std::string::npos) << description;
}

}
