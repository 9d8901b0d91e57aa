// JSONSerializationTests.cpp: reading and writing JSON.
#include "CollectionTestSupport.h"

#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSError.h>
#include <Foundation/NSJSONSerialization.h>
#include <Foundation/NSMutableString.h>
#include <Foundation/NSNull.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace collection_test;

namespace {

Ref<NSData> dataOf(std::string_view text)
{
    return NSData::dataWithBytes(text.data(), static_cast<NSUInteger>(text.size()));
}

Ref<NSObject> parse(std::string_view text, NSJSONReadingOptions options = NSJSONReadingOptions(0), Ref<NSError>* error = nullptr)
{
    return NSJSONSerialization::JSONObjectWithData(dataOf(text), options, error);
}

// The JSON text of `object`, or "error: <debug description>".
std::string write(const NSObject* object, NSJSONWritingOptions options = NSJSONWritingOptions(0))
{
    Ref<NSError> error = make<NSError>(NSSTR("stale"), 1, nullptr);
    Ref<NSData> data = NSJSONSerialization::dataWithJSONObject(object, options, &error);
    if (!data) {
        EXPECT_TRUE(error);
        if (!error)
            return "error without NSError";
        EXPECT_EQ(str(error->domain()), "NSCocoaErrorDomain");
        return "error: " + str(error->userInfo()->objectForKey(NSDebugDescriptionErrorKey));
    }
    EXPECT_EQ(error, nullptr);
    return std::string(data->view());
}

TEST(JSONReading, ValuesKeepTheirKinds)
{
    Ref<NSObject> object = parse(R"({"int":42,"neg":-7,"big":9007199254740993,"ull":18446744073709551615,"huge":123456789012345678901234,
        "real":0.5,"exp":1E3,"t":true,"f":false,"n":null,"s":"x\u00e9\ud83d\ude00\n\/","a":[],"o":{}})");
    auto* dictionary = dyn_cast<NSDictionary>(object.get());
    ASSERT_TRUE(dictionary);
    EXPECT_TRUE(dictionary->isMemberOfClass(NSDictionary::classObject()));
    auto number = [&](const char* key) { return dyn_cast<NSNumber>(dictionary->objectForKey(ns(key))); };

    struct Case {
        const char* key;
        NSNumber::Kind kind;
    } kinds[] = {
        { "int", NSNumber::Kind::LongLong },
        { "neg", NSNumber::Kind::LongLong },
        { "big", NSNumber::Kind::LongLong },
        { "ull", NSNumber::Kind::UnsignedLongLong },
        { "huge", NSNumber::Kind::Double },
        { "real", NSNumber::Kind::Double },
        { "exp", NSNumber::Kind::Double },
        { "t", NSNumber::Kind::Bool },
        { "f", NSNumber::Kind::Bool },
    };
    for (const Case& c : kinds) {
        SCOPED_TRACE(c.key);
        ASSERT_TRUE(number(c.key));
        EXPECT_EQ(number(c.key)->kind(), c.kind);
    }
    EXPECT_EQ(number("int")->longLongValue(), 42);
    EXPECT_EQ(number("big")->longLongValue(), 9007199254740993LL);
    EXPECT_EQ(number("ull")->unsignedLongLongValue(), 18446744073709551615ULL);
    EXPECT_DOUBLE_EQ(number("huge")->doubleValue(), 1.2345678901234568e23);
    EXPECT_EQ(number("exp")->doubleValue(), 1000.0);
    EXPECT_TRUE(number("t")->boolValue());
    EXPECT_TRUE(number("t")->isBoolean());
    EXPECT_FALSE(number("f")->boolValue());
    EXPECT_EQ(dictionary->objectForKey(NSSTR("n")), NSNull::null());

    auto* string = dyn_cast<NSString>(dictionary->objectForKey(NSSTR("s")));
    ASSERT_TRUE(string);
    EXPECT_EQ(string->characters(), std::u16string(u"x\u00e9\U0001F600\n/"));
    EXPECT_FALSE(dyn_cast<NSMutableString>(string));

    // Keys keep the document's order; a repeated key keeps its last value.
    EXPECT_EQ(dictionary->allKeys()->componentsJoinedByString(NSSTR(" "))->utf8(), "int neg big ull huge real exp t f n s a o");
    Ref<NSObject> repeated = parse(R"({"k":1,"j":2,"k":3})");
    EXPECT_EQ(str(dyn_cast<NSDictionary>(repeated.get())->objectForKey(NSSTR("k"))), "3");
}

