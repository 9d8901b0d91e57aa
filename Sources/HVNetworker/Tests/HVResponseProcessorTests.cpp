// The response-processing chain: the order of its stages, where a failing
// stage stops it and which hooks see which runs; the validators and the
// JSON serializer on the bodies servers send.
#include <HVNetworker/HVAPIErrors.h>
#include <HVNetworker/HVGraphRequest.h>
#include <HVNetworker/HVHTTPContentTypeDataValidator.h>
#include <HVNetworker/HVHTTPResponseCodeDataValidator.h>
#include <HVNetworker/HVJSONResponseSerializer.h>
#include <HVNetworker/HVNonNilDataValidator.h>
#include <HVNetworker/HVResponseProcessor.h>
#include <HVNetworker/HVResponseProcessorConfiguration.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSError.h>
#include <Foundation/NSException.h>
#include <Foundation/NSIndexSet.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSSet.h>
#include <Foundation/NSURL.h>
#include <Foundation/NSURLResponse.h>
#include <Testing/Strings.h>

#include "NetworkerTestSupport.h"

#include <gtest/gtest.h>

namespace {

// One stage of every kind; writes "<name>:<kind>" to a shared log and fails
// (with or without an error) where told.
class Stage : public NSObject,
              public HVDataHooking,
              public HVDataValidating,
              public HVDataSerializing,
              public HVContentValidating,
              public HVContentHooking,
              public HVContentInterpreting,
              public HVResponseHooking,
              public HVErrorHooking,
              public HVResponseProcessorDelegate {
    OBJC_CLASS(Stage, NSObject, HVDataHooking, HVDataValidating, HVDataSerializing, HVContentValidating, HVContentHooking, HVContentInterpreting,
        HVResponseHooking, HVErrorHooking, HVResponseProcessorDelegate)
public:
    Stage(std::string name, std::vector<std::string>* log, std::string failAt = {}, bool withError = true)
        : m_name(std::move(name))
        , m_log(log)
        , m_failAt(std::move(failAt))
        , m_withError(withError)
    {
    }
    void hookResponseProcessorWithData(HVResponseProcessor*, NSData*) override { note("dataHook"); }
    bool validateData(NSData*, HVResponseProcessor*, Ref<NSError>* error) override { return pass("dataValidator", error); }
    Ref<NSObject> serialize(NSData* data, HVResponseProcessor*, Ref<NSError>* error) override
    {
        return pass("serializer", error) ? Ref<NSObject>(NSSTR("content")) : nullptr;
    }
    bool validateContent(NSObject*, HVResponseProcessor*, Ref<NSError>* error) override { return pass("contentValidator", error); }
    void hookResponseProcessorWithContent(HVResponseProcessor*, NSObject*) override { note("contentHook"); }
    Ref<NSObject> interpret(NSObject*, HVResponseProcessor*, Ref<NSError>* error) override
    {
        return pass("interpreter", error) ? Ref<NSObject>(NSSTR("interpreted")) : nullptr;
    }
    void hookResponseProcessorWithResponse(HVResponseProcessor*, NSObject* response) override { note("responseHook=" + str(response)); }
    void hookResponseProcessorWithError(HVResponseProcessor*, NSError* error) override { note("errorHook=" + describe(error)); }
    void responseProcessorDidProcessResponse(HVResponseProcessor*, NSObject* response) override { note("done=" + str(response)); }
    void responseProcessorDidFailWithError(HVResponseProcessor*, NSError* error) override { note("failed=" + describe(error)); }

private:
    static std::string describe(NSError* error) { return error ? str(error->domain()) + "/" + std::to_string(error->code()) : "nil"; }
    void note(const std::string& what) { m_log->push_back(m_name + ":" + what); }
    bool pass(const std::string& kind, Ref<NSError>* error)
    {
        note(kind);
        if (kind != m_failAt)
            return true;
        if (m_withError && error)
            *error = NSError::errorWithDomain(ns(m_name), 7, nullptr);
        return false;
    }
    std::string m_name;
    std::vector<std::string>* m_log;
    std::string m_failAt;
    bool m_withError;
};

} // namespace

OBJC_REGISTER_CLASS(Stage)

