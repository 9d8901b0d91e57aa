// Batch elements read into per-request responses, and the handler of
// error statuses with the string serializer under it.
#include <HVNetworker/HVGraphRequest.h>
#include <HVNetworker/HVHTTPErrorResponseHandler.h>
#include <HVNetworker/HVReceivedDataMemoryBuffer.h>
#include <HVNetworker/HVResponse.h>
#include <HVNetworker/HVResponseHandler.h>
#include <HVNetworker/HVStringFromDataResponseSerializer.h>
#include <HVNetworker/_HVGraphBatchResponseParser.h>

#include <HVBaseTestSupport/SoftAssertCapture.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSError.h>
#include <Foundation/NSJSONSerialization.h>
#include <Foundation/NSNull.h>
#include <Foundation/NSURL.h>
#include <Foundation/NSURLResponse.h>
#include <Testing/Strings.h>

#include "NetworkerTestSupport.h"

#include <gtest/gtest.h>

namespace {

class HandlerOutcome : public NSObject, public HVResponseHandlerDelegate {
    OBJC_CLASS(HandlerOutcome, NSObject, HVResponseHandlerDelegate)
public:
    void responseHandlerDidHandleResponse(HVResponseHandling*, NSObject* response, bool) override { result = response; }
    void responseHandlerDidFailWithError(HVResponseHandling*, NSError* failure) override { error = failure; }
    void responseHandlerDidProcessBytes(HVResponseHandling*, uint32_t) override { }
    Ref<NSObject> result;
    Ref<NSError> error;
};

} // namespace

OBJC_REGISTER_CLASS(HandlerOutcome)

namespace {

Ref<NSObject> JSON(const std::string& text)
{
    Ref<NSData> data = NSData::dataWithBytes(text.data(), text.size());
    return NSJSONSerialization::JSONObjectWithData(data.get(), NSJSONReadingOptions(NSJSONReadingAllowFragments), nullptr);
}

std::string outcome(NSObject* content)
{
    if (!content)
        return "nil";
    if (auto* error = dyn_cast<NSError>(content))
        return str(error->domain()) + "/" + std::to_string(error->code());
    return str(content->description());
}

using HVBatchResponseParserTest = SoftAssertCapture;

TEST_F(HVBatchResponseParserTest, EachElementBecomesItsRequestsResponse)
{
    std::vector<Ref<HVGraphRequest>> requests;
    for (const char* path : { "me", "200001", "200002" })
        requests.push_back(make<HVGraphRequest>(ns(path), nullptr, NSSTR("GET")));
    Ref<NSArray> subRequests = NSArray::arrayWithObjects({ requests[0].get(), requests[1].get(), requests[2].get() });
    Ref<NSObject> elements = JSON(R"([
        {"code": 200, "headers": [{"name": "Content-Type", "value": "application/json"}, {"name": "X-Only-Name"}, {"value": "only value"}],
         "body": "{\"id\": \"100001\"}"},
        null,
        {"code": 400, "body": "{\"error\": {\"code\": 190, \"message\": \"expired\"}}"},
        {"response_type": "device_api"}
    ])");
    Ref<NSArray> responses = make<_HVGraphBatchResponseParser>()->parseJSONArray(cast<NSArray>(elements.get()), subRequests.get());
    ASSERT_EQ(responses->count(), 4u);
    auto response = [&](NSUInteger i) { return cast<HVResponse>(responses->objectAtIndex(i)); };
    EXPECT_EQ(outcome(response(0)->content()), "{\n    id = 100001;\n}");
    EXPECT_EQ(response(0)->headers()->count(), 1u);
    EXPECT_EQ(str(response(0)->headers()->objectForKey(NSSTR("Content-Type"))), "application/json");
    EXPECT_EQ(response(1)->content(), NSNull::null());
    EXPECT_EQ(outcome(response(2)->content()), "HVAPIErrorDomain/190");
    // The device API element pairs with the last sub-request; no body: the element itself.
    EXPECT_EQ(response(3)->request().object(), requests[2].get());
    EXPECT_EQ(str(cast<NSDictionary>(response(3)->content())->objectForKey(NSSTR("response_type"))), "device_api");

