// Localized strings, resource bundles and paths from bundles written to the
// test's container. The lookups cache for the life of the process, so each
// test uses names of its own.
#include <HVBaseTestSupport/SoftAssertCapture.h>

#include <HVBase/HVCoreLocale.h>
#include <HVBase/HVTrace.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSLocale.h>
#include <Testing/ApplicationContainer.h>
#include <Testing/ScopedEnvironment.h>
#include <UIKit/UIGraphics.h>
#include <UIKit/PlatformSettings.h>
#include <UIKit/UIImage.h>
#include <Testing/Strings.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

Ref<NSString> ns(const std::string& s) { return NSString::stringWithUTF8String(s); }

void writeFile(const std::string& path, const std::string& contents)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << contents;
}

// UTF-16 little endian with a byte-order mark, for ASCII and U+00FC.
std::string utf16(const std::string& latin1)
{
    std::string out = "\xFF\xFE";
    for (unsigned char c : latin1) {
        out += static_cast<char>(c);
        out += '\0';
    }
    return out;
}

// An application bundle with en (development), de (UTF-16) and Base
// tables, and a resource bundle "Extras.bundle" with de and Base tables and
// an en localization without the default table.
// Resource bundles are cached by name for the process: the first test to
// open one fixes its path.
class HVCoreLocale : public SoftAssertCapture {
protected:
    void SetUp() override
    {
        SoftAssertCapture::SetUp();
        HVAssertionsEnabled = false;
        m_app = Testing::applicationContainerPath() + "/Trellion.app";
        writeFile(m_app + "/Info.plist", "<?xml version=\"1.0\"?><plist><dict><key>CFBundleDevelopmentRegion</key><string>en</string></dict></plist>");
        writeFile(m_app + "/en.lproj/Localizable.strings",
            "/* English */\n"
            "\"Back|Title for generic Back button\" = \"Go Back\";\n"
            "\"Edit|\" = \"Modify\";\n"
            "\"Only English|test\" = \"English only\";\n"
            "\"Saved|Title for a button that indicates that this entity was previously saved to the user's Want To X collection. Tapping this button will unsave it\" = \"Kept\";\n"
            "\"Monday|First day of the week\" = \"Mon-day\";\n");
        writeFile(m_app + "/de.lproj/Localizable.strings", utf16(
            "\"Back|Title for generic Back button\" = \"Zur\xFC" "ck\";\n"
            "\"Monday|First day of the week\" = \"Montag\";\n"));
        writeFile(m_app + "/Base.lproj/Localizable.strings", "\"Back|Title for generic Back button\" = \"Base back\";\n");
        std::string extras = m_app + "/Extras.bundle";
        // en.lproj without a table: Base answers for English.
        writeFile(extras + "/en.lproj/Other.strings", "\"Share|Share button title\" = \"wrong table\";\n");
        writeFile(extras + "/Base.lproj/Localizable.strings", "\"Share|Share button title\" = \"Share (base)\";\n");
        writeFile(extras + "/de.lproj/Localizable.strings", "\"Share|Share button title\" = \"Teilen\";\n");
        m_environment.set("TRELLION_BUNDLE", m_app.c_str());
        languages({ "en" });
    }
    void TearDown() override
    {
        NSLocale::setPreferredLanguagesOverride(nullptr);
        SoftAssertCapture::TearDown();
    }

    static void languages(const std::vector<std::string>& codes)
    {
        std::vector<Ref<NSString>> strings;
        std::vector<NSObject*> objects;
        for (const std::string& code : codes) {
            strings.push_back(ns(code));
            objects.push_back(strings.back().get());
        }
        NSLocale::setPreferredLanguagesOverride(NSArray::arrayWithObjects(std::span<NSObject* const>(objects)).get());
    }

    static std::string lookup(const char* text, const char* description, const char* bundle = nullptr, const char* owner = nullptr, NSDictionary* components = nullptr)
    {
        Ref<NSString> bundleName = bundle ? ns(bundle) : nullptr;
        Ref<NSString> ownerName = owner ? ns(owner) : nullptr;
        return str(HVCoreLocaleLocalizedStringFromBundle(ns(text).get(), ns(description).get(), bundleName.get(), ownerName.get(), components).get());
    }

    std::string m_app;
    Testing::ScopedEnvironment m_environment;
};

