#include <HVFoundation/HVMessagePackCoder.h>

#include "AssertCapture.h"

#include <Foundation/NSArray.h>
#include <Foundation/NSDate.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSException.h>
#include <Foundation/NSMutableString.h>
#include <Foundation/NSNull.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSSet.h>

#include <gtest/gtest.h>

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

// A short string as the coder writes it: a raw of the tag 1 and the text.
Bytes str(const std::string& text)
{
    Bytes bytes = { static_cast<uint8_t>(0xa0 + text.size() + 1), 0x01 };
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
}

Bytes envelope(const Bytes& root)
{
    return cat({ { 0x82 }, str("meta"), { 0x81 }, str("systemVersion"), { 0xcd, 0x03, 0xe8 }, str("root"), root });
}

Bytes bytesOf(NSData* data)
{
    auto* start = static_cast<const uint8_t*>(data->bytes());
    return Bytes(start, start + data->length());
}

// Copies into a data object of exactly the bytes' size.
Ref<NSData> dataOf(const Bytes& bytes)
{
    return NSData::dataWithBytes(bytes.data(), static_cast<NSUInteger>(bytes.size()));
}

std::string reasonOfUnpacking(HVMessagePackCoder* coder, const Bytes& bytes)
{
    try {
        coder->unpackObjectWithData(dataOf(bytes).get());
    } catch (const ObjCException& exception) {
        EXPECT_TRUE(exception.exception()->name()->isEqual(NSInvalidArgumentException));
        return exception.exception()->reason()->utf8();
    }
    return "<no exception>";
}

} // namespace

TEST(HVMessagePackCoderTest, PlainRootIsWrittenInTheEnvelope)
{
    Ref<NSDictionary> root = NSDictionary::dictionaryWithKeysAndObjects({ { NSSTR("name"), NSSTR("x") }, { NSSTR("n"), NSNumber::numberWithInt(200) } });
    Ref<HVMessagePackCoder> coder = make<HVMessagePackCoder>();
    Ref<NSData> archive = coder->packedDataWithRootObject(root.get());
    ASSERT_TRUE(archive);
    EXPECT_EQ(bytesOf(archive.get()), envelope(cat({ { 0x82 }, str("name"), str("x"), str("n"), { 0xcc, 0xc8 } })));
    EXPECT_FALSE(coder->data());

    Ref<NSObject> copy = coder->unpackObjectWithData(archive.get());
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->isEqual(root.get()));
}

TEST(HVMessagePackCoderTest, NestedArchivesRoundTripOnOneCoder)
{
    Ref<NSObject> roots[] = {
        NSDictionary::dictionaryWithKeysAndObjects({
            { NSSTR("list"), NSMutableArray::arrayWithObjects({ NSSTR("a"), NSNumber::numberWithLongLong(-5000000000LL).get(), NSNull::null() }) },
            { NSSTR("set"), NSSet::setWithObjects({ NSNumber::numberWithDouble(2.5).get(), NSSTR("b") }) },
            { NSSTR("when"), NSDate::dateWithTimeIntervalSinceReferenceDate(-86400.5) },
            { NSSTR("blob"), NSData::dataWithBytes("\x01\x00\x02", 3) },
            { NSSTR("inner"), NSDictionary::dictionaryWithObject(NSNumber::numberWithBool(true), NSNumber::numberWithInt(7)) },
        }),
        NSArray::arrayWithObjects({ NSArray::array().get(), NSDictionary::dictionary().get(), NSSet::set().get() }),
        NSSTR("just a string"),
        NSNumber::numberWithFloat(0.5f),
        NSNull::null(),
    };
    Ref<HVMessagePackCoder> coder = make<HVMessagePackCoder>();
    for (const Ref<NSObject>& root : roots) {
        SCOPED_TRACE(root->description()->utf8());
        Ref<NSData> archive = coder->packedDataWithRootObject(root.get());
        ASSERT_TRUE(archive);
        Ref<NSObject> copy = coder->unpackObjectWithData(archive.get());
        ASSERT_TRUE(copy);
        EXPECT_TRUE(copy->isEqual(root.get())) << copy->description()->utf8();
    }
}

TEST(HVMessagePackCoderTest, NilRootIsANilClassMap)
{
    Ref<HVMessagePackCoder> coder = make<HVMessagePackCoder>();
    Ref<NSData> archive = coder->packedDataWithRootObject(nullptr);
    ASSERT_TRUE(archive);
    EXPECT_EQ(bytesOf(archive.get()), envelope(cat({ { 0x81 }, str("$__HV_class"), str("$__HV_nil_class") })));
    EXPECT_FALSE(coder->unpackObjectWithData(archive.get()));
}

