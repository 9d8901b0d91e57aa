// The session keychain record: its entries per purpose, the JSON generic
// attribute, atomic saves and deletes.
#include "HVKeychainFixture.h"

#include <HVBase/HVKeychain.h>
#include <HVBase/HVKeychainItemController.h>

#include <Foundation/NSMutableString.h>

namespace {

class HVKeychainRecordTest : public HVKeychainTest {
protected:
    void fillSession(HVKeychain* record)
    {
        record->setUserID(NSSTR("1001"));
        record->setAccessToken(NSSTR("EAAsessiontoken"));
        record->setUserName(NSSTR("ann"));
        record->setFullName(NSSTR("Ann Example"));
        record->setUserAlias(NSSTR("annie"));
        record->setUserEmail(NSSTR("ann@example.org"));
        record->setLoginUUID(NSSTR("0F1E2D3C"));
        record->setSandbox(NSSTR("devbox"));
        record->setActingHVID(NSSTR("2002"));
        record->setActingAccessToken(NSSTR("EAAactingtoken"));
        record->setGenericDataValue(NSSTR("{\"3003\":\"EAAviewertoken\"}"), NSSTR("HVViewerAccessTokens"));
    }
};

TEST_F(HVKeychainRecordTest, SessionRoundTripsItsGenericValuesAndKeepsSecretsOffDisk)
{
    Ref<NSBundle> bundle = bundleWithIdentifier("org.example.reader");
    Ref<HVKeychain> record = HVKeychain::sessionKeychainWithAppBundle(bundle);
    ASSERT_TRUE(record->keychainServiceID()->isEqualToString(NSSTR("org.example.reader.graph")));
    fillSession(record);
    EXPECT_TRUE(record->validateServiceDataForSave());
    Ref<NSError> error;
    ASSERT_TRUE(record->save(&error));

    Ref<HVKeychain> loaded = HVKeychain::sessionKeychainWithAppBundle(bundle);
    EXPECT_TRUE(loaded->load(&error));
    EXPECT_FALSE(error);
    EXPECT_TRUE(loaded->userID()->isEqualToString(NSSTR("1001")));
    EXPECT_TRUE(loaded->accessToken()->isEqualToString(NSSTR("EAAsessiontoken")));
    EXPECT_TRUE(loaded->genericData()->isEqual(record->genericData()));
    EXPECT_TRUE(loaded->fullName()->isEqualToString(NSSTR("Ann Example")));
    EXPECT_TRUE(loaded->actingAccessToken()->isEqualToString(NSSTR("EAAactingtoken")));
    EXPECT_EQ(loaded->genericData()->count(), 9u);

    // The same entry read as an item: account, token and the JSON object.
    Ref<HVKeychainItem> item = HVKeychainItemController::sessionKeychainWithAppBundle(bundle)->loadItem(&error);
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->userID()->isEqualToString(NSSTR("1001")));
    EXPECT_TRUE(item->genericValueForKey(NSSTR("HVSandbox"))->isEqual(NSSTR("devbox")));

    std::string raw = rawKeychainFiles();
    ASSERT_FALSE(raw.empty());
    for (const char* secret : { "EAAsessiontoken", "EAAactingtoken", "EAAviewertoken", "ann@example.org", "Ann Example" })
        EXPECT_EQ(raw.find(secret), std::string::npos) << secret;

    std::string description = loaded->description()->utf8();
    EXPECT_EQ(description.find("EAAsessiontoken"), std::string::npos);
    EXPECT_NE(description.find("uid: 1001"), std::string::npos);
}

TEST_F(HVKeychainRecordTest, SessionWithEmptyGenericValuesIsIncompleteButChatSessionIsNot)
{
    Ref<HVKeychain> session = HVKeychain::sessionKeychainWithAppBundle(bundleWithIdentifier("org.example.reader"));
    Ref<HVKeychain> chat = HVKeychain::keychainWithService(kSharedKeychainAttrServiceOndrel);
    for (HVKeychain* record : { session.get(), chat.get() }) {
        record->setUserID(NSSTR("5"));
        record->setAccessToken(NSSTR("tok"));
        ASSERT_TRUE(record->save(nullptr));
    }
    EXPECT_FALSE(session->load());
    EXPECT_TRUE(chat->load());
    EXPECT_TRUE(session->accessToken()->isEqualToString(NSSTR("tok")));
    EXPECT_EQ(session->genericData()->count(), 0u);
}

