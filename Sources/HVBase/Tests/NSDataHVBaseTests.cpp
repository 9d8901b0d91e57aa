#include <HVBase/NSData+HVBase.h>

#include <Foundation/NSString.h>

#include <gtest/gtest.h>

#include <zlib.h>

#include <string>

static Ref<NSData> dataOf(std::string_view bytes)
{
    return NSData::dataWithBytes(bytes.data(), static_cast<NSUInteger>(bytes.size()));
}

static std::string repeated(size_t count)
{
    std::string text;
    for (size_t i = 0; i < count; ++i)
        text += "line " + std::to_string(i % 97) + "\n";
    return text;
}

TEST(NSDataHVBase, GzipRoundTrip)
{
    for (std::string input : { std::string(), std::string("a"), repeated(20000) }) {
        SCOPED_TRACE(input.size());
        Ref<NSData> compressed = hv::newDataByCompressingWithGZIP(dataOf(input));
        ASSERT_TRUE(compressed);
        const uint8_t magic[] = { 0x1F, 0x8B };
        EXPECT_TRUE(hv::isBeginWithBytes(compressed, magic, 2));
        Ref<NSData> restored = hv::newDataByDecompressingWithGZIP(compressed);
        ASSERT_TRUE(restored);
        EXPECT_EQ(std::string(restored->view()), input);
    }
}

TEST(NSDataHVBase, GzipDecompressionAcceptsZlibAndIgnoresTrailingBytes)
{
    std::string input = repeated(3000);
    Ref<NSData> zlibData = hv::newDataByCompressingWithZlib(dataOf(input));
    ASSERT_TRUE(zlibData);
    Ref<NSData> restored = hv::newDataByDecompressingWithGZIP(zlibData);
    ASSERT_TRUE(restored);
    EXPECT_EQ(std::string(restored->view()), input);

    Ref<NSData> gzip = hv::newDataByCompressingWithGZIP(dataOf("hello"));
    std::string withTrailer = std::string(gzip->view()) + "garbage";
    EXPECT_EQ(std::string(hv::newDataByDecompressingWithGZIP(dataOf(withTrailer))->view()), "hello");

    Ref<NSData> empty = NSData::data();
    EXPECT_EQ(hv::newDataByDecompressingWithGZIP(empty).get(), empty.get());
}

TEST(NSDataHVBase, DamagedInputGivesNil)
{
    std::string input = repeated(2000);
    std::string gzip(hv::newDataByCompressingWithGZIP(dataOf(input))->view());
    std::string zlib(hv::newDataByCompressingWithZlib(dataOf(input))->view());
    for (size_t cut : { size_t(1), size_t(10), gzip.size() / 2, gzip.size() - 1 }) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(hv::newDataByDecompressingWithGZIP(dataOf(gzip.substr(0, cut))), nullptr);
    }
    for (size_t cut : { size_t(1), zlib.size() / 2, zlib.size() - 1 }) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(hv::newDataByDecompressingWithZlib(dataOf(zlib.substr(0, cut))), nullptr);
    }
    EXPECT_EQ(hv::newDataByDecompressingWithZlib(dataOf(gzip)), nullptr);
    EXPECT_EQ(hv::newDataByDecompressingWithZlib(NSData::data()), nullptr);
    EXPECT_EQ(hv::newDataByDecompressingWithGZIP(dataOf("not compressed at all")), nullptr);
}

TEST(NSDataHVBase, ZlibRoundTripGrowsItsBuffer)
{
    // Highly compressible input needs many doublings of the 2n buffer.
    std::string input(1 << 20, 'z');
    Ref<NSData> compressed = hv::newDataByCompressingWithZlib(dataOf(input));
    ASSERT_TRUE(compressed);
    EXPECT_LT(compressed->length(), 2000u);
    Ref<NSData> restored = hv::newDataByDecompressingWithZlib(compressed);
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->length(), input.size());
    EXPECT_EQ(std::string(restored->view()), input);

    // The output is a standard zlib stream.
    std::string out(input.size(), '\0');
    uLongf outLength = static_cast<uLongf>(out.size());
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &outLength, static_cast<const Bytef*>(compressed->bytes()), compressed->length()), Z_OK);
    EXPECT_EQ(outLength, input.size());
}

TEST(NSDataHVBase, HexAndSignatures)
{
    EXPECT_EQ(hv::hexStringValue(dataOf(std::string("\x00\xAB\xFF", 3)))->utf8(), "00abff");
    EXPECT_EQ(hv::hexStringValue(NSData::data())->utf8(), "");
    EXPECT_EQ(hv::hexStringValue(nullptr), nullptr);

    struct Case {
        std::string bytes;
        bool jpeg;
        bool png;
    } cases[] = {
        { std::string("\xFF\xD8\xFF\xE0....\xFF\xD9"), true, false },
        { std::string("\xFF\xD8\xFF\xD9"), true, false },
        { std::string("\xFF\xD8"), false, false },
        { std::string("\xFF\xD8\xFF\xE0....\xFF\xD8"), false, false },
        { std::string("\x89PNG\r\n\x1A\n...."), false, true },
        { std::string("\x89PNG\r\n\x1A"), false, false },
        { std::string(), false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.size());
        EXPECT_EQ(hv::isJPEG(dataOf(c.bytes)), c.jpeg);
        EXPECT_EQ(hv::isPNG(dataOf(c.bytes)), c.png);
    }
    EXPECT_FALSE(hv::isEndWithBytes(dataOf("ab"), "xab", 3));
    EXPECT_TRUE(hv::isEndWithBytes(dataOf("xab"), "ab", 2));
    EXPECT_TRUE(hv::isBeginWithBytes(dataOf("ab"), "", 0));
}

TEST(NSDataHVBase, AppendStringAsUTF8)
{
    Ref<NSMutableData> data = NSMutableData::data();
    hv::appendStringAsUTF8Data(data, NSString::stringWithUTF8String("a€"));
    hv::appendStringAsUTF8Data(data, nullptr);
    EXPECT_EQ(std::string(data->view()), "a\xE2\x82\xAC");
}
