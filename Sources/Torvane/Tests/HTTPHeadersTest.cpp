// HTTP header codes, header lists, methods and the small HTTP/1.1 rules.
#include <ti/quintar/lib/http/HTTPHeaderCode.h>
#include <ti/quintar/lib/http/HTTPHeaders.h>
#include <ti/quintar/lib/http/HTTPMethod.h>
#include <ti/quintar/lib/http/RFC2616.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <tuple>
#include <vector>

using namespace halvora::quintar;

namespace {

// Method results as text, so failures print readably.
[[maybe_unused]] std::string nameOf(boost::optional<HTTPMethod> method)
{
    return method ? methodToString(*method) : "none";
}

std::string withCase(const std::string& text, int (*convert)(int))
{
    std::string out = text;
    for (char& c : out)
        c = static_cast<char>(convert(static_cast<unsigned char>(c)));
    return out;
}

using Entry = std::tuple<int, std::string, std::string>;

std::vector<Entry> entries(const HTTPHeaders& headers)
{
    std::vector<Entry> out;
    headers.forEach([&](HeaderCode code, const std::string& name, const std::string& value) {
        out.emplace_back(code, name, value);
    });
    return out;
}

} // namespace

TEST(HTTPHeaderCode, EveryCommonNameFindsItsCodeInAnyLetterCase)
{
    for (int code = kHeaderCodeCommonFirst; code <= kHeaderCodeCommonLast; ++code) {
        const std::string& name = headerNameForCode(static_cast<HeaderCode>(code));
        SCOPED_TRACE(name);
        ASSERT_FALSE(name.empty());
        EXPECT_EQ(headerCodeForName(name), code);
        EXPECT_EQ(headerCodeForName(withCase(name, tolower)), code);
        EXPECT_EQ(headerCodeForName(withCase(name, toupper)), code);
        // One character more or less is another name.
        EXPECT_EQ(headerCodeForName(name + "x"), HEADER_OTHER);
        EXPECT_EQ(headerCodeForName(name.substr(0, name.size() - 1)), HEADER_OTHER);
    }
}

