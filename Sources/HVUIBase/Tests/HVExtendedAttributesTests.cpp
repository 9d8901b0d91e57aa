#include <HVUIBase/HVExtendedAttributes.h>

#include <Foundation/NSData.h>
#include <Testing/ApplicationContainer.h>
#include <Testing/Strings.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/xattr.h>
#include <vector>

class HVExtendedAttributesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_path = Testing::applicationContainerPath() + "/file";
        std::ofstream(m_path) << "contents";
    }
    Ref<NSString> path() const { return ns(m_path); }
    std::vector<uint8_t> rawValue(const char* name) const
    {
        std::vector<uint8_t> bytes(64);
        ssize_t size = getxattr(m_path.c_str(), (std::string("user.") + name).c_str(), bytes.data(), bytes.size());
        bytes.resize(size < 0 ? 0 : size_t(size));
        return bytes;
    }

    std::string m_path;
};

TEST_F(HVExtendedAttributesTest, IntegersAreTheirNativeBytes)
{
    ASSERT_TRUE(HVSetExtendedAttributeInt32(path(), NSSTR("hv-count"), 1));
    EXPECT_EQ(rawValue("hv-count"), (std::vector<uint8_t> { 1, 0, 0, 0 }));
    EXPECT_EQ(HVExtendedAttributeUInt32(path(), NSSTR("hv-count")), 1u);

    ASSERT_TRUE(HVSetExtendedAttributeUInt64(path(), NSSTR("hv-ds-size"), 0x0102030405060708ull));
    EXPECT_EQ(rawValue("hv-ds-size"), (std::vector<uint8_t> { 8, 7, 6, 5, 4, 3, 2, 1 }));
    EXPECT_EQ(HVExtendedAttributeUInt64(path(), NSSTR("hv-ds-size")), 0x0102030405060708ull);

    // A later write replaces the whole value; -1 reads back as all ones.
    ASSERT_TRUE(HVSetExtendedAttributeInt32(path(), NSSTR("hv-ds-size"), -1));
    EXPECT_EQ(HVExtendedAttributeUInt32(path(), NSSTR("hv-ds-size")), 0xffffffffu);
    // Fewer bytes than the width: nothing past the value is read.
    EXPECT_EQ(HVExtendedAttributeUInt64(path(), NSSTR("hv-ds-size")), 0u);
}

TEST_F(HVExtendedAttributesTest, FailuresAnswerNothing)
{
    Ref<NSString> missingFile = ns(m_path + ".missing");
    EXPECT_EQ(HVExtendedAttributeUInt32(path(), NSSTR("absent")), 0u);
    EXPECT_FALSE(HVExtendedAttributeData(path(), NSSTR("absent")));
    EXPECT_FALSE(HVSetExtendedAttributeInt32(missingFile.get(), NSSTR("hv-count"), 1));
    EXPECT_EQ(HVExtendedAttributeUInt64(missingFile.get(), NSSTR("hv-count")), 0u);

    const uint8_t byte = 7;
    EXPECT_FALSE(HVSetExtendedAttributeBytes(path(), NSSTR("empty"), &byte, 0));
    EXPECT_TRUE(rawValue("empty").empty());
    EXPECT_FALSE(HVSetExtendedAttributeBytes(path(), NSSTR("null"), nullptr, 4));

    // A read of another length than the value's fails.
    ASSERT_TRUE(HVSetExtendedAttributeInt32(path(), NSSTR("hv-count"), 5));
    uint64_t wide = 0;
    EXPECT_FALSE(HVGetExtendedAttributeBytes(path(), NSSTR("hv-count"), &wide, sizeof wide));
    uint32_t exact = 0;
    EXPECT_TRUE(HVGetExtendedAttributeBytes(path(), NSSTR("hv-count"), &exact, sizeof exact));
    EXPECT_EQ(exact, 5u);
}

TEST_F(HVExtendedAttributesTest, DataRoundTripsOnDirectories)
{
    Ref<NSString> directory = ns(Testing::applicationContainerPath());
    Ref<NSData> data = NSData::dataWithBytes("\x00\x01\x02", 3);
    ASSERT_TRUE(HVSetExtendedAttributeData(directory.get(), NSSTR("hv-blob"), data.get()));
    Ref<NSData> read = HVExtendedAttributeData(directory.get(), NSSTR("hv-blob"));
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->isEqual(data.get()));
}