TEST_F(HVKeychainRecordTest, LoadingAMissingEntryClearsTheRecordWithoutError)
{
    Ref<HVKeychain> record = HVKeychain::sessionKeychainWithAppBundle(bundleWithIdentifier("org.example.reader"));
    fillSession(record);
    Ref<NSError> error = NSError::errorWithDomain(NSSTR("stale"), 1, nullptr);
    EXPECT_FALSE(record->load(&error));
    EXPECT_FALSE(error);
    EXPECT_FALSE(record->userID());
    EXPECT_FALSE(record->accessToken());
    EXPECT_EQ(record->genericData()->count(), 0u);
}

TEST_F(HVKeychainRecordTest, PerPurposeEntriesHoldOneValue)
{
    struct Case {
        NSString* service;
        void (HVKeychain::*setter)(NSString*);
        NSString* (HVKeychain::*getter)() const;
    } cases[] = {
        { kSharedKeychainAttrServiceMachineID, &HVKeychain::setMachineID, &HVKeychain::machineID },
        { kSharedKeychainAttrServiceDeviceID, &HVKeychain::setDeviceID, &HVKeychain::deviceID },
        { kSharedKeychainAttrServiceAnalyticsDeviceID, &HVKeychain::setAnalyticsDeviceID, &HVKeychain::analyticsDeviceID },
        { kSharedKeychainAttrServiceCodeGenerator, &HVKeychain::setCodeGeneratorSecret, &HVKeychain::codeGeneratorSecret },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.service->utf8());
        Ref<HVKeychain> record = HVKeychain::keychainWithService(c.service);
        EXPECT_TRUE(record->keychainServiceID()->isEqualToString(c.service));
        std::string value = "value-of-" + c.service->utf8();
        (record.get()->*c.setter)(ns(value.c_str()));
        record->setUserID(NSSTR("ignored"));
        ASSERT_TRUE(record->save(nullptr));
        EXPECT_EQ(storedSecret(c.service), value);

        Ref<HVKeychain> loaded = HVKeychain::keychainWithService(c.service);
        EXPECT_TRUE(loaded->load());
        EXPECT_EQ(((loaded.get()->*c.getter)())->utf8(), value);
        EXPECT_FALSE(loaded->userID());

        loaded->deleteFromKeychain();
        EXPECT_FALSE((loaded.get()->*c.getter)());
        EXPECT_EQ(storedSecret(c.service), "");
        EXPECT_TRUE(loaded->keychainServiceID()->isEqualToString(c.service));
    }
}

TEST_F(HVKeychainRecordTest, PersistentEntryKeepsGenericValuesOnly)
{
    Ref<HVKeychain> record = HVKeychain::keychainWithService(kSharedKeychainAttrServicePersistent);
    record->setUserName(NSSTR("last-user"));
    record->setAccessToken(NSSTR("not-stored"));
    ASSERT_TRUE(record->save(nullptr));
    EXPECT_EQ(storedSecret(kSharedKeychainAttrServicePersistent), "");
    Ref<HVKeychain> loaded = HVKeychain::keychainWithService(kSharedKeychainAttrServicePersistent);
    EXPECT_TRUE(loaded->load());
    EXPECT_TRUE(loaded->userName()->isEqualToString(NSSTR("last-user")));
    EXPECT_FALSE(loaded->accessToken());
}

TEST_F(HVKeychainRecordTest, AtomicSaveReadsBeforeTheBlockAndWritesOnlyWhenAsked)
{
    Ref<HVKeychain> stored = HVKeychain::keychainWithService(kSharedKeychainAttrServiceDeviceID);
    stored->setDeviceID(NSSTR("dev-stored"));
    ASSERT_TRUE(stored->save(nullptr));

    Ref<HVKeychain> record = HVKeychain::keychainWithService(kSharedKeychainAttrServiceDeviceID);
    record->setDeviceID(NSSTR("dev-local"));
    std::string seen;
    Ref<NSError> error;
    EXPECT_TRUE(record->saveAtomically([&](HVKeychain* current) {
        seen = current->deviceID()->utf8();
        current->setDeviceID(NSSTR("dev-declined"));
        return false;
    },
        &error));
    EXPECT_EQ(seen, "dev-stored");
    EXPECT_EQ(storedSecret(kSharedKeychainAttrServiceDeviceID), "dev-stored");

    EXPECT_TRUE(record->saveAtomically([&](HVKeychain* current) {
        current->setDeviceID(ns((current->deviceID()->utf8() + "+1").c_str()));
        return true;
    },
        &error));
    EXPECT_EQ(storedSecret(kSharedKeychainAttrServiceDeviceID), "dev-stored+1");

    // A missing entry reads as empty before the block.
    Ref<HVKeychain> fresh = HVKeychain::keychainWithService(kSharedKeychainAttrServiceMachineID);
    fresh->setMachineID(NSSTR("local"));
    bool sawEmpty = false;
    EXPECT_TRUE(fresh->saveAtomically([&](HVKeychain* current) { sawEmpty = !current->machineID(); return false; }, nullptr));
    EXPECT_TRUE(sawEmpty);
}

