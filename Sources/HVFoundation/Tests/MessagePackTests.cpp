#include <HVFoundation/MessagePack.h>

#include <HVBaseTestSupport/SoftAssertCapture.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSDate.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSMutableString.h>
#include <Foundation/NSNull.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSOrderedSet.h>
#include <Foundation/NSSet.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes result;
    for (const Bytes& part : parts)
        result.insert(result.end(), part.begin(), part.end());
    return result;
}

Bytes repeat(const Bytes& part, size_t count)
{
    Bytes result;
    for (size_t i = 0; i < count; ++i)
        result.insert(result.end(), part.begin(), part.end());
    return result;
}

Bytes pack(const NSObject* object)
{
    Bytes bytes;
    MessagePackPacker packer = MessagePackVectorPacker(&bytes);
    MessagePackPackObject(&packer, object);
    return bytes;
}

std::string hex(const Bytes& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
        text += ' ';
    }
    return text;
}

// Unpacks from a buffer of exactly the input's size, so that ASan sees any
// read past the end.
struct Unpacked {
    MessagePackUnpackResult result;
    Ref<NSObject> object;
    size_t consumed;
};

Unpacked unpack(const Bytes& bytes)
{
    auto buffer = std::make_unique<uint8_t[]>(bytes.size());
    if (!bytes.empty())
        std::memcpy(buffer.get(), bytes.data(), bytes.size());
    MessagePackUnpacked unpacked;
    size_t consumed = 0;
    MessagePackUnpackResult result = MessagePackUnpack(buffer.get(), bytes.size(), &unpacked, &consumed);
    Ref<NSObject> object;
    if (result == MessagePackUnpackResult::Success) {
        MessagePackParseState state;
        MessagePackStringCacheInit(&state);
        object = MessagePackCreateObject(&state, unpacked.root());
        MessagePackStringCacheDestroy(&state);
    }
    return { result, object, consumed };
}

Ref<NSArray> numbers(int count)
{
    Ref<NSMutableArray> array = NSMutableArray::array();
    for (int i = 0; i < count; ++i)
        array->addObject(NSNumber::numberWithInt(i % 100).get());
    return array;
}

Bytes packedNumbers(int count)
{
    Bytes bytes;
    for (int i = 0; i < count; ++i)
        bytes.push_back(static_cast<uint8_t>(i % 100));
    return bytes;
}

Ref<NSDictionary> letterMap(int count)
{
    Ref<NSMutableDictionary> dictionary = NSMutableDictionary::dictionary();
    for (int i = 0; i < count; ++i)
        dictionary->setObject(NSNumber::numberWithInt(i).get(), NSString::stringWithFormat("k%02d", i).get());
    return dictionary;
}

Bytes packedLetterMap(int count)
{
    Bytes bytes;
    for (int i = 0; i < count; ++i)
        bytes.insert(bytes.end(), { 0xa4, 0x01, 'k', static_cast<uint8_t>('0' + i / 10), static_cast<uint8_t>('0' + i % 10), static_cast<uint8_t>(i) });
    return bytes;
}

class SelfPacking : public NSObject, public MessagePackSelfPacking {
    OBJC_CLASS(SelfPacking, NSObject, MessagePackSelfPacking)
public:
    void msgpack(MessagePackPacker* packer) const override { MessagePackPackUnsigned(packer, 300); }
};

} // namespace

OBJC_REGISTER_CLASS(SelfPacking)

