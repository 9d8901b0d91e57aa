// UILocalizedIndexedCollationTests.cpp: sections, titles and sort order in
// a few languages, the dynamic send of the collation string, and the
// choice of the application's language.
#include <UIKit/UILocalizedIndexedCollation.h>

#include <ObjC/Reflection.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSException.h>
#include <Foundation/NSLocale.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSString.h>
#include <ObjC/Runtime.h>
#include <Testing/ApplicationContainer.h>
#include <Testing/ScopedEnvironment.h>
#include <Testing/Strings.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

class CollationTestPerson : public NSObject {
    OBJC_CLASS(CollationTestPerson, NSObject)
public:
    explicit CollationTestPerson(Ref<NSString> name)
        : m_name(std::move(name))
    {
    }
    Ref<NSString> name() const { return m_name; }
    Ref<NSString> m_name;
};

}

OBJC_REGISTER_CLASS(CollationTestPerson, .methods = { objc_method<&CollationTestPerson::name, "name">() })

namespace {

SEL nameSelector()
{
    return sel_registerName("name");
}

Ref<CollationTestPerson> person(const char* name)
{
    return make<CollationTestPerson>(name ? NSString::stringWithUTF8String(name) : nullptr);
}

Ref<UILocalizedIndexedCollation> collation(const char* locale)
{
    return make<UILocalizedIndexedCollation>(NSLocale::localeWithLocaleIdentifier(NSString::stringWithUTF8String(locale)).get());
}

std::string title(UILocalizedIndexedCollation* collation, NSInteger section)
{
    Ref<NSArray> titles = collation->sectionTitles();
    if (section < 0 || static_cast<NSUInteger>(section) >= titles->count())
        return "(out of range " + std::to_string(section) + ")";
    return str(titles->objectAtIndex(static_cast<NSUInteger>(section)));
}

std::vector<std::string> titles(UILocalizedIndexedCollation* collation)
{
    std::vector<std::string> result;
    Ref<NSArray> array = collation->sectionTitles();
    for (NSUInteger i = 0; i < array->count(); ++i)
        result.push_back(str(array->objectAtIndex(i)));
    return result;
}

std::string raisedName(const std::function<void()>& body)
{
    try {
        body();
    } catch (const ObjCException& e) {
        return e.exception()->name()->utf8();
    }
    return "";
}

TEST(UILocalizedIndexedCollation, SectionsFollowTheLanguage)
{
    struct Case {
        const char* locale;
        const char* name;
        const char* section;
    } cases[] = {
        { "en", "Zoe", "Z" },
        { "en", "émile", "E" },
        { "en", "Ärger", "A" },
        { "en", "9lives", "#" },
        { "en", "@home", "#" },
        { "en", "", "#" },
        { "en", "Светлана", "#" },
        { "en", "张伟", "#" },
        { "de", "Ärger", "A" },
        { "de", "Özil", "O" },
        { "de", "über", "U" },
        { "de", "Zoe", "Z" },
        { "ru", "Светлана", "С" },
        { "ru", "Ёлка", "Е" },
        { "ru", "Zoe", "Z" },
        { "ru", "1999", "#" },
        { "zh_Hans", "张伟", "Z" },
        { "zh_Hans", "王芳", "W" },
        { "zh_Hans", "Amy", "A" },
        { "zh_Hans", "김민수", "#" },
        { "ko", "김민수", "ㄱ" },
        { "ko", "한지민", "ㅎ" },
        { "ko", "Zoe", "Z" },
        { "ko", "あおい", "#" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.name);
        Ref<UILocalizedIndexedCollation> indexed = collation(c.locale);
        EXPECT_EQ(title(indexed.get(), indexed->sectionForObject(person(c.name).get(), nameSelector())), c.section);
    }
}

TEST(UILocalizedIndexedCollation, TitlesAndSideIndex)
{
    std::vector<std::string> latin;
    for (char letter = 'A'; letter <= 'Z'; ++letter)
        latin.push_back(std::string(1, letter));
    std::vector<std::string> english = latin;
    english.push_back("#");

    struct Case {
        const char* locale;
        size_t count;
        const char* first;
        size_t firstLatin;
    } cases[] = {
        { "en", 27, "A", 0 },
        { "de", 27, "A", 0 },
        { "zh_Hans", 27, "A", 0 },
        { "ru", 30 + 26 + 1, "А", 30 },
        { "ko", 14 + 26 + 1, "ㄱ", 14 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        Ref<UILocalizedIndexedCollation> indexed = collation(c.locale);
        std::vector<std::string> all = titles(indexed.get());
        ASSERT_EQ(all.size(), c.count);
        EXPECT_EQ(all.front(), c.first);
        EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<ptrdiff_t>(c.firstLatin), all.end() - 1), latin);
        EXPECT_EQ(all.back(), "#");
        if (c.firstLatin == 0) {
            EXPECT_EQ(all, english);
        }
        EXPECT_TRUE(indexed->sectionIndexTitles()->isEqual(indexed->sectionTitles().get()));
        NSInteger last = static_cast<NSInteger>(c.count) - 1;
        EXPECT_EQ(indexed->sectionForSectionIndexTitleAtIndex(0), 0);
        EXPECT_EQ(indexed->sectionForSectionIndexTitleAtIndex(last), last);
        EXPECT_EQ(raisedName([&] { indexed->sectionForSectionIndexTitleAtIndex(last + 1); }), "NSRangeException");
        EXPECT_EQ(raisedName([&] { indexed->sectionForSectionIndexTitleAtIndex(-1); }), "NSRangeException");
    }
}

