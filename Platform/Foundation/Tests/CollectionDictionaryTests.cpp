// CollectionDictionaryTests.cpp: NSDictionary and NSMutableDictionary.
#include "CollectionTestSupport.h"

#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSMutableString.h>
#include <Foundation/NSNull.h>
#include <Foundation/NSSet.h>

#include <gtest/gtest.h>

#include <string>

using namespace collection_test;

namespace {

std::string keysOf(const NSDictionary* dictionary)
{
    return dictionary->allKeys()->componentsJoinedByString(NSSTR(","))->UTF8String();
}

// A key whose hash is always the same, so that every entry collides.
class CollidingKey : public NSObject {
    OBJC_CLASS(CollidingKey, NSObject)
public:
    explicit CollidingKey(int value) : m_value(value) { }
    bool isEqual(const NSObject* other) const override
    {
        auto* key = dyn_cast<CollidingKey>(other);
        return key && key->m_value == m_value;
    }
    NSUInteger hash() const override { return 7; }
    Ref<NSObject> copyWithZone() const override { return Ref<NSObject>(const_cast<CollidingKey*>(this)); }

private:
    int m_value;
};

}

OBJC_REGISTER_CLASS(CollidingKey)

namespace {

TEST(CollectionDictionary, EnumeratesInInsertionOrder)
{
    Ref<NSMutableDictionary> dictionary = NSMutableDictionary::dictionary();
    const char* keys[] = { "zeta", "alpha", "mid", "beta", "omega" };
    for (const char* key : keys)
        dictionary->setObject(ns(key), ns(key));
    EXPECT_EQ(keysOf(dictionary), "zeta,alpha,mid,beta,omega");

    // Replacing keeps the position; removing and adding again moves to the end.
    dictionary->setObject(num(1), NSSTR("alpha"));
    dictionary->removeObjectForKey(NSSTR("mid"));
    dictionary->setObject(num(2), NSSTR("zeta"));
    dictionary->setObject(num(3), NSSTR("mid"));
    EXPECT_EQ(keysOf(dictionary), "zeta,alpha,beta,omega,mid");
    EXPECT_EQ(dictionary->allValues()->componentsJoinedByString(NSSTR(","))->utf8(), "2,1,beta,omega,3");

    std::string seen;
    for (NSObject* key : *dictionary)
        seen += str(key) + ";";
    EXPECT_EQ(seen, "zeta;alpha;beta;omega;mid;");
    EXPECT_EQ(str(dictionary), "{\n    zeta = 2;\n    alpha = 1;\n    beta = beta;\n    omega = omega;\n    mid = 3;\n}");

    // Many removals compact the table without losing order.
    for (int i = 0; i < 200; ++i)
        dictionary->setObject(num(i), NSString::stringWithFormat("k%d", i));
    for (int i = 0; i < 200; ++i) {
        if (i % 3)
            dictionary->removeObjectForKey(NSString::stringWithFormat("k%d", i));
    }
    Ref<NSArray> remaining = dictionary->allKeys();
    ASSERT_EQ(remaining->count(), 5u + 67u);
    EXPECT_EQ(str(remaining->objectAtIndex(5)), "k0");
    EXPECT_EQ(str(remaining->objectAtIndex(6)), "k3");
    EXPECT_EQ(str(remaining->lastObject()), "k198");
    EXPECT_TRUE(dictionary->objectForKey(NSSTR("k99"))->isEqual(num(99)));
    EXPECT_EQ(dictionary->objectForKey(NSSTR("k98")), nullptr);
}

TEST(CollectionDictionary, LooksUpByEqualityAndCopiesKeys)
{
    Ref<NSMutableString> key = NSMutableString::stringWithUTF8String("name");
    Ref<NSMutableDictionary> dictionary = NSMutableDictionary::dictionary();
    dictionary->setObject(NSSTR("value"), key);
    key->appendString(NSSTR("-changed"));

    EXPECT_EQ(str(dictionary->objectForKey(NSSTR("name"))), "value");
    EXPECT_EQ(dictionary->objectForKey(key), nullptr);
    NSObject* storedKey = dictionary->allKeys()->firstObject();
    EXPECT_NE(storedKey, key.get());
    EXPECT_EQ(str(storedKey), "name");

    // A distinct but equal key finds the entry.
    EXPECT_EQ(str(dictionary->objectForKey(freshString("name"))), "value");
    EXPECT_EQ(dictionary->objectForKey(nullptr), nullptr);

    // Colliding hashes are told apart by isEqual, also after removals.
    Ref<NSMutableDictionary> colliding = NSMutableDictionary::dictionary();
    for (int i = 0; i < 20; ++i)
        colliding->setObject(num(i), make<CollidingKey>(i));
    for (int i = 0; i < 20; i += 2)
        colliding->removeObjectForKey(make<CollidingKey>(i));
    for (int i = 0; i < 20; ++i) {
        NSObject* value = colliding->objectForKey(make<CollidingKey>(i));
        if (i % 2)
            EXPECT_TRUE(value && value->isEqual(num(i))) << i;
        else
            EXPECT_EQ(value, nullptr) << i;
    }
}

TEST(CollectionDictionary, NilKeysAndValuesRaise)
{
    Ref<NSMutableDictionary> dictionary = NSMutableDictionary::dictionary();
    struct Case {
        const char* label;
        std::function<void()> body;
        const char* reason;
    } cases[] = {
        { "nil object", [&] { dictionary->setObject(nullptr, NSSTR("k")); }, "*** -[NSMutableDictionary setObject:forKey:]: object cannot be nil (key: k)" },
        { "nil key", [&] { dictionary->setObject(NSSTR("v"), nullptr); }, "*** -[NSMutableDictionary setObject:forKey:]: key cannot be nil" },
        { "remove nil key", [&] { dictionary->removeObjectForKey(nullptr); }, "*** -[NSMutableDictionary removeObjectForKey:]: key cannot be nil" },
        { "literal nil object", [] { NSDictionary::dictionaryWithKeysAndObjects({ { NSSTR("a"), NSSTR("1") }, { NSSTR("b"), nullptr } }); },
            "*** -[NSDictionary initWithObjects:forKeys:count:]: attempt to insert nil object from objects[1]" },
        { "literal nil key", [] { NSDictionary::dictionaryWithKeysAndObjects({ { nullptr, NSSTR("1") } }); },
            "*** -[NSDictionary initWithObjects:forKeys:count:]: attempt to insert nil key from keys[0]" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto [name, reason] = raisedBy(c.body);
        EXPECT_EQ(name, "NSInvalidArgumentException");
        EXPECT_EQ(reason, c.reason);
    }
    EXPECT_EQ(dictionary->count(), 0u);
}

TEST(CollectionDictionary, LiteralsCopiesAndEquality)
{
    Ref<NSDictionary> literal = NSDictionary::dictionaryWithKeysAndObjects({ { NSSTR("b"), num(1) }, { NSSTR("a"), num(2) }, { NSSTR("b"), num(3) } });
    EXPECT_EQ(keysOf(literal), "b,a");
    EXPECT_TRUE(literal->objectForKey(NSSTR("b"))->isEqual(num(3)));
    EXPECT_TRUE(literal->isMemberOfClass(NSDictionary::classObject()));

    EXPECT_EQ(literal->copy().get(), literal.get());
    Ref<NSMutableDictionary> mutableCopy = literal->mutableCopy();
    EXPECT_TRUE(mutableCopy->isEqual(literal));
    mutableCopy->setObject(num(9), NSSTR("c"));
    EXPECT_FALSE(mutableCopy->isEqual(literal));
    EXPECT_EQ(literal->count(), 2u);
    Ref<NSDictionary> snapshot = mutableCopy->copy();
    mutableCopy->removeAllObjects();
    EXPECT_EQ(keysOf(snapshot), "b,a,c");
    EXPECT_TRUE(snapshot->isMemberOfClass(NSDictionary::classObject()));

    // Equality ignores order; it compares keys and values by isEqual.
    Ref<NSDictionary> reordered = NSDictionary::dictionaryWithKeysAndObjects({ { freshString("a"), NSNumber::numberWithInt(2) }, { freshString("b"), num(3) } });
    EXPECT_TRUE(literal->isEqualToDictionary(reordered));
    EXPECT_EQ(literal->hash(), reordered->hash());
    EXPECT_FALSE(literal->isEqual(NSDictionary::dictionaryWithKeysAndObjects({ { NSSTR("a"), num(2) }, { NSSTR("b"), num(4) } })));
    EXPECT_FALSE(literal->isEqual(NSArray::array()));

    Ref<NSDictionary> fromArrays = NSDictionary::dictionaryWithObjects(NSArray::arrayWithObjects({ num(1), num(2) }),
        NSArray::arrayWithObjects({ NSSTR("x"), NSSTR("y") }));
    EXPECT_EQ(keysOf(fromArrays), "x,y");
    auto [name, reason] = raisedBy([] { NSDictionary::dictionaryWithObjects(NSArray::arrayWithObject(num(1)), NSArray::array()); });
    EXPECT_EQ(name, "NSInvalidArgumentException");
    EXPECT_EQ(NSDictionary::dictionaryWithDictionary(literal)->isEqual(literal), true);
}

TEST(CollectionDictionary, DescriptionNestsAndQuotes)
{
    Ref<NSDictionary> dictionary = NSDictionary::dictionaryWithKeysAndObjects({
        { NSSTR("list"), NSArray::arrayWithObjects({ num(1), NSSTR("two words") }) },
        { NSSTR("inner key"), NSDictionary::dictionaryWithObject(NSNull::null(), NSSTR("n")) },
        { num(5), NSSTR("") },
    });
    EXPECT_EQ(str(dictionary),
        "{\n"
        "    list =     (\n"
        "        1,\n"
        "        \"two words\"\n"
        "    );\n"
        "    \"inner key\" =     {\n"
        "        n = \"<null>\";\n"
        "    };\n"
        "    5 = \"\";\n"
        "}");
    EXPECT_EQ(str(NSDictionary::dictionary()), "{\n}");
}

TEST(CollectionDictionary, QueriesAndBulkChanges)
{
    Ref<NSMutableDictionary> scores = NSMutableDictionary::dictionaryWithKeysAndObjects({
        { NSSTR("ann"), num(3) }, { NSSTR("bob"), num(1) }, { NSSTR("cat"), num(3) }, { NSSTR("dan"), num(2) } });

    EXPECT_EQ(scores->allKeysForObject(num(3))->componentsJoinedByString(NSSTR(","))->utf8(), "ann,cat");
    NSComparator byValue = [](NSObject* a, NSObject* b) { return cast<NSNumber>(a)->compare(cast<NSNumber>(b)); };
    EXPECT_EQ(scores->keysSortedByValueUsingComparator(byValue)->componentsJoinedByString(NSSTR(","))->utf8(), "bob,dan,ann,cat");
    Ref<NSSet> high = scores->keysOfEntriesPassingTest([](NSObject*, NSObject* value, bool*) { return cast<NSNumber>(value)->intValue() > 1; });
    EXPECT_TRUE(high->isEqualToSet(NSSet::setWithObjects({ NSSTR("ann"), NSSTR("cat"), NSSTR("dan") })));
    Ref<NSArray> looked = scores->objectsForKeys(NSArray::arrayWithObjects({ NSSTR("dan"), NSSTR("zed") }), NSNull::null());
    EXPECT_EQ(looked->lastObject(), NSNull::null());

    std::string visited;
    scores->enumerateKeysAndObjectsUsingBlock([&](NSObject* key, NSObject* value, bool* stop) {
        visited += str(key) + "=" + str(value) + ";";
        *stop = key->isEqual(NSSTR("cat"));
    });
    EXPECT_EQ(visited, "ann=3;bob=1;cat=3;");
    visited.clear();
    scores->enumerateKeysAndObjectsWithOptions(NSEnumerationReverse, [&](NSObject* key, NSObject*, bool*) { visited += str(key); });
    EXPECT_EQ(visited, "dancatbobann");

    scores->addEntriesFromDictionary(NSDictionary::dictionaryWithKeysAndObjects({ { NSSTR("bob"), num(7) }, { NSSTR("eve"), num(5) } }));
    EXPECT_EQ(keysOf(scores), "ann,bob,cat,dan,eve");
    EXPECT_TRUE(scores->objectForKey(NSSTR("bob"))->isEqual(num(7)));
    scores->removeObjectsForKeys(NSArray::arrayWithObjects({ NSSTR("ann"), NSSTR("nobody"), NSSTR("dan") }));
    EXPECT_EQ(keysOf(scores), "bob,cat,eve");
    scores->setValueForKey(nullptr, NSSTR("cat"));
    scores->setValueForKey(num(0), NSSTR("fay"));
    EXPECT_EQ(keysOf(scores), "bob,eve,fay");

    // Key-value coding reads objects; "@" reaches the dictionary's own keys.
    EXPECT_TRUE(scores->valueForKey(NSSTR("eve"))->isEqual(num(5)));
    EXPECT_EQ(scores->valueForKey(NSSTR("nobody")), nullptr);
    EXPECT_TRUE(scores->valueForKey(NSSTR("@count"))->isEqual(num(3)));
    Ref<NSDictionary> nested = NSDictionary::dictionaryWithObject(scores, NSSTR("scores"));
    EXPECT_TRUE(nested->valueForKeyPath(NSSTR("scores.fay"))->isEqual(num(0)));

    scores->setDictionary(NSDictionary::dictionaryWithObject(num(1), NSSTR("only")));
    EXPECT_EQ(keysOf(scores), "only");
}

TEST(CollectionDictionary, MutationWhileEnumeratingRaises)
{
    Ref<NSMutableDictionary> dictionary = NSMutableDictionary::dictionaryWithKeysAndObjects({ { NSSTR("a"), num(1) }, { NSSTR("b"), num(2) } });
    auto [name, reason] = raisedBy([&] {
        for (NSObject* key : *dictionary)
            dictionary->removeObjectForKey(key);
    });
    EXPECT_EQ(name, "NSGenericException");
    EXPECT_NE(reason.find("<NSMutableDictionary: 0x"), std::string::npos);
    EXPECT_NE(reason.find("was mutated while being enumerated."), std::string::npos);

    std::tie(name, reason) = raisedBy([&] {
        dictionary->enumerateKeysAndObjectsUsingBlock([&](NSObject*, NSObject*, bool*) { dictionary->setObject(num(3), NSSTR("c")); });
    });
    EXPECT_EQ(name, "NSGenericException");

    Ref<NSEnumerator> keys = dictionary->keyEnumerator();
    keys->nextObject();
    dictionary->setObject(num(4), NSSTR("d"));
    std::tie(name, reason) = raisedBy([&] { keys->nextObject(); });
    EXPECT_EQ(name, "NSGenericException");

    // Replacing a value while enumerating a copy is fine.
    Ref<NSDictionary> snapshot = dictionary->copy();
    for (NSObject* key : *snapshot)
        dictionary->setObject(NSNull::null(), key);
    EXPECT_EQ(dictionary->allKeysForObject(NSNull::null())->count(), dictionary->count());
}

}
