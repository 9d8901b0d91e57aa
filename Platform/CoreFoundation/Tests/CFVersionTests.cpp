// CFVersionTests.cpp: the version number of a system version.
#include <CoreFoundation/CFBase.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

TEST(CFVersionTest, SystemVersionsMapToTheNewestReleaseNotAboveThem)
{
    struct Case {
        const char* systemVersion;
        double number;
    };
    const Case cases[] = {
        { "7.1", 847.24 },
        { "7.1.2", 847.24 },
        { "7.0", 847.20 },
        { "7", 847.20 },
        { "6.1", 793.00 },
        { "6.1.4", 793.00 },
        { "6.0", 793.00 },
        { "5.1.1", 690.10 },
        { "8.0", 1140.10 },
        { "8.4.1", 1145.15 },
        { "42.0", 1280.30 },
        { "1.0", 478.23 },
        { "", 478.23 },
        { "seven", 478.23 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.systemVersion);
        EXPECT_DOUBLE_EQ(CFCoreFoundationVersionNumberForSystemVersion(c.systemVersion), c.number);
    }
    EXPECT_DOUBLE_EQ(CFCoreFoundationVersionNumberForSystemVersion(nullptr), 478.23);
}

namespace {
std::string& reportedVersion()
{
    static std::string version = "7.1";
    return version;
}
}

TEST(CFVersionTest, TheNumberFollowsTheProvidersSystemVersion)
{
    CFSetSystemVersionProvider([](char* buffer, size_t size) { std::snprintf(buffer, size, "%s", reportedVersion().c_str()); });
    EXPECT_GT(kCFCoreFoundationVersionNumber, 793.0) << "7.1 is a newer system";
    reportedVersion() = "6.1";
    EXPECT_FALSE(kCFCoreFoundationVersionNumber > 793.0) << "6.1 is an older one";
    reportedVersion() = "7.0";
    EXPECT_DOUBLE_EQ(kCFCoreFoundationVersionNumber, kCFCoreFoundationVersionNumber_iOS_7_0);
    CFSetSystemVersionProvider(nullptr);
    EXPECT_DOUBLE_EQ(kCFCoreFoundationVersionNumber, kCFCoreFoundationVersionNumber_iOS_7_1) << "7.1 without a provider";
}