    EXPECT_EQ(NetworkerTesting::reasonRaisedBy([&] {
        make<_HVGraphBatchResponseParser>()->parseJSONArray(NSArray::arrayWithObjects({ NSNull::null() }).get(), subRequests.get());
    }),
        "Request count cannot exceed the number of responses received.");
}

TEST_F(HVBatchResponseParserTest, ElementBodiesOfEveryKind)
{
    struct Case {
        const char* element;
        std::string outcome;
        bool asserts;
    };
    const Case cases[] = {
        { R"({"body": "true"})", "{\n    result = 1;\n}", false },
        { R"({"body": "  false \n"})", "{\n    result = 0;\n}", false },
        { R"({"body": "12345"})", "NSCocoaErrorDomain/3840", false },
        { R"({"body": ""})", "{\n    body = \"\";\n}", false },
        { R"({"code": 200})", "{\n    code = 200;\n}", false },
        { R"({"body": "[1,2]"})", "(\n    1,\n    2\n)", false },
        { "7", "HVAPIErrorDomain/-998", true },
        { R"("text")", "HVAPIErrorDomain/-998", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        Ref<NSError> error;
        Ref<NSObject> content = make<_HVGraphBatchResponseParser>()->parseJSONObject(JSON(c.element).get(), &error);
        EXPECT_EQ(outcome(content ? content.get() : error.get()), c.outcome);
        EXPECT_EQ(takeAssertions().size(), c.asserts ? 1u : 0u);
    }
    Ref<NSArray> named = make<_HVGraphBatchResponseParser>()->parseJSONDictionary(JSON(R"({"first": {"body": "{\"a\": 1}"}})").get());
    ASSERT_EQ(named->count(), 1u);
    EXPECT_EQ(outcome(named->objectAtIndex(0)), "{\n    a = 1;\n}");
    Ref<NSArray> failed = make<_HVGraphBatchResponseParser>()->parseJSONDictionary(JSON(R"({"second": 3})").get());
    ASSERT_EQ(failed->count(), 1u);
    EXPECT_EQ(str(cast<NSError>(failed->objectAtIndex(0))->userInfo()->objectForKey(NSSTR("batchName"))), "second");
    takeAssertions();
    EXPECT_FALSE(make<_HVGraphBatchResponseParser>()->parseJSONDictionary(JSON("[1]").get()));
}

TEST(HVHTTPErrorResponseHandler, AnErrorStatusIsAlwaysAFailureCarryingTheBody)
{
    struct Case {
        std::string body;
        std::string outcome;
        std::string content;
    };
    const Case cases[] = {
        { "<html>Service Unavailable</html>", "HVResponseHandlerDomain/1", "<html>Service Unavailable</html>" },
        { "", "HVResponseHandlerDomain/1", "" },
        { std::string("\xff\xfe\x80", 3), "HVDataSerializerDomain/1", "-" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outcome + " " + c.content);
        auto request = make<HVGraphRequest>(NSSTR("me"), nullptr, NSSTR("GET"));
        auto response = make<NSHTTPURLResponse>(NSURL::URLWithString(NSSTR("https://localhost/me")).get(), 503, NSSTR("HTTP/1.1"),
            NSDictionary::dictionaryWithObject(NSSTR("text/html"), NSSTR("Content-Type")).get());
        auto buffer = make<HVReceivedDataMemoryBuffer>();
        auto handler = make<HVHTTPErrorResponseHandler>(request.get(), buffer.get(), response.get());
        auto result = make<HandlerOutcome>();
        handler->setDelegate(result.get());
        handler->openHandler();
        handler->handleData(NSData::dataWithBytes(c.body.data(), c.body.size()).get());
        handler->closeHandler();
        ASSERT_TRUE(result->error);
        EXPECT_FALSE(result->result);
        EXPECT_EQ(outcome(result->error.get()), c.outcome);
        NSObject* content = result->error->userInfo() ? result->error->userInfo()->objectForKey(HVResponseHandlerContentErrorKey) : nullptr;
        EXPECT_EQ(content ? str(content) : "-", c.content);
    }
}

} // namespace
