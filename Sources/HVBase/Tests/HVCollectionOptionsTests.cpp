// HVCollectionOptionsTests.cpp: collections made from option bits, the
// integer and pointer accessors, and the hash table additions.
#include <HVBase/HVCollectionOptions.h>
#include <HVBase/HVEnumeration.h>
#include <HVBase/NSArray+HVFoundation.h>
#include <HVBase/NSDictionary+HVFoundation.h>
#include <HVBase/NSHashTable+HVFoundation.h>
#include <HVBase/NSObject+HVDescribable.h>
#include <HVBase/NSSet+HVFoundation.h>

#include <HVBaseTestSupport/SoftAssertCapture.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSHashTable.h>
#include <Foundation/NSMapTable.h>
#include <Foundation/NSMutableString.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSPointerArray.h>
#include <Testing/Strings.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using HVCollectionOptionsTest = SoftAssertCapture;
using Strings = std::vector<std::string>;

// Equal to ns(text), but a different object.
Ref<NSString> fresh(const char* text)
{
    return NSMutableString::stringWithUTF8String(text)->copy();
}

Strings strings(NSObject* collection)
{
    Strings result;
    HVEnumerateCollection(collection, [&](NSObject* element, bool*) { result.push_back(element->description()->utf8()); });
    return result;
}

TEST(HVCollectionOptions, SetOptions)
{
    struct Case {
        NSUInteger options;
        bool byIdentity;
        bool retains;
    };
    const Case cases[] = {
        { 0, false, true },
        { kHVMutableSetObjectPointerPersonality, true, true },
        { kHVMutableSetUnsafeUnretained, false, false },
        { kHVMutableSetObjectPointerPersonality | kHVMutableSetUnsafeUnretained, true, false },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.options);
        Ref<NSString> member = fresh("member");
        // Alive as long as the set may hold it unretained: a dead one's
        // address could come back as the fresh string looked up below.
        Ref<NSString> equal = fresh("member");
        Ref<NSHashTable> set = hv::newSetWithOptions(test.options, 4);
        set->addObject(member);
        set->addObject(equal);
        EXPECT_EQ(set->count(), test.byIdentity ? 2u : 1u);
        EXPECT_EQ(set->containsObject(fresh("member")), !test.byIdentity);
        EXPECT_TRUE(set->containsObject(member));
        EXPECT_EQ(member->retainCount(), test.retains ? 2u : 1u);
        set->removeObject(member);
        EXPECT_FALSE(set->containsObject(member));
        EXPECT_EQ(member->retainCount(), 1u);
    }
}

TEST_F(HVCollectionOptionsTest, DictionaryKeyOptions)
{
    struct Case {
        NSUInteger options;
        NSPointerFunctionsOptions keys;
        bool asserts;
    };
    const NSPointerFunctionsOptions ordinary = NSPointerFunctionsStrongMemory | NSPointerFunctionsObjectPersonality;
    const Case cases[] = {
        { 0, ordinary, false },
        { kHVMutableDictionaryObjectPersonality, ordinary, false },
        { kHVMutableDictionaryUnsafeUnretained, ordinary, false },
        { kHVMutableDictionaryObjectPersonality | kHVMutableDictionaryUnsafeUnretained, NSPointerFunctionsOpaqueMemory | NSPointerFunctionsObjectPersonality, false },
        { kHVMutableDictionaryObjectPointerPersonality, NSPointerFunctionsStrongMemory | NSPointerFunctionsObjectPointerPersonality, false },
        { kHVMutableDictionaryObjectPointerPersonality | kHVMutableDictionaryUnsafeUnretained, NSPointerFunctionsOpaqueMemory | NSPointerFunctionsObjectPointerPersonality, false },
        { kHVMutableDictionaryCopyStringKeys, ordinary | NSPointerFunctionsCopyIn, false },
        { kHVMutableDictionaryCopyStringKeys | kHVMutableDictionaryObjectPointerPersonality, ordinary | NSPointerFunctionsCopyIn, false },
        { kHVMutableDictionaryCopyStringKeys | kHVMutableDictionaryUnsafeUnretained, ordinary | NSPointerFunctionsCopyIn, true },
        { kHVMutableDictionaryInteger | kHVMutableDictionaryCopyStringKeys | kHVMutableDictionaryObjectPointerPersonality, NSPointerFunctionsOpaqueMemory | NSPointerFunctionsIntegerPersonality, false },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.options);
        Ref<NSMapTable> dictionary = hv::newDictionaryWithKeyOptions(test.options, 0);
        EXPECT_EQ(dictionary->keyPointerFunctions()->options(), test.keys);
        EXPECT_EQ(dictionary->valuePointerFunctions()->options(), NSPointerFunctionsStrongMemory);
        EXPECT_EQ(takeAssertions(), test.asserts ? Strings { "*** Assertion failure: (0 == (kHVMutableDictionaryUnsafeUnretained & options))" } : Strings {});
    }
}

