// API errors: the four shapes of error body, the codes they yield, and the
// tests callers make of the errors.
#include <HVNetworker/HVAPIErrors.h>

#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSError.h>
#include <Foundation/NSJSONSerialization.h>
#include <Foundation/NSNumber.h>
#include <Testing/Strings.h>

#include <gtest/gtest.h>

namespace {

Ref<NSObject> JSON(const std::string& text)
{
    Ref<NSData> data = NSData::dataWithBytes(text.data(), text.size());
    return NSJSONSerialization::JSONObjectWithData(data.get(), NSJSONReadingOptions(NSJSONReadingAllowFragments), nullptr);
}

std::string entry(NSError* error, NSString* key)
{
    NSObject* value = error->userInfo() ? error->userInfo()->objectForKey(key) : nullptr;
    return value ? str(value->description()) : "-";
}

TEST(HVAPIErrors, EachBodyShapeYieldsItsCodeAndEntries)
{
    struct Case {
        const char* body;
        NSInteger code;
        std::string developerMessage;
        std::string extraInfo; // "-": none
        std::string subcode;
        std::string description;
    };
    const Case cases[] = {
        // Graph errors.
        { R"({"error": {"message": "Bad token", "code": 190, "error_subcode": 463, "type": "OAuthException"}})", 190, "Bad token", "-", "463", "-" },
        { R"({"error": {"type": "OAuthException"}})", -997, "Unknown error.",
            "Tried to parse graph error, but error code did not respond to integerValue selector. errorCode=(null)", "-", "-" },
        { R"({"error": {"code": "190"}})", 190, "Unknown error.", "-", "-", "-" },
        { R"({"error": {"code": "many"}})", 0, "Unknown error.", "-", "-", "-" },
        { R"({"error": {"code": null, "message": "m"}})", -997, "m",
            "Tried to parse graph error, but error code did not respond to integerValue selector. errorCode=<null>", "-", "-" },
        // A streamed batch chunk: one member whose body carries the error.
        { R"({"0": {"code": 400, "body": "{\"error\": {\"code\": 1, \"message\": \"inner\"}}"}})", 1, "inner", "-", "-", "-" },
        // GraphQL: all five keys.
        { R"({"error": {"code": 1675004, "summary": "Too fast", "description": "Slow down", "is_silent": true, "is_transient": true,
            "requires_reauth": false, "debug_info": "rate"}})", 1675004, "rate", "-", "-", "Too fast" },
        { R"({"error": {"code": "12", "summary": "s", "description": "d", "is_silent": 0, "is_transient": 0, "requires_reauth": 0}})", -997, "-",
            "GraphQL error code did not respond to integerValue selector. errorCode=12", "-", "s" },
        // Bad batch.
        { R"({"error": 1, "error_description": "batch too large"})", 1, "batch too large", "-", "-", "-" },
        // REST, with its error data as JSON text.
        { R"({"error_code": 5, "error_msg": "denied", "error_data": "{\"error_title\": \"No\", \"error_message\": \"Not allowed\"}"})", 5, "denied", "-", "-", "No" },
        { R"({"error_code": [1], "error_msg": "denied"})", -997, "denied",
            "Tried to parse rest api error, but error code did not respond to integerValue selector. errorCode=(\n    1\n)", "-", "-" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        Ref<NSObject> body = JSON(c.body);
        ASSERT_TRUE(body);
        Ref<NSError> error = make<_HVGraphErrorParser>()->parseErrorFromJSONObject(body.get());
        ASSERT_TRUE(error);
        EXPECT_EQ(str(error->domain()), "HVAPIErrorDomain");
        EXPECT_EQ(error->code(), c.code);
        EXPECT_EQ(entry(error.get(), HVAPIDeveloperFacingErrorDescriptionKey), c.developerMessage);
        EXPECT_EQ(entry(error.get(), HVAPIExtraErrorInfo), c.extraInfo);
        EXPECT_EQ(entry(error.get(), HVAPIErrorSubCode), c.subcode);
        EXPECT_EQ(entry(error.get(), NSLocalizedDescriptionKey), c.description);
        EXPECT_EQ(entry(error.get(), NSSTR("httpStatusCode")), "0");
    }
}

