#include <HVBase/HVQueryString.h>

#include <HVBaseTestSupport/SoftAssertCapture.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSNull.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSURL.h>
#include <Testing/Strings.h>

#include <utility>
#include <vector>

using HVQueryStringTest = SoftAssertCapture;

TEST(HVQueryString, URLEscapedStringKeepsOnlyUnreserved)
{
    EXPECT_EQ(str(HVURLEscapedString(ns("aZ09-_.~"))), "aZ09-_.~");
    EXPECT_EQ(str(HVURLEscapedString(ns("a b+c&d/e?f=g!*'();:@$,#"))), "a%20b%2Bc%26d%2Fe%3Ff%3Dg%21%2A%27%28%29%3B%3A%40%24%2C%23");
    EXPECT_EQ(str(HVURLEscapedString(ns("€"))), "%E2%82%AC");
    EXPECT_EQ(str(HVURLEscapedString(ns(""))), "");
    EXPECT_EQ(HVURLEscapedString(nullptr), nullptr);
    const unichar loneSurrogate[] = { u'a', 0xD800, u'b' };
    EXPECT_EQ(HVURLEscapedString(NSString::stringWithCharacters(loneSurrogate, 3)), nullptr);
}

TEST_F(HVQueryStringTest, QueryStringFromDictionary)
{
    Ref<NSDictionary> dictionary = NSDictionary::dictionaryWithKeysAndObjects({
        { ns("a"), ns("1 2") },
        { ns("b"), NSArray::arrayWithObjects({ ns("x"), ns("y") }) },
        { ns("empty"), ns("") },
        { ns("chars"), ns("&/~") },
    });
    EXPECT_EQ(str(HVURLQueryStringFromDictionary(dictionary)), "a=1%202&b[]=x&b[]=y&empty=&chars=%26%2F~");

    EXPECT_EQ(HVURLQueryStringFromDictionary(nullptr), nullptr);
    EXPECT_EQ(HVURLQueryStringFromDictionary(NSDictionary::dictionary()), nullptr);
    EXPECT_EQ(HVURLQueryStringFromDictionary(NSDictionary::dictionaryWithObject(NSArray::array(), ns("k"))), nullptr);
    Ref<NSDictionary> trailingEmptyArray = NSDictionary::dictionaryWithKeysAndObjects({ { ns("a"), ns("1") }, { ns("k"), NSArray::array() } });
    EXPECT_EQ(str(HVURLQueryStringFromDictionary(trailingEmptyArray)), "a=1");
    EXPECT_TRUE(takeAssertions().empty());
}

TEST_F(HVQueryStringTest, QueryStringReportsValuesThatAreNotStrings)
{
    Ref<NSDictionary> dictionary = NSDictionary::dictionaryWithKeysAndObjects({
        { ns("n"), NSNumber::numberWithInt(1) },
        { ns("list"), NSArray::arrayWithObjects({ ns("x"), NSNumber::numberWithInt(2) }) },
        { ns("ok"), ns("1") },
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
        { ns("text"), ns("a b&c/#:@") },
        { ns("euro"), ns("€") },
        { ns("k=+"), ns("<>?\\^`|%\x7f!\"$'()*,-.;[]_{}~") },
    });
    Ref<NSString> body = HVFormURLEncodedStringFromDictionary(dictionary);
    EXPECT_EQ(str(body), "text=a%20b%26c/#:@&euro=%E2%82%AC&k%3D%2B=%3C%3E%3F%5C%5E%60%7C%25%7F!\"$'()*,-.;[]_{}~");
    EXPECT_EQ(str(HVFormURLEncodedStringFromDictionary(NSDictionary::dictionaryWithObject(ns(""), ns("k")))), "k=");
    EXPECT_EQ(HVFormURLEncodedStringFromDictionary(nullptr), nullptr);
    EXPECT_EQ(HVFormURLEncodedStringFromDictionary(NSDictionary::dictionary()), nullptr);
    EXPECT_TRUE(takeAssertions().empty());
}

