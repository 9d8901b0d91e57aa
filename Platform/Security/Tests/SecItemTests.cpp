// Keychain calls: status codes, results, updates and access groups.
#include "KeychainTestSupport.h"

#include <Foundation/NSArray.h>
#include <Foundation/NSJSONSerialization.h>

#include <filesystem>
#include <fstream>
#include <functional>

using namespace KeychainTests;

namespace {

class SecItemTest : public KeychainTest { };

struct Step {
    const char* what;
    std::function<OSStatus()> call;
    OSStatus expected;
};

void runSteps(const std::vector<Step>& steps)
{
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(step.call(), step.expected);
    }
}

}

TEST_F(SecItemTest, StatusCodesOfAddCopyUpdateAndDelete)
{
    auto aliceQuery = [] { return genericPassword({ { kSecAttrService, ns("svc") }, { kSecAttrAccount, ns("alice") } }); };
    auto withEntry = [](Ref<NSMutableDictionary> dictionary, NSObject* key, NSObject* value) {
        dictionary->setObject(value, key);
        return dictionary;
    };
    const char invalidUTF8[] = "\xff\xfe";

    runSteps({
        { "add", [] { return addPassword("svc", "alice", "one"); }, errSecSuccess },
        { "add of the same item", [] { return addPassword("svc", "alice", "two"); }, errSecDuplicateItem },
        { "add of another account", [] { return addPassword("svc", "bob", "three"); }, errSecSuccess },
        { "add of the same key in the shared group", [] { return addPassword("svc", "alice", "four", kSharedGroup); }, errSecSuccess },
        { "add to a group not entitled", [] { return addPassword("svc", "carol", "x", "ZZZZZ99999.elsewhere"); }, errSecMissingEntitlement },
        { "add without class", [] { return SecItemAdd(NSDictionary::dictionaryWithKeysAndObjects({ { kSecAttrService, ns("svc") } }), nullptr); }, errSecParam },
        { "add of an unknown class", [] { return SecItemAdd(NSDictionary::dictionaryWithKeysAndObjects({ { kSecClass, ns("xxxx") } }), nullptr); }, errSecNoSuchClass },
        { "add with a class that is no string", [] { return SecItemAdd(NSDictionary::dictionaryWithKeysAndObjects({ { kSecClass, yes() } }), nullptr); }, errSecParam },
        { "add with value data as a string", [] { return SecItemAdd(genericPassword({ { kSecAttrService, ns("s2") }, { kSecValueData, ns("pw") } }), nullptr); }, errSecParam },
        { "add with a match limit", [] { return SecItemAdd(genericPassword({ { kSecAttrService, ns("s2") }, { kSecMatchLimit, kSecMatchLimitOne } }), nullptr); }, errSecParam },
        { "add with an unknown accessibility", [] { return SecItemAdd(genericPassword({ { kSecAttrService, ns("s2") }, { kSecAttrAccessible, ns("zz") } }), nullptr); }, errSecParam },
        { "add with an unknown attribute", [] { return SecItemAdd(genericPassword({ { ns("nope"), ns("x") } }), nullptr); }, errSecParam },
        { "add with a key that is no string", [] { return SecItemAdd(genericPassword({ { yes(), ns("x") } }), nullptr); }, errSecParam },
        { "add of nil", [] { return SecItemAdd(nullptr, nullptr); }, errSecParam },

        { "copy of a missing item", [] { return SecItemCopyMatching(genericPassword({ { kSecAttrService, ns("none") } }), nullptr); }, errSecItemNotFound },
        { "copy with value data", [&] { return SecItemCopyMatching(withEntry(aliceQuery(), kSecValueData, dataOf("one")), nullptr); }, errSecParam },
        { "copy with an unknown match limit", [&] { return SecItemCopyMatching(withEntry(aliceQuery(), kSecMatchLimit, ns("some")), nullptr); }, errSecParam },
        { "copy with a match limit of zero", [&] { return SecItemCopyMatching(withEntry(aliceQuery(), kSecMatchLimit, NSNumber::numberWithInt(0)), nullptr); }, errSecParam },
        { "copy with a return flag that is a string", [&] { return SecItemCopyMatching(withEntry(aliceQuery(), kSecReturnData, ns("yes")), nullptr); }, errSecParam },
        { "copy with an account that is a number", [] { return SecItemCopyMatching(genericPassword({ { kSecAttrAccount, NSNumber::numberWithInt(5) } }), nullptr); }, errSecParam },
        { "copy with an account of bad UTF-8", [&] { return SecItemCopyMatching(genericPassword({ { kSecAttrAccount, dataOf(invalidUTF8) } }), nullptr); }, errSecParam },
        { "copy with the account as UTF-8 data", [] { return SecItemCopyMatching(genericPassword({ { kSecAttrService, ns("svc") }, { kSecAttrAccount, dataOf("alice") } }), nullptr); }, errSecSuccess },
        { "copy in a group not entitled", [&] { return SecItemCopyMatching(withEntry(aliceQuery(), kSecAttrAccessGroup, ns("ZZZZZ99999.elsewhere")), nullptr); }, errSecMissingEntitlement },
        { "copy of nil", [] { return SecItemCopyMatching(nullptr, nullptr); }, errSecParam },

        { "update of a missing item", [] { return SecItemUpdate(genericPassword({ { kSecAttrService, ns("none") } }), NSDictionary::dictionaryWithKeysAndObjects({ { kSecValueData, dataOf("x") } })); }, errSecItemNotFound },
        { "update with a return flag in the query", [&] { return SecItemUpdate(withEntry(aliceQuery(), kSecReturnData, yes()), NSDictionary::dictionaryWithKeysAndObjects({ { kSecValueData, dataOf("x") } })); }, errSecParam },
        { "update with a match limit", [&] { return SecItemUpdate(withEntry(aliceQuery(), kSecMatchLimit, kSecMatchLimitAll), NSDictionary::dictionaryWithKeysAndObjects({ { kSecValueData, dataOf("x") } })); }, errSecParam },
        { "update with value data in the query", [&] { return SecItemUpdate(withEntry(aliceQuery(), kSecValueData, dataOf("one")), NSDictionary::dictionaryWithKeysAndObjects({ { kSecValueData, dataOf("x") } })); }, errSecParam },
        { "update that sets the class", [&] { return SecItemUpdate(aliceQuery(), NSDictionary::dictionaryWithKeysAndObjects({ { kSecClass, kSecClassGenericPassword } })); }, errSecParam },
        { "update with nil attributes", [&] { return SecItemUpdate(aliceQuery(), nullptr); }, errSecParam },
        { "update of bob onto alice", [] { return SecItemUpdate(genericPassword({ { kSecAttrService, ns("svc") }, { kSecAttrAccount, ns("bob") } }), NSDictionary::dictionaryWithKeysAndObjects({ { kSecAttrAccount, ns("alice") } })); }, errSecDuplicateItem },
        { "update moving an item to a group not entitled", [&] { return SecItemUpdate(aliceQuery(), NSDictionary::dictionaryWithKeysAndObjects({ { kSecAttrAccessGroup, ns("ZZZZZ99999.elsewhere") } })); }, errSecMissingEntitlement },
        { "update of alice's secret", [&] { return SecItemUpdate(withEntry(aliceQuery(), kSecAttrAccessGroup, ns(kAppGroup)), NSDictionary::dictionaryWithKeysAndObjects({ { kSecValueData, dataOf("five") } })); }, errSecSuccess },

        { "delete with a match limit", [&] { return SecItemDelete(withEntry(aliceQuery(), kSecMatchLimit, kSecMatchLimitAll)); }, errSecParam },
        { "delete with a return flag", [&] { return SecItemDelete(withEntry(aliceQuery(), kSecReturnAttributes, yes())); }, errSecParam },
        { "delete of bob", [] { return SecItemDelete(genericPassword({ { kSecAttrAccount, ns("bob") } })); }, errSecSuccess },
        { "delete of bob again", [] { return SecItemDelete(genericPassword({ { kSecAttrAccount, ns("bob") } })); }, errSecItemNotFound },
    });

    // Failed calls changed nothing; the update reached only the app group's alice.
    EXPECT_EQ(passwordOf("svc", "alice"), "five");
    Ref<NSObject> shared;
    EXPECT_EQ(SecItemCopyMatching(genericPassword({ { kSecAttrAccessGroup, ns(kSharedGroup) }, { kSecReturnData, yes() } }), &shared), errSecSuccess);
    EXPECT_EQ(bytesOf(shared), "four");

    // A delete without a group reaches every group the process may use.
    EXPECT_EQ(SecItemDelete(genericPassword({ { kSecAttrService, ns("svc") } })), errSecSuccess);
    EXPECT_EQ(SecItemCopyMatching(genericPassword(), nullptr), errSecItemNotFound);
}