TEST(MessagePackTest, WritesEachFormWithItsShortestHeader)
{
    std::string s31(30, 'x');
    std::string s32(31, 'x');
    std::string s65535(65534, 'y');
    std::string s65536(65535, 'y');
    struct Case {
        const char* name;
        Ref<NSObject> object;
        Bytes expected;
    } cases[] = {
        { "0", NSNumber::numberWithInt(0), { 0x00 } },
        { "127", NSNumber::numberWithInt(127), { 0x7f } },
        { "128", NSNumber::numberWithInt(128), { 0xcc, 0x80 } },
        { "255", NSNumber::numberWithUnsignedChar(255), { 0xcc, 0xff } },
        { "256", NSNumber::numberWithInt(256), { 0xcd, 0x01, 0x00 } },
        { "65535", NSNumber::numberWithInt(65535), { 0xcd, 0xff, 0xff } },
        { "65536", NSNumber::numberWithInt(65536), { 0xce, 0x00, 0x01, 0x00, 0x00 } },
        { "2^32", NSNumber::numberWithLongLong(1LL << 32), { 0xcf, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00 } },
        { "ULLONG_MAX", NSNumber::numberWithUnsignedLongLong(ULLONG_MAX), { 0xcf, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff } },
        { "-1", NSNumber::numberWithInt(-1), { 0xff } },
        { "-32", NSNumber::numberWithInt(-32), { 0xe0 } },
        { "-33", NSNumber::numberWithInt(-33), { 0xd0, 0xdf } },
        { "-128", NSNumber::numberWithInt(-128), { 0xd0, 0x80 } },
        { "-129", NSNumber::numberWithInt(-129), { 0xd1, 0xff, 0x7f } },
        { "-32768", NSNumber::numberWithShort(-32768), { 0xd1, 0x80, 0x00 } },
        { "-32769", NSNumber::numberWithInt(-32769), { 0xd2, 0xff, 0xff, 0x7f, 0xff } },
        { "INT32_MIN", NSNumber::numberWithInt(INT32_MIN), { 0xd2, 0x80, 0x00, 0x00, 0x00 } },
        { "INT32_MIN - 1", NSNumber::numberWithLongLong(INT32_MIN - 1LL), { 0xd3, 0xff, 0xff, 0xff, 0xff, 0x7f, 0xff, 0xff, 0xff } },
        { "float", NSNumber::numberWithFloat(1.5f), { 0xca, 0x3f, 0xc0, 0x00, 0x00 } },
        { "double", NSNumber::numberWithDouble(-2.0), { 0xcb, 0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00 } },
        { "true", NSNumber::numberWithBool(true), { 0xc3 } },
        { "false", NSNumber::numberWithBool(false), { 0xc2 } },
        { "null", NSNull::null(), { 0xc0 } },
        { "date", NSDate::dateWithTimeIntervalSinceReferenceDate(1.5), { 0xd7, 0x3f, 0xf8, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00 } },
        { "empty string", NSString::string(), { 0xa1, 0x01 } },
        { "string", NSSTR("abc"), { 0xa4, 0x01, 'a', 'b', 'c' } },
        { "non-ASCII string", NSString::stringWithUTF8String("\xc3\xa9"), { 0xa3, 0x01, 0xc3, 0xa9 } },
        { "mutable string", NSMutableString::stringWithUTF8String("ab"), { 0xa3, 0x01, 'a', 'b' } },
        { "string of 30", NSString::stringWithUTF8String(s31), cat({ { 0xbf, 0x01 }, Bytes(30, 'x') }) },
        { "string of 31", NSString::stringWithUTF8String(s32), cat({ { 0xda, 0x00, 0x20, 0x01 }, Bytes(31, 'x') }) },
        { "string of 65534", NSString::stringWithUTF8String(s65535), cat({ { 0xda, 0xff, 0xff, 0x01 }, Bytes(65534, 'y') }) },
        { "string of 65535", NSString::stringWithUTF8String(s65536), cat({ { 0xdb, 0x00, 0x01, 0x00, 0x00, 0x01 }, Bytes(65535, 'y') }) },
        { "empty data", NSData::data(), { 0xa1, 0x02 } },
        { "data", NSData::dataWithBytes("\x00\xff", 2), { 0xa3, 0x02, 0x00, 0xff } },
        { "empty array", NSArray::array(), { 0x90 } },
        { "array of 15", numbers(15), cat({ { 0x9f }, packedNumbers(15) }) },
        { "array of 16", numbers(16), cat({ { 0xdc, 0x00, 0x10 }, packedNumbers(16) }) },
        { "array of 65535", numbers(65535), cat({ { 0xdc, 0xff, 0xff }, packedNumbers(65535) }) },
        { "array of 65536", numbers(65536), cat({ { 0xdd, 0x00, 0x01, 0x00, 0x00 }, packedNumbers(65536) }) },
        { "empty map", NSDictionary::dictionary(), { 0x80 } },
        { "map of 15", letterMap(15), cat({ { 0x8f }, packedLetterMap(15) }) },
        { "map of 16", letterMap(16), cat({ { 0xde, 0x00, 0x10 }, packedLetterMap(16) }) },
        { "empty set", NSSet::set(), { 0xd4, 0x00, 0x00 } },
        { "set", NSSet::setWithObject(NSSTR("a")), { 0xd4, 0x00, 0x01, 0xa2, 0x01, 'a' } },
        { "nested", NSArray::arrayWithObjects({ NSArray::array().get(), NSDictionary::dictionaryWithObject(NSNull::null(), NSSTR("")).get() }), { 0x92, 0x90, 0x81, 0xa1, 0x01, 0xc0 } },
        { "self-packing", make<SelfPacking>(), { 0xcd, 0x01, 0x2c } },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        Bytes bytes = pack(testCase.object.get());
        if (bytes.size() < 64)
            EXPECT_EQ(hex(bytes), hex(testCase.expected));
        else
            EXPECT_TRUE(bytes == testCase.expected) << hex(Bytes(bytes.begin(), bytes.begin() + 16));
    }
}