namespace {

Ref<NSHTTPURLResponse> HTTPResponse(NSInteger status, NSString* contentType)
{
    Ref<NSDictionary> headers = contentType ? NSDictionary::dictionaryWithObject(contentType, NSSTR("content-TYPE")) : NSDictionary::dictionary();
    return make<NSHTTPURLResponse>(NSURL::URLWithString(NSSTR("https://localhost/me")).get(), status, NSSTR("HTTP/1.1"), headers.get());
}

Ref<HVGraphRequest> graphRequest()
{
    return make<HVGraphRequest>(NSSTR("me"), nullptr, NSSTR("GET"));
}

Ref<NSData> bytes(const std::string& text)
{
    return NSData::dataWithBytes(text.data(), text.size());
}

TEST(HVResponseProcessor, StagesRunInOrderAndAFailureStopsTheChainWhereItHappens)
{
    struct Case {
        const char* failAt;
        bool withError;
        std::vector<std::string> log;
    };
    const std::vector<std::string> start { "a:dataHook", "b:dataHook", "a:dataValidator" };
    const Case cases[] = {
        { "", true,
            { "a:dataHook", "b:dataHook", "a:dataValidator", "b:dataValidator", "s:serializer", "a:contentValidator", "b:contentValidator",
                "a:contentHook", "b:contentHook", "s:interpreter", "a:responseHook=interpreted", "b:responseHook=interpreted", "d:done=interpreted" } },
        { "dataValidator", true, { "a:dataHook", "b:dataHook", "a:dataValidator", "a:errorHook=a/7", "b:errorHook=a/7", "d:failed=a/7" } },
        { "dataValidator", false, { "a:dataHook", "b:dataHook", "a:dataValidator", "a:errorHook=nil", "b:errorHook=nil", "d:failed=nil" } },
        { "serializer", true,
            { "a:dataHook", "b:dataHook", "a:dataValidator", "b:dataValidator", "s:serializer", "a:errorHook=s/7", "b:errorHook=s/7", "d:failed=s/7" } },
        { "contentValidator", true,
            { "a:dataHook", "b:dataHook", "a:dataValidator", "b:dataValidator", "s:serializer", "a:contentValidator", "a:errorHook=a/7",
                "b:errorHook=a/7", "d:failed=a/7" } },
        { "interpreter", true,
            { "a:dataHook", "b:dataHook", "a:dataValidator", "b:dataValidator", "s:serializer", "a:contentValidator", "b:contentValidator",
                "a:contentHook", "b:contentHook", "s:interpreter", "a:errorHook=s/7", "b:errorHook=s/7", "d:failed=s/7" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failAt);
        std::vector<std::string> log;
        std::string failAt = c.failAt;
        // "a" fails validators; "s" (serializer and interpreter) fails its own stages.
        bool serializerStage = failAt == "serializer" || failAt == "interpreter";
        auto a = make<Stage>("a", &log, serializerStage ? "" : failAt, c.withError);
        auto b = make<Stage>("b", &log);
        auto s = make<Stage>("s", &log, serializerStage ? failAt : "", c.withError);
        auto d = make<Stage>("d", &log);
        auto configuration = make<HVResponseProcessorConfiguration>();
        for (Stage* stage : { a.get(), b.get(), a.get() }) {
            configuration->addDataHook(stage);
            configuration->addDataValidator(stage);
            configuration->addContentValidator(stage);
            configuration->addContentHook(stage);
            configuration->addResponseHook(stage);
            configuration->addErrorHook(stage);
        }
        auto processor = make<HVResponseProcessor>(graphRequest().get(), s.get(), s.get(), HTTPResponse(200, nullptr).get());
        processor->setDelegate(d.get());
        processor->processData(bytes("{}").get(), configuration.get());
        EXPECT_EQ(log, c.log);
    }
}

TEST(HVResponseProcessor, WithoutAnInterpreterTheContentIsTheResponse)
{
    std::vector<std::string> log;
    auto s = make<Stage>("s", &log);
    auto processor = make<HVResponseProcessor>(graphRequest().get(), s.get(), nullptr, HTTPResponse(200, nullptr).get());
    processor->setDelegate(s.get());
    processor->processData(bytes("x").get(), make<HVResponseProcessorConfiguration>().get());
    EXPECT_EQ(log, (std::vector<std::string> { "s:serializer", "s:done=content" }));
}

TEST(HVResponseProcessor, MissingPartsAreRefused)
{
    std::vector<std::string> log;
    auto s = make<Stage>("s", &log);
    EXPECT_EQ(NetworkerTesting::reasonRaisedBy([&] { make<HVResponseProcessor>(nullptr, s.get(), nullptr, HTTPResponse(200, nullptr).get()); }), "Request cannot be nil.");
    EXPECT_EQ(NetworkerTesting::reasonRaisedBy([&] { make<HVResponseProcessor>(graphRequest().get(), nullptr, nullptr, HTTPResponse(200, nullptr).get()); }),
        "Response serializer cannot be nil.");
    EXPECT_EQ(NetworkerTesting::reasonRaisedBy([&] { make<HVResponseProcessor>(graphRequest().get(), s.get(), nullptr, nullptr); }), "HTTPURLResponse cannot be nil.");
    EXPECT_EQ(NetworkerTesting::reasonRaisedBy([&] { make<HVResponseProcessorConfiguration>()->addDataValidator(nullptr); }), "validator cannot be nil.");
    EXPECT_EQ(NetworkerTesting::reasonRaisedBy([&] { make<HVResponseProcessorConfiguration>()->addErrorHook(nullptr); }), "hook cannot be nil.");
}

TEST(HVDataValidators, AcceptWhatTheyListAndFailWithCodeOne)
{
    std::vector<std::string> log;
    auto s = make<Stage>("s", &log);
    auto contentTypes = make<HVHTTPContentTypeDataValidator>(NSSet::setWithObjects({ NSSTR("application/json"), NSSTR("text/javascript") }).get());
    auto codes = make<HVHTTPResponseCodeDataValidator>(NSIndexSet::indexSetWithIndexesInRange(NSMakeRange(200, 100)).get());
    auto nonEmpty = make<HVNonNilDataValidator>();
    struct Case {
        const char* name;
        HVDataValidating* validator;
        NSInteger status;
        NSString* contentType;
        std::string body;
        bool valid;
    };
    const Case cases[] = {
        { "json", contentTypes.get(), 200, NSSTR("application/json; charset=UTF-8"), "{}", true },
        { "javascript", contentTypes.get(), 200, NSSTR("text/javascript"), "{}", true },
        { "html", contentTypes.get(), 200, NSSTR("text/html"), "{}", false },
        { "case kept", contentTypes.get(), 200, NSSTR("Application/JSON"), "{}", false },
        { "blank kept", contentTypes.get(), 200, NSSTR(" application/json"), "{}", false },
        { "no type", contentTypes.get(), 200, nullptr, "{}", false },
        { "200", codes.get(), 200, nullptr, "", true },
        { "299", codes.get(), 299, nullptr, "", true },
        { "304", codes.get(), 304, nullptr, "", false },
        { "503", codes.get(), 503, nullptr, "", false },
        { "body", nonEmpty.get(), 200, nullptr, "x", true },
        { "empty", nonEmpty.get(), 200, nullptr, "", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto processor = make<HVResponseProcessor>(graphRequest().get(), s.get(), nullptr, HTTPResponse(c.status, c.contentType).get());
        Ref<NSError> error;
        EXPECT_EQ(c.validator->validateData(bytes(c.body).get(), processor.get(), &error), c.valid);
        if (!c.valid) {
            ASSERT_TRUE(error);
            EXPECT_EQ(str(error->domain()), "HVValidationDomain");
            EXPECT_EQ(error->code(), 1);
        }
    }
}

TEST(HVJSONResponseSerializer, BodiesBecomeValuesFragmentsOrErrors)
{
    std::vector<std::string> log;
    auto s = make<Stage>("s", &log);
    auto processor = make<HVResponseProcessor>(graphRequest().get(), s.get(), nullptr, HTTPResponse(200, NSSTR("application/json")).get());
    auto dictionaries = make<HVJSONResponseSerializer>(NSDictionary::classObject());
    auto both = make<HVJSONResponseSerializer>(std::vector<Class> { NSDictionary::classObject(), NSArray::classObject() });
    struct Case {
        const char* body;
        HVJSONResponseSerializer* serializer;
        std::string value; // the description, or "domain/code" of the error
    };
    const Case cases[] = {
        { R"({"id": "1"})", dictionaries.get(), "{\n    id = 1;\n}" },
        { R"({"id": 1} trailing text)", dictionaries.get(), "{\n    id = 1;\n}" },
        { "[1]", dictionaries.get(), "HVDataSerializerDomain/1" },
        { "[1]", both.get(), "(\n    1\n)" },
        { "12345", dictionaries.get(), "{\n    result = 12345;\n}" },
        { "true", dictionaries.get(), "{\n    result = 1;\n}" },
        { "false", dictionaries.get(), "{\n    result = 0;\n}" },
        { "null", dictionaries.get(), "{\n}" },
        { R"({"id": )", dictionaries.get(), "HVAPIErrorDomain/-998" },
        { "<html>", dictionaries.get(), "HVAPIErrorDomain/-998" },
        { "", dictionaries.get(), "HVAPIErrorDomain/-998" },
        { R"({"error": {"code": 190, "message": "expired"}})", dictionaries.get(), "HVAPIErrorDomain/190" },
        { R"({"error_code": 17, "error_msg": "slow down"})", dictionaries.get(), "HVAPIErrorDomain/17" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        Ref<NSError> error;
        Ref<NSObject> value = c.serializer->serialize(bytes(c.body).get(), processor.get(), &error);
        if (value)
            EXPECT_EQ(str(value->description()), c.value);
        else if (error)
            EXPECT_EQ(str(error->domain()) + "/" + std::to_string(error->code()), c.value);
        else
            ADD_FAILURE() << "neither a value nor an error";
    }
}

} // namespace