TEST_F(SecItemTest, ResultKindsAndMatchLimits)
{
    for (const char* account : { "a1", "a2", "a3" })
        ASSERT_EQ(addPassword("feed", account, std::string("secret-") + account), errSecSuccess);
    ASSERT_EQ(addPassword("feed", "s1", "secret-s1", kSharedGroup), errSecSuccess);
    auto query = [](std::initializer_list<NSDictionaryEntry> entries) {
        Ref<NSMutableDictionary> dictionary = genericPassword(entries);
        dictionary->setObject(ns("feed"), kSecAttrService);
        return dictionary;
    };

    Ref<NSObject> result;
    ASSERT_EQ(SecItemCopyMatching(query({ { kSecReturnData, yes() } }), &result), errSecSuccess);
    EXPECT_EQ(bytesOf(result), "secret-a1") << "match limit one is the default and gives the first item";

    ASSERT_EQ(SecItemCopyMatching(query({ { kSecReturnAttributes, yes() }, { kSecAttrAccount, ns("a2") } }), &result), errSecSuccess);
    auto* attributes = dyn_cast<NSDictionary>(result.get());
    ASSERT_TRUE(attributes);
    EXPECT_TRUE(attributes->objectForKey(kSecClass)->isEqual(kSecClassGenericPassword));
    EXPECT_TRUE(attributes->objectForKey(kSecAttrService)->isEqual(ns("feed")));
    EXPECT_TRUE(attributes->objectForKey(kSecAttrAccount)->isEqual(ns("a2")));
    EXPECT_TRUE(attributes->objectForKey(kSecAttrAccessGroup)->isEqual(ns(kAppGroup)));
    EXPECT_EQ(attributes->objectForKey(kSecAttrAccessible), kSecAttrAccessibleWhenUnlocked);
    EXPECT_FALSE(attributes->objectForKey(kSecValueData)) << "attributes alone carry no secret";
    EXPECT_FALSE(attributes->objectForKey(kSecAttrGeneric));

    ASSERT_EQ(SecItemCopyMatching(query({ { kSecReturnAttributes, yes() }, { kSecReturnData, yes() }, { kSecAttrAccount, ns("a3") } }), &result), errSecSuccess);
    attributes = dyn_cast<NSDictionary>(result.get());
    ASSERT_TRUE(attributes);
    EXPECT_EQ(bytesOf(attributes->objectForKey(kSecValueData)), "secret-a3");

    result = ns("stale");
    EXPECT_EQ(SecItemCopyMatching(query({}), &result), errSecSuccess);
    EXPECT_FALSE(result) << "nothing asked for, nothing returned";
    EXPECT_EQ(SecItemCopyMatching(query({ { kSecAttrAccount, ns("zz") }, { kSecReturnData, yes() } }), &result), errSecItemNotFound);
    EXPECT_FALSE(result);

    // All matches, group by group in the order they were added.
    ASSERT_EQ(SecItemCopyMatching(query({ { kSecReturnAttributes, yes() }, { kSecMatchLimit, kSecMatchLimitAll } }), &result), errSecSuccess);
    auto* list = dyn_cast<NSArray>(result.get());
    ASSERT_TRUE(list);
    ASSERT_EQ(list->count(), 4u);
    const char* expectedAccounts[] = { "a1", "a2", "a3", "s1" };
    for (NSUInteger index = 0; index < 4; ++index) {
        auto* item = dyn_cast<NSDictionary>(list->objectAtIndex(index));
        ASSERT_TRUE(item);
        EXPECT_TRUE(item->objectForKey(kSecAttrAccount)->isEqual(ns(expectedAccounts[index])));
        EXPECT_FALSE(item->objectForKey(kSecValueData));
    }

    ASSERT_EQ(SecItemCopyMatching(query({ { kSecReturnData, yes() }, { kSecMatchLimit, kSecMatchLimitAll } }), &result), errSecSuccess);
    list = dyn_cast<NSArray>(result.get());
    ASSERT_TRUE(list);
    ASSERT_EQ(list->count(), 4u);
    EXPECT_EQ(bytesOf(list->objectAtIndex(3)), "secret-s1");

    ASSERT_EQ(SecItemCopyMatching(query({ { kSecReturnData, yes() }, { kSecMatchLimit, NSNumber::numberWithInt(2) } }), &result), errSecSuccess);
    list = dyn_cast<NSArray>(result.get());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->count(), 2u);

    ASSERT_EQ(SecItemCopyMatching(query({ { kSecReturnData, yes() }, { kSecMatchLimit, kSecMatchLimitAll }, { kSecAttrAccessGroup, ns(kSharedGroup) } }), &result), errSecSuccess);
    list = dyn_cast<NSArray>(result.get());
    ASSERT_TRUE(list);
    ASSERT_EQ(list->count(), 1u);
    EXPECT_EQ(bytesOf(list->objectAtIndex(0)), "secret-s1");

    // Add answers the new item when asked.
    ASSERT_EQ(SecItemAdd(genericPassword({ { kSecAttrService, ns("other") }, { kSecValueData, dataOf("v") }, { kSecReturnAttributes, yes() } }), &result), errSecSuccess);
    attributes = dyn_cast<NSDictionary>(result.get());
    ASSERT_TRUE(attributes);
    EXPECT_TRUE(attributes->objectForKey(kSecAttrAccount)->isEqual(NSString::string())) << "a missing account is empty";
}