TEST(MessagePackTest, WritesLargeMapsAndSetsWithFourByteCounts)
{
    Ref<NSMutableSet> set = NSMutableSet::set();
    Ref<NSMutableDictionary> dictionary = NSMutableDictionary::dictionary();
    for (int i = 0; i < 65536; ++i) {
        set->addObject(NSNumber::numberWithInt(i).get());
        dictionary->setObject(NSNull::null(), NSNumber::numberWithInt(i).get());
    }
    Bytes setBytes = pack(set.get());
    ASSERT_GT(setBytes.size(), 5u);
    EXPECT_EQ(hex(Bytes(setBytes.begin(), setBytes.begin() + 5)), hex({ 0xd5, 0x00, 0x01, 0x00, 0x00 }));
    Bytes mapBytes = pack(dictionary.get());
    ASSERT_GT(mapBytes.size(), 5u);
    EXPECT_EQ(hex(Bytes(mapBytes.begin(), mapBytes.begin() + 5)), hex({ 0xdf, 0x00, 0x01, 0x00, 0x00 }));

    Unpacked unpacked = unpack(setBytes);
    ASSERT_EQ(unpacked.result, MessagePackUnpackResult::Success);
    EXPECT_TRUE(unpacked.object->isEqual(set.get()));
    unpacked = unpack(mapBytes);
    ASSERT_EQ(unpacked.result, MessagePackUnpackResult::Success);
    EXPECT_TRUE(unpacked.object->isEqual(dictionary.get()));
}

class MessagePackAssertTest : public SoftAssertCapture { };

TEST_F(MessagePackAssertTest, OtherObjectsAreReportedAndWriteNothing)
{
    Ref<NSOrderedSet> orderedSet = NSOrderedSet::orderedSetWithObjects({ NSSTR("a") });
    Bytes bytes = pack(NSArray::arrayWithObjects({ orderedSet.get(), NSNull::null() }).get());
    EXPECT_EQ(hex(bytes), hex({ 0x92, 0xc0 }));
    std::vector<std::string> assertions = takeAssertionReasons();
    ASSERT_EQ(assertions.size(), 1u);
    EXPECT_TRUE(assertions[0].starts_with("Could not messagepack object: ")) << assertions[0];
}

