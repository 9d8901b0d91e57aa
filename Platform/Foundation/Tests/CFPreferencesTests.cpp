#include <Foundation/CFPreferences.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSFileManager.h>
#include <Foundation/NSUserDefaults.h>
#include <Testing/ApplicationContainer.h>
#include <Testing/Strings.h>

#include <gtest/gtest.h>

class CFPreferencesTest : public ::testing::Test {
protected:
    void SetUp() override { NSUserDefaults::resetStandardUserDefaults(); }
    void TearDown() override { NSUserDefaults::resetStandardUserDefaults(); }

    static std::string appValue(const char* key)
    {
        Ref<NSObject> value = CFPreferencesCopyAppValue(ns(key).get(), kCFPreferencesCurrentApplication);
        return value ? str(value.get()) : "<nil>";
    }
    static void set(const char* domain, const char* key, const char* value)
    {
        CFPreferencesSetValue(ns(key).get(), value ? ns(value).get() : nullptr, ns(domain).get(), kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
    }
};

TEST_F(CFPreferencesTest, TheSearchListIsTheApplicationThenItsSuitesInOrder)
{
    set("first", "shared", "first");
    set("first", "onlyFirst", "1");
    set("second", "shared", "second");
    set("second", "onlySecond", "2");
    CFPreferencesSetAppValue(NSSTR("own"), NSSTR("app"), kCFPreferencesCurrentApplication);

    EXPECT_EQ(appValue("onlyFirst"), "<nil>") << "no suite added yet";
    CFPreferencesAddSuitePreferencesToApp(kCFPreferencesCurrentApplication, NSSTR("second"));
    CFPreferencesAddSuitePreferencesToApp(kCFPreferencesCurrentApplication, NSSTR("first"));
    struct Case {
        const char* key;
        const char* expected;
    } cases[] = { { "own", "app" }, { "onlyFirst", "1" }, { "onlySecond", "2" }, { "shared", "second" }, { "missing", "<nil>" } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(appValue(c.key), c.expected);
    }
    // The application's own domain hides its suites.
    CFPreferencesSetAppValue(NSSTR("shared"), NSSTR("app"), kCFPreferencesCurrentApplication);
    EXPECT_EQ(appValue("shared"), "app");

    CFPreferencesRemoveSuitePreferencesFromApp(kCFPreferencesCurrentApplication, NSSTR("second"));
    EXPECT_EQ(appValue("onlySecond"), "<nil>");
    EXPECT_EQ(str(CFPreferencesCopyValue(NSSTR("onlySecond"), NSSTR("second"), kCFPreferencesCurrentUser, kCFPreferencesAnyHost).get()), "2");
}

TEST_F(CFPreferencesTest, DomainsReachTheDiskAtSynchronize)
{
    std::string file = Testing::applicationContainerPath() + "/Library/Preferences/1234.session.plist";
    NSFileManager* files = NSFileManager::defaultManager();
    set("1234.session", "key", "value");
    EXPECT_FALSE(files->fileExistsAtPath(ns(file).get()));
    EXPECT_TRUE(CFPreferencesSynchronize(NSSTR("1234.session"), kCFPreferencesCurrentUser, kCFPreferencesAnyHost));
    ASSERT_TRUE(files->fileExistsAtPath(ns(file).get()));
    EXPECT_EQ(str(NSUserDefaults::standardUserDefaults()->persistentDomainForName(NSSTR("1234.session"))->objectForKey(NSSTR("key"))), "value");

    Ref<NSArray> keys = CFPreferencesCopyKeyList(NSSTR("1234.session"), kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
    ASSERT_TRUE(keys);
    EXPECT_EQ(str(keys.get()), str(NSArray::arrayWithObject(NSSTR("key")).get()));
    CFPreferencesSetMultiple(nullptr, keys.get(), NSSTR("1234.session"), kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
    EXPECT_FALSE(CFPreferencesCopyKeyList(NSSTR("1234.session"), kCFPreferencesCurrentUser, kCFPreferencesAnyHost));
    CFPreferencesSynchronize(NSSTR("1234.session"), kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
    EXPECT_FALSE(files->fileExistsAtPath(ns(file).get()));

    // A name that cannot be a file stays in memory and writes nothing.
    set("../escape", "key", "value");
    EXPECT_TRUE(CFPreferencesSynchronize(NSSTR("../escape"), kCFPreferencesCurrentUser, kCFPreferencesAnyHost));
    EXPECT_EQ(str(CFPreferencesCopyValue(NSSTR("key"), NSSTR("../escape"), kCFPreferencesCurrentUser, kCFPreferencesAnyHost).get()), "value");
    EXPECT_FALSE(files->fileExistsAtPath(ns(Testing::applicationContainerPath() + "/Library/escape.plist").get()));
}