TEST_F(SecItemTest, UpdateChangesSecretsAttributesAndGroups)
{
    ASSERT_EQ(addPassword("session", "u1", "token-1"), errSecSuccess);
    ASSERT_EQ(addPassword("session", "u2", "token-2"), errSecSuccess);

    // Accessibility given as the UTF-8 data of its value, as some callers write it.
    EXPECT_EQ(SecItemUpdate(genericPassword({ { kSecAttrAccount, ns("u1") } }),
                  NSDictionary::dictionaryWithKeysAndObjects({ { kSecValueData, dataOf("token-1b") }, { kSecAttrAccessible, dataOf("dku") } })),
        errSecSuccess);
    EXPECT_EQ(passwordOf("session", "u1"), "token-1b");
    EXPECT_EQ(passwordOf("session", "u2"), "token-2");
    Ref<NSObject> result;
    ASSERT_EQ(SecItemCopyMatching(genericPassword({ { kSecAttrAccount, ns("u1") }, { kSecReturnAttributes, yes() } }), &result), errSecSuccess);
    EXPECT_EQ(dyn_cast<NSDictionary>(result.get())->objectForKey(kSecAttrAccessible), kSecAttrAccessibleAlwaysThisDeviceOnly);

    // One update reaches every match.
    EXPECT_EQ(SecItemUpdate(genericPassword({ { kSecAttrService, ns("session") } }), NSDictionary::dictionaryWithKeysAndObjects({ { kSecAttrGeneric, ns("{}") } })), errSecSuccess);
    ASSERT_EQ(SecItemCopyMatching(genericPassword({ { kSecAttrGeneric, dataOf("{}") }, { kSecReturnData, yes() }, { kSecMatchLimit, kSecMatchLimitAll } }), &result), errSecSuccess);
    EXPECT_EQ(dyn_cast<NSArray>(result.get())->count(), 2u);

    // Two matches that would become one item: refused as a whole.
    EXPECT_EQ(SecItemUpdate(genericPassword({ { kSecAttrService, ns("session") } }), NSDictionary::dictionaryWithKeysAndObjects({ { kSecAttrAccount, ns("same") }, { kSecValueData, dataOf("lost") } })), errSecDuplicateItem);
    EXPECT_EQ(passwordOf("session", "u1"), "token-1b");
    EXPECT_EQ(passwordOf("session", "u2"), "token-2");

    // Moving to another entitled group.
    EXPECT_EQ(SecItemUpdate(genericPassword({ { kSecAttrAccount, ns("u2") } }), NSDictionary::dictionaryWithKeysAndObjects({ { kSecAttrAccessGroup, ns(kSharedGroup) } })), errSecSuccess);
    EXPECT_EQ(SecItemCopyMatching(genericPassword({ { kSecAttrAccount, ns("u2") }, { kSecAttrAccessGroup, ns(kAppGroup) } }), nullptr), errSecItemNotFound);
    EXPECT_EQ(SecItemCopyMatching(genericPassword({ { kSecAttrAccount, ns("u2") }, { kSecAttrAccessGroup, ns(kSharedGroup) } }), nullptr), errSecSuccess);
    EXPECT_EQ(passwordOf("session", "u2"), "token-2");
    // ... but not onto an item that is already there.
    ASSERT_EQ(addPassword("session", "u1", "shared-u1", kSharedGroup), errSecSuccess);
    EXPECT_EQ(SecItemUpdate(genericPassword({ { kSecAttrAccount, ns("u1") }, { kSecAttrAccessGroup, ns(kAppGroup) } }), NSDictionary::dictionaryWithKeysAndObjects({ { kSecAttrAccessGroup, ns(kSharedGroup) } })), errSecDuplicateItem);
    EXPECT_EQ(SecItemCopyMatching(genericPassword({ { kSecAttrAccount, ns("u1") }, { kSecAttrAccessGroup, ns(kAppGroup) } }), nullptr), errSecSuccess);
}

