// ValueDataTests.cpp: NSData and NSMutableData: ranges, descriptions,
// Base64 and files.
#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSError.h>

#include "StringsTestSupport.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace StringsTest;

namespace {

Ref<NSData> bytes(std::string_view text)
{
    return NSData::dataWithBytes(text.data(), static_cast<NSUInteger>(text.size()));
}

TEST(Data, DescriptionGroupsFourBytes)
{
    struct {
        std::string_view bytes;
        const char* description;
    } cases[] = {
        { "", "<>" },
        { "\x01", "<01>" },
        { "\x01\x02\xab\xcd\x0e", "<0102abcd 0e>" },
        { std::string_view("\x00\x01\x02\x03\x04\x05\x06\x07", 8), "<00010203 04050607>" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        EXPECT_EQ(str(bytes(c.bytes)->description()), c.description);
    }
}

TEST(Data, RangesAndEquality)
{
    Ref<NSData> data = bytes("hello world");
    EXPECT_EQ(data->subdataWithRange(NSMakeRange(6, 5))->view(), "world");
    EXPECT_EQ(data->subdataWithRange(NSMakeRange(11, 0))->length(), 0u);
    EXPECT_EQ(raisedName([&] { data->subdataWithRange(NSMakeRange(6, 6)); }), "NSRangeException");
    EXPECT_EQ(raisedName([&] { data->subdataWithRange(NSMakeRange(1, NSUIntegerMax)); }), "NSRangeException");
    char buffer[5] = {};
    data->getBytes(buffer, NSMakeRange(0, 5));
    EXPECT_EQ(std::string_view(buffer, 5), "hello");
    EXPECT_EQ(raisedName([&] { data->getBytes(buffer, NSMakeRange(10, 2)); }), "NSRangeException");

    EXPECT_EQ(data->rangeOfData(bytes("o"), NSDataSearchOptions {}, NSMakeRange(0, 11)), NSMakeRange(4, 1));
    EXPECT_EQ(data->rangeOfData(bytes("o"), NSDataSearchBackwards, NSMakeRange(0, 11)), NSMakeRange(7, 1));
    EXPECT_EQ(data->rangeOfData(bytes("world"), NSDataSearchAnchored, NSMakeRange(0, 11)).location, static_cast<NSUInteger>(NSNotFound));

    Ref<NSData> same = bytes("hello world");
    EXPECT_TRUE(data->isEqualToData(same));
    EXPECT_TRUE(data->isEqual(same));
    EXPECT_EQ(data->hash(), same->hash());
    EXPECT_FALSE(data->isEqual(bytes("hello")));
    Ref<NSMutableData> mutableCopy = data->mutableCopy();
    EXPECT_TRUE(mutableCopy->isEqual(data));
    EXPECT_EQ(mutableCopy->hash(), data->hash());
    EXPECT_EQ(data->copy().get(), data.get());
}

TEST(Data, Base64Encoding)
{
    struct {
        std::string_view bytes;
        const char* base64;
    } cases[] = {
        { "", "" },
        { "f", "Zg==" },
        { "fo", "Zm8=" },
        { "foo", "Zm9v" },
        { "foob", "Zm9vYg==" },
        { "foobar", "Zm9vYmFy" },
        { "\xff\xfe\xfd", "//79" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base64);
        EXPECT_EQ(str(bytes(c.bytes)->base64EncodedStringWithOptions()), c.base64);
        Ref<NSData> decoded = NSData::dataWithBase64EncodedString(ns(c.base64));
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->view(), c.bytes);
    }

    std::string all;
    for (int i = 0; i < 256; ++i)
        all.push_back(static_cast<char>(i));
    Ref<NSData> allBytes = bytes(all);
    EXPECT_TRUE(NSData::dataWithBase64EncodedString(allBytes->base64EncodedStringWithOptions())->isEqualToData(allBytes));

    // Line breaks: CR LF unless an ending is chosen, none after the last line.
    Ref<NSData> long100 = bytes(std::string(100, 'x'));
    std::string wrapped = str(long100->base64EncodedStringWithOptions(NSDataBase64Encoding64CharacterLineLength));
    ASSERT_EQ(wrapped.size(), 136u + 4u);
    EXPECT_EQ(wrapped.substr(64, 2), "\r\n");
    EXPECT_EQ(wrapped.substr(130, 2), "\r\n");
    std::string lineFeeds = str(long100->base64EncodedStringWithOptions(static_cast<NSDataBase64EncodingOptions>(NSDataBase64Encoding76CharacterLineLength | NSDataBase64EncodingEndLineWithLineFeed)));
    EXPECT_EQ(lineFeeds.find('\n'), 76u);
    EXPECT_EQ(lineFeeds.find('\r'), std::string::npos);
    EXPECT_EQ(lineFeeds.size(), 137u);
    EXPECT_TRUE(NSData::dataWithBase64EncodedString(ns(wrapped.c_str()), NSDataBase64DecodingIgnoreUnknownCharacters)->isEqualToData(long100));
}

TEST(Data, Base64DecodingRejectsBadInput)
{
    struct {
        const char* base64;
        NSDataBase64DecodingOptions options;
        const char* expected; // nullptr: nil
    } cases[] = {
        { "Zg", {}, nullptr }, // padding required
        { "Zm9", {}, nullptr },
        { "Z===", {}, nullptr },
        { "Zg=a", {}, nullptr },
        { "Zg==Zg==", {}, nullptr },
        { "Zm9v!", {}, nullptr },
        { "Zm9v!", NSDataBase64DecodingIgnoreUnknownCharacters, "foo" },
        { "Zm 9v", {}, nullptr },
        { "Zm 9v", NSDataBase64DecodingIgnoreUnknownCharacters, "foo" },
        { "Zm9v\r\nYmFy", NSDataBase64DecodingIgnoreUnknownCharacters, "foobar" },
        { "Zm9v\u00e9", NSDataBase64DecodingIgnoreUnknownCharacters, "foo" },
        { "Zm9v\u00e9", {}, nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base64);
        Ref<NSData> decoded = NSData::dataWithBase64EncodedString(ns(c.base64), c.options);
        if (!c.expected) {
            EXPECT_FALSE(decoded);
            continue;
        }
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->view(), c.expected);
    }
    Ref<NSData> fromData = NSData::dataWithBase64EncodedData(bytes("Zm9v"));
    ASSERT_TRUE(fromData);
    EXPECT_EQ(fromData->view(), "foo");
}

class DataFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/trellion-data-XXXXXX";
        ASSERT_TRUE(mkdtemp(pattern));
        m_directory = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_directory); }

    Ref<NSString> path(const char* name) const { return ns((m_directory + "/" + name).c_str()); }
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_directory))
            names.push_back(entry.path().filename());
        return names;
    }

    std::string m_directory;
};

TEST_F(DataFileTest, WritesAndReadsBack)
{
    Ref<NSData> data = bytes(std::string_view("line\0two", 8));
    for (bool atomically : { false, true }) {
        SCOPED_TRACE(atomically ? "atomic" : "direct");
        Ref<NSString> file = path("file.bin");
        ASSERT_TRUE(data->writeToFile(file, atomically));
        Ref<NSError> error = NSError::errorWithDomain(NSCocoaErrorDomain, 1, nullptr);
        Ref<NSData> read = NSData::dataWithContentsOfFile(file, NSDataReadingOptions {}, &error);
        ASSERT_TRUE(read);
        EXPECT_FALSE(error); // cleared on success
        EXPECT_TRUE(read->isEqualToData(data));
        // Nothing is left behind by the atomic write.
        EXPECT_EQ(entries(), std::vector<std::string> { "file.bin" });
    }
    // Overwriting replaces the whole content.
    ASSERT_TRUE(bytes("x")->writeToFile(path("file.bin"), true));
    EXPECT_EQ(NSData::dataWithContentsOfFile(path("file.bin"))->view(), "x");
}

