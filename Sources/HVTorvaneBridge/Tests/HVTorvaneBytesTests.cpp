// HVTorvaneBytesTests.cpp: buffer chains to NSData and back; the stack's
// byte strings to NSString and back.
#include <HVTorvaneBridge/HVTorvaneBytes.h>

#include <Foundation/NSData.h>
#include <Foundation/NSString.h>
#include <mossbank/io/IOBuf.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

std::unique_ptr<mossbank::IOBuf> bufferWith(const std::string& bytes, uint64_t headroom = 0)
{
    auto buffer = mossbank::IOBuf::create(headroom + bytes.size());
    buffer->append(headroom);
    buffer->trimStart(headroom);
    std::memcpy(buffer->writableTail(), bytes.data(), bytes.size());
    buffer->append(bytes.size());
    return buffer;
}

TEST(HVTorvaneBytes, ChainsBecomeDataWindowByWindowInOrder)
{
    const std::string large(5000, 'L');
    struct Case {
        const char* name;
        std::function<std::unique_ptr<mossbank::IOBuf>()> chain;
        std::string bytes;
    };
    const Case cases[] = {
        { "no chain", [] { return std::unique_ptr<mossbank::IOBuf>(); }, "" },
        { "one empty buffer", [] { return mossbank::IOBuf::create(16); }, "" },
        { "one buffer", [] { return bufferWith("hello"); }, "hello" },
        { "several, with empty ones and headroom", [] {
             auto chain = bufferWith("ab", 7);
             chain->appendChain(mossbank::IOBuf::create(0));
             chain->appendChain(bufferWith(std::string("c\0d", 3), 3));
             chain->appendChain(mossbank::IOBuf::create(32));
             chain->appendChain(bufferWith("ef"));
             return chain;
         },
            std::string("abc\0def", 7) },
        { "a window trimmed at both ends", [] {
             auto chain = bufferWith("xxpayloadyy");
             chain->trimStart(2);
             chain->trimEnd(2);
             return chain;
         },
            "payload" },
        { "larger than one combined block", [&] {
             auto chain = bufferWith(large.substr(0, 1500));
             chain->appendChain(bufferWith(large.substr(1500)));
             return chain;
         },
            large },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        std::unique_ptr<mossbank::IOBuf> chain = testCase.chain();
        size_t elements = chain ? chain->countChainElements() : 0;
        Ref<NSData> data = HVDataFromIOBuf(chain.get());
        ASSERT_TRUE(data);
        EXPECT_EQ(data->view(), testCase.bytes);
        if (chain) {
            EXPECT_EQ(chain->countChainElements(), elements);
            EXPECT_EQ(chain->chainDataLength(), testCase.bytes.size());
        }
    }
}

TEST(HVTorvaneBytes, DataBecomesOneUnchainedBufferOfExactlyItsBytes)
{
    std::string large(100000, '\0');
    std::mt19937 random(7);
    for (char& byte : large)
        byte = static_cast<char>(random());
    struct Case {
        const char* name;
        Ref<NSData> data;
        std::string bytes;
    };
    const Case cases[] = {
        { "nil", nullptr, "" },
        { "empty", NSData::data(), "" },
        { "bytes with NUL", make<NSData>("a\0b", 3), std::string("a\0b", 3) },
        { "large", make<NSData>(large.data(), large.size()), large },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        std::unique_ptr<mossbank::IOBuf> buffer = HVIOBufFromData(testCase.data);
        ASSERT_TRUE(buffer);
        EXPECT_FALSE(buffer->isChained());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer->data()), buffer->length()), testCase.bytes);
        EXPECT_FALSE(buffer->isShared());
        if (testCase.data && testCase.data->length()) {
            EXPECT_NE(static_cast<const void*>(buffer->data()), testCase.data->bytes());
        }
        EXPECT_TRUE(HVDataFromIOBuf(buffer.get())->isEqualToData(testCase.data ? testCase.data.get() : NSData::data().get()));
    }
}