TEST(JSONReading, OptionsChooseMutabilityAndFragments)
{
    const char* text = R"({"list":[{"name":"a"}]})";
    Ref<NSObject> immutable = parse(text);
    auto* list = dyn_cast<NSArray>(dyn_cast<NSDictionary>(immutable.get())->objectForKey(NSSTR("list")));
    EXPECT_FALSE(dyn_cast<NSMutableArray>(list));

    Ref<NSObject> containers = parse(text, NSJSONReadingMutableContainers);
    auto* root = dyn_cast<NSMutableDictionary>(containers.get());
    ASSERT_TRUE(root);
    auto* mutableList = dyn_cast<NSMutableArray>(root->objectForKey(NSSTR("list")));
    ASSERT_TRUE(mutableList);
    auto* element = dyn_cast<NSMutableDictionary>(mutableList->firstObject());
    ASSERT_TRUE(element);
    EXPECT_FALSE(dyn_cast<NSMutableString>(element->objectForKey(NSSTR("name"))));

    Ref<NSObject> leaves = parse(text, NSJSONReadingMutableLeaves);
    auto* name = dyn_cast<NSDictionary>(dyn_cast<NSArray>(dyn_cast<NSDictionary>(leaves.get())->objectForKey(NSSTR("list")))->firstObject())->objectForKey(NSSTR("name"));
    EXPECT_TRUE(dyn_cast<NSMutableString>(name));

    Ref<NSError> error;
    EXPECT_EQ(parse("\"text\"", NSJSONReadingOptions(0), &error), nullptr);
    ASSERT_TRUE(error);
    EXPECT_EQ(str(error->userInfo()->objectForKey(NSDebugDescriptionErrorKey)),
        "JSON text did not start with array or object and option to allow fragments not set.");
    struct Fragment {
        const char* text;
        const char* description;
    } fragments[] = { { " \"text\" ", "text" }, { "12", "12" }, { "null", "<null>" }, { "true", "1" } };
    for (const Fragment& f : fragments) {
        SCOPED_TRACE(f.text);
        Ref<NSObject> value = parse(f.text, NSJSONReadingAllowFragments, &error);
        EXPECT_EQ(str(value), f.description);
        EXPECT_EQ(error, nullptr);
    }
}

TEST(JSONReading, MalformedInputGivesErrors)
{
    struct Case {
        const char* label;
        std::string text;
    } cases[] = {
        { "empty", "" },
        { "spaces only", "  \n" },
        { "trailing garbage", "[1] x" },
        { "two documents", "{}{}" },
        { "trailing comma in array", "[1,]" },
        { "trailing comma in object", "{\"a\":1,}" },
        { "missing colon", "{\"a\" 1}" },
        { "non-string key", "{1:2}" },
        { "single quotes", "['a']" },
        { "leading zero", "[01]" },
        { "bare minus", "[-]" },
        { "dot without digits", "[1.]" },
        { "exponent without digits", "[1e+]" },
        { "plus sign", "[+1]" },
        { "NaN literal", "[NaN]" },
        { "overflowing real", "[1e400]" },
        { "misspelt literal", "[tru]" },
        { "unescaped control", "[\"a\tb\"]" },
        { "bad escape", "[\"\\x\"]" },
        { "short unicode escape", "[\"\\u12\"]" },
        { "lone high surrogate", "[\"\\ud83d\"]" },
        { "high surrogate then letter", "[\"\\ud83dx\"]" },
        { "lone low surrogate", "[\"\\ude00\"]" },
        { "invalid UTF-8 byte", "[\"\xff\"]" },
        { "overlong UTF-8", "[\"\xc0\xaf\"]" },
        { "encoded surrogate", "[\"\xed\xa0\x80\"]" },
        { "cut UTF-8 sequence", "[\"\xe2\x82\"]" },
        { "NUL inside", std::string("[1,\0 2]", 7) },
        { "unterminated string", "[\"abc" },
        { "unclosed array", "[1, 2" },
        { "unclosed object", "{\"a\":1" },
        { "too deep", std::string(NSJSONSerialization::kMaximumDepth + 1, '[') + std::string(NSJSONSerialization::kMaximumDepth + 1, ']') },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Ref<NSError> error;
        EXPECT_EQ(parse(c.text, NSJSONReadingAllowFragments, &error), nullptr);
        ASSERT_TRUE(error);
        EXPECT_EQ(str(error->domain()), "NSCocoaErrorDomain");
        EXPECT_EQ(error->code(), 3840);
        EXPECT_FALSE(str(error->userInfo()->objectForKey(NSDebugDescriptionErrorKey)).empty());
    }
    std::string deepest = std::string(NSJSONSerialization::kMaximumDepth, '[') + std::string(NSJSONSerialization::kMaximumDepth, ']');
    EXPECT_TRUE(parse(deepest));
    EXPECT_TRUE(parse("\xEF\xBB\xBF[1]"));

    auto [name, reason] = raisedBy([] { NSJSONSerialization::JSONObjectWithData(nullptr, NSJSONReadingOptions(0), nullptr); });
    EXPECT_EQ(name, "NSInvalidArgumentException");
}

