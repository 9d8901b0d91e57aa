// Keychain items: service ids, value semantics and attribute conversions.
#include "HVKeychainFixture.h"

#include <HVBase/HVKeychainItem.h>
#include <HVBase/HVKeychainItemController.h>

#include <optional>

namespace {

TEST(HVKeychainServiceIDs, PurposeAndBundleMapToServiceIDs)
{
    EXPECT_EQ(kSharedKeychainAccessGroup->utf8(), HVAppTeamIdentifier->utf8() + ".platformFamily");
    std::string prefix = HVReverseDomainPrefix->utf8();
    struct Case {
        NSString* service;
        std::optional<std::string> bundle;
        std::string expected; // "" for nil
    } cases[] = {
        { kSharedKeychainAttrServiceSession, "org.example.reader", "org.example.reader.graph" },
        { kSharedKeychainAttrServiceSession, "", "" },
        { kSharedKeychainAttrServiceSession, std::nullopt, "" },
        { kSharedKeychainAttrServiceSession, HVMainAppInHouseBundleIdentifier->utf8(), prefix + ".graph-dev" },
        { kSharedKeychainAttrServiceSession, prefix + ".wren", prefix + ".graph" },
        { kSharedKeychainAttrServiceSession, prefix + ".social", prefix + ".graph" },
        { kSharedKeychainAttrServiceSession, prefix + ".sparrow", prefix + ".ondrel" },
        { kSharedKeychainAttrServiceSession, prefix + ".app.inhouse", prefix + ".trellion" },
        { kSharedKeychainAttrServicePersistent, "org.example.reader", prefix + ".persistent" },
        { kSharedKeychainAttrServiceMachineID, std::nullopt, prefix + ".datr" },
        { kSharedKeychainAttrServiceDeviceID, std::nullopt, prefix + ".deviceid" },
        { kSharedKeychainAttrServiceAnalyticsDeviceID, std::nullopt, prefix + ".analytics.deviceid" },
        { kSharedKeychainAttrServiceCodeGenerator, std::nullopt, prefix + ".codegenerator" },
        { NSSTR("com.trellion.device-based-login"), std::nullopt, prefix + ".device-based-login" },
        { NSSTR("com.other.deviceid"), std::nullopt, "" },
        { nullptr, "org.example.reader", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.service ? c.service->utf8() : "(nil)") << " / " << c.bundle.value_or("(nil)"));
        Ref<NSString> bundle = c.bundle ? NSString::stringWithUTF8String(*c.bundle) : nullptr;
        Ref<NSString> serviceID = HVKeychainServiceIDForService(c.service, bundle);
        EXPECT_EQ(serviceID ? serviceID->utf8() : "", c.expected);
    }
}

TEST(HVKeychainServiceIDs, StringFromValue)
{
    EXPECT_EQ(HVKeychainStringFromValue(NSSTR("abc"))->utf8(), "abc");
    EXPECT_EQ(HVKeychainStringFromValue(NSSTR("é")->dataUsingEncoding(NSUTF8StringEncoding))->utf8(), "é");
    EXPECT_FALSE(HVKeychainStringFromValue(NSSTR("")));
    EXPECT_FALSE(HVKeychainStringFromValue(NSData::data()));
    EXPECT_FALSE(HVKeychainStringFromValue(NSNumber::numberWithInt(3)));
    EXPECT_FALSE(HVKeychainStringFromValue(nullptr));
}

TEST(HVKeychainItemValue, CopiesEqualityAndDescription)
{
    auto item = make<HVKeychainItem>(NSSTR("svc"), NSSTR("u"), NSSTR("s3cret"), nullptr, nullptr);
    Ref<HVKeychainItem> withName = HVKeychainItemCopyWithUserName(item, NSSTR("Ann"));
    ASSERT_TRUE(withName->genericData());
    EXPECT_TRUE(withName->genericValueForKey(NSSTR("HVUserName"))->isEqual(NSSTR("Ann")));
    EXPECT_FALSE(item->genericData());

    // A nil value removes the key; no generic data yields an empty dictionary.
    EXPECT_EQ(withName->copyWithGenericValue(nullptr, NSSTR("HVUserName"))->genericData()->count(), 0u);
    EXPECT_EQ(item->copyWithGenericValue(nullptr, NSSTR("HVUserName"))->genericData()->count(), 0u);

    EXPECT_FALSE(item->isEqual(withName));
    EXPECT_TRUE(item->isEqual(item->copyWithUserID(NSSTR("u"))));
    EXPECT_EQ(item->hash(), item->copyWithUserID(NSSTR("u"))->hash());
    EXPECT_FALSE(item->isEqual(item->copyWithSecretValue(NSSTR("other"))));
    auto empty = make<HVKeychainItem>();
    EXPECT_TRUE(empty->isEqual(empty));
    EXPECT_TRUE(empty->isEqual(make<HVKeychainItem>()));
    EXPECT_FALSE(empty->isEqual(NSSTR("svc")));

    std::string description = withName->copyWithGenericValue(NSSTR("tok-9"), NSSTR("HVViewerAccessTokens"))->description()->utf8();
    EXPECT_EQ(description.find("s3cret"), std::string::npos);
    EXPECT_EQ(description.find("tok-9"), std::string::npos);
    EXPECT_NE(description.find("HVViewerAccessTokens"), std::string::npos);
    EXPECT_NE(description.find("serviceID: svc"), std::string::npos);
}

