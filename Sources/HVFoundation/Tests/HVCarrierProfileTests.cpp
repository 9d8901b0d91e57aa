#include <HVFoundation/HVCarrierProfile.h>

#include <HVFoundation/HVAPISessionStore.h>
#include <HVFoundation/HVJSONHelpers.h>
#include <HVFoundation/HVPreferences.h>
#include <HVFoundation/HVUserSession.h>

#include <HVBaseTestSupport/SoftAssertCapture.h>

#include <Foundation/NSDictionary.h>
#include <Foundation/NSException.h>
#include <Foundation/NSFileManager.h>
#include <Foundation/NSKeyValueObserving.h>
#include <Foundation/NSNull.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSUserDefaults.h>
#include <Testing/ApplicationContainer.h>
#include <Testing/Strings.h>

#include <string>
#include <vector>

namespace {

class HVCarrierProfileTest : public SoftAssertCapture {
protected:
    void SetUp() override
    {
        SoftAssertCapture::SetUp();
        NSUserDefaults::resetStandardUserDefaults();
    }
    void TearDown() override
    {
        // Scheduled writes land in this test's container, not after it.
        for (auto& session : m_sessions) {
            if (Ref<HVPreferences> preferences = session->sessionPreferences())
                preferences->synchronize();
        }
        NSUserDefaults::resetStandardUserDefaults();
        SoftAssertCapture::TearDown();
    }

    Ref<HVUserSession> sessionFor(const char* userID)
    {
        auto session = make<HVUserSession>();
        session->apiSessionStore()->setUserID(userID ? NSString::stringWithUTF8String(userID).get() : nullptr);
        m_sessions.push_back(session);
        return session;
    }

    std::vector<Ref<HVUserSession>> m_sessions;
};

class KeyObserver : public NSObject {
    OBJC_CLASS(KeyObserver, NSObject)
public:
    void observeValueForKeyPath(NSString* keyPath, NSObject*, NSDictionary* change, void*) override
    {
        auto* value = change->objectForKey(NSKeyValueChangeNewKey);
        changes.push_back(str(keyPath) + "=" + (dyn_cast<NSString>(value) ? str(value) : "<none>"));
    }
    std::vector<std::string> changes;
};

}

OBJC_REGISTER_CLASS(KeyObserver)

TEST_F(HVCarrierProfileTest, StoresFilteredStringsForTheSignedInUser)
{
    struct Case {
        const char* name;
        Ref<NSObject> value;
        const char* expected;
        std::vector<std::string> assertions;
    };
    const Case cases[] = {
        { "string", NSSTR("310260"), "310260", {} },
        { "empty string", NSSTR(""), "<nil>", {} },
        { "null object", NSNull::null(), "<nil>", { "Expected a string or nil:<null>" } },
        { "another string", NSSTR("22201"), "22201", {} },
        { "nil", nullptr, "<nil>", {} },
    };
    auto session = sessionFor("4");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HVSetCarrierProfileID(session.get(), NSSTR("earlier"));
        HVSetCarrierProfileID(session.get(), c.value.get());
        EXPECT_EQ(str(HVCarrierProfileID(session.get()).get()), c.expected);
        EXPECT_EQ(takeAssertionReasons(), c.assertions);
    }

    // A non-string is reported and leaves the stored value alone.
    HVSetCarrierProfileID(session.get(), NSSTR("kept"));
    HVSetCarrierProfileID(session.get(), NSNumber::numberWithInt(5).get());
    EXPECT_EQ(takeAssertionReasons(), (std::vector<std::string> { "Expected a string or nil:5" }));
    EXPECT_EQ(str(HVCarrierProfileID(session.get()).get()), "kept");
}

