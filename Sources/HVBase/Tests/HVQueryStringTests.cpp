#include <HVBase/HVQueryString.h>

#include <HVBaseTestSupport/SoftAssertCapture.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSNull.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSURL.h>

#include <utility>
#include <vector>

using HVQueryStringTest = SoftAssertCapture;

static Ref<NSString> S(const char* text)
{
    return NSString::stringWithUTF8String(text);
}

static std::string str(NSString* string)
{
    return string ? string->utf8() : "<nil>";
}

TEST(HVQueryString, URLEscapedStringKeepsOnlyUnreserved)
{
    EXPECT_EQ(str(HVURLEscapedString(S("aZ09-_.~"))), "aZ09-_.~");
    EXPECT_EQ(str(HVURLEscapedString(S("a b+c&d/e?f=g!*'();:@$,#"))), "a%20b%2Bc%26d%2Fe%3Ff%3Dg%21%2A%27%28%29%3B%3A%40%24%2C%23");
    EXPECT_EQ(str(HVURLEscapedString(S("€"))), "%E2%82%AC");
    EXPECT_EQ(str(HVURLEscapedString(S(""))), "");
    EXPECT_EQ(HVURLEscapedString(nullptr), nullptr);
    const unichar loneSurrogate[] = { u'a', 0xD800, u'b' };
    EXPECT_EQ(HVURLEscapedString(NSString::stringWithCharacters(loneSurrogate, 3)), nullptr);
}

TEST_F(HVQueryStringTest, QueryStringFromDictionary)
{
    Ref<NSDictionary> dictionary = NSDictionary::dictionaryWithKeysAndObjects({
        { S("a"), S("1 2") },
        { S("b"), NSArray::arrayWithObjects({ S("x"), S("y") }) },
        { S("empty"), S("") },
        { S("chars"), S("&/~") },
    });
    EXPECT_EQ(str(HVURLQueryStringFromDictionary(dictionary)), "a=1%202&b[]=x&b[]=y&empty=&chars=%26%2F~");

    EXPECT_EQ(HVURLQueryStringFromDictionary(nullptr), nullptr);
    EXPECT_EQ(HVURLQueryStringFromDictionary(NSDictionary::dictionary()), nullptr);
    EXPECT_EQ(HVURLQueryStringFromDictionary(NSDictionary::dictionaryWithObject(NSArray::array(), S("k"))), nullptr);
    Ref<NSDictionary> trailingEmptyArray = NSDictionary::dictionaryWithKeysAndObjects({ { S("a"), S("1") }, { S("k"), NSArray::array() } });
    EXPECT_EQ(str(HVURLQueryStringFromDictionary(trailingEmptyArray)), "a=1");
    EXPECT_TRUE(takeAssertions().empty());
}

TEST_F(HVQueryStringTest, QueryStringReportsValuesThatAreNotStrings)
{
    Ref<NSDictionary> dictionary = NSDictionary::dictionaryWithKeysAndObjects({
        { S("n"), NSNumber::numberWithInt(1) },
        { S("list"), NSArray::arrayWithObjects({ S("x"), NSNumber::numberWithInt(2) }) },
        { S("ok"), S("1") },
    });
    EXPECT_EQ(str(HVURLQueryStringFromDictionary(dictionary)), "list[]=x&ok=1");
    std::vector<std::string> expected {
        "*** Assertion failure: ([value isKindOfClass:[NSString class]])",
        "*** Assertion failure: ([arrayValue isKindOfClass:[NSString class]])",
    };
    EXPECT_EQ(takeAssertions(), expected);
}

TEST_F(HVQueryStringTest, FormEncodingEscapesItsOwnSet)
{
    Ref<NSDictionary> dictionary = NSDictionary::dictionaryWithKeysAndObjects({
        { S("text"), S("a b&c/#:@") },
        { S("euro"), S("€") },
        { S("k=+"), S("<>?\\^`|%\x7f!\"$'()*,-.;[]_{}~") },
    });
    Ref<NSString> body = HVFormURLEncodedStringFromDictionary(dictionary);
    EXPECT_EQ(str(body), "text=a%20b%26c/#:@&euro=%E2%82%AC&k%3D%2B=%3C%3E%3F%5C%5E%60%7C%25%7F!\"$'()*,-.;[]_{}~");
    EXPECT_EQ(str(HVFormURLEncodedStringFromDictionary(NSDictionary::dictionaryWithObject(S(""), S("k")))), "k=");
    EXPECT_EQ(HVFormURLEncodedStringFromDictionary(nullptr), nullptr);
    EXPECT_EQ(HVFormURLEncodedStringFromDictionary(NSDictionary::dictionary()), nullptr);
    EXPECT_TRUE(takeAssertions().empty());
}

TEST_F(HVQueryStringTest, FormEncodingLeavesOutValuesThatAreNotStrings)
{
    Ref<NSDictionary> dictionary = NSDictionary::dictionaryWithKeysAndObjects({
        { S("a"), S("1") },
        { S("n"), NSNumber::numberWithInt(2) },
        { S("b"), S("3") },
    });
    // The buffer is sized for the pairs actually written: no stray bytes.
    EXPECT_EQ(str(HVFormURLEncodedStringFromDictionary(dictionary)), "a=1&b=3");
    EXPECT_EQ(takeAssertions(), std::vector<std::string> { "*** Assertion failure: ([value isKindOfClass:[NSString class]])" });
    EXPECT_EQ(HVFormURLEncodedStringFromDictionary(NSDictionary::dictionaryWithObject(NSNull::null(), S("n"))), nullptr);
}

