// Requests turned into URL requests and sent to the local Halvora server:
// the fixed parameters and headers, query and form bodies, multipart with
// files, gzipped bodies, signed legacy requests and batches.
#include <HVNetworker/HVGraphRequest.h>
#include <HVNetworker/HVJSONResponseHandler.h>
#include <HVNetworker/HVNetworkRequest.h>
#include <HVNetworker/HVReceivedDataMemoryBuffer.h>
#include <HVNetworker/HVResponseHandler.h>
#include <HVNetworker/HVReceivedChunkedDataMemoryBuffer.h>
#include <HVNetworker/HVReceivedData.h>
#include <HVNetworker/HVRequestDeviceAPIContext.h>
#include <HVNetworker/HVURLRequest.h>
#include <HVNetworker/HVURLRequestGenerator.h>

#include <HVBase/HVServerSetting.h>
#include <HVBase/HVURL.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSError.h>
#include <Foundation/NSException.h>
#include <Foundation/NSJSONSerialization.h>
#include <Foundation/NSNotification.h>
#include <Foundation/NSNotificationCenter.h>
#include <Foundation/NSURL.h>
#include <Foundation/NSURLConnection.h>
#include <Foundation/NSURLRequest.h>
#include <Foundation/NSURLResponse.h>
#include <Testing/HalvoraServer.h>
#include <Testing/Strings.h>
#include <dispatch/queue.h>

#include "NetworkerTestSupport.h"

#include <gtest/gtest.h>

namespace {

constexpr const char* kAppSecret = "trellion-test-app-secret";

// A legacy REST request: signed with "method" and "sig".
class SignedRequest : public HVGraphRequest, public HVSignableRequest {
    OBJC_CLASS(SignedRequest, HVGraphRequest, HVSignableRequest)
public:
    SignedRequest(NSString* method, NSDictionary* parameters)
        : HVGraphRequest(NSString::stringWithFormat("method/%@", method).get(), parameters, NSSTR("POST"))
        , m_method(method)
    {
    }
    bool isSignedRequest() const override { return true; }
    NSString* method() const override { return m_method.get(); }

private:
    Ref<NSString> m_method;
};

class GzippedRequest : public HVGraphRequest, public HVCompressiblePOSTRequest {
    OBJC_CLASS(GzippedRequest, HVGraphRequest, HVCompressiblePOSTRequest)
public:
    using HVGraphRequest::HVGraphRequest;
    bool shouldCompressHTTPPostBody() const override { return true; }
    int32_t compressionMethod() const override { return 0; }
    NSString* compressedContentEncodingHeaderFieldValue() const override { return NSSTR("gzip"); }
};

class Batch : public HVNetworkRequest, public HVURLRequestBatchGeneration {
    OBJC_CLASS(Batch, HVNetworkRequest, HVURLRequestBatchGeneration)
public:
    explicit Batch(NSArray* requests) : m_requests(requests) { }
    Ref<NSArray> requests() const override { return m_requests; }
    bool flush() const override { return m_flush; }
    void setFlush(bool flush) override { m_flush = flush; }
    bool rollbackOnFailure() const override { return false; }
    void setRollbackOnFailure(bool) override { }
    Ref<HVRequestDeviceAPIContext> deviceAPIContext() const override { return m_context; }
    void setDeviceAPIContext(HVRequestDeviceAPIContext* context) override { m_context = context; }

private:
    Ref<NSArray> m_requests;
    bool m_flush { false };
    Ref<HVRequestDeviceAPIContext> m_context;
};

class Lines : public NSObject, public HVReceivedDataBufferDelegate {
    OBJC_CLASS(Lines, NSObject, HVReceivedDataBufferDelegate)
public:
    void receivedDataBufferDidReceiveData(HVReceivedDataBufferProtocol*, HVReceivedData* data) override
    {
        data->performRead([&](NSData* bytes) { lines.emplace_back(bytes->view()); });
    }
    void receivedDataBufferDidFailWithError(HVReceivedDataBufferProtocol*, NSError*) override { }
    std::vector<std::string> lines;
};

class Outcome : public NSObject, public HVResponseHandlerDelegate {
    OBJC_CLASS(Outcome, NSObject, HVResponseHandlerDelegate)
public:
    void responseHandlerDidHandleResponse(HVResponseHandling*, NSObject* response, bool final) override
    {
        result = response;
        finals += final;
    }
    void responseHandlerDidFailWithError(HVResponseHandling*, NSError* failure) override { error = failure; }
    void responseHandlerDidProcessBytes(HVResponseHandling*, uint32_t count) override { bytes += count; }
    Ref<NSObject> result;
    Ref<NSError> error;
    int finals { 0 };
    uint32_t bytes { 0 };
};

} // namespace

