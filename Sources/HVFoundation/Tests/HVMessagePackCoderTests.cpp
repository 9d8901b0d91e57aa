#include <HVFoundation/HVMessagePackCoder.h>

#include <HVBaseTestSupport/SoftAssertCapture.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSCoder.h>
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

// A coded object with values of every kind and a nested object.
class HVMPCTestItem : public NSObject, public NSCoding {
    OBJC_CLASS(HVMPCTestItem, NSObject, NSCoding)
public:
    HVMPCTestItem() = default;
    // Decodes in the reverse order of encoding: the lookup must still find
    // every key.
    explicit HVMPCTestItem(NSCoder* coder)
    {
        if (coder->containsValueForKey(NSSTR("payload"))) {
            NSUInteger length = 0;
            const uint8_t* bytes = coder->decodeBytesForKey(NSSTR("payload"), &length);
            payload.assign(bytes, bytes + length);
        }
        child = cast<HVMPCTestItem>(coder->decodeObjectOfClass(HVMPCTestItem::classObject(), NSSTR("child")));
        tags = coder->decodeObjectForKey(NSSTR("tags"));
        wide = coder->decodeInt64ForKey(NSSTR("wide"));
        rating = coder->decodeDoubleForKey(NSSTR("rating"));
        flag = coder->decodeBoolForKey(NSSTR("flag"));
        count = coder->decodeIntForKey(NSSTR("count"));
        title = coder->decodeObjectForKey(NSSTR("title"));
        if (auto* messagePack = dyn_cast<HVMessagePackCoder>(coder))
            systemVersion = messagePack->systemVersion();
    }

    void encodeWithCoder(NSCoder* coder) const override
    {
        if (auto* messagePack = dyn_cast<HVMessagePackCoder>(coder))
            messagePack->willEncodeNSubobjects(8);
        coder->encodeObject(title, NSSTR("title"));
        coder->encodeInt(count, NSSTR("count"));
        coder->encodeBool(flag, NSSTR("flag"));
        coder->encodeDouble(rating, NSSTR("rating"));
        coder->encodeInt64(wide, NSSTR("wide"));
        coder->encodeObject(tags, NSSTR("tags"));
        coder->encodeObject(child, NSSTR("child"));
        coder->encodeBytes(payload.data(), static_cast<NSUInteger>(payload.size()), NSSTR("payload"));
    }

    Ref<NSObject> title;
    int count { 0 };
    bool flag { false };
    double rating { 0 };
    int64_t wide { 0 };
    Ref<NSObject> tags;
    Ref<HVMPCTestItem> child;
    Bytes payload;
    uint32_t systemVersion { 0 };
};

// One integer under "x".
class HVMPCTestPoint : public NSObject, public NSCoding {
    OBJC_CLASS(HVMPCTestPoint, NSObject, NSCoding)
public:
    HVMPCTestPoint() = default;
    explicit HVMPCTestPoint(NSCoder* coder) : x(coder->decodeIntForKey(NSSTR("x"))) { }
    void encodeWithCoder(NSCoder* coder) const override { coder->encodeInt(x, NSSTR("x")); }
    int x { 0 };
};

// Holds any object, to build cycles.
class HVMPCTestBox : public NSObject, public NSCoding {
    OBJC_CLASS(HVMPCTestBox, NSObject, NSCoding)
public:
    void encodeWithCoder(NSCoder* coder) const override { coder->encodeObject(content, NSSTR("content")); }
    Ref<NSObject> content;
};

} // namespace

OBJC_REGISTER_CLASS(HVMPCTestItem)
OBJC_REGISTER_CODING(HVMPCTestItem)
OBJC_REGISTER_CLASS(HVMPCTestPoint)
OBJC_REGISTER_CODING(HVMPCTestPoint)
OBJC_REGISTER_CLASS(HVMPCTestBox)

