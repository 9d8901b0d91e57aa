#include <HVFoundation/HVPreferences.h>
#include <HVFoundation/HVUserPreferences.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSFileManager.h>
#include <Foundation/NSKeyValueObserving.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSUserDefaults.h>
#include <Testing/ApplicationContainer.h>
#include <Testing/ManualClock.h>
#include <Testing/RunLoopPump.h>
#include <Testing/Strings.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class HVPreferencesTest : public ::testing::Test {
protected:
    void SetUp() override { NSUserDefaults::resetStandardUserDefaults(); }
    void TearDown() override
    {
        HVPreferences::appPreferences()->clear();
        NSUserDefaults::resetStandardUserDefaults();
    }
    static bool domainFileExists(const char* domain)
    {
        std::string path = Testing::applicationContainerPath() + "/Library/Preferences/" + domain + ".plist";
        return NSFileManager::defaultManager()->fileExistsAtPath(ns(path).get());
    }
};

class ChangeRecorder : public NSObject {
    OBJC_CLASS(ChangeRecorder, NSObject)
public:
    void observeValueForKeyPath(NSString* keyPath, NSObject*, NSDictionary* change, void*) override
    {
        NSObject* value = change->objectForKey(NSKeyValueChangeNewKey);
        changes.push_back(str(keyPath) + "=" + (value ? str(value) : "<none>"));
    }
    std::vector<std::string> changes;
};

}

OBJC_REGISTER_CLASS(ChangeRecorder)