OBJC_REGISTER_CLASS(Outcome)
OBJC_REGISTER_CLASS(Lines)
OBJC_REGISTER_CLASS(SignedRequest)
OBJC_REGISTER_CLASS(GzippedRequest)
OBJC_REGISTER_CLASS(Batch)

namespace {

struct Answer {
    int status { 0 };
    Ref<NSObject> body;
    std::string text;
};

class HVURLRequestGeneratorTest : public testing::Test {
protected:
    void SetUp() override
    {
        HVServerEndpoint endpoint { "localhost", m_server.httpsPort(), 0, m_server.authorityFile() };
        HVSetConfiguredServerForTesting(&endpoint);
        m_generator = make<HVURLRequestGenerator>(ns(kAppSecret), NSSTR("412.0"));
    }
    void TearDown() override { HVSetConfiguredServerForTesting(nullptr); }

    Ref<NSMutableURLRequest> generate(NSObject* request, NSDictionary* headers = nullptr, NSString* connectionType = nullptr)
    {
        Id<HVRequest> generated(request);
        Ref<NSMutableURLRequest> URLRequest;
        // The radio technology is read off the main thread.
        dispatch_sync(dispatch_get_global_queue(0, 0), [&] {
            URLRequest = generated->URLRequestWithGenerator(m_generator.get(), connectionType, false, headers, nullptr, 20);
        });
        return URLRequest;
    }

    static Answer send(NSURLRequest* request)
    {
        Ref<NSURLResponse> response;
        Ref<NSError> error;
        Ref<NSData> data = NSURLConnection::sendSynchronousRequest(request, &response, &error);
        Answer answer;
        if (auto* http = dyn_cast<NSHTTPURLResponse>(response.get()))
            answer.status = static_cast<int>(http->statusCode());
        if (data) {
            answer.text = std::string(data->view());
            answer.body = NSJSONSerialization::JSONObjectWithData(data.get(), NSJSONReadingOptions(0), nullptr);
        }
        EXPECT_FALSE(error) << str(error ? error->description() : nullptr);
        return answer;
    }

    Testing::HalvoraServer::ReceivedRequest lastReceived() const
    {
        auto received = m_server.received();
        EXPECT_FALSE(received.empty());
        return received.empty() ? Testing::HalvoraServer::ReceivedRequest {} : received.back();
    }