TEST_F(HVKeychainRecordTest, AccessibilityIsWrittenOnlyWhenSet)
{
    auto accessibilityOf = [](NSString* service) -> std::string {
        Ref<NSObject> result;
        SecItemCopyMatching(NSDictionary::dictionaryWithKeysAndObjects({ { kSecClass, kSecClassGenericPassword }, { kSecAttrService, service }, { kSecReturnAttributes, NSNumber::numberWithBool(true) } }), &result);
        auto* attributes = dyn_cast<NSDictionary>(result.get());
        Ref<NSString> value = attributes ? HVKeychainStringFromValue(attributes->objectForKey(kSecAttrAccessible)) : nullptr;
        return value ? value->utf8() : "";
    };
    Ref<HVKeychain> plain = HVKeychain::keychainWithService(kSharedKeychainAttrServiceDeviceID);
    plain->setDeviceID(NSSTR("d"));
    ASSERT_TRUE(plain->save(nullptr));
    EXPECT_EQ(accessibilityOf(kSharedKeychainAttrServiceDeviceID), kSecAttrAccessibleWhenUnlocked->utf8());

    Ref<HVKeychain> always = HVKeychain::keychainWithService(kSharedKeychainAttrServiceMachineID);
    always->setMachineID(NSSTR("m"));
    always->setAccessibleAttr(kSecAttrAccessibleAfterFirstUnlock);
    ASSERT_TRUE(always->save(nullptr));
    EXPECT_EQ(accessibilityOf(kSharedKeychainAttrServiceMachineID), kSecAttrAccessibleAfterFirstUnlock->utf8());
    Ref<HVKeychain> loaded = HVKeychain::keychainWithService(kSharedKeychainAttrServiceMachineID);
    loaded->load();
    ASSERT_TRUE(loaded->accessibleAttr());
    EXPECT_TRUE(loaded->accessibleAttr()->isEqual(kSecAttrAccessibleAfterFirstUnlock));
}

TEST_F(HVKeychainRecordTest, RecordsWithoutServiceIDFailWithCodeTwo)
{
    for (Ref<HVKeychain> record : { HVKeychain::keychainWithService(NSSTR("com.other.unknown")), HVKeychain::keychain() }) {
        EXPECT_FALSE(record->keychainServiceID());
        Ref<NSError> error;
        EXPECT_FALSE(record->load(&error));
        EXPECT_EQ(summaryOf(error).domain, "HVKeychainErrorDomain");
        EXPECT_EQ(summaryOf(error).code, 2);
    }
}

TEST_F(HVKeychainRecordTest, MainAppSessionUsesTheSharedServiceWhateverTheBundle)
{
    Ref<HVKeychain> main = HVKeychain::mainAppSessionKeychain();
    EXPECT_TRUE(main->serviceID()->isEqualToString(kSharedKeychainAttrServiceMainAppSession));
    EXPECT_TRUE(main->accessGroup()->isEqualToString(kSharedKeychainAccessGroup));

    // Written by the main app (its own bundle), read by this one.
    Ref<HVKeychain> written = HVKeychain::sessionKeychainWithAppBundle(bundleWithIdentifier(HVReverseDomainPrefix->utf8() + ".social"));
    fillSession(written);
    ASSERT_TRUE(written->save(nullptr));
    EXPECT_TRUE(main->load());
    EXPECT_TRUE(main->userEmail()->isEqualToString(NSSTR("ann@example.org")));
}

TEST_F(HVKeychainRecordTest, GenericSettersCopyAndNilRemoves)
{
    Ref<HVKeychain> record = HVKeychain::keychain();
    Ref<NSMutableString> name = NSMutableString::stringWithString(NSSTR("ann"));
    record->setUserName(name);
    name->appendString(NSSTR("-changed"));
    EXPECT_TRUE(record->userName()->isEqualToString(NSSTR("ann")));
    record->setUserName(nullptr);
    EXPECT_FALSE(record->genericData()->objectForKey(NSSTR("HVUserName")));
}

} // namespace