static std::vector<std::pair<std::string, std::string>> enumerate(const char* query, size_t stopAfter = SIZE_MAX)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    HVQueryStringEnumerateParameters(S(query), [&](NSString* key, NSString* value, bool* stop) {
        pairs.emplace_back(key->utf8(), value->utf8());
        if (pairs.size() == stopAfter)
            *stop = true;
    });
    return pairs;
}

TEST(HVQueryString, EnumerateParameters)
{
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(enumerate("a=1&b=2;c=3"), (Pairs { { "a", "1" }, { "b", "2" }, { "c", "3" } }));
    EXPECT_EQ(enumerate("flag&a=1=2&&;b="), (Pairs { { "a", "1=2" }, { "b", "" } }));
    EXPECT_EQ(enumerate("a=x+y&%E2%82%AC=%41"), (Pairs { { "a", "x y" }, { "€", "A" } }));
    EXPECT_EQ(enumerate("bad=%zz&worse=%FF&ok=1"), (Pairs { { "ok", "1" } }));
    EXPECT_EQ(enumerate("a=1&b=2", 1), (Pairs { { "a", "1" } }));
    EXPECT_EQ(enumerate(""), Pairs {});
}

TEST(HVQueryString, ParametersKeepTheLastValue)
{
    Ref<NSMutableDictionary> parameters = HVQueryStringParameters(S("a=1&b=2&a=3"));
    EXPECT_EQ(parameters->count(), 2u);
    EXPECT_EQ(str(static_cast<NSString*>(parameters->objectForKey(S("a")))), "3");
    EXPECT_EQ(HVQueryStringParameters(nullptr)->count(), 0u);
}

TEST(HVQueryString, URLQueryParameters)
{
    struct {
        const char* url;
        std::vector<std::pair<std::string, std::string>> pairs;
    } cases[] = {
        { "https://example.com/l.php?u=https%3A%2F%2Fa.b%2Fc%3Fd%3D1&h=x+y#frag", { { "u", "https://a.b/c?d=1" }, { "h", "x y" } } },
        { "https://example.com/path", {} },
        { "https://example.com/path?", {} },
        { "https://example.com/?a=1&a=2", { { "a", "2" } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        Ref<NSURL> url = NSURL::URLWithString(S(c.url));
        ASSERT_TRUE(url);
        Ref<NSMutableDictionary> parameters = HVURLQueryParameters(url);
        EXPECT_EQ(parameters->count(), c.pairs.size());
        for (const auto& [key, value] : c.pairs)
            EXPECT_EQ(str(static_cast<NSString*>(parameters->objectForKey(S(key.c_str())))), value);
        size_t calls = 0;
        HVURLEnumerateQueryParameters(url, [&](NSString*, NSString*, bool*) { ++calls; });
        EXPECT_EQ(calls, c.pairs.size() + (std::string(c.url).find("a=1&a=2") != std::string::npos ? 1 : 0));
    }
    EXPECT_EQ(HVURLQueryParameters(nullptr)->count(), 0u);
}

TEST(HVQueryString, QueryContentsCollectEveryValue)
{
    Ref<NSDictionary> contents = queryContentsUsingEncoding(S("flag&a=1&a=2&b=x=y;; c=%41+"), NSUTF8StringEncoding);
    ASSERT_TRUE(contents);
    EXPECT_EQ(contents->count(), 3u);
    auto* flag = static_cast<NSArray*>(contents->objectForKey(S("flag")));
    ASSERT_TRUE(flag);
    EXPECT_EQ(flag->count(), 1u);
    EXPECT_EQ(flag->objectAtIndex(0), NSNull::null());
    auto* a = static_cast<NSArray*>(contents->objectForKey(S("a")));
    EXPECT_TRUE(a->isEqual(NSArray::arrayWithObjects({ S("1"), S("2") })));
    EXPECT_EQ(contents->objectForKey(S("b")), nullptr);
    // White space before a piece is skipped; "+" stays "+".
    auto* c = static_cast<NSArray*>(contents->objectForKey(S("c")));
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->isEqual(NSArray::arrayWithObject(S("A+"))));
    EXPECT_EQ(queryContentsUsingEncoding(nullptr, NSUTF8StringEncoding), nullptr);
}

TEST(HVQueryString, AddingQueryDictionary)
{
    struct Case {
        const char* url;
        Ref<NSDictionary> pairs;
        const char* expected;
    } cases[] = {
        { "path#frag", NSDictionary::dictionaryWithObject(S("1+1"), S("a")), "path?a=1%2B1#frag" },
        { "path?x=1", NSDictionary::dictionary(), "path?x=1&" },
        { "p", NSDictionary::dictionaryWithKeysAndObjects({ { S("k?"), S("a?b=c d") }, { S("z"), S("&") } }), "p?k?=a%3Fb%3Dc d&z=&" },
        { "p?q#f#g", NSDictionary::dictionaryWithObject(S("1"), S("a")), "p?q&a=1#f#g" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(str(stringByAddingQueryDictionary(S(c.url), c.pairs)), c.expected);
    }
}
