// HVModelValueTransformersTests.cpp
#include <HVDataModelInfra/HVModelValueTransformers.h>

#include <HVBaseTestSupport/SoftAssertCapture.h>
#include <Testing/Strings.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSOrderedSet.h>
#include <Foundation/NSURL.h>

#include <gtest/gtest.h>

using HVModelValueTransformersTest = SoftAssertCapture;

static Ref<NSValueTransformer> transformer(const char* name)
{
    HVRegisterModelValueTransformers();
    return NSValueTransformer::valueTransformerForName(ns(name));
}

static std::string bytesOf(NSObject* data)
{
    auto* bytes = cast<NSData>(data);
    return std::string(static_cast<const char*>(bytes->bytes()), bytes->length());
}

TEST_F(HVModelValueTransformersTest, URLIsStoredAsItsAbsoluteString)
{
    Ref<NSValueTransformer> urls = transformer("HVURLValueTransformer");
    ASSERT_TRUE(urls);
    Ref<NSURL> url = NSURL::URLWithString(ns("x-coredata://store/Album/p12"));
    Ref<NSObject> data = urls->transformedValue(url);
    EXPECT_EQ(bytesOf(data), "x-coredata://store/Album/p12");
    EXPECT_TRUE(urls->reverseTransformedValue(data)->isEqual(url));
    EXPECT_FALSE(urls->reverseTransformedValue(NSData::data()));
    EXPECT_EQ(bytesOf(urls->transformedValue(nullptr)), "");
}

TEST_F(HVModelValueTransformersTest, OrderedSetOfURLsIsAMessagePackArrayAndReadsBackMutable)
{
    Ref<NSValueTransformer> sets = transformer("HVURLOrderedSetValueTransformer");
    ASSERT_TRUE(sets);
    Ref<NSOrderedSet> urls = NSOrderedSet::orderedSetWithObjects({ NSURL::URLWithString(ns("x-a://2")), NSURL::URLWithString(ns("x-a://1")) });
    Ref<NSObject> data = sets->transformedValue(urls);
    // fixarray of two fixstr... as the MessagePack writer tags them.
    Ref<NSObject> strings = transformer("MessagePackValueTransformer")->reverseTransformedValue(data);
    EXPECT_TRUE(strings->isEqual(NSArray::arrayWithObjects({ ns("x-a://2"), ns("x-a://1") })));
    Ref<NSObject> back = sets->reverseTransformedValue(data);
    ASSERT_TRUE(dyn_cast<NSMutableOrderedSet>(back.get()));
    EXPECT_TRUE(cast<NSOrderedSet>(back.get())->array()->isEqual(urls->array()));
    EXPECT_FALSE(sets->reverseTransformedValue(NSData::data()));
}

TEST_F(HVModelValueTransformersTest, MessagePackValuesRoundTrip)
{
    struct Case {
        const char* transformer;
        Ref<NSObject> value;
    } cases[] = {
        { "MessagePackValueTransformer", NSArray::arrayWithObjects({ ns("a"), NSNumber::numberWithInt(2) }) },
        { "MessagePackValueTransformer", NSDictionary::dictionaryWithObject(ns("v"), ns("k")) },
        { "HVMessagePackCoderValueTransformer", NSDictionary::dictionaryWithObject(ns("Hello"), ns("text")) },
        { "HVMessagePackCoderValueTransformer", ns("plain") },
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(std::string(each.transformer) + " " + str(each.value));
        Ref<NSValueTransformer> coder = transformer(each.transformer);
        ASSERT_TRUE(coder);
        EXPECT_TRUE(coder->allowsReverseTransformation());
        Ref<NSObject> data = coder->transformedValue(each.value);
        ASSERT_TRUE(dyn_cast<NSData>(data.get()));
        EXPECT_TRUE(coder->reverseTransformedValue(data)->isEqual(each.value));
    }
    EXPECT_FALSE(transformer("HVMessagePackCoderValueTransformer")->reverseTransformedValue(NSData::data()));
    EXPECT_TRUE(takeAssertions().empty());
}
