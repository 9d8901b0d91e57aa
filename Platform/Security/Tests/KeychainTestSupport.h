// KeychainTestSupport.h: a keychain in the test's container, and small
// builders for queries.
#pragma once

#include <Security/Security.h>

#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSNumber.h>
#include <Testing/ApplicationContainer.h>
#include <Testing/Strings.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace KeychainTests {

inline constexpr const char kAppGroup[] = "ABCDE12345.com.example.app";
inline constexpr const char kSharedGroup[] = "ABCDE12345.platformFamily";

inline Ref<NSData> dataOf(std::string_view text)
{
    return NSData::dataWithBytes(text.data(), static_cast<NSUInteger>(text.size()));
}

inline Ref<NSNumber> yes()
{
    return NSNumber::numberWithBool(true);
}

// The bytes of data, or "" for anything else.
inline std::string bytesOf(NSObject* object)
{
    auto* data = dyn_cast<NSData>(object);
    return data ? std::string(data->view()) : std::string();
}

// A generic-password dictionary with the given entries.
inline Ref<NSMutableDictionary> genericPassword(std::initializer_list<NSDictionaryEntry> entries = {})
{
    Ref<NSMutableDictionary> dictionary = NSMutableDictionary::dictionaryWithKeysAndObjects(entries);
    dictionary->setObject(kSecClassGenericPassword, kSecClass);
    return dictionary;
}

inline OSStatus addPassword(std::string_view service, std::string_view account, std::string_view secret, const char* group = nullptr)
{
    Ref<NSMutableDictionary> attributes = genericPassword({ { kSecAttrService, ns(service) }, { kSecAttrAccount, ns(account) }, { kSecValueData, dataOf(secret) } });
    if (group)
        attributes->setObject(ns(group), kSecAttrAccessGroup);
    return SecItemAdd(attributes, nullptr);
}

// The value data of the one item of service and account ("" when none).
inline std::string passwordOf(std::string_view service, std::string_view account)
{
    Ref<NSObject> result;
    SecItemCopyMatching(genericPassword({ { kSecAttrService, ns(service) }, { kSecAttrAccount, ns(account) }, { kSecReturnData, yes() } }), &result);
    return bytesOf(result);
}

// Points the keychain at the test's container; the process is entitled to
// its own group and the shared one.
class KeychainTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_directory = Testing::applicationContainerPath() + "/Keychains";
        setenv("TRELLION_KEYCHAIN_DIR", m_directory.c_str(), 1);
        setenv("TRELLION_KEYCHAIN_ACCESS_GROUP", kAppGroup, 1);
        setenv("TRELLION_KEYCHAIN_ACCESS_GROUPS", kSharedGroup, 1);
    }
    void TearDown() override
    {
        unsetenv("TRELLION_KEYCHAIN_DIR");
        unsetenv("TRELLION_KEYCHAIN_ACCESS_GROUP");
        unsetenv("TRELLION_KEYCHAIN_ACCESS_GROUPS");
    }

    const std::string& directory() const { return m_directory; }

private:
    std::string m_directory;
};

}