TEST(HVMessagePackCoderTest, ObjectsAreWrittenAsObjectMapsAndReadBack)
{
    Ref<HVMessagePackCoder> coder = make<HVMessagePackCoder>();
    Ref<HVMPCTestPoint> point = make<HVMPCTestPoint>();
    point->x = 5;
    Ref<NSData> archive = coder->packedDataWithRootObject(point.get());
    EXPECT_EQ(bytesOf(archive.get()), envelope(cat({ { 0x82 }, str("$__HV_class"), str("HVMPCTestPoint"), str("x"), { 0x05 } })));

    Ref<HVMPCTestItem> inner = make<HVMPCTestItem>();
    inner->title = NSMutableString::stringWithUTF8String("inner");
    inner->payload = { 0, 1 };
    Ref<HVMPCTestItem> item = make<HVMPCTestItem>();
    item->title = NSSTR("outer");
    item->count = -3;
    item->flag = true;
    item->rating = 4.5;
    item->wide = -5000000000LL;
    item->tags = NSMutableArray::arrayWithObjects({ NSSTR("a"), point.get() }); // not plain: holds an object
    item->child = inner;
    item->payload = { 0xde, 0xad };

    archive = coder->packedDataWithRootObject(item.get());
    Ref<NSObject> decoded = coder->unpackObjectWithData(archive.get());
    auto* copy = dyn_cast<HVMPCTestItem>(decoded.get());
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->title->isEqual(NSSTR("outer")));
    EXPECT_EQ(copy->count, -3);
    EXPECT_TRUE(copy->flag);
    EXPECT_EQ(copy->rating, 4.5);
    EXPECT_EQ(copy->wide, -5000000000LL);
    EXPECT_EQ(copy->payload, (Bytes { 0xde, 0xad }));
    EXPECT_EQ(copy->systemVersion, HVMessagePackCoder::kPlatformSystemVersion);
    auto* tags = dyn_cast<NSMutableArray>(copy->tags.get());
    ASSERT_TRUE(tags);
    ASSERT_EQ(tags->count(), 2u);
    EXPECT_TRUE(tags->objectAtIndex(0)->isEqual(NSSTR("a")));
    auto* copiedPoint = dyn_cast<HVMPCTestPoint>(tags->objectAtIndex(1));
    ASSERT_TRUE(copiedPoint);
    EXPECT_EQ(copiedPoint->x, 5);
    ASSERT_TRUE(copy->child);
    EXPECT_TRUE(dyn_cast<NSMutableString>(copy->child->title.get()));
    EXPECT_TRUE(copy->child->title->isEqual(NSSTR("inner")));
    EXPECT_EQ(copy->child->payload, (Bytes { 0, 1 }));
    EXPECT_FALSE(copy->child->child);
}

TEST(HVMessagePackCoderTest, CollectionsHoldingObjectsAreObjectMaps)
{
    Ref<HVMPCTestPoint> point = make<HVMPCTestPoint>();
    point->x = 1;
    Ref<NSDictionary> root = NSDictionary::dictionaryWithObject(point.get(), NSSTR("k"));
    Ref<HVMessagePackCoder> coder = make<HVMessagePackCoder>();
    Ref<NSData> archive = coder->packedDataWithRootObject(root.get());
    Bytes pointMap = cat({ { 0x82 }, str("$__HV_class"), str("HVMPCTestPoint"), str("x"), { 0x01 } });
    EXPECT_EQ(bytesOf(archive.get()), envelope(cat({ { 0x83 }, str("$__HV_class"), str("NSDictionary"), str("NS.keys.0"), str("k"), str("NS.objects.0"), pointMap })));
    Ref<NSObject> copy = coder->unpackObjectWithData(archive.get());
    auto* dictionary = dyn_cast<NSDictionary>(copy.get());
    ASSERT_TRUE(dictionary);
    EXPECT_FALSE(dyn_cast<NSMutableDictionary>(copy.get()));
    auto* copiedPoint = dyn_cast<HVMPCTestPoint>(dictionary->objectForKey(NSSTR("k")));
    ASSERT_TRUE(copiedPoint);
    EXPECT_EQ(copiedPoint->x, 1);
}