TEST(HVAPIErrors, BodiesOfNoErrorShapeAreContent)
{
    for (const char* body : { "[1, 2]", "\"error\"", R"({"data": {"error": 1}})", R"({"error": {"detail": "x"}})", R"({"error": "text"})", "{}" }) {
        SCOPED_TRACE(body);
        EXPECT_FALSE(make<_HVGraphErrorParser>()->parseErrorFromJSONObject(JSON(body).get()));
    }
}

TEST(HVAPIErrors, ParsedErrorsCarryTheFlagsTheirBodiesGive)
{
    auto parser = make<_HVGraphErrorParser>();
    parser->setHttpStatusCode(400);
    Ref<NSError> graphQL = parser->parseErrorFromJSONObject(JSON(R"({"error": {"code": 2, "summary": "s", "description": "d",
        "is_silent": true, "is_transient": false, "requires_reauth": true}})").get());
    ASSERT_TRUE(graphQL);
    EXPECT_TRUE(HVAPIErrorIsSilent(graphQL.get()));
    EXPECT_FALSE(HVAPIErrorIsTransient(graphQL.get()));
    EXPECT_TRUE(HVAPIErrorRequiresReauthentication(graphQL.get()));
    EXPECT_EQ(entry(graphQL.get(), NSSTR("httpStatusCode")), "400");

    Ref<NSError> graph = parser->parseErrorFromJSONObject(JSON(R"({"error": {"code": 190, "is_transient": true, "error_data": {"a": 1}}})").get());
    ASSERT_TRUE(graph);
    EXPECT_TRUE(HVAPIErrorIsTransient(graph.get()));
    EXPECT_FALSE(HVAPIErrorIsSilent(graph.get()));
    EXPECT_EQ(entry(graph.get(), HVAPIExtraErrorData), "{\n    a = 1;\n}");
}

TEST(HVAPIErrors, TransienceFollowsTheFlagThenTheCode)
{
    auto error = [](NSString* domain, NSInteger code, NSObject* transient) {
        Ref<NSDictionary> info = transient ? NSDictionary::dictionaryWithObject(transient, HVAPIErrorIsTransientKey) : nullptr;
        return NSError::errorWithDomain(domain, code, info.get());
    };
    Ref<NSNumber> yes = NSNumber::numberWithBool(true);
    Ref<NSNumber> no = NSNumber::numberWithBool(false);
    struct Case {
        Ref<NSError> error;
        bool transient;
    };
    const Case cases[] = {
        { error(HVAPIErrorDomain, 190, nullptr), false },
        { error(HVAPIErrorDomain, 190, yes.get()), true },
        { error(HVAPIErrorDomain, 402, nullptr), true },
        { error(HVAPIErrorDomain, 402, no.get()), false },
        { error(HVAPIErrorDomain, -998, nullptr), true },
        { error(HVAPIErrorDomain, 6001, nullptr), false },
        { error(NSSTR("NSURLErrorDomain"), 500, no.get()), true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(str(c.error->description()));
        EXPECT_EQ(HVAPIErrorIsTransient(c.error.get()), c.transient);
    }
    EXPECT_FALSE(HVAPIErrorIsSilent(error(NSSTR("Other"), 1, nullptr).get()));
}

TEST(HVAPIErrors, FragmentErrorAndResponseDescription)
{
    Ref<NSError> fragment = hv::_apiJSONFragmentParseError(NSSTR("tru"));
    EXPECT_EQ(fragment->code(), -998);
    EXPECT_EQ(entry(fragment.get(), NSSTR("JSONFragment")), "tru");
    EXPECT_EQ(entry(fragment.get(), NSLocalizedDescriptionKey), "Unable to parse invalid JSON fragment value.");

    auto response = make<HVAPIResponse>();
    response->setStatusCode(404);
    response->setJSONBodyString(ns(std::string(61, 'a')));
    std::string text = str(response->description());
    EXPECT_NE(text.find(" statusCode:404 body: \"" + std::string(60, 'a') + "...\""), std::string::npos) << text;
    response->setJSONBodyString(ns(std::string(60, 'a')));
    text = str(response->description());
    EXPECT_NE(text.find(" body: \"" + std::string(60, 'a') + "\""), std::string::npos) << text;
    EXPECT_EQ(text.find("..."), std::string::npos);

    Ref<HVAPIResponse> copy = cast<HVAPIResponse>(response->copyWithZone());
    EXPECT_EQ(copy->statusCode(), 404);
    EXPECT_TRUE(copy->JSONBodyString()->isEqualToString(response->JSONBodyString()));
}

} // namespace