TEST(HVMessagePackCoderTest, MutableStringsAndDataKeepTheirMutability)
{
    Ref<HVMessagePackCoder> coder = make<HVMessagePackCoder>();

    Ref<NSMutableString> string = NSMutableString::stringWithUTF8String("text");
    Ref<NSData> archive = coder->packedDataWithRootObject(string.get());
    EXPECT_EQ(bytesOf(archive.get()), envelope(cat({ { 0x82 }, str("$__HV_class"), str("NSMutableString"), str("$__HV_mutable_direct_object"), str("text") })));
    Ref<NSObject> copy = coder->unpackObjectWithData(archive.get());
    ASSERT_TRUE(dyn_cast<NSMutableString>(copy.get()));
    EXPECT_TRUE(copy->isEqual(string.get()));
    EXPECT_NE(copy.get(), static_cast<NSObject*>(string.get()));

    Ref<NSMutableData> data = NSMutableData::dataWithBytes("\x09", 1);
    archive = coder->packedDataWithRootObject(data.get());
    EXPECT_EQ(bytesOf(archive.get()), envelope(cat({ { 0x82 }, str("$__HV_class"), str("NSMutableData"), str("$__HV_mutable_direct_object"), { 0xa2, 0x02, 0x09 } })));
    copy = coder->unpackObjectWithData(archive.get());
    ASSERT_TRUE(dyn_cast<NSMutableData>(copy.get()));
    EXPECT_TRUE(copy->isEqual(data.get()));
}

TEST(HVMessagePackCoderTest, ReadsArchivesWrittenByHand)
{
    struct Case {
        const char* name;
        Bytes bytes;
        Ref<NSObject> expected; // nil: the result is nil
    } cases[] = {
        { "extra bytes after the archive", cat({ envelope({ 0x05 }), { 0xc1, 0xc1 } }), NSNumber::numberWithInt(5) },
        { "root before meta, no system version", cat({ { 0x82 }, str("root"), { 0x92, 0xc3, 0xd7, 0, 0, 0, 0, 0, 0, 0, 0 }, str("meta"), { 0x80 } }),
            NSArray::arrayWithObjects({ NSNumber::numberWithBool(true).get(), NSDate::dateWithTimeIntervalSinceReferenceDate(0).get() }) },
        { "first root and meta win", cat({ { 0x84 }, str("root"), { 0x01 }, str("meta"), { 0x80 }, str("root"), { 0x02 }, { 0x01, 0x01 } }), NSNumber::numberWithInt(1) },
        { "meta of any kind for a plain root", cat({ { 0x82 }, str("meta"), { 0xc0 }, str("root"), { 0xd4, 0x00, 0x01, 0x7f } }), NSSet::setWithObject(NSNumber::numberWithInt(127)) },
        { "a dictionary with a class key is an object", envelope(cat({ { 0x81 }, str("$__HV_class"), str("HVNoSuchClass") })), nullptr },
        { "class key that is not a string", envelope(cat({ { 0x81 }, str("$__HV_class"), { 0x01 } })), nullptr },
        { "empty class name", envelope(cat({ { 0x81 }, str("$__HV_class"), { 0xa1, 0x01 } })), nullptr },
        { "mutable-copy entry without a mutable form", envelope(cat({ { 0x82 }, str("$__HV_class"), str("NSMutableString"), str("$__HV_mutable_direct_object"), { 0x05 } })), nullptr },
        { "truncated", { 0x82, 0xa5, 0x01 }, nullptr },
        { "empty", {}, nullptr },
    };
    Ref<HVMessagePackCoder> coder = make<HVMessagePackCoder>();
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        Ref<NSObject> result = coder->unpackObjectWithData(dataOf(testCase.bytes).get());
        if (!testCase.expected)
            EXPECT_FALSE(result);
        else {
            ASSERT_TRUE(result);
            EXPECT_TRUE(result->isEqual(testCase.expected.get())) << result->description()->utf8();
        }
    }
}

TEST(HVMessagePackCoderTest, EveryTruncationGivesNil)
{
    Ref<HVMessagePackCoder> coder = make<HVMessagePackCoder>();
    Ref<NSData> archive = coder->packedDataWithRootObject(NSDictionary::dictionaryWithKeysAndObjects({
                                                                                                         { NSSTR("a"), NSArray::arrayWithObjects({ NSSTR("x"), NSNumber::numberWithInt(70000).get() }) },
                                                                                                         { NSSTR("s"), NSSet::setWithObject(NSDate::dateWithTimeIntervalSinceReferenceDate(1)) },
                                                                                                     })
                                                              .get());
    Bytes bytes = bytesOf(archive.get());
    for (size_t length = 0; length < bytes.size(); ++length) {
        SCOPED_TRACE(length);
        EXPECT_FALSE(coder->unpackObjectWithData(dataOf(Bytes(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(length))).get()));
    }
}