// Keys repeat across a document's objects and are made once; objects with
// more than eight keys look them up through slots. Keys written with escapes
// are the same keys as those written plainly.
TEST(JSONReading, KeysAreFoundWhateverTheirSpelling)
{
    std::string text = "[";
    for (int object = 0; object < 3; ++object) {
        text += object ? ",{" : "{";
        for (int key = 0; key < 12; ++key)
            text += (key ? ",\"key" : "\"key") + std::to_string(key) + "\":" + std::to_string(object * 100 + key);
        text += R"(,"k\u0065y3":"escaped","caf\u00e9":1,"café":2,"\ud83d\ude00":3})";
    }
    text += "]";
    Ref<NSObject> parsed = parse(text);
    auto* objects = dyn_cast<NSArray>(parsed.get());
    ASSERT_TRUE(objects);
    ASSERT_EQ(objects->count(), 3u);
    for (NSUInteger object = 0; object < 3; ++object) {
        SCOPED_TRACE(object);
        auto* dictionary = dyn_cast<NSDictionary>(objects->objectAtIndex(object));
        ASSERT_TRUE(dictionary);
        // key3 keeps its place and takes the later value; "café" twice.
        EXPECT_EQ(dictionary->count(), 14u);
        EXPECT_EQ(str(dictionary->objectForKey(NSSTR("key3"))), "escaped");
        EXPECT_EQ(str(dictionary->objectForKey(NSSTR("caf\u00e9"))), "2");
        EXPECT_EQ(str(dictionary->objectForKey(make<NSString>(std::u16string(u"caf\u00e9")))), "2");
        EXPECT_EQ(str(dictionary->objectForKey(ns("\xF0\x9F\x98\x80"))), "3");
        for (int key = 0; key < 12; ++key) {
            if (key == 3)
                continue;
            Ref<NSString> name = NSString::stringWithFormat("key%d", key);
            EXPECT_EQ(str(dictionary->objectForKey(name)), std::to_string(object * 100 + key));
        }
        EXPECT_EQ(str(dictionary->allKeys()->objectAtIndex(3)), "key3");
        EXPECT_EQ(str(dictionary->allKeys()->objectAtIndex(12)), "caf\u00e9");

        Ref<NSMutableDictionary> edited = dictionary->mutableCopy();
        edited->removeObjectForKey(NSSTR("key0"));
        edited->setObject(NSSTR("new"), NSSTR("key12"));
        EXPECT_EQ(edited->count(), 14u);
        EXPECT_EQ(dictionary->count(), 14u);
        EXPECT_TRUE(dictionary->isEqual(dictionary->copy()));
        EXPECT_FALSE(dictionary->isEqual(edited));
    }
}