TEST(MessagePackTest, ReadsEachForm)
{
    Ref<NSDictionary> map = NSDictionary::dictionaryWithObject(NSNumber::numberWithInt(1), NSSTR("a"));
    struct Case {
        const char* name;
        Bytes bytes;
        Ref<NSObject> expected;
    } cases[] = {
        { "fixint", { 0x05 }, NSNumber::numberWithInt(5) },
        { "negative fixint", { 0xf0 }, NSNumber::numberWithInt(-16) },
        { "uint8", { 0xcc, 0xc8 }, NSNumber::numberWithInt(200) },
        { "uint16", { 0xcd, 0x00, 0x01 }, NSNumber::numberWithInt(1) },
        { "uint32", { 0xce, 0x80, 0x00, 0x00, 0x00 }, NSNumber::numberWithUnsignedInt(0x80000000u) },
        { "uint64", { 0xcf, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xfe }, NSNumber::numberWithUnsignedLongLong(ULLONG_MAX - 1) },
        { "int8", { 0xd0, 0x80 }, NSNumber::numberWithInt(-128) },
        { "int8 positive", { 0xd0, 0x7f }, NSNumber::numberWithInt(127) },
        { "int16", { 0xd1, 0xfe, 0xff }, NSNumber::numberWithInt(-257) },
        { "int32", { 0xd2, 0x80, 0x00, 0x00, 0x00 }, NSNumber::numberWithInt(INT32_MIN) },
        { "int64", { 0xd3, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00 }, NSNumber::numberWithLongLong(LLONG_MIN) },
        { "float", { 0xca, 0xbf, 0x80, 0x00, 0x00 }, NSNumber::numberWithDouble(-1.0) },
        { "double", { 0xcb, 0x40, 0x09, 0x21, 0xfb, 0x54, 0x44, 0x2d, 0x18 }, NSNumber::numberWithDouble(3.141592653589793) },
        { "true", { 0xc3 }, NSNumber::numberWithBool(true) },
        { "false", { 0xc2 }, NSNumber::numberWithBool(false) },
        { "nil", { 0xc0 }, NSNull::null() },
        { "date", { 0xd7, 0xc0, 0x24, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00 }, NSDate::dateWithTimeIntervalSinceReferenceDate(-10) },
        { "string", { 0xa3, 0x01, 'h', 'i' }, NSSTR("hi") },
        { "string tag alone", { 0xa1, 0x01 }, NSString::string() },
        { "string raw16", { 0xda, 0x00, 0x02, 0x01, 'z' }, NSSTR("z") },
        { "string raw32", { 0xdb, 0x00, 0x00, 0x00, 0x02, 0x01, 'z' }, NSSTR("z") },
        { "data", { 0xa3, 0x02, 0x01, 0x02 }, NSData::dataWithBytes("\x01\x02", 2) },
        { "data tag alone", { 0xa1, 0x02 }, NSData::data() },
        { "untagged raw", { 0xa2, 0x07, 'x' }, NSNull::null() },
        { "empty raw", { 0xa0 }, NSNull::null() },
        { "string that is not UTF-8", { 0xa2, 0x01, 0xff }, NSNull::null() },
        { "fixarray", { 0x92, 0x01, 0xc3 }, NSArray::arrayWithObjects({ NSNumber::numberWithInt(1).get(), NSNumber::numberWithBool(true).get() }) },
        { "array16", { 0xdc, 0x00, 0x01, 0x01 }, NSArray::arrayWithObject(NSNumber::numberWithInt(1)) },
        { "array32", { 0xdd, 0x00, 0x00, 0x00, 0x01, 0x01 }, NSArray::arrayWithObject(NSNumber::numberWithInt(1)) },
        { "fixmap", { 0x81, 0xa2, 0x01, 'a', 0x01 }, map },
        { "map16", { 0xde, 0x00, 0x01, 0xa2, 0x01, 'a', 0x01 }, map },
        { "map32", { 0xdf, 0x00, 0x00, 0x00, 0x01, 0xa2, 0x01, 'a', 0x01 }, map },
        { "set16", { 0xd4, 0x00, 0x02, 0x01, 0x02 }, NSSet::setWithObjects({ NSNumber::numberWithInt(1).get(), NSNumber::numberWithInt(2).get() }) },
        { "set32", { 0xd5, 0x00, 0x00, 0x00, 0x01, 0xc0 }, NSSet::setWithObject(NSNull::null()) },
        { "set of sets", { 0xd4, 0x00, 0x01, 0xd4, 0x00, 0x00 }, NSSet::setWithObject(NSSet::set()) },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        Unpacked unpacked = unpack(testCase.bytes);
        ASSERT_EQ(unpacked.result, MessagePackUnpackResult::Success);
        EXPECT_EQ(unpacked.consumed, testCase.bytes.size());
        ASSERT_TRUE(unpacked.object);
        EXPECT_TRUE(unpacked.object->isEqual(testCase.expected.get())) << unpacked.object->description()->utf8();
    }
}