TEST(HVMessagePackCoderTest, ObjectsThatCannotBeWrittenRaise)
{
    Ref<HVMessagePackCoder> coder = make<HVMessagePackCoder>();
    Ref<HVMPCTestBox> box = make<HVMPCTestBox>();
    box->content = NSArray::arrayWithObjects({ box.get() });
    EXPECT_THROW(coder->packedDataWithRootObject(box.get()), ObjCException);
    box->content = nullptr;

    box->content = make<NSObject>(); // adopts no NSCoding
    EXPECT_THROW(coder->packedDataWithRootObject(box.get()), ObjCException);

    // The coder is ready for the next archive.
    Ref<NSData> archive = coder->packedDataWithRootObject(NSSTR("after"));
    EXPECT_EQ(bytesOf(archive.get()), envelope(str("after")));
}

TEST(HVMessagePackCoderTest, ObjectsSeeTheArchivesSystemVersion)
{
    Bytes item = cat({ { 0x82 }, str("$__HV_class"), str("HVMPCTestItem"), str("count"), { 0x07 } });
    Bytes archive = cat({ { 0x82 }, str("meta"), { 0x81 }, str("systemVersion"), { 0x2a }, str("root"), item });
    Ref<HVMessagePackCoder> coder = make<HVMessagePackCoder>();
    Ref<NSObject> decoded = coder->unpackObjectWithData(dataOf(archive).get());
    auto* copy = dyn_cast<HVMPCTestItem>(decoded.get());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->count, 7);
    EXPECT_EQ(copy->systemVersion, 42u);
    EXPECT_EQ(coder->systemVersion(), HVMessagePackCoder::kPlatformSystemVersion);
}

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
    EXPECT_NE(copy.get(), string.get());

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

class HVMessagePackCoderAssertTest : public SoftAssertCapture { };

TEST_F(HVMessagePackCoderAssertTest, MisuseIsReportedAndTheCallGoesOn)
{
    Ref<HVMessagePackCoder> coder = make<HVMessagePackCoder>();

    coder->encodeRootObject(NSSTR("first"));
    coder->encodeRootObject(NSSTR("second"));
    EXPECT_EQ(takeAssertionReasons(), std::vector<std::string> { "!(_rootObject)" });
    coder->finishEncoding();
    EXPECT_EQ(bytesOf(coder->data()), envelope(str("second")));

    coder->encodeObject(NSSTR("x"), nullptr);
    EXPECT_EQ(takeAssertionReasons(), std::vector<std::string> { "HVMessagePackCoder does not support unkeyed archiving!" });

    coder->willEncodeNSubobjects(0);
    coder->willEncodeNSubobjects(-3);
    EXPECT_EQ(takeAssertionReasons(), (std::vector<std::string> { "Nonpositive numberOfSubobjects makes no sense", "Nonpositive numberOfSubobjects makes no sense" }));

    coder->encodeDataObject(NSData::data().get());
    EXPECT_FALSE(coder->decodeDataObject());
    NSUInteger length = 5;
    EXPECT_EQ(coder->decodeBytesWithReturnedLength(&length), nullptr);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(takeAssertionReasons().size(), 3u);

    EXPECT_FALSE(coder->decodeObjectForKey(NSSTR("k")));
    EXPECT_EQ(takeAssertionReasons(), std::vector<std::string> { "(!_decodingObjectStack.empty())" });
    EXPECT_FALSE(coder->containsValueForKey(NSSTR("k")));
    EXPECT_EQ(coder->decodeInt32ForKey(NSSTR("k")), 0);

    coder->versionForClassName(NSSTR("NSString"));
    EXPECT_EQ(takeAssertionReasons(), std::vector<std::string> { "versionForClassName: should not be used with keyed archivers like HVMessagePackCoder" });
}

TEST_F(HVMessagePackCoderAssertTest, MutableCopyEntryOnTheWrongClassIsReported)
{
    Ref<HVMessagePackCoder> coder = make<HVMessagePackCoder>();
    Bytes archive = envelope(cat({ { 0x82 }, str("$__HV_class"), str("NSString"), str("$__HV_mutable_direct_object"), str("t") }));
    Ref<NSObject> result = coder->unpackObjectWithData(dataOf(archive).get());
    ASSERT_TRUE(dyn_cast<NSMutableString>(result.get()));
    EXPECT_EQ(takeAssertionReasons(), std::vector<std::string> { "msgPack+mutableCopy optimization applied incorrectly" });
}