TEST_F(DataFileTest, FailuresFillTheErrorSlot)
{
    Ref<NSError> error;
    EXPECT_FALSE(NSData::dataWithContentsOfFile(path("missing"), NSDataReadingOptions {}, &error));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->domain()->isEqualToString(NSCocoaErrorDomain));
    EXPECT_EQ(error->code(), NSFileReadNoSuchFileError);
    EXPECT_TRUE(error->userInfo()->objectForKey(NSFilePathErrorKey)->isEqual(path("missing")));
    EXPECT_FALSE(NSData::dataWithContentsOfFile(path("missing")));

    error = nullptr;
    EXPECT_FALSE(NSData::dataWithContentsOfFile(ns(m_directory.c_str()), NSDataReadingOptions {}, &error));
    EXPECT_TRUE(error);

    error = nullptr;
    EXPECT_FALSE(bytes("x")->writeToFile(path("no/such/dir"), NSDataWritingAtomic, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), NSFileNoSuchFileError);
    EXPECT_FALSE(bytes("x")->writeToFile(path("no/such/dir"), false));

    ASSERT_TRUE(bytes("x")->writeToFile(path("exists"), false));
    error = nullptr;
    EXPECT_FALSE(bytes("y")->writeToFile(path("exists"), NSDataWritingWithoutOverwriting, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), NSFileWriteFileExistsError);
    EXPECT_EQ(NSData::dataWithContentsOfFile(path("exists"))->view(), "x");

    // No path: an error without a path entry, not an exception.
    for (bool reading : { true, false }) {
        SCOPED_TRACE(reading ? "read" : "write");
        error = nullptr;
        EXPECT_FALSE(reading ? bool(NSData::dataWithContentsOfFile(nullptr, NSDataReadingOptions {}, &error))
                             : bytes("x")->writeToFile(nullptr, NSDataWritingAtomic, &error));
        ASSERT_TRUE(error);
        EXPECT_FALSE(error->userInfo()->objectForKey(NSFilePathErrorKey));
    }
}

// MARK: - NSMutableData

TEST(MutableData, Editing)
{
    Ref<NSMutableData> data = NSMutableData::dataWithBytes("abc", 3);
    data->appendBytes("de", 2);
    data->appendData(bytes("f"));
    EXPECT_EQ(data->view(), "abcdef");
    // Appending its own bytes.
    data->appendBytes(data->bytes(), data->length());
    data->appendData(data);
    EXPECT_EQ(data->view(), "abcdefabcdefabcdefabcdef");

    data->setLength(3);
    EXPECT_EQ(data->view(), "abc");
    data->setLength(5);
    EXPECT_EQ(data->view(), std::string_view("abc\0\0", 5));
    data->increaseLengthBy(1);
    EXPECT_EQ(data->length(), 6u);

    data->replaceBytesInRange(NSMakeRange(3, 3), "XYZ");
    EXPECT_EQ(data->view(), "abcXYZ");
    data->replaceBytesInRange(NSMakeRange(1, 4), "-", 1);
    EXPECT_EQ(data->view(), "a-Z");
    data->replaceBytesInRange(NSMakeRange(1, 0), "123", 3);
    EXPECT_EQ(data->view(), "a123-Z");
    // A range past the end grows the data; a location past it raises.
    data->replaceBytesInRange(NSMakeRange(5, 3), "end");
    EXPECT_EQ(data->view(), "a123-end");
    EXPECT_EQ(raisedName([&] { data->replaceBytesInRange(NSMakeRange(9, 1), "x"); }), "NSRangeException");
    data->resetBytesInRange(NSMakeRange(0, 2));
    EXPECT_EQ(data->view(), std::string_view("\0\0" "23-end", 8));
    EXPECT_EQ(raisedName([&] { data->resetBytesInRange(NSMakeRange(7, 2)); }), "NSRangeException");

    Ref<NSData> snapshot = data->copy();
    EXPECT_TRUE(snapshot->isMemberOfClass(NSData::classObject()));
    data->setData(bytes("new"));
    EXPECT_EQ(data->view(), "new");
    EXPECT_EQ(snapshot->length(), 8u);

    Ref<NSMutableData> zeros = NSMutableData::dataWithLength(4);
    EXPECT_EQ(zeros->view(), std::string_view("\0\0\0\0", 4));
    static_cast<uint8_t*>(zeros->mutableBytes())[1] = 7;
    EXPECT_EQ(str(zeros->description()), "<00070000>");
}

}