TEST_F(HVQueryStringTest, FormEncodingLeavesOutValuesThatAreNotStrings)
{
    Ref<NSDictionary> dictionary = NSDictionary::dictionaryWithKeysAndObjects({
        { ns("a"), ns("1") },
        { ns("n"), NSNumber::numberWithInt(2) },
        { ns("b"), ns("3") },
    });
    // The buffer is sized for the pairs actually written: no stray bytes.
    EXPECT_EQ(str(HVFormURLEncodedStringFromDictionary(dictionary)), "a=1&b=3");
    EXPECT_EQ(takeAssertions(), std::vector<std::string> { "*** Assertion failure: ([value isKindOfClass:[NSString class]])" });
    EXPECT_EQ(HVFormURLEncodedStringFromDictionary(NSDictionary::dictionaryWithObject(NSNull::null(), ns("n"))), nullptr);
}

static std::vector<std::pair<std::string, std::string>> enumerate(const char* query, size_t stopAfter = SIZE_MAX)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    HVQueryStringEnumerateParameters(ns(query), [&](NSString* key, NSString* value, bool* stop) {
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
    Ref<NSMutableDictionary> parameters = HVQueryStringParameters(ns("a=1&b=2&a=3"));
    EXPECT_EQ(parameters->count(), 2u);
    EXPECT_EQ(str(cast<NSString>(parameters->objectForKey(ns("a")))), "3");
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
        Ref<NSURL> url = NSURL::URLWithString(ns(c.url));
        ASSERT_TRUE(url);
        Ref<NSMutableDictionary> parameters = HVURLQueryParameters(url);
        EXPECT_EQ(parameters->count(), c.pairs.size());
        for (const auto& [key, value] : c.pairs)
            EXPECT_EQ(str(cast<NSString>(parameters->objectForKey(ns(key.c_str())))), value);
        size_t calls = 0;
        HVURLEnumerateQueryParameters(url, [&](NSString*, NSString*, bool*) { ++calls; });
        EXPECT_EQ(calls, c.pairs.size() + (std::string(c.url).find("a=1&a=2") != std::string::npos ? 1 : 0));
    }
    EXPECT_EQ(HVURLQueryParameters(nullptr)->count(), 0u);
}

TEST(HVQueryString, QueryContentsCollectEveryValue)
{
    Ref<NSDictionary> contents = queryContentsUsingEncoding(ns("flag&a=1&a=2&b=x=y;; c=%41+"), NSUTF8StringEncoding);
    ASSERT_TRUE(contents);
    EXPECT_EQ(contents->count(), 3u);
    auto* flag = cast<NSArray>(contents->objectForKey(ns("flag")));
    ASSERT_TRUE(flag);
    EXPECT_EQ(flag->count(), 1u);
    EXPECT_EQ(flag->objectAtIndex(0), NSNull::null());
    auto* a = cast<NSArray>(contents->objectForKey(ns("a")));
    EXPECT_TRUE(a->isEqual(NSArray::arrayWithObjects({ ns("1"), ns("2") })));
    EXPECT_EQ(contents->objectForKey(ns("b")), nullptr);
    // White space before a piece is skipped; "+" stays "+".
    auto* c = cast<NSArray>(contents->objectForKey(ns("c")));
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->isEqual(NSArray::arrayWithObject(ns("A+"))));
    EXPECT_EQ(queryContentsUsingEncoding(nullptr, NSUTF8StringEncoding), nullptr);
}

TEST(HVQueryString, AddingQueryDictionary)
{
    struct Case {
        const char* url;
        Ref<NSDictionary> pairs;
        const char* expected;
    } cases[] = {
        { "path#frag", NSDictionary::dictionaryWithObject(ns("1+1"), ns("a")), "path?a=1%2B1#frag" },
        { "path?x=1", NSDictionary::dictionary(), "path?x=1&" },
        { "p", NSDictionary::dictionaryWithKeysAndObjects({ { ns("k?"), ns("a?b=c d") }, { ns("z"), ns("&") } }), "p?k?=a%3Fb%3Dc d&z=&" },
        { "p?q#f#g", NSDictionary::dictionaryWithObject(ns("1"), ns("a")), "p?q&a=1#f#g" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(str(stringByAddingQueryDictionary(ns(c.url), c.pairs)), c.expected);
    }
}