    Testing::HalvoraServer m_server;
    Ref<HVURLRequestGenerator> m_generator;
};

TEST_F(HVURLRequestGeneratorTest, AGraphGETCarriesTheFixedParametersAndHeaders)
{
    auto request = make<HVGraphRequest>(NSSTR("me"), NSDictionary::dictionaryWithObject(NSSTR("trellion-admin-token"), NSSTR("access_token")).get(),
        NSSTR("GET"), NSSTR("ViewerFetch"));
    request->setRequestUUID(NSSTR("1234-abcd"));
    Ref<NSMutableURLRequest> URLRequest = generate(request.get(), NSDictionary::dictionaryWithObject(NSSTR("yes"), NSSTR("X-Extra")).get(), NSSTR("WIFI"));
    ASSERT_TRUE(URLRequest);
    EXPECT_EQ(URLRequest->timeoutInterval(), 20);

    Answer answer = send(URLRequest.get());
    EXPECT_EQ(answer.status, 200) << answer.text;
    auto* body = dyn_cast<NSDictionary>(answer.body.get());
    ASSERT_TRUE(body) << answer.text;
    EXPECT_EQ(str(body->objectForKey(NSSTR("id"))), "100001");

    auto received = lastReceived();
    EXPECT_EQ(received.method, "GET");
    EXPECT_EQ(received.path, "me");
    const std::map<std::string, std::string> fixed {
        { "format", "json" }, { "sdk", "ios" }, { "sdk_version", "3" }, { "app_version", "412.0" }, { "pretty", "0" },
        { "hv_api_req_friendly_name", "ViewerFetch" }, { "locale", "en_US" },
    };
    for (const auto& [key, value] : fixed) {
        SCOPED_TRACE(key);
        EXPECT_EQ(received.params[key], value);
    }
    EXPECT_EQ(received.params.count("sig"), 0u);
    EXPECT_EQ(received.headers["x-hv-request-uuid"], "1234-abcd");
    EXPECT_EQ(received.headers["x-hv-connection-type"].rfind("WIFI", 0), 0u) << received.headers["x-hv-connection-type"];
    EXPECT_EQ(received.headers["x-extra"], "yes");
    EXPECT_EQ(received.headers.count("x-hv-background-state"), 0u);
}

TEST_F(HVURLRequestGeneratorTest, PostBodiesReachTheServerAsMultipartFormOrGzip)
{
    auto token = NSSTR("trellion-admin-token");
    struct Case {
        const char* name;
        Ref<HVGraphRequest> request;
        const char* contentType;
    };
    auto feed = [&](const char* message) {
        return NSDictionary::dictionaryWithKeysAndObjects({ { NSSTR("access_token"), token }, { NSSTR("message"), ns(message) } });
    };
    auto simple = make<HVGraphRequest>(NSSTR("200001/feed"), feed("simple & plain = form").get(), NSSTR("POST"));
    simple->setForceSimpleFormContentType(true);
    const Case cases[] = {
        { "multipart", make<HVGraphRequest>(NSSTR("200001/feed"), feed("über multipart").get(), NSSTR("POST")), "multipart/form-data" },
        { "form", simple, "application/x-www-form-urlencoded" },
        { "gzip", make<GzippedRequest>(NSSTR("200001/feed"), feed("gzipped ✓").get(), NSSTR("POST")), "application/x-www-form-urlencoded" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<NSMutableURLRequest> URLRequest = generate(c.request.get());
        ASSERT_TRUE(URLRequest);
        EXPECT_TRUE(URLRequest->URL()->query() == nullptr || !URLRequest->URL()->query()->length());
        Answer answer = send(URLRequest.get());
        EXPECT_EQ(answer.status, 200) << answer.text;
        auto received = lastReceived();
        EXPECT_EQ(received.method, "POST");
        EXPECT_EQ(received.headers["content-type"].rfind(c.contentType, 0), 0u) << received.headers["content-type"];
        EXPECT_EQ(received.params["message"], str(cast<NSString>(c.request->parameters()->objectForKey(NSSTR("message")))));
        EXPECT_EQ(received.params["format"], "json");
    }
    EXPECT_EQ(lastReceived().headers["content-encoding"], "gzip");
}

TEST_F(HVURLRequestGeneratorTest, AFileGoesAsAFilePartOfTheMultipartBody)
{
    const std::string bytes(3000, '\x7f');
    auto parameters = NSDictionary::dictionaryWithKeysAndObjects({
        { NSSTR("access_token"), NSSTR("trellion-admin-token") },
        { NSSTR("message"), NSSTR("a photo") },
        { NSSTR("source"), NSData::dataWithBytes(bytes.data(), bytes.size()).get() },
    });
    auto request = make<HVGraphRequest>(NSSTR("200001/photos"), parameters.get(), NSSTR("POST"));
    Answer answer = send(generate(request.get()).get());
    EXPECT_EQ(answer.status, 200) << answer.text;
    auto received = lastReceived();
    EXPECT_EQ(received.params["message"], "a photo");
    EXPECT_EQ(received.params.count("source"), 0u);
}

TEST_F(HVURLRequestGeneratorTest, ASignedLegacyRequestIsAcceptedAndAWrongSecretIsNot)
{
    auto parameters = NSDictionary::dictionaryWithKeysAndObjects({
        { NSSTR("email"), NSSTR("ada@trellion.test") },
        { NSSTR("password"), NSSTR("test-password") },
    });
    auto login = make<SignedRequest>(NSSTR("auth.login"), parameters.get());
    Answer answer = send(generate(login.get()).get());
    auto* body = dyn_cast<NSDictionary>(answer.body.get());
    ASSERT_TRUE(body) << answer.text;
    EXPECT_TRUE(body->objectForKey(NSSTR("access_token"))) << answer.text;
    auto received = lastReceived();
    EXPECT_EQ(received.params["method"], "auth.login");
    EXPECT_EQ(received.params["sig"].size(), 32u);

    m_generator = make<HVURLRequestGenerator>(NSSTR("another-secret"), NSSTR("412.0"));
    answer = send(generate(login.get()).get());
    body = dyn_cast<NSDictionary>(answer.body.get());
    ASSERT_TRUE(body) << answer.text;
    EXPECT_TRUE(body->objectForKey(NSSTR("error_code"))) << answer.text;
}

TEST_F(HVURLRequestGeneratorTest, ABatchGoesInOnePostAndAnswersEachItem)
{
    auto token = NSDictionary::dictionaryWithObject(NSSTR("trellion-admin-token"), NSSTR("access_token"));
    auto me = make<HVGraphRequest>(NSSTR("me"), nullptr, NSSTR("GET"));
    auto page = make<HVGraphRequest>(NSSTR("200001"), NSDictionary::dictionaryWithObject(NSSTR("name"), NSSTR("fields")).get(), NSSTR("GET"));
    auto post = make<HVGraphRequest>(NSSTR("200001/feed"), NSDictionary::dictionaryWithObject(NSSTR("in a batch"), NSSTR("message")).get(), NSSTR("POST"));
    auto batch = make<Batch>(NSArray::arrayWithObjects({ me.get(), page.get(), post.get() }).get());
    Id<HVRequest> generated(batch.get());
    Ref<NSMutableURLRequest> URLRequest = m_generator->URLRequestForRequest(generated, nullptr, false, false, token.get());
    ASSERT_TRUE(URLRequest);
    Answer answer = send(URLRequest.get());
    auto* items = dyn_cast<NSArray>(answer.body.get());
    ASSERT_TRUE(items) << answer.text;
    ASSERT_EQ(items->count(), 3u);
    for (NSUInteger i = 0; i < 3; ++i) {
        auto* item = dyn_cast<NSDictionary>(items->objectAtIndex(i));
        ASSERT_TRUE(item) << i;
        EXPECT_EQ(str(item->objectForKey(NSSTR("code"))), "200") << answer.text;
    }
    auto received = lastReceived();
    EXPECT_EQ(received.path, "");
    EXPECT_EQ(received.params["app_version"], "412.0");
    EXPECT_NE(received.params["batch"].find("\"relative_url\""), std::string::npos) << received.params["batch"];
}

TEST_F(HVURLRequestGeneratorTest, ADeviceAPICallRidesAlongAndAFlushedBatchComesInLines)
{
    auto token = NSDictionary::dictionaryWithObject(NSSTR("trellion-admin-token"), NSSTR("access_token"));
    auto me = make<HVGraphRequest>(NSSTR("me"), nullptr, NSSTR("GET"));
    auto page = make<HVGraphRequest>(NSSTR("200001"), nullptr, NSSTR("GET"));
    auto batch = make<Batch>(NSArray::arrayWithObjects({ me.get(), page.get() }).get());
    auto context = make<HVRequestDeviceAPIContext>(NSSTR("device.ping"));
    context->setThirdPartyAppId(NSSTR("42"));
    batch->setDeviceAPIContext(context.get());
    Answer answer = send(m_generator->URLRequestForRequest(Id<HVRequest>(batch.get()), nullptr, false, false, token.get()).get());
    auto* elements = dyn_cast<NSArray>(answer.body.get());
    ASSERT_TRUE(elements) << answer.text;
    ASSERT_EQ(elements->count(), 3u);
    EXPECT_FALSE(HVParseDeviceAPIResponse(elements->objectAtIndex(0), nullptr, nullptr, nullptr, nullptr));
    Ref<NSObject> control, response, success;
    Ref<NSError> error;
    ASSERT_TRUE(HVParseDeviceAPIResponse(elements->objectAtIndex(2), &control, &response, &success, &error));
    EXPECT_EQ(str(control), "ok");
    EXPECT_EQ(str(response), "device.ping");
    EXPECT_FALSE(error);
    EXPECT_NE(lastReceived().params["device_api"].find("\"third_party_id\":\"42\""), std::string::npos) << lastReceived().params["device_api"];

    auto flushed = make<Batch>(NSArray::arrayWithObjects({ me.get(), page.get() }).get());
    flushed->setFlush(true);
    answer = send(m_generator->URLRequestForRequest(Id<HVRequest>(flushed.get()), nullptr, false, false, token.get()).get());
    EXPECT_EQ(lastReceived().params["flush"], "1");
    auto buffer = make<HVReceivedChunkedDataMemoryBuffer>();
    auto lines = make<Lines>();
    buffer->setDelegate(lines.get());
    buffer->open();
    buffer->appendData(NSData::dataWithBytes(answer.text.data(), answer.text.size()).get());
    buffer->close();
    ASSERT_EQ(lines->lines.size(), 2u) << answer.text;
    EXPECT_EQ(lines->lines[0].rfind("{\"0\":{\"code\":200", 0), 0u) << lines->lines[0];
    EXPECT_EQ(lines->lines[1].rfind("{\"1\":{\"code\":200", 0), 0u) << lines->lines[1];
}

TEST_F(HVURLRequestGeneratorTest, TheJSONHandlerTurnsEachAnswerIntoAValueOrItsError)
{
    struct Case {
        const char* name;
        const char* token;
        std::string faults;
        std::string outcome; // "id <id>", or "<domain>/<code>"
        bool invalidatesSession;
    };
    const Case cases[] = {
        { "valid", "trellion-admin-token", "", "id 100001", false },
        { "expired token", "trellion-expired-token", "", "HVAPIErrorDomain/190", true },
        { "unknown token", "no-such-token", "", "HVAPIErrorDomain/190", true },
        { "html", "trellion-admin-token", R"({"rules": [{"match": {"path": "me"}, "content_type": "text/html"}]})", "HVValidationDomain/1", false },
        { "busy", "trellion-admin-token",
            R"({"rules": [{"match": {"path": "me"}, "status": 503, "body": {"error": {"code": 2, "message": "busy", "is_transient": true}}}]})",
            "HVAPIErrorDomain/2", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_server.setFaults(c.faults.empty() ? R"({"rules": []})" : c.faults);
        auto request = make<HVGraphRequest>(NSSTR("me"), NSDictionary::dictionaryWithObject(ns(c.token), NSSTR("access_token")).get(), NSSTR("GET"));
        Ref<NSURLResponse> response;
        Ref<NSError> error;
        Ref<NSData> body = NSURLConnection::sendSynchronousRequest(generate(request.get()).get(), &response, &error);
        ASSERT_TRUE(dyn_cast<NSHTTPURLResponse>(response.get())) << str(error ? error->description() : nullptr);

        int invalidations = 0;
        Ref<NSObject> observer = NSNotificationCenter::defaultCenter()->addObserverForName(NSSTR("HVInvalidAccessTokenErrorNotification"), nullptr, nullptr,
            [&](NSNotification*) { ++invalidations; });
        auto buffer = make<HVReceivedDataMemoryBuffer>();
        auto handler = make<HVJSONResponseHandler>(request.get(), buffer.get(), cast<NSHTTPURLResponse>(response.get()));
        auto outcome = make<Outcome>();
        handler->setDelegate(outcome.get());
        handler->openHandler();
        handler->handleData(body.get());
        handler->closeHandler();
        NSNotificationCenter::defaultCenter()->removeObserver(observer.get());

        if (auto* dictionary = dyn_cast<NSDictionary>(outcome->result.get()))
            EXPECT_EQ("id " + str(dictionary->objectForKey(NSSTR("id"))), c.outcome);
        else if (outcome->error)
            EXPECT_EQ(str(outcome->error->domain()) + "/" + std::to_string(outcome->error->code()), c.outcome);
        else
            ADD_FAILURE() << "no outcome";
        EXPECT_EQ(outcome->bytes, body->length());
        EXPECT_EQ(invalidations, c.invalidatesSession ? 1 : 0);
    }
}

TEST_F(HVURLRequestGeneratorTest, APlainURLRequestIsAGetOfItsURL)
{
    auto URL = NSURL::URLWithString(ns(m_server.url("me?access_token=trellion-admin-token")));
    auto request = make<HVURLRequest>(URL.get());
    Ref<NSMutableURLRequest> URLRequest = generate(request.get());
    ASSERT_TRUE(URLRequest);
    EXPECT_TRUE(URLRequest->URL()->isEqual(URL.get()));
    EXPECT_EQ(send(URLRequest.get()).status, 200);
    EXPECT_EQ(lastReceived().params.count("sdk"), 0u);
}

TEST(HVNetworkRequest, DependenciesMustBeNamedAndNotCircular)
{
    auto child = make<HVGraphRequest>(NSSTR("me"), nullptr, NSSTR("GET"));
    auto parent = make<HVGraphRequest>(NSSTR("me/accounts"), nullptr, NSSTR("GET"));
    EXPECT_NE(NetworkerTesting::reasonRaisedBy([&] { child->setParentRequest(Id<HVRequest>(child.get()), false); }).find("Attempted to add circular dependency"), std::string::npos);
    EXPECT_NE(NetworkerTesting::reasonRaisedBy([&] { child->setParentRequest(Id<HVRequest>(parent.get()), false); }).find("Explicit dependencies must be named"), std::string::npos);
    parent->setName(NSSTR("accounts"));
    EXPECT_EQ(NetworkerTesting::reasonRaisedBy([&] { child->setParentRequest(Id<HVRequest>(parent.get()), true); }), "");
    EXPECT_TRUE(parent->needsResultInBatch());
    EXPECT_EQ(NetworkerTesting::reasonRaisedBy([&] { make<HVGraphRequest>(NSSTR("me"), nullptr, NSSTR("PATCH")); }).rfind("Unable to initialize instance of", 0), 0u);
}

} // namespace
