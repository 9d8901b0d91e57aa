// HVLocalizedIndexedCollationTests.cpp: Japanese sections, side index and
// sort order, and the choice of collation.
#include <HVFoundation/HVLocalizedIndexedCollation.h>

#include "AssertCapture.h"

#include <Foundation/NSArray.h>
#include <Foundation/NSNotificationCenter.h>
#include <Foundation/NSString.h>
#include <ObjC/Runtime.h>
#include <UIKit/UIApplication.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class Person : public NSObject {
    OBJC_CLASS(Person, NSObject)
public:
    explicit Person(Ref<NSString> name) : m_name(std::move(name)) { }
    Ref<NSString> name() const { return m_name; }
    Ref<NSString> m_name;
};

}

OBJC_REGISTER_CLASS(Person, NSObject, .methods = { objc_method("name", &Person::name) })

namespace {

SEL collationSelector()
{
    return sel_registerName("name");
}

Ref<Person> person(const char* name)
{
    return make<Person>(NSString::stringWithUTF8String(name));
}

class HVJapaneseCollationTest : public AssertCapture {
protected:
    NSInteger section(const char* name) { return m_collation->sectionForObject(person(name).get(), collationSelector()); }

    Ref<NSNotificationCenter> m_center = make<NSNotificationCenter>();
    Ref<HVJapaneseLocalizedIndexedCollation> m_collation = make<HVJapaneseLocalizedIndexedCollation>(m_center.get());
};

TEST_F(HVJapaneseCollationTest, SectionsOfNames)
{
    struct Case {
        const char* name;
        NSInteger section;
    };
    const Case cases[] = {
        { "あおい", 0 },
        { "アオイ", 0 }, // katakana as its hiragana
        { "ヴィンス", 0 },
        { "かな", 1 },
        { "がっこう", 1 },
        { "ゕ", 1 },
        { "しんじ", 2 },
        { "ちひろ", 3 },
        { "なつき", 4 },
        { "ぱんだ", 5 },
        { "ホタル", 5 },
        { "みく", 6 },
        { "ゆき", 7 },
        { "りな", 8 },
        { "わたる", 9 },
        { "ん", 9 },
        { "ゝ", 36 },
        { "alice", 10 },
        { "Zoe", 35 },
        { "émile", 14 }, // transliterated to "emile"
        { "Ørjan", 36 }, // Ø has no decomposition
        { "Светлана", 28 }, // "Svetlana"
        { "9lives", 36 },
        { "@home", 36 },
        { "", 36 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(section(c.name), c.section) << c.name;
}

TEST_F(HVJapaneseCollationTest, TitlesAndSideIndex)
{
    Ref<NSArray> titles = m_collation->sectionTitles();
    ASSERT_EQ(titles->count(), 37u);
    EXPECT_EQ(static_cast<NSString*>(titles->objectAtIndex(9))->utf8(), "わ");
    EXPECT_EQ(static_cast<NSString*>(titles->objectAtIndex(10))->utf8(), "A");
    EXPECT_EQ(static_cast<NSString*>(titles->objectAtIndex(36))->utf8(), "#");
    Ref<NSArray> index = m_collation->sectionIndexTitles();
    ASSERT_EQ(index->count(), 22u);
    EXPECT_EQ(static_cast<NSString*>(index->objectAtIndex(11))->utf8(), "•");

    const std::pair<NSInteger, NSInteger> positions[] = { { 0, 0 }, { 9, 9 }, { 10, 10 }, { 11, 12 }, { 12, 14 }, { 17, 24 }, { 18, 25 },
        { 19, 28 }, { 20, 30 }, { 21, 36 } };
    for (auto [position, section] : positions)
        EXPECT_EQ(m_collation->sectionForSectionIndexTitleAtIndex(position), section) << position;
    EXPECT_TRUE(takeAssertions().empty());

    EXPECT_EQ(m_collation->sectionForSectionIndexTitleAtIndex(22), 36);
    EXPECT_EQ(takeAssertions().size(), 1u);
}

TEST_F(HVJapaneseCollationTest, SortsKanaThenLatinThenEmpty)
{
    Ref<NSMutableArray> names = NSMutableArray::array();
    for (const char* name : { "", "bob", "Émile", "かな", "Alice", "アオイ", "Светлана", "anna" })
        names->addObject(person(name).get());
    Ref<NSArray> sorted = m_collation->sortedArrayFromArray(names.get(), collationSelector());
    std::vector<std::string> order;
    for (NSUInteger i = 0; i < sorted->count(); ++i)
        order.push_back(static_cast<Person*>(sorted->objectAtIndex(i))->name()->utf8());
    const std::vector<std::string> expected = { "アオイ", "かな", "Alice", "anna", "bob", "Émile", "Светлана", "" };
    EXPECT_EQ(order, expected);
    EXPECT_EQ(names->count(), 8u);
    EXPECT_TRUE(takeAssertions().empty());
}

TEST_F(HVJapaneseCollationTest, CacheKeepsEachStringOnceAndEmptiesOnNotifications)
{
    section("alice");
    section("alice");
    section("かな");
    section("");
    EXPECT_EQ(m_collation->collationCacheSize(), 3u);
    m_center->postNotificationName(UIApplicationDidEnterBackgroundNotification, nullptr);
    EXPECT_EQ(m_collation->collationCacheSize(), 0u);
    section("bob");
    m_center->postNotificationName(UIApplicationDidReceiveMemoryWarningNotification, nullptr);
    EXPECT_EQ(m_collation->collationCacheSize(), 0u);

    for (int i = 0; i < 4100; ++i)
        section(("n" + std::to_string(i)).c_str());
    EXPECT_EQ(m_collation->collationCacheSize(), 4096u);
}

TEST(HVLocalizedIndexedCollationTest, ForwardsToTheCustomCollationOrTheBlocksOnce)
{
    auto japanese = make<HVJapaneseLocalizedIndexedCollation>(make<NSNotificationCenter>().get());
    int blockCalls = 0;
    auto withCustom = make<HVLocalizedIndexedCollation>([&]() -> Id<HVCustomLocalizedIndexedCollation> {
        ++blockCalls;
        return nullptr;
    }, Id<HVCustomLocalizedIndexedCollation>(japanese));
    EXPECT_EQ(withCustom->sectionTitles()->count(), 37u);
    EXPECT_EQ(withCustom->sectionForObject(person("émile").get(), collationSelector()), 14);
    EXPECT_EQ(blockCalls, 0);

    auto standard = make<HVLocalizedIndexedCollation>([&]() -> Id<HVCustomLocalizedIndexedCollation> {
        ++blockCalls;
        return Id<HVCustomLocalizedIndexedCollation>(japanese);
    }, nullptr);
    EXPECT_EQ(standard->sectionIndexTitles()->count(), 22u);
    EXPECT_EQ(standard->sectionForSectionIndexTitleAtIndex(11), 12);
    EXPECT_EQ(blockCalls, 1);
}

}

namespace {

TEST(HVLocalizedIndexedCollationTest, DefaultIsNotJapaneseWithoutAJapaneseLocalization)
{
    // The test bundle has no Japanese localization; the platform collation
    // is not available here, so nothing answers the titles.
    auto collation = make<HVLocalizedIndexedCollation>();
    EXPECT_EQ(collation->sectionTitles()->count(), 0u);
}

}