TEST_F(SecItemTest, GenericAttributeRoundTripsJSON)
{
    Ref<NSDictionary> values = NSDictionary::dictionaryWithKeysAndObjects({
        { ns("HVUserName"), ns("Zoë Example") },
        { ns("HVLoginUUID"), ns("6F9619FF-8B86-D011-B42D-00C04FC964FF") },
        { ns("HVSandbox"), yes() },
    });
    Ref<NSData> json = NSJSONSerialization::dataWithJSONObject(values, {}, nullptr);
    ASSERT_TRUE(json);
    ASSERT_EQ(SecItemAdd(genericPassword({ { kSecAttrService, ns("graph") }, { kSecAttrAccount, dataOf("1234") }, { kSecValueData, dataOf("token") }, { kSecAttrGeneric, json } }), nullptr), errSecSuccess);

    Ref<NSObject> result;
    ASSERT_EQ(SecItemCopyMatching(genericPassword({ { kSecAttrService, ns("graph") }, { kSecReturnAttributes, yes() }, { kSecReturnData, yes() } }), &result), errSecSuccess);
    auto* attributes = dyn_cast<NSDictionary>(result.get());
    ASSERT_TRUE(attributes);
    EXPECT_EQ(bytesOf(attributes->objectForKey(kSecAttrGeneric)), std::string(json->view()));
    auto* account = dyn_cast<NSString>(attributes->objectForKey(kSecAttrAccount));
    ASSERT_TRUE(account);
    EXPECT_EQ(account->utf8(), "1234") << "an account given as data comes back as text";
    Ref<NSObject> parsed = NSJSONSerialization::JSONObjectWithData(dyn_cast<NSData>(attributes->objectForKey(kSecAttrGeneric)), {}, nullptr);
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(parsed->isEqual(values));
}