TEST(HVCollectionOptions, DictionaryKeysHeldAsTheOptionsSay)
{
    Ref<NSMutableString> key = NSMutableString::stringWithUTF8String("key");
    Ref<NSString> value = ns("value");

    // 16 alone leaves keys ordinary; with 1 or 2 it leaves them unretained.
    for (NSUInteger options : { NSUInteger(0), kHVMutableDictionaryUnsafeUnretained, kHVMutableDictionaryObjectPersonality }) {
        SCOPED_TRACE(options);
        Ref<NSMapTable> dictionary = hv::newDictionaryWithKeyOptions(options, 0);
        dictionary->setObject(value, key);
        EXPECT_EQ(key->retainCount(), 2u);
        EXPECT_EQ(dictionary->objectForKey(fresh("key")).get(), value.get());
    }
    for (NSUInteger options : { kHVMutableDictionaryObjectPersonality | kHVMutableDictionaryUnsafeUnretained, kHVMutableDictionaryObjectPointerPersonality | kHVMutableDictionaryUnsafeUnretained }) {
        SCOPED_TRACE(options);
        Ref<NSMapTable> dictionary = hv::newDictionaryWithKeyOptions(options, 0);
        dictionary->setObject(value, key);
        EXPECT_EQ(key->retainCount(), 1u);
        EXPECT_EQ(dictionary->objectForKey(fresh("key")).get(), options & kHVMutableDictionaryObjectPointerPersonality ? nullptr : value.get());
        EXPECT_EQ(dictionary->objectForKey(key).get(), value.get());
    }

    // Copied keys keep the text they had; others follow the caller's object.
    Ref<NSMapTable> copying = hv::newDictionaryWithKeyOptions(kHVMutableDictionaryCopyStringKeys, 0);
    Ref<NSMapTable> retaining = hv::newDictionaryWithKeyOptions(0, 0);
    copying->setObject(value, key);
    retaining->setObject(value, key);
    key->appendString(NSSTR("-changed"));
    EXPECT_EQ(strings(copying), Strings { "key" });
    EXPECT_EQ(strings(retaining), Strings { "key-changed" });
}

TEST(HVCollectionOptions, DictionaryValueOptionsAndArrays)
{
    Ref<NSString> key = ns("key");
    Ref<NSString> value = fresh("value");
    Ref<NSMapTable> retaining = hv::newDictionaryWithValueOptions(0, 0);
    Ref<NSMapTable> unretained = hv::newDictionaryWithValueOptions(kHVMutableDictionaryUnsafeUnretained | kHVMutableDictionaryObjectPointerPersonality, 0);
    retaining->setObject(value, key);
    unretained->setObject(value, key);
    EXPECT_EQ(value->retainCount(), 2u);
    EXPECT_EQ(unretained->objectForKey(key).get(), value.get());
    EXPECT_EQ(unretained->keyPointerFunctions()->options(), NSPointerFunctionsStrongMemory);

    Ref<NSMapTable> both = hv::newDictionaryWithKeyOptions(kHVMutableDictionaryObjectPointerPersonality, kHVMutableDictionaryUnsafeUnretained, 2);
    both->setObject(value, key);
    EXPECT_EQ(both->objectForKey(fresh("key")), nullptr);
    EXPECT_EQ(value->retainCount(), 2u);

    Ref<NSPointerArray> unretainedArray = hv::newArrayWithCapacity(0, false);
    Ref<NSPointerArray> retainingArray = hv::newArrayWithCapacity(4, true);
    unretainedArray->addPointer(value);
    retainingArray->addPointer(value);
    EXPECT_EQ(value->retainCount(), 3u);
    EXPECT_EQ(unretainedArray->pointerAtIndex(0), value.get());
    EXPECT_EQ(unretainedArray->pointerFunctions()->options(), NSPointerFunctionsOpaqueMemory);
}

