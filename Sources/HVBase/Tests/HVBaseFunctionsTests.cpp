#include <HVBase/HVBaseFunctions.h>

#include <HVBase/NSData+HVBase.h>

#include <Foundation/NSData.h>
#include <Foundation/NSOrderedSet.h>
#include <Foundation/NSPathUtilities.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

Ref<NSArray> strings(std::initializer_list<const char*> texts)
{
    std::vector<Ref<NSString>> made;
    std::vector<NSObject*> objects;
    for (const char* text : texts) {
        made.push_back(NSString::stringWithUTF8String(text));
        objects.push_back(made.back().get());
    }
    return NSArray::arrayWithObjects(std::span<NSObject* const>(objects));
}

std::string pairs(NSObject* a, NSArray* b, int stopAt = -1)
{
    std::string visited;
    int position = 0;
    HVEnumerateCollectionsInParallel(a, b, [&](NSObject* x, NSObject* y, bool* stop) {
        visited += cast<NSString>(x)->utf8() + cast<NSString>(y)->utf8() + " ";
        if (position++ == stopAt)
            *stop = true;
    });
    return visited;
}

Ref<NSURL> temporaryURL(const char* name)
{
    return NSURL::fileURLWithPath(NSString::stringWithUTF8String(NSTemporaryDirectory()->utf8() + name));
}

std::string contents(NSURL* url)
{
    Ref<NSData> data = NSData::dataWithContentsOfFile(url->path().get());
    return data ? std::string(data->view()) : std::string("<none>");
}

}

TEST(HVBaseFunctions, ParallelEnumerationPairsPositions)
{
    Ref<NSArray> five = strings({ "a", "b", "c", "d", "e" });
    Ref<NSArray> three = strings({ "1", "2", "3" });
    EXPECT_EQ(pairs(five.get(), three.get()), "a1 b2 c3 ");
    EXPECT_EQ(pairs(three.get(), five.get()), "1a 2b 3c ");
    EXPECT_EQ(pairs(five.get(), three.get(), 1), "a1 b2 ");
    EXPECT_EQ(pairs(five.get(), nullptr), "");
    EXPECT_EQ(pairs(nullptr, three.get()), "");
    Ref<NSOrderedSet> ordered = NSOrderedSet::orderedSetWithArray(strings({ "x", "y" }).get());
    EXPECT_EQ(pairs(ordered.get(), three.get()), "x1 y2 ");
    HVEnumerateCollectionsInParallel(five.get(), three.get(), nullptr);
}

TEST(HVBaseFunctions, GunzipFile)
{
    std::string text;
    for (int i = 0; text.size() < 10000; ++i)
        text += std::to_string(i * 7919 % 10007) + ",";
    text.resize(10000);
    Ref<NSData> plain = NSData::dataWithBytes(text.data(), NSUInteger(text.size()));
    Ref<NSData> compressed = hv::newDataByCompressingWithGZIP(plain.get());
    ASSERT_TRUE(compressed);
    std::string gz(compressed->view());

    struct Case {
        const char* name;
        std::string source;
        bool result;
        std::string expanded;
    } cases[] = {
        { "gzip", gz, true, text },
        { "plain bytes pass through", "not compressed", true, "not compressed" },
        { "empty", "", true, "" },
        { "damaged body", gz.substr(0, 10) + std::string(200, '\x55'), false, "" },
        { "truncated", gz.substr(0, gz.size() / 2), false, "" },
    };
    Ref<NSURL> source = temporaryURL("source.gz");
    Ref<NSURL> destination = temporaryURL("expanded.db");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(NSData::dataWithBytes(c.source.data(), NSUInteger(c.source.size()))->writeToFile(source->path().get(), true));
        // An older, longer destination is truncated first.
        ASSERT_TRUE(plain->writeToFile(destination->path().get(), true));
        EXPECT_EQ(HVGunzipFile(source.get(), destination.get()), c.result);
        if (c.result)
            EXPECT_EQ(contents(destination.get()), c.expanded);
        else
            EXPECT_LT(contents(destination.get()).size(), text.size());
    }

    EXPECT_FALSE(HVGunzipFile(temporaryURL("missing.gz").get(), destination.get()));
    EXPECT_FALSE(HVGunzipFile(source.get(), temporaryURL("no/such/dir/out").get()));
    EXPECT_FALSE(HVGunzipFile(nullptr, destination.get()));
}

TEST(HVBaseFunctions, HTTPMethods)
{
    for (const char* method : { "GET", "POST", "PUT", "DELETE" })
        EXPECT_TRUE(HVIsValidHTTPMethod(NSString::stringWithUTF8String(method))) << method;
    for (const char* method : { "get", "PATCH", "HEAD", "GET ", "" })
        EXPECT_FALSE(HVIsValidHTTPMethod(NSString::stringWithUTF8String(method))) << method;
    EXPECT_FALSE(HVIsValidHTTPMethod(nullptr));
}