TEST(HTTPHeaderCode, LookupEdgeCases)
{
    struct Case {
        std::string name;
        int code;
    } cases[] = {
        {"te", HEADER_TE},
        {"TE", HEADER_TE},
        {"content-length", HEADER_CONTENT_LENGTH},
        {"_ROUTE", HEADER_ROUTE},
        {"X-Content-Security-Policy-Report-Only", HEADER_X_CONTENT_SECURITY_POLICY_REPORT_ONLY},
        {"X-Content-Security-Policy-Report-Onlyy", HEADER_OTHER}, // 38 bytes
        {"T", HEADER_OTHER},
        {"", HEADER_OTHER},
        {"X-Custom", HEADER_OTHER},
        {"Content_Length", HEADER_OTHER},
        {"Hosu", HEADER_OTHER},
        {std::string("Ho\0t", 4), HEADER_OTHER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(headerCodeForName(c.name.data(), c.name.size()), c.code);
    }
}

TEST(HTTPHeaderCode, NamesOutsideTheTableAreEmpty)
{
    for (int code : {0, 1, 126, 200, 255})
        EXPECT_EQ(headerNameForCode(static_cast<HeaderCode>(code)), "") << code;
    EXPECT_EQ(headerNameForCode(HEADER_ACCEPT), "Accept");
    EXPECT_EQ(headerNameForCode(HEADER_ROUTE), "_route");
    EXPECT_EQ(headerNameForCode(HEADER_X_HV_CONNECTTIMEOUT), "X-HV-ConnectTimeout");
}

TEST(HTTPHeaderCode, SPDYExcludesConnectionLevelHeaders)
{
    std::vector<int> excluded;
    for (int code = 0; code < 256; ++code) {
        if (isSPDYExcludedHeader(static_cast<HeaderCode>(code)))
            excluded.push_back(code);
    }
    EXPECT_EQ(excluded, (std::vector<int> {20, 38, 44, 55, 69, 70}));
}

TEST(HTTPHeaders, CommonNamesAreStoredInCanonicalSpelling)
{
    HTTPHeaders headers;
    headers.add("content-length", "12");
    headers.add("X-Custom", "a");
    headers.addByCode(HEADER_HOST, "example.com");
    EXPECT_EQ(entries(headers),
        (std::vector<Entry> {{HEADER_CONTENT_LENGTH, "Content-Length", "12"}, {HEADER_OTHER, "X-Custom", "a"},
            {HEADER_HOST, "Host", "example.com"}}));
    EXPECT_TRUE(headers.exists("CONTENT-LENGTH"));
    EXPECT_TRUE(headers.exists("x-custom"));
    EXPECT_FALSE(headers.exists("x-custo"));
    EXPECT_TRUE(headers.existsByCode(HEADER_HOST));
    EXPECT_FALSE(headers.existsByCode(HEADER_DATE));
    EXPECT_EQ(headers.size(), 3u);
}

TEST(HTTPHeaders, ValuesAreKeptAsGiven)
{
    HTTPHeaders headers;
    headers.add(std::string("X-Spaces"), std::string("  padded value \t"));
    std::string moved = "moved";
    headers.add("x-moved", 7, std::move(moved));
    EXPECT_EQ(entries(headers),
        (std::vector<Entry> {{HEADER_OTHER, "X-Spaces", "  padded value \t"}, {HEADER_OTHER, "x-moved", "moved"}}));
}

TEST(HTTPHeaders, RemovingMarksEntriesAndSkipsThem)
{
    HTTPHeaders headers;
    headers.add("X-Dup", "1");
    headers.add("Accept", "*/*");
    headers.add("x-dup", "2");
    headers.add("X-Other", "3");

    EXPECT_TRUE(headers.remove("X-DUP"));
    EXPECT_EQ(headers.size(), 2u);
    EXPECT_FALSE(headers.exists("x-dup"));
    EXPECT_FALSE(headers.remove("x-dup"));
    EXPECT_EQ(entries(headers),
        (std::vector<Entry> {{HEADER_ACCEPT, "Accept", "*/*"}, {HEADER_OTHER, "X-Other", "3"}}));

    EXPECT_FALSE(headers.removeByCode(HEADER_DATE));
    EXPECT_EQ(headers.size(), 2u);
    EXPECT_TRUE(headers.remove("accept"));
    EXPECT_FALSE(headers.existsByCode(HEADER_ACCEPT));
    EXPECT_EQ(headers.size(), 1u);

    // Removed slots stay marked, not live: they neither exist nor count.
    EXPECT_FALSE(headers.existsByCode(HEADER_NONE));
    EXPECT_FALSE(headers.removeByCode(HEADER_NONE));
    EXPECT_EQ(headers.size(), 1u);

    headers.add("X-Dup", "4");
    EXPECT_EQ(headers.getSingleValue(HEADER_OTHER), "");
    EXPECT_EQ(entries(headers),
        (std::vector<Entry> {{HEADER_OTHER, "X-Other", "3"}, {HEADER_OTHER, "X-Dup", "4"}}));
}

TEST(HTTPHeaders, RemovingAllUncommonNamesByCodeReleasesThem)
{
    HTTPHeaders headers;
    headers.add("X-One", "1");
    headers.add("Host", "h");
    headers.add("X-Two", "2");
    EXPECT_TRUE(headers.removeByCode(HEADER_OTHER));
    EXPECT_EQ(entries(headers), (std::vector<Entry> {{HEADER_HOST, "Host", "h"}}));
    // The list's destructor must not release the names a second time (ASan).
}

TEST(HTTPHeaders, SingleValueOnlyForExactlyOneEntry)
{
    HTTPHeaders headers;
    EXPECT_EQ(headers.getSingleValue(HEADER_HOST), "");
    headers.add("Host", "a");
    EXPECT_EQ(headers.getSingleValue(HEADER_HOST), "a");
    headers.add("host", "b");
    EXPECT_EQ(headers.getSingleValue(HEADER_HOST), "");
    headers.removeByCode(HEADER_HOST);
    headers.add("HOST", "c");
    EXPECT_EQ(headers.getSingleValue(HEADER_HOST), "c");
}

TEST(HTTPHeaders, CopiesAreIndependent)
{
    HTTPHeaders source;
    source.add("X-Name", "v1");
    source.add("Host", "h");
    source.add("X-Gone", "g");
    source.remove("X-Gone");

    HTTPHeaders copy(source);
    EXPECT_EQ(copy.size(), 2u);
    copy.remove("x-name");
    copy.add("X-Added", "a");
    EXPECT_EQ(entries(source), (std::vector<Entry> {{HEADER_OTHER, "X-Name", "v1"}, {HEADER_HOST, "Host", "h"}}));

    HTTPHeaders assigned;
    assigned.add("X-Old", "o");
    assigned = source;
    EXPECT_EQ(entries(assigned), entries(source));
    source.remove("X-Name");
    EXPECT_TRUE(assigned.exists("X-Name"));
    HTTPHeaders& alias = assigned;
    assigned = alias;
    EXPECT_EQ(assigned.size(), 2u);

    HTTPHeaders doubled(source);
    doubled.copyTo(doubled);
    EXPECT_EQ(entries(doubled),
        (std::vector<Entry> {{HEADER_HOST, "Host", "h"}, {HEADER_HOST, "Host", "h"}}));

    HTTPHeaders appended;
    appended.add("X-First", "f");
    assigned.copyTo(appended);
    EXPECT_EQ(entries(appended),
        (std::vector<Entry> {{HEADER_OTHER, "X-First", "f"}, {HEADER_OTHER, "X-Name", "v1"}, {HEADER_HOST, "Host", "h"}}));
}

TEST(HTTPHeaders, MoveLeavesTheSourceEmptyAndReusable)
{
    HTTPHeaders source;
    source.add("X-Name", "v");
    source.add("Accept", "*/*");
    HTTPHeaders target;
    target.add("X-Old", "o");
    target = std::move(source);
    EXPECT_EQ(entries(target), (std::vector<Entry> {{HEADER_OTHER, "X-Name", "v"}, {HEADER_ACCEPT, "Accept", "*/*"}}));
    EXPECT_EQ(source.size(), 0u); // NOLINT(bugprone-use-after-move)
    source.add("X-Again", "1");
    EXPECT_EQ(entries(source), (std::vector<Entry> {{HEADER_OTHER, "X-Again", "1"}}));

    HTTPHeaders constructed(std::move(target));
    EXPECT_EQ(constructed.size(), 2u);
    EXPECT_EQ(target.size(), 0u); // NOLINT(bugprone-use-after-move)
}

TEST(HTTPHeaders, ManyEntriesKeepTheirOrder)
{
    HTTPHeaders headers;
    for (int i = 0; i < 1000; ++i)
        headers.add("X-H" + std::to_string(i), std::to_string(i));
    int expected = 0;
    bool inOrder = true;
    headers.forEach([&](HeaderCode, const std::string& name, const std::string& value) {
        inOrder = inOrder && name == "X-H" + std::to_string(expected) && value == std::to_string(expected);
        ++expected;
    });
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(expected, 1000);
}

TEST(HTTPMethod, NamesAndCaseInsensitiveParsing)
{
    const std::pair<HTTPMethod, const char*> known[] = {{HTTPMethod::GET, "GET"}, {HTTPMethod::POST, "POST"},
        {HTTPMethod::OPTIONS, "OPTIONS"}, {HTTPMethod::DELETE, "DELETE"}, {HTTPMethod::HEAD, "HEAD"},
        {HTTPMethod::CONNECT, "CONNECT"}, {HTTPMethod::PUT, "PUT"}, {HTTPMethod::TRACE, "TRACE"}};
    for (const auto& [method, name] : known) {
        EXPECT_EQ(methodToString(method), name);
        EXPECT_EQ(nameOf(methodFromString(name)), nameOf(method));
    }
    EXPECT_EQ(nameOf(methodFromString("Delete")), "DELETE");
    EXPECT_EQ(nameOf(methodFromString("get")), "GET");
    for (const char* unknown : {"PATCH", "", "GETX", "GE", " GET"})
        EXPECT_FALSE(methodFromString(unknown)) << unknown;
}

TEST(RFC2616, BodyRules)
{
    using RFC2616::BodyAllowed;
    EXPECT_EQ(RFC2616::isRequestBodyAllowed(boost::none), BodyAllowed::UNSPECIFIED);
    const std::pair<HTTPMethod, BodyAllowed> methods[] = {{HTTPMethod::TRACE, BodyAllowed::NOT_ALLOWED},
        {HTTPMethod::OPTIONS, BodyAllowed::ALLOWED}, {HTTPMethod::POST, BodyAllowed::ALLOWED},
        {HTTPMethod::PUT, BodyAllowed::ALLOWED}, {HTTPMethod::CONNECT, BodyAllowed::ALLOWED},
        {HTTPMethod::GET, BodyAllowed::UNSPECIFIED}, {HTTPMethod::DELETE, BodyAllowed::UNSPECIFIED},
        {HTTPMethod::HEAD, BodyAllowed::UNSPECIFIED}};
    for (const auto& [method, allowed] : methods)
        EXPECT_EQ(RFC2616::isRequestBodyAllowed(method), allowed) << methodToString(method);

    for (uint32_t status : {100u, 101u, 150u, 199u, 204u, 304u})
        EXPECT_TRUE(RFC2616::statusForbidsBody(status)) << status;
    for (uint32_t status : {0u, 99u, 200u, 205u, 303u, 305u, 404u})
        EXPECT_FALSE(RFC2616::statusForbidsBody(status)) << status;

    HTTPHeaders headers;
    EXPECT_FALSE(RFC2616::headersImplyBody(headers));
    headers.add("content-length", "0");
    EXPECT_TRUE(RFC2616::headersImplyBody(headers));
    headers.remove("Content-Length");
    headers.add("Transfer-Encoding", "chunked");
    EXPECT_TRUE(RFC2616::headersImplyBody(headers));
}

TEST(RFC2616, QualityValueLists)
{
    using Pairs = std::vector<std::pair<std::string, double>>;
    struct Case {
        const char* text;
        bool result;
        Pairs output;
    } cases[] = {
        {"gzip;q=0.5, deflate", true, {{"gzip", 0.5}, {"deflate", 1.0}}},
        {"gzip", true, {{"gzip", 1.0}}},
        {"gzip;q=0.25 trailing", true, {{"gzip", 0.25}}},
        {"gzip;level=1", false, {{"gzip", 1.0}}},
        {"gzip;q=x", false, {{"gzip", 1.0}}},
        {"gzip;q=", false, {{"gzip", 1.0}}},
        {",,,", false, {}},
        {"", false, {}},
        {" , gzip", false, {{"gzip", 1.0}}},
        {"a;q=0,b;q=1", true, {{"a", 0.0}, {"b", 1.0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<RFC2616::TokenQPair> output;
        EXPECT_EQ(RFC2616::parseQualityValues(c.text, output), c.result);
        Pairs got;
        for (const auto& [token, quality] : output)
            got.emplace_back(std::string(token), quality);
        EXPECT_EQ(got, c.output);
    }
}