TEST_F(HVCoreLocale, LooksUpTextAndDescriptionInPreferredLanguage)
{
    struct Case {
        std::vector<std::string> preferred;
        const char* text;
        const char* description;
        std::string expected;
    };
    const Case cases[] = {
        { { "en" }, "Back", "Title for generic Back button", "Go Back" },
        { { "de" }, "Back", "Title for generic Back button", "Zur\xC3\xBC" "ck" },
        { { "fr", "de", "en" }, "Back", "Title for generic Back button", "Zur\xC3\xBC" "ck" },
        { { "en", "de" }, "Back", "Title for generic Back button", "Go Back" },
        // No French table: the development language answers.
        { { "fr" }, "Back", "Title for generic Back button", "Go Back" },
        // The first table found answers alone; a missing key gives the text.
        { { "de", "en" }, "Only English", "test", "Only English" },
        { { "en" }, "Back", "another meaning", "Back" },
        { { "en" }, "Edit", "", "Modify" },
        { { "en" }, "a|b", "c", "a|b" },
        { { "en" }, "", "nothing", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + "|" + c.description + " " + c.preferred.front());
        languages(c.preferred);
        EXPECT_EQ(lookup(c.text, c.description), c.expected);
    }
}

TEST_F(HVCoreLocale, LocaleComponentsChooseTheLocalization)
{
    Ref<NSDictionary> german = NSDictionary::dictionaryWithObject(NSSTR("de"), NSLocaleLanguageCode);
    Ref<NSDictionary> unknown = NSDictionary::dictionaryWithObject(NSSTR("xx"), NSLocaleLanguageCode);
    EXPECT_EQ(lookup("Back", "Title for generic Back button", nullptr, nullptr, german.get()), "Zur\xC3\xBC" "ck");
    EXPECT_EQ(lookup("Back", "Title for generic Back button", nullptr, nullptr, unknown.get()), "Go Back");
    Ref<NSBundle> lproj = HVLocalizationBundleForLanguages(NSBundle::mainBundle().get(), NSArray::arrayWithObjects({ NSSTR("xx"), NSSTR("de") }).get());
    ASSERT_TRUE(lproj);
    EXPECT_EQ(str(lproj->bundlePath().get()), m_app + "/de.lproj");
    EXPECT_FALSE(HVLocalizationBundleForLanguages(NSBundle::mainBundle().get(), NSArray::arrayWithObject(NSSTR("fr")).get()));
}

TEST_F(HVCoreLocale, ResourceBundleTablesFallBackToBase)
{
    EXPECT_EQ(lookup("Share", "Share button title", "Extras.bundle", "HVCoreLocaleExtras"), "Share (base)");
    Ref<NSDictionary> german = NSDictionary::dictionaryWithObject(NSSTR("de"), NSLocaleLanguageCode);
    EXPECT_EQ(lookup("Share", "Share button title", "Extras.bundle", "HVCoreLocaleExtras", german.get()), "Teilen");
    // A bundle name without an owner class: the main bundle answers.
    EXPECT_EQ(lookup("Back", "Title for generic Back button", "Extras.bundle"), "Go Back");
    Ref<NSBundle> bundle = HVResourceBundleNamed(NSSTR("Extras.bundle"), NSSTR("HVCoreLocaleExtras"));
    ASSERT_TRUE(bundle);
    EXPECT_EQ(str(bundle->bundlePath().get()), m_app + "/Extras.bundle");
}

TEST_F(HVCoreLocale, MissingBundleIsSearchedOnceAndAssertsEachTime)
{
    HVAssertionsEnabled = true;
    EXPECT_FALSE(HVResourceBundleNamed(NSSTR("Later.bundle"), NSSTR("HVCoreLocaleExtras")));
    std::vector<std::string> first = takeAssertions();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0], "*** Assertion failure: Bundle at path " + m_app + "/Later.bundle not found; add it to this project or a library bundle!");
    EXPECT_EQ(first[1], "*** Assertion failure: Bundle Later.bundle not found! Did you forget to add it to your project?");

    writeFile(m_app + "/Later.bundle/Base.lproj/Localizable.strings", "\"a|b\" = \"c\";\n");
    EXPECT_FALSE(HVResourceBundleNamed(NSSTR("Later.bundle"), NSSTR("HVCoreLocaleExtras")));
    EXPECT_EQ(takeAssertions(), std::vector<std::string> { first[1] });

    EXPECT_FALSE(HVResourceBundleNamed(NSSTR("Other.bundle"), NSSTR("NoSuchClassAnywhere")));
    std::vector<std::string> noClass = takeAssertions();
    ASSERT_EQ(noClass.size(), 2u);
    EXPECT_EQ(noClass[0], "*** Assertion failure: Specified primary class (NoSuchClassAnywhere) does not exist in this application.  Either add it or choose a different one.");
}