TEST(MessagePackTest, MadeCollectionsHaveTheirKinds)
{
    Unpacked unpacked = unpack({ 0x83, 0xa2, 0x01, 'a', 0x90, 0xa2, 0x01, 's', 0xd4, 0x00, 0x00, 0xa2, 0x01, 'm', 0x80 });
    ASSERT_EQ(unpacked.result, MessagePackUnpackResult::Success);
    auto* dictionary = dyn_cast<NSDictionary>(unpacked.object.get());
    ASSERT_TRUE(dictionary);
    EXPECT_FALSE(dyn_cast<NSMutableDictionary>(dictionary));
    EXPECT_TRUE(dyn_cast<NSMutableArray>(dictionary->objectForKey(NSSTR("a"))));
    EXPECT_TRUE(dyn_cast<NSMutableSet>(dictionary->objectForKey(NSSTR("s"))));
    EXPECT_TRUE(dyn_cast<NSDictionary>(dictionary->objectForKey(NSSTR("m"))));
    Ref<NSObject> boolean = unpack({ 0xc3 }).object;
    auto* number = dyn_cast<NSNumber>(boolean.get());
    ASSERT_TRUE(number);
    EXPECT_TRUE(number->isBoolean());
}

TEST(MessagePackTest, ReadsTheFirstValueAndIgnoresTheRest)
{
    Unpacked unpacked = unpack({ 0x91, 0x01, 0xc1, 0xff });
    ASSERT_EQ(unpacked.result, MessagePackUnpackResult::Success);
    EXPECT_EQ(unpacked.consumed, 2u);
    EXPECT_TRUE(unpacked.object->isEqual(NSArray::arrayWithObject(NSNumber::numberWithInt(1)).get()));
}

// An archive that holds every form once.
Bytes everyForm()
{
    return cat({
        { 0x82, 0xa5, 0x01, 'm', 'e', 't', 'a', 0x81, 0xa2, 0x01, 'v', 0xcd, 0x03, 0xe8 },
        { 0xa5, 0x01, 'r', 'o', 'o', 't', 0xdf, 0x00, 0x00, 0x00, 0x02 },
        { 0xa2, 0x01, 'a', 0xdd, 0x00, 0x00, 0x00, 0x0e },
        { 0x05, 0xe0, 0xcc, 0x80, 0xcd, 0x01, 0x00, 0xce, 0x00, 0x01, 0x00, 0x00 },
        { 0xcf, 0, 0, 0, 1, 0, 0, 0, 0, 0xd0, 0x80, 0xd1, 0x80, 0x00, 0xd2, 0x80, 0, 0, 0 },
        { 0xd3, 0x80, 0, 0, 0, 0, 0, 0, 0, 0xca, 0x3f, 0xc0, 0, 0 },
        { 0xcb, 0x3f, 0xf8, 0, 0, 0, 0, 0, 0, 0xd7, 0x3f, 0xf8, 0, 0, 0, 0, 0, 0 },
        { 0xdc, 0x00, 0x03, 0xc0, 0xc2, 0xc3 },
        { 0xa2, 0x01, 's', 0xd4, 0x00, 0x02, 0xda, 0x00, 0x02, 0x02, 0x09, 0xd5, 0x00, 0x00, 0x00, 0x01, 0xde, 0x00, 0x01, 0xdb, 0x00, 0x00, 0x00, 0x02, 0x01, 'k', 0x90 },
    });
}