TEST(UILocalizedIndexedCollation, SortsInTheLanguagesOrder)
{
    struct Case {
        const char* locale;
        std::vector<const char*> names;
        std::vector<std::string> sorted;
    } cases[] = {
        { "de", { "Zoe", "Özil", "Otto", "Ärger", "Anna", "anna", "Bernd" }, { "anna", "Anna", "Ärger", "Bernd", "Otto", "Özil", "Zoe" } },
        // Swedish puts Ä and Ö after Z.
        { "sv", { "Zoe", "Özil", "Otto", "Ärger", "Anna" }, { "Anna", "Otto", "Zoe", "Ärger", "Özil" } },
        // Cyrillic before Latin in Russian, after it in English.
        { "ru", { "Zoe", "Борис", "Adam", "Анна" }, { "Анна", "Борис", "Adam", "Zoe" } },
        { "en", { "Zoe", "Борис", "Adam", "Анна" }, { "Adam", "Zoe", "Анна", "Борис" } },
        // Han by pinyin, before Latin.
        { "zh_Hans", { "王芳", "Amy", "张伟", "李娜" }, { "李娜", "王芳", "张伟", "Amy" } },
        { "ko", { "Zoe", "한지민", "김민수" }, { "김민수", "한지민", "Zoe" } },
        // Missing strings sort as empty ones.
        { "en", { "bob", nullptr, "", "Al" }, { "(nil)", "", "Al", "bob" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        Ref<NSMutableArray> people = NSMutableArray::array();
        for (const char* name : c.names)
            people->addObject(person(name).get());
        Ref<NSArray> sorted = collation(c.locale)->sortedArrayFromArray(people.get(), nameSelector());
        std::vector<std::string> names;
        for (NSUInteger i = 0; i < sorted->count(); ++i) {
            Ref<NSString> name = static_cast<CollationTestPerson*>(sorted->objectAtIndex(i))->name();
            names.push_back(name ? name->utf8() : "(nil)");
        }
        EXPECT_EQ(names, c.sorted);
        EXPECT_EQ(people->count(), c.names.size());
    }

    // Equal strings keep their order.
    Ref<CollationTestPerson> first = person("Kim");
    Ref<CollationTestPerson> second = person("Kim");
    Ref<CollationTestPerson> al = person("Al");
    Ref<NSMutableArray> twins = NSMutableArray::array();
    twins->addObject(second.get());
    twins->addObject(al.get());
    twins->addObject(first.get());
    Ref<NSArray> sorted = collation("en")->sortedArrayFromArray(twins.get(), nameSelector());
    ASSERT_EQ(sorted->count(), 3u);
    EXPECT_EQ(sorted->objectAtIndex(1), second.get());
    EXPECT_EQ(sorted->objectAtIndex(2), first.get());
    EXPECT_EQ(collation("en")->sortedArrayFromArray(nullptr, nameSelector())->count(), 0u);
}

TEST(UILocalizedIndexedCollation, SendsTheSelectorThroughTheMethodTable)
{
    Ref<UILocalizedIndexedCollation> indexed = collation("en");
    Ref<CollationTestPerson> zoe = person("Zoe");
    Class cls = CollationTestPerson::classObject();
    SEL selector = sel_registerName("collationTestNickname");
    class_addMethod(cls, selector, [](NSObject*, SEL, NSObject*, NSObject*) -> Ref<NSObject> { return NSSTR("Bea"); });
    EXPECT_EQ(title(indexed.get(), indexed->sectionForObject(zoe.get(), selector)), "B");

    SEL number = sel_registerName("collationTestNumber");
    class_addMethod(cls, number, [](NSObject*, SEL, NSObject*, NSObject*) -> Ref<NSObject> { return NSNumber::numberWithInt(7); });
    EXPECT_EQ(title(indexed.get(), indexed->sectionForObject(zoe.get(), number)), "#");
    EXPECT_EQ(title(indexed.get(), indexed->sectionForObject(nullptr, nameSelector())), "#");
    EXPECT_EQ(raisedName([&] { indexed->sectionForObject(zoe.get(), sel_registerName("collationTestUnknown")); }), "NSInvalidArgumentException");
}

class CurrentCollationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_bundle = Testing::applicationContainerPath() + "/Collation.app";
        std::filesystem::create_directories(m_bundle);
        m_environment.set("TRELLION_BUNDLE", m_bundle.c_str());
    }
    void TearDown() override
    {
        NSLocale::setPreferredLanguagesOverride(nullptr);
        NSLocale::setCurrentLocaleIdentifierOverride(nullptr);
    }

    void localize(const std::vector<const char*>& localizations)
    {
        std::ofstream(m_bundle + "/Info.plist") << "<?xml version=\"1.0\"?><plist><dict><key>CFBundleDevelopmentRegion</key><string>en</string></dict></plist>";
        for (const char* localization : localizations) {
            std::filesystem::create_directories(m_bundle + "/" + localization + ".lproj");
            std::ofstream(m_bundle + "/" + localization + ".lproj/Localizable.strings") << "\"a\" = \"b\";\n";
        }
    }
    static void prefer(const char* language)
    {
        NSLocale::setPreferredLanguagesOverride(NSArray::arrayWithObjects({ NSString::stringWithUTF8String(language).get() }).get());
    }
    static std::string firstTitle() { return title(UILocalizedIndexedCollation::currentCollation().get(), 0); }

    std::string m_bundle;
    Testing::ScopedEnvironment m_environment;
};

TEST_F(CurrentCollationTest, FollowsTheApplicationsLocalization)
{
    localize({ "en", "ru", "Base" });
    prefer("ru");
    EXPECT_EQ(firstTitle(), "А");
    EXPECT_EQ(UILocalizedIndexedCollation::currentCollation(), UILocalizedIndexedCollation::currentCollation());
    // The application has no Korean: it runs in its development language.
    prefer("ko");
    EXPECT_EQ(firstTitle(), "A");
    prefer("ru-RU");
    EXPECT_EQ(firstTitle(), "А");
}

TEST_F(CurrentCollationTest, WithoutLocalizationsFollowsTheCurrentLocale)
{
    NSLocale::setCurrentLocaleIdentifierOverride(NSSTR("ko_KR"));
    EXPECT_EQ(firstTitle(), "ㄱ");
    NSLocale::setCurrentLocaleIdentifierOverride(NSSTR("de_DE"));
    EXPECT_EQ(firstTitle(), "A");
}

}