TEST_F(HVCoreLocale, SeparatorInTextOrDescriptionAsserts)
{
    HVAssertionsEnabled = true;
    EXPECT_EQ(lookup("a|b", "c|d"), "a|b");
    EXPECT_EQ(takeAssertions(), (std::vector<std::string> {
                                    "*** Assertion failure: (NSNotFound == [string rangeOfString:@\"|\"].location)",
                                    "*** Assertion failure: (NSNotFound == [description rangeOfString:@\"|\"].location)",
                                }));
    EXPECT_EQ(lookup("Back", "Title for generic Back button"), "Go Back");
    EXPECT_TRUE(takeAssertions().empty());
}

TEST_F(HVCoreLocale, ResourcePathsKeepTheirFirstForm)
{
    EXPECT_EQ(str(HVResourcePathInBundle(NSSTR("shader.fsh"), nullptr, nullptr, 0, false).get()), m_app + "/shader.fsh");
    EXPECT_EQ(str(HVResourcePathInBundle(NSSTR("badge.png"), nullptr, nullptr, 1, false).get()), "badge.png");
    // The first lookup of a name decides the form.
    EXPECT_EQ(str(HVResourcePathInBundle(NSSTR("badge.png"), nullptr, nullptr, 0, false).get()), "badge.png");
    std::filesystem::create_directories(m_app + "/Sounds.bundle");
    EXPECT_EQ(str(HVResourcePathInBundle(NSSTR("sound.caf"), NSSTR("Sounds.bundle"), NSSTR("HVCoreLocaleExtras"), 0, false).get()), m_app + "/Sounds.bundle/sound.caf");

    HVAssertionsEnabled = true;
    EXPECT_FALSE(HVRequiredResourcePathInBundle(NSSTR("x.caf"), NSSTR("Gone.bundle"), NSSTR("HVCoreLocaleExtras"), 0));
    std::vector<std::string> messages = takeAssertions();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), "*** Assertion failure: Resource x.caf in bundle Gone.bundle not found! Did you forget to install it?");
}

// Outside an application bundle, a relative path is the best image
// variant of a test bundle's file.
TEST_F(HVCoreLocale, RelativePathsInTestBundlesFindImageVariants)
{
    std::string tests = Testing::applicationContainerPath() + "/Unit.xctest";
    writeFile(tests + "/glyph.png", "x");
    m_environment.set("TRELLION_BUNDLE", tests.c_str());
    EXPECT_EQ(str(HVResourcePathInBundle(NSSTR("glyph"), nullptr, nullptr, 1, false).get()), tests + "/glyph.png");

    std::string plain = Testing::applicationContainerPath() + "/Plain";
    writeFile(plain + "/mark.png", "x");
    m_environment.set("TRELLION_BUNDLE", plain.c_str());
    HVAssertionsEnabled = true;
    EXPECT_EQ(str(HVResourcePathInBundle(NSSTR("mark"), nullptr, nullptr, 1, false).get()), plain + "/mark.png");
    EXPECT_EQ(takeAssertions(), std::vector<std::string> { "*** Assertion failure: Path for resource " + plain + "/mark unrecognized" });
}

TEST_F(HVCoreLocale, ImagesLoadFromTheApplicationBundle)
{
    UIGraphicsBeginImageContextWithOptions(CGSize { 2, 3 }, false, 1);
    Ref<UIImage> drawn = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    ASSERT_TRUE(drawn);
    ASSERT_TRUE(UIImagePNGRepresentation(drawn.get())->writeToFile(ns(m_app + "/dot.png").get(), true));

    Ref<UIImage> image = HVRequiredImageNamedInBundle(NSSTR("dot.png"), nullptr, nullptr);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size().width, 2);
    EXPECT_EQ(image->size().height, 3);

    HVAssertionsEnabled = true;
    EXPECT_FALSE(HVImageNamedInBundle(NSSTR("absent.png"), nullptr, nullptr, false));
    EXPECT_TRUE(takeAssertions().empty());
    EXPECT_FALSE(HVRequiredImageNamedInBundle(NSSTR("absent2.png"), nullptr, nullptr));
    std::vector<std::string> messages = takeAssertions();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), "*** Assertion failure: Image absent2.png not found in bundle (null); did you forget to add it to this project?");
}