TEST(MessagePackTest, EveryTruncationIsAnError)
{
    Bytes archive = everyForm();
    Unpacked whole = unpack(archive);
    ASSERT_EQ(whole.result, MessagePackUnpackResult::Success);
    EXPECT_EQ(whole.consumed, archive.size());
    for (size_t length = 0; length < archive.size(); ++length) {
        SCOPED_TRACE(length);
        Unpacked unpacked = unpack(Bytes(archive.begin(), archive.begin() + static_cast<ptrdiff_t>(length)));
        EXPECT_EQ(unpacked.result, MessagePackUnpackResult::Truncated);
        EXPECT_FALSE(unpacked.object);
    }
}

TEST(MessagePackTest, MalformedInputIsAnError)
{
    struct Case {
        const char* name;
        Bytes bytes;
        MessagePackUnpackResult expected;
    } cases[] = {
        { "reserved 0xc1", { 0xc1 }, MessagePackUnpackResult::Malformed },
        { "bin8", { 0xc4, 0x01, 0x00 }, MessagePackUnpackResult::Malformed },
        { "ext8", { 0xc7, 0x01, 0x01, 0x00 }, MessagePackUnpackResult::Malformed },
        { "fixext4", { 0xd6, 0x01, 0, 0, 0, 0 }, MessagePackUnpackResult::Malformed },
        { "fixext16", { 0xd8, 0x01 }, MessagePackUnpackResult::Malformed },
        { "str8", { 0xd9, 0x01, 'a' }, MessagePackUnpackResult::Malformed },
        { "bad code inside an array", { 0x92, 0x01, 0xc1 }, MessagePackUnpackResult::Malformed },
        { "bad code as a map value", { 0x81, 0x01, 0xc6 }, MessagePackUnpackResult::Malformed },
        { "array count beyond the input", { 0xdd, 0xff, 0xff, 0xff, 0xff, 0x01 }, MessagePackUnpackResult::Truncated },
        { "map count beyond the input", { 0xdf, 0xff, 0xff, 0xff, 0xff, 0x01, 0x01 }, MessagePackUnpackResult::Truncated },
        { "set count beyond the input", { 0xd5, 0x7f, 0xff, 0xff, 0xff }, MessagePackUnpackResult::Truncated },
        { "raw length beyond the input", { 0xdb, 0xff, 0xff, 0xff, 0xff, 0x01 }, MessagePackUnpackResult::Truncated },
        { "nesting too deep", Bytes(kMessagePackMaximumDepth + 1, 0x91), MessagePackUnpackResult::Malformed },
        { "nested sets too deep", repeat({ 0xd4, 0x00, 0x01 }, kMessagePackMaximumDepth + 1), MessagePackUnpackResult::Malformed },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        Unpacked unpacked = unpack(testCase.bytes);
        EXPECT_EQ(unpacked.result, testCase.expected);
        EXPECT_FALSE(unpacked.object);
    }
    Bytes deepest = cat({ Bytes(kMessagePackMaximumDepth, 0x91), { 0xc0 } });
    EXPECT_EQ(unpack(deepest).result, MessagePackUnpackResult::Success);
}