TEST(HVKeychainItemValue, AttributesRoundTrip)
{
    Ref<HVKeychainItem> item = HVKeychainItemCopyWithViewerAccessTokens(
        make<HVKeychainItem>(NSSTR("svc"), NSSTR("u1"), NSSTR("secret"), kSecAttrAccessibleAfterFirstUnlock, nullptr), NSSTR("[\"v1\",\"v2\"]"));
    Ref<NSMutableDictionary> attributes = HVKeychainAttributesForItem(item);
    // Every attribute is UTF-8 data, the accessibility value included.
    for (NSString* key : { kSecAttrAccount, kSecValueData, kSecAttrAccessible, kSecAttrGeneric })
        EXPECT_TRUE(dyn_cast<NSData>(attributes->objectForKey(key))) << key->utf8();
    EXPECT_FALSE(attributes->objectForKey(kSecAttrService));

    attributes->setObject(NSSTR("svc"), kSecAttrService);
    Ref<HVKeychainItem> back = HVKeychainItemFromAttributes(attributes);
    EXPECT_TRUE(back->userID()->isEqualToString(NSSTR("u1")));
    EXPECT_TRUE(back->secretValue()->isEqualToString(NSSTR("secret")));
    EXPECT_TRUE(HVKeychainItemGetViewerAccessTokens(back)->isEqual(NSSTR("[\"v1\",\"v2\"]")));

    // A generic attribute that is not a JSON object loads as nil.
    for (const char* generic : { "[1,2]", "not json", "" }) {
        SCOPED_TRACE(generic);
        attributes->setObject(NSString::stringWithUTF8String(generic)->dataUsingEncoding(NSUTF8StringEncoding), kSecAttrGeneric);
        EXPECT_FALSE(HVKeychainItemFromAttributes(attributes)->genericData());
    }
}

class HVKeychainItemControllerTest : public HVKeychainTest { };

TEST_F(HVKeychainItemControllerTest, SessionEntryKeepsViewerTokensInTheGenericAttribute)
{
    Ref<NSBundle> bundle = bundleWithIdentifier("org.example.reader");
    Ref<HVKeychainItemController> controller = HVKeychainItemController::sessionKeychainWithAppBundle(bundle);
    ASSERT_TRUE(controller->serviceID()->isEqualToString(NSSTR("org.example.reader.graph")));
    EXPECT_TRUE(controller->accessGroup()->isEqualToString(kSharedKeychainAccessGroup));

    Ref<HVKeychainItem> item = HVKeychainItemCopyWithViewerAccessTokens(
        HVKeychainItemCopyWithUserName(make<HVKeychainItem>(controller->serviceID(), NSSTR("77"), NSSTR("EAAtoken77"), nullptr, nullptr), NSSTR("Ann")),
        NSSTR("{\"88\":\"EAAviewer88\"}"));
    Ref<NSError> error;
    ASSERT_TRUE(controller->saveItem(item, &error));
    Ref<HVKeychainItem> loaded = controller->loadItem(&error);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->userID()->isEqualToString(NSSTR("77")));
    EXPECT_TRUE(loaded->secretValue()->isEqualToString(NSSTR("EAAtoken77")));
    EXPECT_TRUE(loaded->genericData()->isEqual(item->genericData()));

    std::string raw = rawKeychainFiles();
    ASSERT_FALSE(raw.empty());
    for (const char* secret : { "EAAtoken77", "EAAviewer88", "Ann" })
        EXPECT_EQ(raw.find(secret), std::string::npos) << secret;
}

} // namespace