TEST(HVMessagePackCoderTest, WrongShapesRaise)
{
    const std::string meta = "data[\"meta\"] did not contain key systemVersion with positive integer value";
    Bytes objectRoot = cat({ { 0x81 }, str("$__HV_class"), str("$__HV_nil_class") });
    struct Case {
        const char* name;
        Bytes bytes;
        std::string reason;
    } cases[] = {
        { "array at the top", { 0x92, 0x01, 0x02 }, "data did not contain a packed dictionary" },
        { "string at the top", str("root"), "data did not contain a packed dictionary" },
        { "no meta", cat({ { 0x81 }, str("root"), { 0x01 } }), "data did not contain root object with keys \"root\" and \"meta\"" },
        { "no root", cat({ { 0x81 }, str("meta"), { 0x80 } }), "data did not contain root object with keys \"root\" and \"meta\"" },
        { "keys that are data", cat({ { 0x82, 0xa5, 0x02, 'r', 'o', 'o', 't', 0x01, 0xa5, 0x02, 'm', 'e', 't', 'a', 0x80 } }),
            "data did not contain root object with keys \"root\" and \"meta\"" },
        { "system version missing", cat({ { 0x82 }, str("meta"), { 0x80 }, str("root"), objectRoot }), meta },
        { "system version negative", cat({ { 0x82 }, str("meta"), { 0x81 }, str("systemVersion"), { 0xff }, str("root"), objectRoot }), meta },
        { "system version a string", cat({ { 0x82 }, str("meta"), { 0x81 }, str("systemVersion"), str("1"), str("root"), objectRoot }), meta },
        { "meta not a map", cat({ { 0x82 }, str("meta"), { 0x01 }, str("root"), objectRoot }), meta },
    };
    Ref<HVMessagePackCoder> coder = make<HVMessagePackCoder>();
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(reasonOfUnpacking(coder.get(), testCase.bytes), testCase.reason);
    }
    // The coder is ready again after raising.
    Ref<NSObject> result = coder->unpackObjectWithData(dataOf(envelope({ 0x07 })).get());
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->isEqual(NSNumber::numberWithInt(7).get()));
}

TEST(HVMessagePackCoderTest, EncodeRootAndFinishSeparately)
{
    Ref<HVMessagePackCoder> coder = make<HVMessagePackCoder>();
    coder->encodeRootObject(NSSTR("r"));
    EXPECT_FALSE(coder->data());
    coder->finishEncoding();
    ASSERT_TRUE(coder->data());
    EXPECT_EQ(bytesOf(coder->data()), envelope(str("r")));
    EXPECT_EQ(coder->systemVersion(), HVMessagePackCoder::kPlatformSystemVersion);
}

class HVMessagePackCoderAssertTest : public AssertCapture { };

TEST_F(HVMessagePackCoderAssertTest, MisuseIsReportedAndTheCallGoesOn)
{
    Ref<HVMessagePackCoder> coder = make<HVMessagePackCoder>();

    coder->encodeRootObject(NSSTR("first"));
    coder->encodeRootObject(NSSTR("second"));
    EXPECT_EQ(takeAssertions(), std::vector<std::string> { "!(_rootObject)" });
    coder->finishEncoding();
    EXPECT_EQ(bytesOf(coder->data()), envelope(str("second")));

    coder->encodeObject(NSSTR("x"), nullptr);
    EXPECT_EQ(takeAssertions(), std::vector<std::string> { "HVMessagePackCoder does not support unkeyed archiving!" });

    coder->willEncodeNSubobjects(0);
    coder->willEncodeNSubobjects(-3);
    EXPECT_EQ(takeAssertions(), (std::vector<std::string> { "Nonpositive numberOfSubobjects makes no sense", "Nonpositive numberOfSubobjects makes no sense" }));

    coder->encodeDataObject(NSData::data().get());
    EXPECT_FALSE(coder->decodeDataObject());
    NSUInteger length = 5;
    EXPECT_EQ(coder->decodeBytesWithReturnedLength(&length), nullptr);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(takeAssertions().size(), 3u);

    EXPECT_FALSE(coder->decodeObjectForKey(NSSTR("k")));
    EXPECT_EQ(takeAssertions(), std::vector<std::string> { "(!_decodingObjectStack.empty())" });
    EXPECT_FALSE(coder->containsValueForKey(NSSTR("k")));
    EXPECT_EQ(coder->decodeInt32ForKey(NSSTR("k")), 0);

    coder->versionForClassName(NSSTR("NSString"));
    EXPECT_EQ(takeAssertions(), std::vector<std::string> { "versionForClassName: should not be used with keyed archivers like HVMessagePackCoder" });
}

TEST_F(HVMessagePackCoderAssertTest, MutableCopyEntryOnTheWrongClassIsReported)
{
    Ref<HVMessagePackCoder> coder = make<HVMessagePackCoder>();
    Bytes archive = envelope(cat({ { 0x82 }, str("$__HV_class"), str("NSString"), str("$__HV_mutable_direct_object"), str("t") }));
    Ref<NSObject> result = coder->unpackObjectWithData(dataOf(archive).get());
    ASSERT_TRUE(dyn_cast<NSMutableString>(result.get()));
    EXPECT_EQ(takeAssertions(), std::vector<std::string> { "msgPack+mutableCopy optimization applied incorrectly" });
}