TEST_F(HVCarrierProfileTest, NeedsASignedInUser)
{
    auto session = sessionFor(nullptr);
    HVSetCarrierProfileID(session.get(), NSSTR("310260"));
    EXPECT_EQ(HVCarrierProfileID(session.get()), nullptr);
    EXPECT_EQ(session->sessionPreferences(), nullptr);

    session->apiSessionStore()->setUserID(NSSTR("4"));
    EXPECT_EQ(HVCarrierProfileID(session.get()), nullptr) << "nothing was stored without a user";
    HVSetCarrierProfileID(session.get(), NSSTR("310260"));

    for (const char* signedOut : { "", static_cast<const char*>(nullptr) }) {
        session->apiSessionStore()->setUserID(signedOut ? NSString::stringWithUTF8String(signedOut).get() : nullptr);
        EXPECT_FALSE(session->hasUser());
        EXPECT_EQ(HVCarrierProfileID(session.get()), nullptr);
    }

    // Each user has their own value, and it comes back with the user.
    session->apiSessionStore()->setUserID(NSSTR("5"));
    EXPECT_EQ(HVCarrierProfileID(session.get()), nullptr);
    session->apiSessionStore()->setUserID(NSSTR("4"));
    EXPECT_EQ(str(HVCarrierProfileID(session.get()).get()), "310260");
}

TEST_F(HVCarrierProfileTest, PreferencesPersistAndAnnounceChanges)
{
    auto session = sessionFor("4");
    Ref<HVPreferences> preferences = session->sessionPreferences();
    ASSERT_NE(preferences, nullptr);
    EXPECT_EQ(session->sessionPreferences(), preferences) << "kept while the user stays";

    auto observer = make<KeyObserver>();
    preferences->addObserver(observer.get(), NSSTR("carrierProfileID"), NSKeyValueObservingOptionNew, nullptr);
    HVSetCarrierProfileID(session.get(), NSSTR("310260"));
    HVSetCarrierProfileID(session.get(), nullptr);
    HVSetCarrierProfileID(session.get(), NSSTR("22201"));
    preferences->removeObserver(observer.get(), NSSTR("carrierProfileID"));
    EXPECT_EQ(observer->changes, (std::vector<std::string> { "carrierProfileID=310260", "carrierProfileID=<none>", "carrierProfileID=22201" }));

    // The write is scheduled; once done, a new session reads the value back.
    preferences->synchronize();
    NSUserDefaults::resetStandardUserDefaults();
    EXPECT_EQ(str(HVCarrierProfileID(sessionFor("4").get()).get()), "22201");

    EXPECT_THROW(preferences->setObject(make<NSObject>().get(), NSSTR("notAPropertyList")), ObjCException);
}

TEST_F(HVCarrierProfileTest, UserIDCannotLeaveThePreferencesDirectory)
{
    auto session = sessionFor("../../evil");
    HVSetCarrierProfileID(session.get(), NSSTR("310260"));
    session->sessionPreferences()->synchronize();
    std::string preferences = Testing::applicationContainerPath() + "/Library/Preferences/";
    NSFileManager* fileManager = NSFileManager::defaultManager();
    EXPECT_TRUE(fileManager->fileExistsAtPath(NSString::stringWithUTF8String(preferences + "HVUserPreferences.%2E%2E%2F%2E%2E%2Fevil.plist").get()));
    EXPECT_FALSE(fileManager->fileExistsAtPath(NSString::stringWithUTF8String(Testing::applicationContainerPath() + "/evil.plist").get()));
}

TEST(HVJSONNonEmptyStringTest, FiltersNullAndEmptyStrings)
{
    Ref<NSNumber> zero = NSNumber::numberWithInt(0);
    NSString* x = NSSTR("x");
    EXPECT_EQ(HVJSONNonEmptyString(nullptr), nullptr);
    EXPECT_EQ(HVJSONNonEmptyString(NSNull::null()), nullptr);
    EXPECT_EQ(HVJSONNonEmptyString(NSSTR("")), nullptr);
    EXPECT_EQ(HVJSONNonEmptyString(x), x);
    EXPECT_EQ(HVJSONNonEmptyString(zero.get()), zero.get());
}
