// HVKeychainFixture.h: a keychain in the test's container, entitled to the
// shared access group, and small helpers.
#pragma once

#include <HVBase/HVKeychainServices.h>

#include <Foundation/NSBundle.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSError.h>
#include <Foundation/NSNumber.h>
#include <Security/Security.h>
#include <Testing/ApplicationContainer.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

template <class Base = testing::Test>
class HVKeychainTestBase : public Base {
protected:
    void SetUp() override
    {
        Base::SetUp();
        m_directory = Testing::applicationContainerPath() + "/Keychains";
        setenv("TRELLION_KEYCHAIN_DIR", m_directory.c_str(), 1);
        setenv("TRELLION_KEYCHAIN_ACCESS_GROUP", (HVAppTeamIdentifier->utf8() + ".com.trellion.app").c_str(), 1);
        setenv("TRELLION_KEYCHAIN_ACCESS_GROUPS", kSharedKeychainAccessGroup->UTF8String(), 1);
    }
    void TearDown() override
    {
        unsetenv("TRELLION_KEYCHAIN_DIR");
        unsetenv("TRELLION_KEYCHAIN_ACCESS_GROUP");
        unsetenv("TRELLION_KEYCHAIN_ACCESS_GROUPS");
        Base::TearDown();
    }

    const std::string& keychainDirectory() const { return m_directory; }

    // Every byte of every file under the keychain directory.
    std::string rawKeychainFiles() const
    {
        std::string contents;
        if (!std::filesystem::exists(m_directory))
            return contents;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_directory)) {
            if (!entry.is_regular_file())
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            contents.append(std::istreambuf_iterator<char>(in), {});
        }
        return contents;
    }

    // A bundle in the container whose identifier is the given one.
    static Ref<NSBundle> bundleWithIdentifier(const std::string& identifier)
    {
        std::string path = Testing::applicationContainerPath() + "/Bundles/" + identifier + ".app";
        std::filesystem::create_directories(path);
        std::ofstream(path + "/Info.plist") << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                               "<plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>"
                                            << identifier << "</string></dict></plist>\n";
        return NSBundle::bundleWithPath(NSString::stringWithUTF8String(path));
    }

    // The value data of the one entry of the service in the shared group.
    static std::string storedSecret(NSString* serviceID)
    {
        Ref<NSObject> result;
        Ref<NSDictionary> query = NSDictionary::dictionaryWithKeysAndObjects({
            { kSecClass, kSecClassGenericPassword },
            { kSecAttrAccessGroup, kSharedKeychainAccessGroup },
            { kSecAttrService, serviceID },
            { kSecReturnData, NSNumber::numberWithBool(true) },
        });
        SecItemCopyMatching(query, &result);
        auto* data = dyn_cast<NSData>(result.get());
        return data ? std::string(data->view()) : std::string();
    }

    static Ref<NSString> ns(const char* text) { return NSString::stringWithUTF8String(text); }

private:
    std::string m_directory;
};

using HVKeychainTest = HVKeychainTestBase<>;

// Domain, code and message of an error ("" / 0 for none).
struct HVErrorSummary {
    std::string domain;
    NSInteger code = 0;
    std::string message;
    std::string serviceID;
};

inline HVErrorSummary summaryOf(NSError* error)
{
    if (!error)
        return {};
    auto* message = dyn_cast<NSString>(error->userInfo() ? error->userInfo()->objectForKey(NSLocalizedDescriptionKey) : nullptr);
    auto* serviceID = dyn_cast<NSString>(error->userInfo() ? error->userInfo()->objectForKey(NSSTR("HVKeychainServiceIDErrorKey")) : nullptr);
    return { error->domain()->utf8(), error->code(), message ? message->utf8() : "", serviceID ? serviceID->utf8() : "" };
}