TEST_F(HVPreferencesTest, ABurstOfWritesIsSynchronizedOnce15SecondsAfterTheLast)
{
    Testing::ManualClock clock;
    Ref<HVPreferences> preferences = HVPreferences::preferencesWithID(NSSTR("1234.session"));
    preferences->setObject(NSSTR("a"), NSSTR("first"));
    clock.advance(10);
    preferences->setObject(NSSTR("b"), NSSTR("second"));
    clock.advance(14.5);
    ASSERT_TRUE(Testing::pumpMainRunLoopUntilDueWorkRan());
    EXPECT_FALSE(domainFileExists("1234.session")) << "15 seconds from the first write are not enough";
    clock.advance(1);
    EXPECT_TRUE(Testing::pumpMainRunLoopUntil([] { return domainFileExists("1234.session"); }));
    Ref<NSDictionary> stored = NSUserDefaults::standardUserDefaults()->persistentDomainForName(NSSTR("1234.session"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->count(), 2u);
}

TEST_F(HVPreferencesTest, TypedReadsTakeOnlyTheirKind)
{
    HVPreferences* preferences = HVPreferences::appPreferences();
    preferences->setObject(NSSTR("1"), NSSTR("string"));
    preferences->setInteger(-7, NSSTR("integer"));
    preferences->setDouble(2.5, NSSTR("double"));
    preferences->setBool(true, NSSTR("bool"));
    preferences->setObject(NSData::dataWithBytes("x", 1).get(), NSSTR("data"));

    EXPECT_FALSE(preferences->boolForKey(NSSTR("string"))) << "a string is not a number";
    EXPECT_EQ(preferences->integerForKey(NSSTR("string")), 0);
    EXPECT_FALSE(preferences->stringForKey(NSSTR("integer")));
    EXPECT_EQ(str(preferences->stringForKey(NSSTR("string")).get()), "1");
    EXPECT_EQ(preferences->integerForKey(NSSTR("integer")), -7);
    EXPECT_EQ(preferences->integerForKey(NSSTR("double")), 2);
    EXPECT_FLOAT_EQ(preferences->floatForKey(NSSTR("double")), 2.5f);
    EXPECT_TRUE(preferences->boolForKey(NSSTR("bool")));
    EXPECT_TRUE(preferences->dataForKey(NSSTR("data")));
    EXPECT_FALSE(preferences->arrayForKey(NSSTR("data")));
    EXPECT_FALSE(preferences->dictionaryForKey(NSSTR("missing")));
    EXPECT_EQ(preferences->doubleForKey(NSSTR("missing")), 0.0);

    // The app preferences are the standard user defaults' domain.
    EXPECT_EQ(NSUserDefaults::standardUserDefaults()->integerForKey(NSSTR("integer")), -7);
    // And key-value coding reads and writes them.
    preferences->setValueForKey(NSSTR("kvc"), NSSTR("viaKVC"));
    EXPECT_EQ(str(preferences->valueForKey(NSSTR("viaKVC")).get()), "kvc");
}

TEST_F(HVPreferencesTest, SetOrRemoveRemovesTheDefault)
{
    Ref<HVPreferences> preferences = HVPreferences::preferencesWithID(NSSTR("defaults"));
    auto present = [&](const char* key) { return bool(preferences->objectForKey(ns(key).get())); };

    HVPreferencesSetBoolOrRemove(preferences.get(), NSSTR("bool"), true, false);
    EXPECT_TRUE(present("bool"));
    HVPreferencesSetBoolOrRemove(preferences.get(), NSSTR("bool"), true, true);
    EXPECT_FALSE(present("bool"));

    HVPreferencesSetIntegerOrRemove(preferences.get(), NSSTR("integer"), 3, 0);
    EXPECT_EQ(preferences->integerForKey(NSSTR("integer")), 3);
    HVPreferencesSetIntegerOrRemove(preferences.get(), NSSTR("integer"), 0, 0);
    EXPECT_FALSE(present("integer"));

    HVPreferencesSetDoubleOrRemove(preferences.get(), NSSTR("double"), 0.5, 0.0);
    EXPECT_TRUE(present("double"));
    HVPreferencesSetDoubleOrRemove(preferences.get(), NSSTR("double"), 0.0, -0.0);
    EXPECT_FALSE(present("double"));

    HVPreferencesSetObjectOrRemove(preferences.get(), NSSTR("object"), NSSTR("value"), NSSTR("default"));
    EXPECT_TRUE(present("object"));
    Ref<NSString> equalDefault = NSString::stringWithUTF8String("value");
    HVPreferencesSetObjectOrRemove(preferences.get(), NSSTR("object"), NSSTR("value"), equalDefault.get());
    EXPECT_FALSE(present("object"));
    HVPreferencesSetObjectOrRemove(preferences.get(), NSSTR("object"), NSSTR("value"), nullptr);
    HVPreferencesSetObjectOrRemove(preferences.get(), NSSTR("object"), nullptr, NSSTR("default"));
    EXPECT_FALSE(present("object"));

    auto user = make<HVUserPreferences>(NSSTR("1234"));
    user->setEmployee(true);
    EXPECT_TRUE(user->isEmployee());
    user->setEmployee(false);
    EXPECT_FALSE(user->objectForKey(NSSTR("employee")));
    EXPECT_FALSE(user->isEmployee());
}

TEST_F(HVPreferencesTest, RegisteredStoresReadThroughTheSearchList)
{
    Ref<HVPreferences> first = HVPreferences::preferencesWithID(NSSTR("1234"));
    Ref<HVPreferences> second = HVPreferences::preferencesWithID(NSSTR("1234.session"));
    first->setObject(NSSTR("first"), NSSTR("onlyFirst"));
    first->setObject(NSSTR("first"), NSSTR("shared"));
    second->setObject(NSSTR("second"), NSSTR("shared"));
    HVPreferences::appPreferences()->setObject(NSSTR("app"), NSSTR("onlyApp"));

    EXPECT_FALSE(second->objectForKey(NSSTR("onlyFirst"))) << "not registered: its own domain only";
    first->registerWithAppPreferences();
    second->registerWithAppPreferences();
    EXPECT_EQ(str(second->objectForKey(NSSTR("onlyFirst")).get()), "first");
    EXPECT_EQ(str(second->objectForKey(NSSTR("onlyApp")).get()), "app");
    EXPECT_EQ(str(second->objectForKey(NSSTR("shared")).get()), "first") << "suites in the order registered";
    HVPreferences::appPreferences()->setObject(NSSTR("app"), NSSTR("shared"));
    EXPECT_EQ(str(first->objectForKey(NSSTR("shared")).get()), "app") << "the application's domain first";

    // Invalidation empties the store and leaves the search list.
    second->invalidate();
    EXPECT_FALSE(second->isValid());
    EXPECT_FALSE(second->isRegisteredWithAppPreferences());
    EXPECT_FALSE(second->dictionaryRepresentation()->count());
    first->unregisterFromAppPreferences();
    EXPECT_FALSE(first->objectForKey(NSSTR("onlyApp")));
    EXPECT_EQ(str(first->objectForKey(NSSTR("onlyFirst")).get()), "first");
    EXPECT_EQ(str(first->description().get()).substr(str(first->description().get()).size() - 8), " ID:1234");
}

TEST_F(HVPreferencesTest, RemovalIsNotAnnouncedButANilWriteIs)
{
    Ref<HVPreferences> preferences = HVPreferences::preferencesWithID(NSSTR("observed"));
    auto recorder = make<ChangeRecorder>();
    preferences->addObserver(recorder.get(), NSSTR("key"), NSKeyValueObservingOptionNew, nullptr);
    preferences->setObject(NSSTR("value"), NSSTR("key"));
    preferences->removeObjectForKey(NSSTR("key"));
    preferences->setObject(NSSTR("again"), NSSTR("key"));
    preferences->setObject(nullptr, NSSTR("key"));
    preferences->removeObserver(recorder.get(), NSSTR("key"));
    EXPECT_EQ(recorder->changes, (std::vector<std::string> { "key=value", "key=again", "key=<null>" }));
    EXPECT_FALSE(preferences->objectForKey(NSSTR("key")));
}

TEST_F(HVPreferencesTest, ClearEmptiesTheApplicationsWholeDomain)
{
    HVPreferences* app = HVPreferences::appPreferences();
    app->setObject(NSSTR("a"), NSSTR("a"));
    NSUserDefaults::standardUserDefaults()->setObject(NSSTR("b"), NSSTR("b"));
    app->clear();
    EXPECT_FALSE(NSUserDefaults::standardUserDefaults()->objectForKey(NSSTR("a")));
    EXPECT_FALSE(NSUserDefaults::standardUserDefaults()->objectForKey(NSSTR("b")));
}
