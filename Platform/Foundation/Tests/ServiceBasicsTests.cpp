// Errors, UUIDs, the process, the standard directories and locales.
#include "ServiceTestSupport.h"

#include <Foundation/NSDictionary.h>
#include <Foundation/NSError.h>
#include <Foundation/NSException.h>
#include <Foundation/NSNotificationCenter.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSPathUtilities.h>
#include <Foundation/NSProcessInfo.h>
#include <Foundation/NSUUID.h>
#include <Testing/ApplicationContainer.h>

#include <set>
#include <sys/stat.h>
#include <unistd.h>

using namespace ServiceTests;

namespace {

bool isDirectory(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}

// MARK: - NSError

TEST(ServiceError, LocalizedDescriptionFallsBackToReasonThenDomainAndCode)
{
    struct Case {
        NSString* domain;
        NSInteger code;
        const char* description;
        const char* reason;
        const char* expected;
    } cases[] = {
        { NSCocoaErrorDomain, 260, "Custom text", "ignored", "Custom text" },
        { NSCocoaErrorDomain, 260, nullptr, "It is gone.", "The operation couldn’t be completed. It is gone." },
        { NSCocoaErrorDomain, 260, nullptr, nullptr, "The operation couldn’t be completed. (Cocoa error 260.)" },
        { NSURLErrorDomain, NSURLErrorTimedOut, nullptr, nullptr, "The operation couldn’t be completed. (NSURLErrorDomain error -1001.)" },
        { NSSTR("HVErrorDomain"), 7, nullptr, nullptr, "The operation couldn’t be completed. (HVErrorDomain error 7.)" },
        { NSOSStatusErrorDomain, -25300, nullptr, nullptr, "The operation couldn’t be completed. (OSStatus error -25300.)" },
        { NSPOSIXErrorDomain, 2, nullptr, nullptr, "The operation couldn’t be completed. No such file or directory" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        Ref<NSMutableDictionary> userInfo = make<NSMutableDictionary>();
        if (c.description)
            userInfo->setObject(ns(c.description), NSLocalizedDescriptionKey);
        if (c.reason)
            userInfo->setObject(ns(c.reason), NSLocalizedFailureReasonErrorKey);
        Ref<NSError> error = NSError::errorWithDomain(c.domain, c.code, userInfo);
        EXPECT_EQ(str(error->localizedDescription()), c.expected);
        EXPECT_EQ(str(error->localizedFailureReason()), c.reason ? c.reason : "<nil>");
    }
}

TEST(ServiceError, KeepsACopyOfTheUserInfoAndDescribesIt)
{
    Ref<NSError> underlying = NSError::errorWithDomain(NSPOSIXErrorDomain, 13, nullptr);
    Ref<NSMutableDictionary> userInfo = make<NSMutableDictionary>();
    userInfo->setObject(underlying, NSUnderlyingErrorKey);
    userInfo->setObject(NSSTR("/a/b"), NSFilePathErrorKey);
    Ref<NSError> error = NSError::errorWithDomain(NSCocoaErrorDomain, NSFileReadNoPermissionError, userInfo);
    userInfo->removeAllObjects();

    EXPECT_EQ(error->userInfo()->objectForKey(NSUnderlyingErrorKey), underlying.get());
    EXPECT_EQ(error->code(), 257);
    std::string description = str(error->description());
    EXPECT_EQ(description.rfind("Error Domain=NSCocoaErrorDomain Code=257 \"The operation couldn’t be completed. (Cocoa error 257.)\" UserInfo=0x", 0), 0u) << description;
    EXPECT_NE(description.find("NSFilePath=/a/b"), std::string::npos) << description;
    EXPECT_NE(description.find("NSUnderlyingError=Error Domain=NSPOSIXErrorDomain Code=13"), std::string::npos) << description;

    Ref<NSError> bare = NSError::errorWithDomain(NSURLErrorDomain, NSURLErrorCancelled, nullptr);
    ASSERT_TRUE(bare->userInfo());
    EXPECT_EQ(bare->userInfo()->count(), 0u);
    EXPECT_EQ(str(bare->description()), "Error Domain=NSURLErrorDomain Code=-999 \"The operation couldn’t be completed. (NSURLErrorDomain error -999.)\"");
}

TEST(ServiceError, NilDomainRaises)
{
    try {
        NSError::errorWithDomain(nullptr, 1, nullptr);
        FAIL() << "no exception";
    } catch (const ObjCException& e) {
        EXPECT_TRUE(e.exception()->name()->isEqualToString(NSInvalidArgumentException));
    }
}

// MARK: - NSUUID

TEST(ServiceUUID, ParsesTheCanonicalFormOnly)
{
    struct Case {
        const char* text;
        const char* expected; // nullptr: rejected
    } cases[] = {
        { "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "E621E1F8-C36C-495A-93FC-0C247A3E6E5F" },
        { "e621e1f8-c36c-495a-93fc-0c247a3e6e5f", "E621E1F8-C36C-495A-93FC-0C247A3E6E5F" },
        { "00000000-0000-0000-0000-000000000000", "00000000-0000-0000-0000-000000000000" },
        { "E621E1F8C36C495A93FC0C247A3E6E5F", nullptr },
        { "{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}", nullptr },
        { "E621E1F8-C36C-495A-93FC-0C247A3E6E5", nullptr },
        { "E621E1F8-C36C-495A-93FC-0C247A3E6E5FF", nullptr },
        { "E621E1F8-C36C-495A-93FC0-C247A3E6E5F", nullptr },
        { "G621E1F8-C36C-495A-93FC-0C247A3E6E5F", nullptr },
        { "E621E1F8 C36C 495A 93FC 0C247A3E6E5F", nullptr },
        { "", nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Ref<NSUUID> uuid = NSUUID::createWithUUIDString(ns(c.text));
        if (!c.expected) {
            EXPECT_FALSE(uuid);
            continue;
        }
        ASSERT_TRUE(uuid);
        EXPECT_EQ(str(uuid->UUIDString()), c.expected);
    }
    EXPECT_FALSE(NSUUID::createWithUUIDString(nullptr));
}

TEST(ServiceUUID, RandomUUIDsAreVersionFourAndCompareByValue)
{
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        Ref<NSUUID> uuid = NSUUID::UUID();
        uuid_t bytes;
        uuid->getUUIDBytes(bytes);
        EXPECT_EQ(bytes[6] >> 4, 4);
        EXPECT_EQ(bytes[8] & 0xc0, 0x80);
        std::string text = str(uuid->UUIDString());
        EXPECT_TRUE(seen.insert(text).second) << text;

        Ref<NSUUID> parsed = NSUUID::createWithUUIDString(uuid->UUIDString());
        Ref<NSUUID> fromBytes = NSUUID::createWithUUIDBytes(bytes);
        EXPECT_TRUE(parsed->isEqual(uuid));
        EXPECT_TRUE(fromBytes->isEqual(uuid));
        EXPECT_EQ(parsed->hash(), uuid->hash());
    }
    EXPECT_FALSE(NSUUID::UUID()->isEqual(NSUUID::UUID()));
    EXPECT_FALSE(NSUUID::UUID()->isEqual(NSSTR("E621E1F8-C36C-495A-93FC-0C247A3E6E5F")));
}

// MARK: - NSProcessInfo

TEST(ServiceProcessInfo, DescribesThisProcess)
{
    NSProcessInfo* info = NSProcessInfo::processInfo();
    EXPECT_EQ(info->processIdentifier(), getpid());
    Ref<NSArray> arguments = info->arguments();
    ASSERT_GE(arguments->count(), 1u);
    std::string executable = str(dyn_cast<NSString>(arguments->objectAtIndex(0)));
    std::string name = str(info->processName());
    EXPECT_FALSE(name.empty());
    EXPECT_TRUE(executable.ends_with(name)) << executable << " / " << name;

    ScopedEnvironment environment;
    environment.set("TRELLION_SERVICE_TEST_VALUE", "héllo");
    EXPECT_EQ(str(dyn_cast<NSString>(info->environment()->objectForKey(NSSTR("TRELLION_SERVICE_TEST_VALUE")))), "héllo");

    EXPECT_GE(info->processorCount(), info->activeProcessorCount());
    EXPECT_GE(info->activeProcessorCount(), 1u);
    EXPECT_GT(info->physicalMemory(), 0ull);
    EXPECT_FALSE(str(info->hostName()).empty());
    EXPECT_EQ(str(info->operatingSystemVersionString()).rfind("Version ", 0), 0u);
    NSTimeInterval before = info->systemUptime();
    usleep(2000);
    EXPECT_GT(info->systemUptime(), before);
}

TEST(ServiceProcessInfo, GloballyUniqueStringsDiffer)
{
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i)
        EXPECT_TRUE(seen.insert(str(NSProcessInfo::processInfo()->globallyUniqueString())).second);
    std::string sample = *seen.begin();
    EXPECT_NE(sample.find("-" + std::to_string(getpid()) + "-"), std::string::npos) << sample;
}

// MARK: - Standard directories

TEST(ServicePaths, DirectoriesLiveInTheContainer)
{
    std::string container = Testing::applicationContainerPath();
    ASSERT_FALSE(container.empty());
    struct Case {
        NSSearchPathDirectory directory;
        const char* subpath;
    } cases[] = {
        { NSDocumentDirectory, "/Documents" },
        { NSCachesDirectory, "/Library/Caches" },
        { NSLibraryDirectory, "/Library" },
        { NSApplicationSupportDirectory, "/Library/Application Support" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subpath);
        EXPECT_EQ(stdStrings(NSSearchPathForDirectoriesInDomains(c.directory, NSUserDomainMask, true)), std::vector<std::string> { container + c.subpath });
        EXPECT_EQ(stdStrings(NSSearchPathForDirectoriesInDomains(c.directory, NSUserDomainMask, false)), std::vector<std::string> { std::string("~") + c.subpath });
        EXPECT_EQ(NSSearchPathForDirectoriesInDomains(c.directory, NSLocalDomainMask | NSSystemDomainMask, true)->count(), 0u);
    }
    EXPECT_EQ(str(NSHomeDirectory()), container);
    EXPECT_EQ(str(NSTemporaryDirectory()), container + "/tmp/");
    for (const char* subdirectory : { "/Documents", "/Library/Caches", "/Library/Preferences", "/tmp" })
        EXPECT_TRUE(isDirectory(container + subdirectory)) << subdirectory;
}

TEST(ServicePaths, TheContainerIsReadEachTime)
{
    std::string other = Testing::applicationContainerPath() + "/other";
    {
        ScopedEnvironment environment;
        environment.set("TRELLION_CONTAINER", other.c_str());
        EXPECT_EQ(str(NSHomeDirectory()), other);
        EXPECT_TRUE(isDirectory(other + "/Documents"));
    }
    {
        ScopedEnvironment environment;
        environment.set("TRELLION_CONTAINER", nullptr);
        environment.set("XDG_DATA_HOME", "/nonexistent-data-home");
        EXPECT_EQ(stdStrings(NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, false)), std::vector<std::string> { "~/Documents" });
    }
    EXPECT_EQ(str(NSHomeDirectory()), Testing::applicationContainerPath());
}

// MARK: - NSLocale

TEST(ServiceLocale, CanonicalIdentifiers)
{
    struct Case {
        const char* input;
        const char* locale;
        const char* language;
    } cases[] = {
        { "en-US", "en_US", "en-US" },
        { "EN_us", "en_US", "en-US" },
        { "zh-hans-cn", "zh_Hans_CN", "zh-Hans-CN" },
        { "zh_Hant", "zh_Hant", "zh-Hant" },
        { "de_DE.UTF-8", "de_DE", "de-DE" },
        { "es-419", "es_419", "es-419" },
        { "English", "en", "en" },
        { "fr", "fr", "fr" },
        { "de_DE@collation=phonebook", "de_DE@collation=phonebook", "de-DE" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(str(NSLocale::canonicalLocaleIdentifierFromString(ns(c.input))), c.locale);
        EXPECT_EQ(str(NSLocale::canonicalLanguageIdentifierFromString(ns(c.input))), c.language);
    }
    EXPECT_EQ(str(NSLocale::localeWithLocaleIdentifier(NSSTR("pt-br"))->localeIdentifier()), "pt_BR");
}

TEST(ServiceLocale, ComponentsAndConventions)
{
    struct Case {
        const char* identifier;
        NSString* key;
        const char* expected;
    } cases[] = {
        { "en_US", NSLocaleLanguageCode, "en" },
        { "en_US", NSLocaleCountryCode, "US" },
        { "en_US", NSLocaleScriptCode, "<nil>" },
        { "zh_Hans_CN", NSLocaleScriptCode, "Hans" },
        { "en_US", NSLocaleDecimalSeparator, "." },
        { "de_DE", NSLocaleDecimalSeparator, "," },
        { "de_DE", NSLocaleGroupingSeparator, "." },
        { "en_US", NSLocaleCurrencyCode, "USD" },
        { "fr_FR", NSLocaleCurrencyCode, "EUR" },
        { "fr", NSLocaleCurrencyCode, "<nil>" },
        { "en_GB", NSLocaleCurrencySymbol, "£" },
        { "en_US", NSLocaleMeasurementSystem, "U.S." },
        { "fr_FR", NSLocaleMeasurementSystem, "Metric" },
        { "en_US", NSLocaleQuotationBeginDelimiterKey, "“" },
        { "de_DE", NSLocaleQuotationBeginDelimiterKey, "„" },
        { "de_DE@collation=phonebook", NSLocaleCollationIdentifier, "phonebook" },
        { "en_US", NSLocaleIdentifier, "en_US" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.identifier) + " " + str(c.key));
        Ref<NSObject> value = NSLocale::localeWithLocaleIdentifier(ns(c.identifier))->objectForKey(c.key);
        EXPECT_EQ(str(dyn_cast<NSString>(value.get())), c.expected);
    }
    auto usesMetric = [](const char* identifier) {
        Ref<NSObject> value = NSLocale::localeWithLocaleIdentifier(ns(identifier))->objectForKey(NSLocaleUsesMetricSystem);
        auto* number = dyn_cast<NSNumber>(value.get());
        return number && number->boolValue();
    };
    EXPECT_FALSE(usesMetric("en_US"));
    EXPECT_TRUE(usesMetric("de_DE"));
}

TEST(ServiceLocale, DisplayNamesInTheLocalesLanguage)
{
    Ref<NSLocale> english = NSLocale::localeWithLocaleIdentifier(NSSTR("en_US"));
    Ref<NSLocale> french = NSLocale::localeWithLocaleIdentifier(NSSTR("fr_FR"));
    EXPECT_EQ(str(english->displayNameForKey(NSLocaleIdentifier, NSSTR("fr_FR"))), "French (France)");
    EXPECT_EQ(str(english->displayNameForKey(NSLocaleLanguageCode, NSSTR("de"))), "German");
    EXPECT_EQ(str(french->displayNameForKey(NSLocaleLanguageCode, NSSTR("de"))), "allemand");
    EXPECT_EQ(str(english->displayNameForKey(NSLocaleCountryCode, NSSTR("JP"))), "Japan");
    EXPECT_EQ(str(english->displayNameForKey(NSLocaleCurrencyCode, NSSTR("EUR"))), "Euro");
    EXPECT_FALSE(english->displayNameForKey(NSLocaleCountryCode, NSSTR("QQ")));
    EXPECT_FALSE(english->displayNameForKey(NSLocaleLanguageCode, nullptr));
}

TEST(ServiceLocale, CurrentLocaleAndPreferredLanguagesFollowTheEnvironment)
{
    ScopedLocaleOverrides overrides;
    ScopedEnvironment environment;
    environment.set("LANGUAGE", nullptr);
    environment.set("LC_MESSAGES", nullptr);
    struct Case {
        const char* lcAll;
        const char* lang;
        const char* locale;
        std::vector<std::string> languages;
    } cases[] = {
        { nullptr, "de_DE.UTF-8", "de_DE", { "de-DE" } },
        { "fr_CA.UTF-8", "de_DE.UTF-8", "fr_CA", { "fr-CA" } },
        { nullptr, "C.UTF-8", "en_US", { "en" } },
        { nullptr, nullptr, "en_US", { "en" } },
        { "POSIX", nullptr, "en_US", { "en" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lcAll ? c.lcAll : "-") + " " + (c.lang ? c.lang : "-"));
        environment.set("LC_ALL", c.lcAll);
        environment.set("LANG", c.lang);
        EXPECT_EQ(str(NSLocale::currentLocale()->localeIdentifier()), c.locale);
        EXPECT_EQ(stdStrings(NSLocale::preferredLanguages()), c.languages);
    }
    environment.set("LC_ALL", nullptr);
    environment.set("LANG", "de_DE.UTF-8");
    environment.set("LANGUAGE", "pt_BR:en");
    EXPECT_EQ(stdStrings(NSLocale::preferredLanguages()), (std::vector<std::string> { "pt-BR", "en", "de-DE" }));

    NSLocale::setPreferredLanguagesOverride(strings({ "ja", "en" }));
    EXPECT_EQ(stdStrings(NSLocale::preferredLanguages()), (std::vector<std::string> { "ja", "en" }));
}

TEST(ServiceLocale, OverrideMovesTheAutoupdatingLocaleAndPostsAChange)
{
    ScopedLocaleOverrides overrides;
    int changes = 0;
    Ref<NSObject> token = NSNotificationCenter::defaultCenter()->addObserverForName(NSCurrentLocaleDidChangeNotification, nullptr, nullptr, [&](NSNotification*) { ++changes; });
    Ref<NSLocale> autoupdating = NSLocale::autoupdatingCurrentLocale();

    NSLocale::setCurrentLocaleIdentifierOverride(NSSTR("de-DE"));
    EXPECT_EQ(str(NSLocale::currentLocale()->localeIdentifier()), "de_DE");
    EXPECT_EQ(str(autoupdating->localeIdentifier()), "de_DE");
    EXPECT_EQ(str(dyn_cast<NSString>(autoupdating->objectForKey(NSLocaleDecimalSeparator).get())), ",");
    EXPECT_EQ(changes, 1);
    NSLocale::setCurrentLocaleIdentifierOverride(NSSTR("de_DE"));
    EXPECT_EQ(changes, 1);

    NSLocale::setCurrentLocaleIdentifierOverride(NSSTR("en_GB"));
    EXPECT_EQ(str(autoupdating->localeIdentifier()), "en_GB");
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(autoupdating->isEqual(NSLocale::localeWithLocaleIdentifier(NSSTR("en_GB"))));
    NSNotificationCenter::defaultCenter()->removeObserver(token);
}