TEST(HVCollectionOptions, IntegerKeys)
{
    Ref<NSMapTable> titles = hv::newDictionaryWithKeyOptions(kHVMutableDictionaryInteger, 3);
    Ref<NSString> zero = fresh("zero");
    hv::setObjectForIntegerKey(titles, zero, 0);
    hv::setObjectForIntegerKey(titles, ns("one"), 1);
    hv::setObjectForIntegerKey(titles, ns("max"), UINT32_MAX);
    EXPECT_EQ(zero->retainCount(), 2u);
    EXPECT_EQ(titles->count(), 3u);
    EXPECT_EQ(hv::objectForIntegerKey(titles, 0).get(), zero.get());
    EXPECT_EQ(hv::objectForIntegerKey(titles, UINT32_MAX)->description()->utf8(), "max");
    EXPECT_EQ(hv::objectForIntegerKey(titles, 2), nullptr);
    EXPECT_EQ(titles->description()->utf8(), "NSMapTable {\n[0] 0x0 -> zero\n[1] 0x1 -> one\n[2] 0xffffffff -> max\n}");

    hv::setObjectForIntegerKey(titles, nullptr, 1);
    hv::removeObjectForIntegerKey(titles, 0);
    EXPECT_EQ(zero->retainCount(), 1u);
    EXPECT_EQ(titles->count(), 1u);
    EXPECT_EQ(hv::objectForIntegerKey(nullptr, 0), nullptr);
}

TEST(HVCollectionOptions, IntegerValuesUnderObjectAndPointerKeys)
{
    Ref<NSMapTable> counts = hv::newDictionaryWithValueOptions(kHVMutableDictionaryInteger, 0);
    hv::hv_setIntegerForKey(counts, -1, fresh("minus"));
    hv::hv_setIntegerForKey(counts, NSIntegerMax, ns("max"));
    hv::hv_setIntegerForKey(counts, 0, ns("zero"));
    EXPECT_EQ(hv::hv_integerForKey(counts, ns("minus")), -1);
    EXPECT_EQ(hv::hv_integerForKey(counts, ns("max")), NSIntegerMax);
    EXPECT_EQ(hv::hv_integerForKey(counts, ns("missing")), 0);
    EXPECT_EQ(counts->count(), 3u);
    hv::qob_removeIntegerForKey(counts, ns("minus"));
    EXPECT_EQ(hv::hv_integerForKey(counts, ns("minus")), 0);
    EXPECT_EQ(strings(counts), (Strings { "max", "zero" }));

    // Pointer keys compared by identity, retained (2 without 16).
    Ref<NSString> first = fresh("same");
    Ref<NSString> second = fresh("same");
    Ref<NSMapTable> byPointer = hv::newDictionaryWithKeyOptions(kHVMutableDictionaryObjectPointerPersonality, 0);
    hv::setObjectForPointerKey(byPointer, ns("first"), first.get());
    hv::setObjectForPointerKey(byPointer, ns("second"), second.get());
    EXPECT_EQ(first->retainCount(), 2u);
    EXPECT_EQ(hv::objectForPointerKey(byPointer, first.get())->description()->utf8(), "first");
    EXPECT_EQ(hv::objectForPointerKey(byPointer, second.get())->description()->utf8(), "second");
    hv::removeObjectForPointerKey(byPointer, first.get());
    EXPECT_EQ(hv::objectForPointerKey(byPointer, first.get()), nullptr);
    EXPECT_EQ(first->retainCount(), 1u);

    Ref<NSMapTable> rawToRaw = hv::newDictionaryWithKeyOptions(kHVMutableDictionaryInteger, kHVMutableDictionaryInteger, 0);
    int anchor = 0;
    hv::hv_setIntegerForPointerKey(rawToRaw, 42, &anchor);
    EXPECT_EQ(hv::hv_integerForPointerKey(rawToRaw, &anchor), 42);
    hv::qob_removeIntegerForPointerKey(rawToRaw, &anchor);
    EXPECT_EQ(hv::hv_integerForPointerKey(rawToRaw, &anchor), 0);
}