// The only test that reads the common titles: they are built once.
TEST_F(HVCoreLocale, CommonTitlesAndWeekdays)
{
    EXPECT_EQ(str(HVCommonLocalizedString(NSSTR("Back"))), "Go Back");
    EXPECT_EQ(str(HVLocalizedUnsaveTitle()), "Kept");
    EXPECT_EQ(str(HVCommonLocalizedString(NSSTR("Edit"))), "Edit");
    EXPECT_EQ(str(HVLocalizedEllipsis()), "\xE2\x80\xA6");
    EXPECT_EQ(str(HVLocalizedLoadingTitle()), "Loading...");
    EXPECT_EQ(HVCommonLocalizedString(NSSTR("Nope")), nullptr);
    EXPECT_EQ(HVCommonLocalizedString(nullptr), nullptr);
    languages({ "de" });
    EXPECT_EQ(str(HVLocalizedBackTitle()), "Go Back"); // not rebuilt
    EXPECT_EQ(str(HVTurnOnLocationServicesTitle().get()), "Turn On Location Services");

    Ref<NSArray> days = HVCoreLocaleExtras::localizedDaysOfTheWeekStrings();
    ASSERT_EQ(days->count(), 7u);
    EXPECT_EQ(str(dyn_cast<NSString>(days->objectAtIndex(0))), "Montag");
    EXPECT_EQ(str(dyn_cast<NSString>(days->objectAtIndex(6))), "Sunday");
    Ref<NSArray> shortDays = HVCoreLocaleExtras::localizedDaysOfTheWeekAbbreviatedStrings();
    ASSERT_EQ(shortDays->count(), 7u);
    EXPECT_EQ(str(dyn_cast<NSString>(shortDays->objectAtIndex(2))), "Wed");
}

TEST(HVCoreLocaleExtras, FormatStringForTemplate)
{
    const std::pair<const char*, const char*> cases[] = {
        { "{name} likes {object}", "%@ likes %@" },
        { "a{{b}c}d", "a%@d" },
        { "x}y{z", "xz" },
        { "no placeholders", "no placeholders" },
        { "", "" },
        { "{unclosed", "" },
        { "caf\xC3\xA9 {x}", "caf\xC3\xA9 %@" },
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(str(HVCoreLocaleExtras::formatStringForHVTString(ns(input).get()).get()), expected) << input;
    EXPECT_FALSE(HVCoreLocaleExtras::formatStringForHVTString(nullptr));
}

TEST(HVCoreLocaleExtras, MultistageInputLanguages)
{
    const std::pair<const char*, bool> cases[] = {
        { "zh-Hans", true }, { "zh-Hant", true }, { "ja-JP", true }, { "ko-KR", true },
        { "zh", false }, { "ja", false }, { "ko", false }, { "JA-JP", false }, { "en-US", false },
    };
    for (const auto& [code, expected] : cases)
        EXPECT_EQ(HVCoreLocaleExtras::multistageInputRequiredForLanguageWithCode(ns(code).get()), expected) << code;
    EXPECT_FALSE(HVCoreLocaleExtras::multistageInputRequiredForLanguageWithCode(nullptr));
}

TEST(HVCoreLocaleExtras, KeyboardQuestionsAskTheActiveInputModes)
{
    ScopedPlatformSettings settings;
    struct Case {
        std::vector<std::string> modes;
        bool multistage;
        bool emoji;
    } cases[] = {
        { {}, false, false },
        { { "en-US" }, false, false },
        { { "en-US", "emoji" }, false, true },
        { { "de-DE", "ja-JP" }, true, false },
        { { "zh-Hant", "emoji", "en-GB" }, true, true },
        // Only exact codes count.
        { { "ja", "Emoji", "zh" }, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.modes));
        settings->activeInputModes = c.modes;
        EXPECT_EQ(HVCoreLocaleExtras::hasAnyMultistageInputKeyboardInstalled(), c.multistage);
        EXPECT_EQ(HVCoreLocaleExtras::hasEmojiKeyboardInstalled(), c.emoji);
    }

    // Each question is a trace section of its own.
    HVSetTracingEnabled(true);
    HVThreadTraceBegin();
    HVCoreLocaleExtras::hasAnyMultistageInputKeyboardInstalled();
    HVCoreLocaleExtras::hasEmojiKeyboardInstalled();
    std::vector<std::string> events;
    Ref<HVThreadTraceResult> result = HVThreadTraceCurrentResult();
    Ref<NSArray> recorded = result->events();
    for (NSObject* event : *recorded) {
        auto* dictionary = cast<NSDictionary>(event);
        events.push_back(str(dyn_cast<NSString>(dictionary->objectForKey(NSSTR("type")))) + ":" + str(dyn_cast<NSString>(dictionary->objectForKey(NSSTR("event_comment")))));
    }
    HVThreadTraceEnd(nullptr);
    HVSetTracingEnabled(false);
    EXPECT_EQ(events, (std::vector<std::string> {
                          "start:+[HVCoreLocaleExtras hasAnyMultistageInputKeyboardInstalled]",
                          "stop:+[HVCoreLocaleExtras hasAnyMultistageInputKeyboardInstalled]",
                          "start:+[HVCoreLocaleExtras hasEmojiKeyboardInstalled]",
                          "stop:+[HVCoreLocaleExtras hasEmojiKeyboardInstalled]",
                      }));
}

} // namespace
