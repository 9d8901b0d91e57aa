// Request and response values: defaults, header fields, copies, request
// properties, response metadata and status phrases.
#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSURL.h>
#include <Foundation/NSURLProtocol.h>
#include <Foundation/NSURLRequest.h>
#include <Foundation/NSURLResponse.h>

#include <Testing/HostileHTTPValues.h>
#include <Testing/Strings.h>

#include <gtest/gtest.h>

namespace {

Ref<NSURL> url(const char* string)
{
    return NSURL::URLWithString(NSString::stringWithUTF8String(string));
}

}

TEST(URLRequest, DefaultsOfANewRequest)
{
    Ref<NSURLRequest> request = NSURLRequest::requestWithURL(url("http://h/p"));
    EXPECT_EQ(str(request->HTTPMethod()), "GET");
    EXPECT_EQ(request->timeoutInterval(), 60);
    EXPECT_EQ(request->cachePolicy(), NSURLRequestUseProtocolCachePolicy);
    EXPECT_TRUE(request->HTTPShouldHandleCookies());
    EXPECT_FALSE(request->allHTTPHeaderFields());
    EXPECT_FALSE(request->HTTPBody());
    EXPECT_FALSE(request->mainDocumentURL());
    EXPECT_EQ(str(request->description()).find("{ URL: http://h/p }") != std::string::npos, true);
}

TEST(URLRequest, HeaderFieldsIgnoreCaseAndKeepTheirOrder)
{
    auto request = NSMutableURLRequest::requestWithURL(url("http://h/"));
    request->setValueForHTTPHeaderField(NSSTR("h"), NSSTR("Host"));
    request->setValueForHTTPHeaderField(NSSTR("*/*"), NSSTR("Accept"));
    request->setValueForHTTPHeaderField(NSSTR("text/html"), NSSTR("ACCEPT"));
    request->addValueForHTTPHeaderField(NSSTR("gzip"), NSSTR("accept-encoding"));
    request->addValueForHTTPHeaderField(NSSTR("br"), NSSTR("Accept-Encoding"));
    request->setValueForHTTPHeaderField(NSSTR("x"), NSSTR("X-Gone"));
    request->setValueForHTTPHeaderField(nullptr, NSSTR("x-gone"));

    EXPECT_EQ(str(request->valueForHTTPHeaderField(NSSTR("accept"))), "text/html");
    EXPECT_EQ(str(request->valueForHTTPHeaderField(NSSTR("ACCEPT-ENCODING"))), "gzip,br");
    EXPECT_EQ(str(request->valueForHTTPHeaderField(NSSTR("X-Gone"))), "<nil>");
    Ref<NSDictionary> fields = request->allHTTPHeaderFields();
    ASSERT_TRUE(fields);
    EXPECT_EQ(str(fields->allKeys()->componentsJoinedByString(NSSTR(","))), "Host,Accept,accept-encoding");

    request->setAllHTTPHeaderFields(NSDictionary::dictionaryWithKeysAndObjects({ { NSSTR("A"), NSSTR("1") } }));
    EXPECT_EQ(str(request->valueForHTTPHeaderField(NSSTR("host"))), "<nil>");
    EXPECT_EQ(str(request->valueForHTTPHeaderField(NSSTR("a"))), "1");
}

TEST(URLRequest, ValuesWithALineBreakAreIgnoredAsOnThePlatform)
{
    // The whole value: a NUL does not end it.
    auto whole = [](const Ref<NSString>& string) {
        return string ? std::string(string->dataUsingEncoding(NSUTF8StringEncoding)->view()) : "(nil)";
    };
    for (const Testing::HostileHTTPValue& hostile : Testing::hostileHTTPValues()) {
        if (hostile.part != Testing::HTTPPart::HeaderValue)
            continue;
        SCOPED_TRACE(hostile.label);
        Ref<NSString> value = NSString::stringWithUTF8String(std::string_view(hostile.text));
        ASSERT_TRUE(value);
        const bool breaksLine = hostile.text.find_first_of("\r\n") != std::string::npos && !hostile.isFold;
        auto request = NSMutableURLRequest::requestWithURL(url("http://h/"));
        request->setValueForHTTPHeaderField(NSSTR("old"), NSSTR("X-Set"));
        request->setValueForHTTPHeaderField(value, NSSTR("X-Set"));
        request->addValueForHTTPHeaderField(value, NSSTR("X-Set"));
        request->addValueForHTTPHeaderField(value, NSSTR("X-Added"));
        EXPECT_EQ(whole(request->valueForHTTPHeaderField(NSSTR("X-Set"))), breaksLine ? "old" : hostile.text + "," + hostile.text);
        EXPECT_EQ(whole(request->valueForHTTPHeaderField(NSSTR("X-Added"))), breaksLine ? "(nil)" : hostile.text);

        request->setAllHTTPHeaderFields(NSDictionary::dictionaryWithKeysAndObjects({ { NSSTR("X-All"), value.get() } }));
        EXPECT_EQ(whole(request->valueForHTTPHeaderField(NSSTR("X-All"))), breaksLine ? "(nil)" : hostile.text);
    }
}

