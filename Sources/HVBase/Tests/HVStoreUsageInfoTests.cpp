#include <HVBase/HVStoreUsageInfo.h>

#include <Foundation/NSPathUtilities.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

uint64_t availableBytes(const std::string& path)
{
    struct statvfs volume;
    EXPECT_EQ(statvfs(path.c_str(), &volume), 0);
    return uint64_t(volume.f_bavail) * volume.f_frsize;
}

} // namespace

class HVStoreUsageInfoTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_directory = NSTemporaryDirectory()->utf8() + "store-usage-" + std::to_string(getpid());
        ::mkdir(m_directory.c_str(), 0700);
        m_file = m_directory + "/db.sqlite";
    }
    void TearDown() override
    {
        ::unlink(m_file.c_str());
        ::rmdir(m_directory.c_str());
    }
    Ref<NSURL> url(const std::string& path) { return NSURL::fileURLWithPath(NSString::stringWithUTF8String(path.c_str()).get()); }

    std::string m_directory;
    std::string m_file;
};

TEST_F(HVStoreUsageInfoTest, ReadsFileSizeAndVolumeSpace)
{
    FILE* file = std::fopen(m_file.c_str(), "w");
    ASSERT_TRUE(file);
    std::string bytes(3000, 'x');
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);

    Ref<HVStoreUsageInfo> info = HVStoreUsageInfo::storeUsageInfoWithDatabaseURL(url(m_file).get(), NSNumber::numberWithInt(7));
    ASSERT_TRUE(info->databaseSize());
    EXPECT_EQ(info->databaseSize()->unsignedLongLongValue(), 3000u);
    EXPECT_EQ(info->extendedSize()->intValue(), 7);
    ASSERT_TRUE(info->freeSize());
    // Other processes write to the same volume meanwhile.
    EXPECT_NEAR(double(info->freeSize()->unsignedLongLongValue()), double(availableBytes(m_directory)), 64.0 * 1024 * 1024);
}

TEST_F(HVStoreUsageInfoTest, MissingFileStillHasFreeSize)
{
    Ref<HVStoreUsageInfo> info = HVStoreUsageInfo::storeUsageInfoWithDatabaseURL(url(m_directory + "/none/missing.db").get());
    EXPECT_FALSE(info->databaseSize());
    EXPECT_FALSE(info->extendedSize());
    ASSERT_TRUE(info->freeSize());
    EXPECT_NE(info->freeSize()->unsignedLongLongValue(), UINT64_MAX);
    EXPECT_NEAR(double(info->freeSize()->unsignedLongLongValue()), double(availableBytes(m_directory)), 64.0 * 1024 * 1024);
}

TEST_F(HVStoreUsageInfoTest, DebugDescriptionUsesByteUnits)
{
    struct Case {
        long long extended;
        const char* text;
    } cases[] = {
        { 0, "0KB" },
        { 1536, "2KB" },
        { 1024LL * 1024 * 5, "5MB" },
        { 1024LL * 1024 * 1024 * 3, "3GB" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Ref<HVStoreUsageInfo> info = HVStoreUsageInfo::storeUsageInfoWithDatabaseURL(url(m_file).get(), NSNumber::numberWithLongLong(c.extended));
        std::string text = info->debugDescription()->utf8();
        char prefix[64];
        std::snprintf(prefix, sizeof prefix, "<HVStoreUsageInfo:%p databaseSize:0KB extendedSize:", static_cast<void*>(info.get()));
        EXPECT_EQ(text.rfind(prefix, 0), 0u) << text;
        EXPECT_NE(text.find(std::string("extendedSize:") + c.text + " freeSize:"), std::string::npos) << text;
        EXPECT_EQ(text.back(), '>');
    }
}