TEST(HVTorvaneBytes, StringsKeepEveryByteAndEscapeIllFormedOnes)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::u16string characters;
    };
    const Case cases[] = {
        { "empty", "", u"" },
        { "ASCII", "GET /path?q=1", u"GET /path?q=1" },
        { "two-byte and four-byte characters", "caf\xC3\xA9 \xF0\x9F\x98\x80", u"caf\u00e9 \U0001F600" },
        { "NUL inside", std::string("a\0b", 3), std::u16string(u"a\0b", 3) },
        { "a Latin-1 header value", "caf\xE9", u"caf\xdce9" },
        { "stray continuation bytes", "\x80x\xBF", u"\xdc80x\xdcbf" },
        { "bytes never in UTF-8", "\xC0\xC1\xF5\xFF", u"\xdcc0\xdcc1\xdcf5\xdcff" },
        { "a sequence cut off at the end", "ok\xE2\x82", u"ok\xdce2\xdc82" },
        { "a sequence cut off by ASCII", "\xE2\x82z", u"\xdce2\xdc82z" },
        { "an overlong slash", "\xC0\xAF", u"\xdcc0\xdcaf" },
        { "an encoded surrogate", "\xED\xA0\x80", u"\xdced\xdca0\xdc80" },
        { "above U+10FFFF", "\xF4\x90\x80\x80", u"\xdcf4\xdc90\xdc80\xdc80" },
        { "the UTF-8 form of an escape is itself escaped", "\xED\xB2\x80", u"\xdced\xdcb2\xdc80" },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        Ref<NSString> string = HVStringFromStdString(testCase.bytes);
        ASSERT_TRUE(string);
        EXPECT_EQ(string->characters(), testCase.characters);
        EXPECT_EQ(HVStdStringFromString(string), testCase.bytes);
        // Well-formed text reads as the platform reads it.
        if (Ref<NSString> platform = NSString::stringWithUTF8String(std::string_view(testCase.bytes))) {
            EXPECT_TRUE(string->isEqualToString(platform));
        }
    }
}

TEST(HVTorvaneBytes, EveryByteStringSurvivesTheRoundTrip)
{
    auto check = [](const std::string& bytes) {
        if (HVStdStringFromString(HVStringFromStdString(bytes)) != bytes) {
            ADD_FAILURE() << "changed by the round trip: " << testing::PrintToString(bytes);
            return false;
        }
        return true;
    };
    for (int first = 0; first < 256; ++first) {
        for (int second = 0; second < 256; ++second) {
            if (!check({ static_cast<char>(first), static_cast<char>(second) }))
                return;
        }
    }
    // Longer strings, mostly of bytes at and above 0x80.
    std::mt19937 random(11);
    for (int i = 0; i < 100000; ++i) {
        std::string bytes(1 + random() % 8, '\0');
        for (char& byte : bytes)
            byte = static_cast<char>(random() % 4 ? 0x80 + random() % 0x80 : random() % 0x80);
        if (!check(bytes))
            return;
    }
}

TEST(HVTorvaneBytes, OtherLoneSurrogatesAreWrittenAsReplacementCharacters)
{
    struct Case {
        const char* name;
        std::u16string characters;
        std::string bytes;
    };
    const Case cases[] = {
        { "a lone lead surrogate", u"a\xd800z", "a\xEF\xBF\xBDz" },
        { "a lone trail surrogate below the escapes", u"\xdc41", "\xEF\xBF\xBD" },
        { "a lead surrogate before an escape forms a pair", u"\xd800\xdc80", "\xF0\x90\x82\x80" },
        { "escapes", u"\xdc80\xdcff", "\x80\xFF" },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(HVStdStringFromString(make<NSString>(testCase.characters)), testCase.bytes);
    }
    EXPECT_EQ(HVStdStringFromString(nullptr), "");
}

}