// A key made once for many objects is counted once for each of them, with
// and without a repeated key and through a read that fails half-way, and
// outlives the document in the hands of whoever keeps it.
TEST(JSONReading, SharedKeysCountEveryObjectThatHoldsThem)
{
    Ref<NSObject> parsed = parse(R"([{"id":1,"id":2},{"id":3},{"id":4,"name":"x"},{"other":{"id":5}}])");
    auto* objects = dyn_cast<NSArray>(parsed.get());
    ASSERT_TRUE(objects);
    NSObject* key = dyn_cast<NSDictionary>(objects->objectAtIndex(0))->allKeys()->objectAtIndex(0);
    Ref<NSObject> kept = key;
    // Four dictionaries and `kept`.
    EXPECT_EQ(key->retainCount(), 5u);
    for (NSUInteger i = 1; i < 3; ++i)
        EXPECT_EQ(dyn_cast<NSDictionary>(objects->objectAtIndex(i))->allKeys()->objectAtIndex(0), key);
    parsed = nullptr;
    EXPECT_EQ(kept->retainCount(), 1u);
    EXPECT_EQ(str(kept), "id");

    Ref<NSError> error;
    EXPECT_FALSE(parse(R"([{"id":1},{"id":2},{"id":)", NSJSONReadingOptions(0), &error));
    EXPECT_TRUE(error);
    EXPECT_EQ(kept->retainCount(), 1u);
}

// Positions count bytes from the start of the data; the messages are the
// platform's.
TEST(JSONReading, ErrorsSayWhatAndWhere)
{
    struct Case {
        std::string text;
        const char* message;
    } cases[] = {
        { "[1,]", "Invalid value around character 3." },
        { "{\"a\" 1}", "No value for key in object around character 5." },
        { "{1:2}", "No string key for value in object around character 1." },
        { "[1 2]", "Badly formed array around character 3." },
        { "{\"a\":1 \"b\":2}", "Badly formed object around character 7." },
        { "[\"a string of some length\tand a tab\"]", "Unescaped control character around character 25." },
        { "[\"a string of some length \xff\"]", "Unable to convert data to string around character 26." },
        { "[\"twenty bytes of text\\q\"]", "Invalid escape sequence around character 22." },
        { "[\"\\ud83d\\u0041\"]", "Unable to convert hex escape sequence (no low character) to UTF8-encoded character around character 2." },
        { "[\"unterminated, and long enough", "Unterminated string around character 1." },
        { "[-01]", "Number with leading zero around character 1." },
        { "[1.5e]", "Invalid number around character 1." },
        { "\xEF\xBB\xBF[nul]", "Invalid value around character 4." },
        { "[1e400]", "Number wound up as NaN around character 1." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Ref<NSError> error;
        EXPECT_EQ(parse(c.text, NSJSONReadingOptions(0), &error), nullptr);
        ASSERT_TRUE(error);
        EXPECT_EQ(str(error->userInfo()->objectForKey(NSDebugDescriptionErrorKey)), c.message);
    }
}

TEST(JSONReading, EveryTruncationFailsWithoutOverreading)
{
    // Each prefix is copied to a buffer of exactly its size, so AddressSanitizer
    // catches a read past the end.
    const std::string document = R"({"name":"caf\u00e9 \ud83d\ude00","list":[1,-2.5e-3,true,false,null,"x\"y"],"nested":{"a":[{}]},"ü":"ß"})";
    ASSERT_TRUE(parse(document));
    for (size_t length = 0; length < document.size(); ++length) {
        SCOPED_TRACE(length);
        std::vector<uint8_t> bytes(document.begin(), document.begin() + static_cast<std::ptrdiff_t>(length));
        Ref<NSData> data = make<NSData>(std::move(bytes));
        Ref<NSError> error;
        EXPECT_EQ(NSJSONSerialization::JSONObjectWithData(data, NSJSONReadingAllowFragments, &error), nullptr);
        EXPECT_TRUE(error);
    }
}