TEST_F(SecItemTest, DefaultGroupComesFromTeamAndBundle)
{
    unsetenv("TRELLION_KEYCHAIN_ACCESS_GROUP");
    unsetenv("TRELLION_KEYCHAIN_ACCESS_GROUPS");
    // No group at all: the process is treated as unsigned.
    EXPECT_EQ(addPassword("svc", "a", "x"), errSecMissingEntitlement);
    EXPECT_EQ(SecItemCopyMatching(genericPassword(), nullptr), errSecMissingEntitlement);

    std::string bundle = Testing::applicationContainerPath() + "/Example.app";
    std::filesystem::create_directories(bundle);
    std::ofstream(bundle + "/Info.plist") << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                                             "<key>CFBundleIdentifier</key><string>com.example.bundled</string></dict></plist>\n";
    setenv("TRELLION_BUNDLE", bundle.c_str(), 1);
    setenv("TRELLION_TEAM_IDENTIFIER", "QWERT12345", 1);
    OSStatus added = addPassword("svc", "a", "x");
    Ref<NSObject> result;
    OSStatus copied = SecItemCopyMatching(genericPassword({ { kSecReturnAttributes, yes() } }), &result);
    unsetenv("TRELLION_BUNDLE");
    unsetenv("TRELLION_TEAM_IDENTIFIER");

    EXPECT_EQ(added, errSecSuccess);
    ASSERT_EQ(copied, errSecSuccess);
    EXPECT_TRUE(dyn_cast<NSDictionary>(result.get())->objectForKey(kSecAttrAccessGroup)->isEqual(ns("QWERT12345.com.example.bundled")));
}