TEST_F(HVCollectionOptionsTest, IntegersRefusedWhereTheyWouldBeMessaged)
{
    Ref<NSMapTable> ordinary = hv::newDictionaryWithKeyOptions(0, 0);
    hv::setObjectForIntegerKey(ordinary, ns("value"), 7);
    EXPECT_EQ(hv::objectForIntegerKey(ordinary, 7), nullptr);
    hv::hv_setIntegerForKey(ordinary, 7, ns("key"));
    EXPECT_EQ(ordinary->count(), 0u);
    EXPECT_EQ(takeAssertions(), (Strings {
        "*** Assertion failure: integer keys need a dictionary made with kHVMutableDictionaryInteger",
        "*** Assertion failure: integer keys need a dictionary made with kHVMutableDictionaryInteger",
        "*** Assertion failure: integer values need a dictionary made with kHVMutableDictionaryInteger",
    }));
}

TEST(HVCollectionOptions, HashTableAdditions)
{
    Ref<NSHashTable> table = hv::newSetWithOptions(0, 0);
    hv::addObjectsFromArray(table, NSArray::arrayWithObjects({ ns("a"), ns("-b"), ns("c"), ns("a") }));
    EXPECT_EQ(strings(table), (Strings { "a", "-b", "c" }));
    HVMapBlock skipDashes = [](NSObject* element) -> Ref<NSObject> {
        auto* string = cast<NSString>(element);
        return string->hasPrefix(NSSTR("-")) ? nullptr : string->uppercaseString();
    };
    Ref<NSArray> mapped = hv::arrayByPerformingBlock(table, skipDashes);
    EXPECT_EQ(strings(mapped), (Strings { "A", "C" }));
    EXPECT_TRUE(dyn_cast<NSMutableArray>(mapped.get()));
    Ref<NSArray> none = hv::arrayByPerformingBlock(table, [](NSObject*) -> Ref<NSObject> { return nullptr; });
    EXPECT_EQ(none->count(), 0u);
    EXPECT_FALSE(dyn_cast<NSMutableArray>(none.get()));
    EXPECT_EQ(HVArrayExcludingObjectsInCollection(NSArray::arrayWithObjects({ ns("a"), ns("z") }), table)->count(), 1u);

    hv::removeObjects(table, NSArray::arrayWithObjects({ fresh("a"), ns("x") }));
    EXPECT_EQ(strings(table), (Strings { "-b", "c" }));
    hv::removeObjects(table, table);
    EXPECT_EQ(table->count(), 0u);
    NSHashTable* noTable = nullptr;
    EXPECT_EQ(hv::arrayByPerformingBlock(noTable, skipDashes), nullptr);

    // Weak members that died are not visited.
    Ref<NSHashTable> weak = NSHashTable::weakObjectsHashTable();
    Ref<NSString> kept = fresh("kept");
    {
        Ref<NSString> gone = fresh("gone");
        hv::addObjectsFromArray(weak, NSArray::arrayWithObjects({ kept, gone }));
    }
    EXPECT_EQ(strings(hv::arrayByPerformingBlock(weak, [](NSObject* element) { return Ref<NSObject>(element); })), Strings { "kept" });
}

TEST(HVCollectionOptions, HashTableDescriptions)
{
    Ref<NSHashTable> table = hv::newSetWithOptions(0, 0);
    table->addObject(ns("a"));
    table->addObject(ns("b"));
    std::string address = NSString::stringWithFormat("%p", table.get())->utf8();
    EXPECT_EQ(hv::f_description(table)->utf8(), "{\n    a,\n    b\n}");
    EXPECT_EQ(hv::f_debugDescription(table)->utf8(), "<NSHashTable:" + address + ">{\n    a,\n    b\n}");
    // The indent is ignored, as for sets.
    EXPECT_EQ(hv::HVDescribeObjectAtLevel(table, 0, 2)->utf8(), "{\n    a,\n    b\n}");
    Ref<NSDictionary> holder = NSDictionary::dictionaryWithObject(table, ns("k"));
    EXPECT_EQ(hv::f_description(holder)->utf8(), "{\n    k = \n{\n    a,\n    b\n};\n}");
    EXPECT_EQ(HVNSHashTableClass, NSHashTable::classObject());
}

}