TEST(MessagePackTest, RoundTripsNestedValues)
{
    Ref<NSDictionary> inner = NSDictionary::dictionaryWithKeysAndObjects({
        { NSSTR("date"), NSDate::dateWithTimeIntervalSinceReferenceDate(123456.25) },
        { NSSTR("data"), NSData::dataWithBytes("\x00\x01\x02", 3) },
        { NSSTR("set"), NSSet::setWithObjects({ NSSTR("x"), NSNumber::numberWithInt(-70000).get() }) },
        { NSSTR("\xe2\x82\xac uro"), NSNull::null() },
    });
    Ref<NSArray> root = NSArray::arrayWithObjects({ inner.get(), NSNumber::numberWithDouble(0.1).get(), NSNumber::numberWithBool(false).get(), NSArray::array().get() });
    Unpacked unpacked = unpack(pack(root.get()));
    ASSERT_EQ(unpacked.result, MessagePackUnpackResult::Success);
    EXPECT_TRUE(unpacked.object->isEqual(root.get())) << unpacked.object->description()->utf8();
}

TEST(MessagePackTest, StringCacheSharesRepeatedStrings)
{
    Bytes bytes = { 0x94, 0xa4, 0x01, 'k', 'e', 'y', 0xa4, 0x01, 'k', 'e', 'y', 0xa4, 0x01, 'k', 'e', 'z', 0xa1, 0x01 };
    MessagePackUnpacked unpacked;
    ASSERT_EQ(MessagePackUnpack(bytes.data(), bytes.size(), &unpacked), MessagePackUnpackResult::Success);
    MessagePackParseState state;
    MessagePackStringCacheInit(&state);
    Ref<NSObject> first = MessagePackCreateObject(&state, unpacked.root());
    Ref<NSObject> second = MessagePackCreateObject(&state, unpacked.root());
    MessagePackStringCacheDestroy(&state);
    EXPECT_EQ(state.stringCache, nullptr);

    auto* a = dyn_cast<NSArray>(first.get());
    auto* b = dyn_cast<NSArray>(second.get());
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->objectAtIndex(0), a->objectAtIndex(1));
    EXPECT_EQ(a->objectAtIndex(0), b->objectAtIndex(0));
    EXPECT_TRUE(a->objectAtIndex(2)->isEqual(NSSTR("kez")));
    EXPECT_TRUE(a->objectAtIndex(3)->isEqual(NSString::string().get()));

    // Many distinct strings share the 1,024 slots; each still comes back right.
    std::vector<uint8_t> many = { 0xdc, 0x08, 0x00 };
    for (int i = 0; i < 2048; ++i) {
        std::string text = std::to_string(i);
        many.push_back(static_cast<uint8_t>(0xa0 + text.size() + 1));
        many.push_back(0x01);
        many.insert(many.end(), text.begin(), text.end());
    }
    Unpacked strings = unpack(many);
    ASSERT_EQ(strings.result, MessagePackUnpackResult::Success);
    auto* array = dyn_cast<NSArray>(strings.object.get());
    ASSERT_TRUE(array);
    for (int i = 0; i < 2048; ++i)
        ASSERT_EQ(dyn_cast<NSString>(array->objectAtIndex(i))->utf8(), std::to_string(i));
}

TEST(MessagePackTest, FastUTF8BytesUsesTheStringWhenASCII)
{
    struct Case {
        const char* utf8;
        bool temporary;
    } cases[] = { { "", false }, { "plain ascii", false }, { "caf\xc3\xa9", true }, { "\xf0\x9f\x98\x80!", true } };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.utf8);
        Ref<NSString> string = NSString::stringWithUTF8String(testCase.utf8);
        const uint8_t* bytes = nullptr;
        size_t length = 99;
        Ref<NSData> temporary;
        FastNSStringGetUTF8Bytes(string.get(), &bytes, &length, &temporary);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), length), testCase.utf8);
        EXPECT_EQ(static_cast<bool>(temporary), testCase.temporary);
    }
}