TEST(URLRequest, CopiesAreIndependentValuesWithTheirProperties)
{
    auto request = NSMutableURLRequest::requestWithURL(url("http://h/"), NSURLRequestReloadIgnoringLocalCacheData, 15);
    request->setHTTPMethod(NSSTR("POST"));
    request->setHTTPBody(NSData::dataWithBytes("a=1", 3));
    request->setValueForHTTPHeaderField(NSSTR("1"), NSSTR("X-A"));
    NSURLProtocol::setProperty(NSSTR("hv_exception_handler"), NSSTR("kHVHSTSProtocolSource"), request);

    Ref<NSURLRequest> copy = request->copy();
    EXPECT_FALSE(copy->isKindOfClass(NSMutableURLRequest::classObject()));
    EXPECT_TRUE(copy->isEqual(request));
    EXPECT_EQ(str(dyn_cast<NSString>(NSURLProtocol::propertyForKey(NSSTR("kHVHSTSProtocolSource"), copy).get())), "hv_exception_handler");

    request->setValueForHTTPHeaderField(NSSTR("2"), NSSTR("X-A"));
    NSURLProtocol::removePropertyForKey(NSSTR("kHVHSTSProtocolSource"), request);
    EXPECT_FALSE(copy->isEqual(request));
    EXPECT_EQ(str(copy->valueForHTTPHeaderField(NSSTR("x-a"))), "1");
    EXPECT_TRUE(NSURLProtocol::propertyForKey(NSSTR("kHVHSTSProtocolSource"), copy));
    EXPECT_FALSE(NSURLProtocol::propertyForKey(NSSTR("kHVHSTSProtocolSource"), request));

    Ref<NSMutableURLRequest> mutableCopy = copy->mutableCopy();
    EXPECT_EQ(str(mutableCopy->HTTPMethod()), "POST");
    EXPECT_EQ(mutableCopy->timeoutInterval(), 15);
    EXPECT_EQ(mutableCopy->cachePolicy(), NSURLRequestReloadIgnoringLocalCacheData);
    EXPECT_EQ(mutableCopy->HTTPBody()->view(), "a=1");
}

TEST(URLResponse, HTTPResponseMetadataComesFromItsFields)
{
    auto fields = NSDictionary::dictionaryWithKeysAndObjects({
        { NSSTR("content-TYPE"), NSSTR("Text/HTML; charset=\"ISO-8859-1\"") },
        { NSSTR("content-length"), NSSTR("1234") },
        { NSSTR("Content-Disposition"), NSSTR("attachment; filename=\"../report.txt\"") },
        { NSSTR("ETag"), NSSTR("\"x\"") },
    });
    auto response = make<NSHTTPURLResponse>(url("http://h/a/file.bin"), 200, NSSTR("HTTP/1.1"), fields);
    EXPECT_EQ(response->statusCode(), 200);
    EXPECT_EQ(str(response->MIMEType()), "text/html");
    EXPECT_EQ(str(response->textEncodingName()), "iso-8859-1");
    EXPECT_EQ(response->expectedContentLength(), 1234);
    EXPECT_EQ(str(response->suggestedFilename()), "report.txt");
    EXPECT_EQ(str(dyn_cast<NSString>(response->allHeaderFields()->objectForKey(NSSTR("Content-Type")))), "Text/HTML; charset=\"ISO-8859-1\"");
    EXPECT_TRUE(response->allHeaderFields()->objectForKey(NSSTR("Etag")));

    auto bare = make<NSHTTPURLResponse>(url("http://h/dir/name.txt"), 204, nullptr, nullptr);
    EXPECT_EQ(bare->expectedContentLength(), NSURLResponseUnknownLength);
    EXPECT_FALSE(bare->MIMEType());
    EXPECT_EQ(str(bare->suggestedFilename()), "name.txt");
    EXPECT_EQ(bare->allHeaderFields()->count(), 0u);

    auto plain = make<NSURLResponse>(url("http://h/"), NSSTR("image/png"), 10, nullptr);
    EXPECT_EQ(str(plain->suggestedFilename()), "h");
}

TEST(URLResponse, StatusPhrases)
{
    struct Case {
        NSInteger code;
        const char* phrase;
    } cases[] = {
        { 200, "no error" }, { 204, "no content" }, { 301, "moved permanently" }, { 304, "not modified" },
        { 404, "not found" }, { 418, "client error" }, { 500, "internal server error" }, { 299, "success" },
        { 199, "informational" }, { 599, "server error" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(str(NSHTTPURLResponse::localizedStringForStatusCode(c.code)), c.phrase);
    }
}
