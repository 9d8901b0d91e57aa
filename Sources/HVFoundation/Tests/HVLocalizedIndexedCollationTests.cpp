// HVLocalizedIndexedCollationTests.cpp: Japanese sections, side index and
// sort order, the choice of collation, and the platform's collation in the
// application's language.
#include <HVFoundation/HVLocalizedIndexedCollation.h>

#include <ObjC/Reflection.h>

#include <HVBaseTestSupport/SoftAssertCapture.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSLocale.h>
#include <Foundation/NSNotificationCenter.h>
#include <Foundation/NSString.h>
#include <Foundation/NSUserDefaults.h>
#include <ObjC/Runtime.h>
#include <Testing/ApplicationContainer.h>
#include <Testing/ScopedEnvironment.h>
#include <Testing/Strings.h>
#include <UIKit/UIApplication.h>
#include <UIKit/UILocalizedIndexedCollation.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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

OBJC_REGISTER_CLASS(Person, .methods = { objc_method<&Person::name, "name">() })

namespace {

SEL collationSelector()
{
    return sel_registerName("name");
}

Ref<Person> person(const char* name)
{
    return make<Person>(NSString::stringWithUTF8String(name));
}

class HVJapaneseCollationTest : public SoftAssertCapture {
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
    EXPECT_EQ(str(titles->objectAtIndex(9)), "わ");
    EXPECT_EQ(str(titles->objectAtIndex(10)), "A");
    EXPECT_EQ(str(titles->objectAtIndex(36)), "#");
    Ref<NSArray> index = m_collation->sectionIndexTitles();
    ASSERT_EQ(index->count(), 22u);
    EXPECT_EQ(str(index->objectAtIndex(11)), "•");

    const std::pair<NSInteger, NSInteger> positions[] = { { 0, 0 }, { 9, 9 }, { 10, 10 }, { 11, 12 }, { 12, 14 }, { 17, 24 }, { 18, 25 },
        { 19, 28 }, { 20, 30 }, { 21, 36 } };
    for (auto [position, section] : positions)
        EXPECT_EQ(m_collation->sectionForSectionIndexTitleAtIndex(position), section) << position;
    EXPECT_TRUE(takeAssertionReasons().empty());

    EXPECT_EQ(m_collation->sectionForSectionIndexTitleAtIndex(22), 36);
    EXPECT_EQ(takeAssertionReasons().size(), 1u);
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
    EXPECT_TRUE(takeAssertionReasons().empty());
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
    auto withCustom = make<HVLocalizedIndexedCollation>([&] {
        ++blockCalls;
        return make<UILocalizedIndexedCollation>(NSLocale::localeWithLocaleIdentifier(NSSTR("de")).get());
    }, Id<HVCustomLocalizedIndexedCollation>(japanese));
    EXPECT_EQ(withCustom->sectionTitles()->count(), 37u);
    EXPECT_EQ(withCustom->sectionForObject(person("émile").get(), collationSelector()), 14);
    EXPECT_EQ(blockCalls, 0);

    auto standard = make<HVLocalizedIndexedCollation>([&] {
        ++blockCalls;
        return make<UILocalizedIndexedCollation>(NSLocale::localeWithLocaleIdentifier(NSSTR("ru")).get());
    }, nullptr);
    EXPECT_EQ(standard->sectionIndexTitles()->count(), 57u);
    EXPECT_EQ(standard->sectionForSectionIndexTitleAtIndex(11), 11);
    EXPECT_EQ(standard->sectionForObject(person("Борис").get(), collationSelector()), 1);
    EXPECT_EQ(blockCalls, 1);