TEST(JSONWriting, CompactOutputAsThePlatformWritesIt)
{
    Ref<NSDictionary> object = NSDictionary::dictionaryWithKeysAndObjects({
        { NSSTR("z"), num(1) },
        { NSSTR("url"), NSSTR("http://a/b") },
        { NSSTR("flags"), NSArray::arrayWithObjects({ NSNumber::numberWithBool(true), NSNumber::numberWithBool(false), NSNull::null() }) },
        { NSSTR("a"), NSDictionary::dictionary() },
    });
    EXPECT_EQ(write(object), R"({"z":1,"url":"http:\/\/a\/b","flags":[true,false,null],"a":{}})");

    struct Case {
        Ref<NSObject> value;
        const char* text;
    } cases[] = {
        { NSNumber::numberWithDouble(0.1), "0.1" },
        { NSNumber::numberWithDouble(1.0 / 3.0), "0.3333333333333333" },
        { NSNumber::numberWithDouble(100.0), "100" },
        { NSNumber::numberWithDouble(-2.5e-8), "-2.5e-08" },
        { NSNumber::numberWithDouble(1e21), "1e+21" },
        { NSNumber::numberWithFloat(0.1f), "0.1" },
        { NSNumber::numberWithInt(-3), "-3" },
        { NSNumber::numberWithLongLong(9007199254740993LL), "9007199254740993" },
        { NSNumber::numberWithUnsignedLongLong(18446744073709551615ULL), "18446744073709551615" },
        { ns("quote\" back\\ tab\t nl\n cr\r ctl\x01 slash/"), R"("quote\" back\\ tab\t nl\n cr\r ctl\u0001 slash\/")" },
        { ns("caf\xC3\xA9 \xF0\x9F\x98\x80"), "\"caf\xC3\xA9 \xF0\x9F\x98\x80\"" },
        { make<NSString>(std::u16string(u"a\xD800z")), R"("a\ud800z")" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(write(NSArray::arrayWithObject(c.value)), std::string("[") + c.text + "]");
    }

    // Doubles read back as the same value.
    for (double value : { 0.1, 1.0 / 3.0, 123456.789e100, 5e-324, 2.2250738585072014e-308, 1.7976931348623157e308 }) {
        SCOPED_TRACE(value);
        Ref<NSObject> back = parse(write(NSArray::arrayWithObject(NSNumber::numberWithDouble(value))));
        EXPECT_EQ(dyn_cast<NSNumber>(dyn_cast<NSArray>(back.get())->firstObject())->doubleValue(), value);
    }
}

TEST(JSONWriting, PrettyPrinting)
{
    Ref<NSDictionary> object = NSDictionary::dictionaryWithKeysAndObjects({
        { NSSTR("b"), NSArray::arrayWithObjects({ num(1), NSDictionary::dictionaryWithObject(NSSTR("v"), NSSTR("k")) }) },
        { NSSTR("a"), NSArray::array() },
    });
    EXPECT_EQ(write(object, NSJSONWritingPrettyPrinted),
        "{\n"
        "  \"b\" : [\n"
        "    1,\n"
        "    {\n"
        "      \"k\" : \"v\"\n"
        "    }\n"
        "  ],\n"
        "  \"a\" : [\n"
        "\n"
        "  ]\n"
        "}");
}

TEST(JSONWriting, InvalidObjectsGiveErrors)
{
    Ref<NSMutableArray> cycle = NSMutableArray::array();
    cycle->addObject(cycle);
    struct Case {
        const char* label;
        Ref<NSObject> object;
        const char* message;
    } cases[] = {
        { "string at top", ns("x"), "Invalid top-level type in JSON write" },
        { "nil", nullptr, "Invalid top-level type in JSON write" },
        { "NaN", NSArray::arrayWithObject(NSNumber::numberWithDouble(std::nan(""))), "Invalid number value (NaN) in JSON write" },
        { "infinity", NSArray::arrayWithObject(NSNumber::numberWithFloat(std::numeric_limits<float>::infinity())),
            "Invalid number value (infinite) in JSON write" },
        { "number key", NSDictionary::dictionaryWithObject(NSSTR("v"), num(1)), "Invalid (non-string) key in JSON dictionary" },
        { "other class", NSArray::arrayWithObject(make<NSData>()), "Invalid type in JSON write (NSData)" },
        { "cycle", cycle, "Too many nested arrays or dictionaries in JSON write" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(write(c.object), std::string("error: ") + c.message);
        EXPECT_FALSE(NSJSONSerialization::isValidJSONObject(c.object));
    }
    cycle->removeAllObjects();
    EXPECT_TRUE(NSJSONSerialization::isValidJSONObject(cycle));
}

TEST(JSONRoundTrip, ReadingWhatWasWrittenGivesEqualObjects)
{
    Ref<NSObject> original = parse(R"({"id":12,"title":"Hello \"world\"","tags":["a","b/c"],"ratio":0.25,"ok":true,"none":null,"deep":{"x":[[1],[2,{"y":-0.5}]]}})");
    ASSERT_TRUE(original);
    std::string text = write(original);
    Ref<NSObject> back = parse(text);
    EXPECT_TRUE(back->isEqual(original)) << text;
    EXPECT_EQ(write(back), text);
}

}