    auto none = make<HVLocalizedIndexedCollation>([&] {
        ++blockCalls;
        return nullptr;
    }, nullptr);
    EXPECT_EQ(none->sectionTitles()->count(), 0u);
    EXPECT_EQ(none->sortedArrayFromArray(NSArray::arrayWithObjects({ person("b").get(), person("a").get() }).get(), collationSelector())->count(), 2u);
    EXPECT_EQ(blockCalls, 2);
}

// The default collation in a bundle localized for the preferred language.
class HVDefaultCollationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_bundle = Testing::applicationContainerPath() + "/Collation.app";
        std::ofstream(std::filesystem::path(m_bundle) / "Info.plist") << "";
        for (const char* localization : { "en", "de", "ru", "ko", "zh-Hans", "ja" }) {
            std::filesystem::path directory = std::filesystem::path(m_bundle) / (std::string(localization) + ".lproj");
            std::filesystem::create_directories(directory);
            std::ofstream(directory / "Localizable.strings") << "\"a\" = \"b\";\n";
        }
        m_environment.set("TRELLION_BUNDLE", m_bundle.c_str());
    }
    void TearDown() override { NSLocale::setPreferredLanguagesOverride(nullptr); }

    static Ref<HVLocalizedIndexedCollation> collationIn(const char* language)
    {
        NSLocale::setPreferredLanguagesOverride(NSArray::arrayWithObjects({ NSString::stringWithUTF8String(language).get() }).get());
        // As after a change of language in the system settings: a new
        // foreground period, then changed defaults, so the user-defaults
        // cache takes the new collation.
        NSNotificationCenter* center = NSNotificationCenter::defaultCenter();
        center->postNotificationName(UIApplicationWillEnterForegroundNotification, UIApplication::sharedApplication());
        center->postNotificationName(NSUserDefaultsDidChangeNotification, nullptr);
        return make<HVLocalizedIndexedCollation>();
    }
    static std::string sectionTitle(HVLocalizedIndexedCollation* collation, const char* name)
    {
        NSInteger section = collation->sectionForObject(person(name).get(), collationSelector());
        Ref<NSArray> titles = collation->sectionTitles();
        if (section < 0 || static_cast<NSUInteger>(section) >= titles->count())
            return "(none)";
        return str(titles->objectAtIndex(static_cast<NSUInteger>(section)));
    }

    std::string m_bundle;
    Testing::ScopedEnvironment m_environment;
};

TEST_F(HVDefaultCollationTest, SectionsInTheApplicationsLanguage)
{
    struct Case {
        const char* language;
        size_t titles;
        const char* name;
        const char* section;
    } cases[] = {
        { "en", 27, "émile", "E" },
        { "en", 27, "Светлана", "#" },
        { "de", 27, "Ärger", "A" },
        { "de", 27, "Özil", "O" },
        { "de", 27, "Übermut", "U" },
        { "de", 27, "42", "#" },
        { "ru", 57, "Светлана", "С" },
        { "ru", 57, "Zoe", "Z" },
        { "ko", 41, "김민수", "ㄱ" },
        { "ko", 41, "Amy", "A" },
        { "zh-Hans", 27, "张伟", "Z" },
        { "zh-Hans", 27, "Amy", "A" },
        // Japanese keeps the system's own collation.
        { "ja", 37, "かな", "か" },
        { "ja", 37, "Светлана", "S" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.name);
        Ref<HVLocalizedIndexedCollation> collation = collationIn(c.language);
        EXPECT_EQ(collation->sectionTitles()->count(), c.titles);
        EXPECT_EQ(sectionTitle(collation.get(), c.name), c.section);
    }
}

TEST_F(HVDefaultCollationTest, SortsInTheApplicationsLanguage)
{
    struct Case {
        const char* language;
        std::vector<const char*> names;
        std::vector<std::string> sorted;
    } cases[] = {
        { "de", { "Zoe", "Özil", "Otto", "Ärger", "Anna" }, { "Anna", "Ärger", "Otto", "Özil", "Zoe" } },
        { "ru", { "Zoe", "Борис", "Adam", "Анна" }, { "Анна", "Борис", "Adam", "Zoe" } },
        { "ko", { "Zoe", "한지민", "김민수" }, { "김민수", "한지민", "Zoe" } },
        { "ja", { "Alice", "かな", "アオイ" }, { "アオイ", "かな", "Alice" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        Ref<NSMutableArray> people = NSMutableArray::array();
        for (const char* name : c.names)
            people->addObject(person(name).get());
        Ref<NSArray> sorted = collationIn(c.language)->sortedArrayFromArray(people.get(), collationSelector());
        std::vector<std::string> order;
        for (NSUInteger i = 0; i < sorted->count(); ++i)
            order.push_back(static_cast<Person*>(sorted->objectAtIndex(i))->name()->utf8());
        EXPECT_EQ(order, c.sorted);
    }
}

}
