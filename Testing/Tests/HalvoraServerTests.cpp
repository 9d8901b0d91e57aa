// The local Halvora server through the platform's URL loading over TLS: the
// server's authority as the trust anchor, requests that arrive as sent,
// and the certificate faults a test can ask for.
#include <Testing/HalvoraServer.h>

#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSError.h>
#include <Foundation/NSJSONSerialization.h>
#include <Foundation/NSOperationQueue.h>
#include <Foundation/NSString.h>
#include <Foundation/NSURL.h>
#include <Foundation/NSURLConnection.h>
#include <Foundation/NSURLProtectionSpace.h>
#include <Foundation/NSURLRequest.h>
#include <Foundation/NSURLResponse.h>
#include <Testing/RunLoopPump.h>

#include <gtest/gtest.h>

namespace {

constexpr double kLoadLimit = 60;

struct Result {
    bool done { false };
    Ref<NSHTTPURLResponse> response;
    Ref<NSData> data;
    Ref<NSError> error;

    std::string field(const char* key) const
    {
        Ref<NSObject> object = NSJSONSerialization::JSONObjectWithData(data.get(), NSJSONReadingOptions(0), nullptr);
        auto* dictionary = dyn_cast<NSDictionary>(object.get());
        if (!dictionary)
            return "(not a dictionary)";
        auto* value = dyn_cast<NSString>(dictionary->objectForKey(NSString::stringWithUTF8String(key)));
        return value ? value->utf8() : "(none)";
    }
};

Result load(NSURLRequest* request)
{
    Result result;
    NSURLConnection::sendAsynchronousRequest(request, NSOperationQueue::mainQueue(),
        [&](NSURLResponse* response, NSData* data, NSError* error) {
            result.response = dyn_cast<NSHTTPURLResponse>(response);
            result.data = data;
            result.error = error;
            result.done = true;
        });
    Testing::pumpMainRunLoopUntil([&] { return result.done; }, kLoadLimit);
    return result;
}

Ref<NSMutableURLRequest> requestFor(const std::string& url)
{
    return NSMutableURLRequest::requestWithURL(NSURL::URLWithString(NSString::stringWithUTF8String(url)));
}

class HalvoraServerTest : public testing::Test {
protected:
    void TearDown() override { SecTrustSetSystemAnchorCertificatesFile(""); }
};

TEST_F(HalvoraServerTest, FetchesOverTLSTrustingTheServersAuthority)
{
    Testing::HalvoraServer server;
    SecTrustSetSystemAnchorCertificatesFile(server.authorityFile());

    Result me = load(requestFor(server.url("me?access_token=trellion-admin-token")));
    ASSERT_TRUE(me.done);
    ASSERT_FALSE(me.error) << me.error->code();
    EXPECT_EQ(me.response->statusCode(), 200);
    EXPECT_EQ(me.field("name"), "Ada Admin");

    Ref<NSMutableURLRequest> post = requestFor(server.url("graphql/"));
    post->setHTTPMethod(NSSTR("POST"));
    post->setValueForHTTPHeaderField(NSSTR("application/x-www-form-urlencoded"), NSSTR("Content-Type"));
    std::string form = "q=node(200001)%7Bname%7D&method=get&access_token=trellion-admin-token";
    post->setHTTPBody(NSData::dataWithBytes(form.data(), form.size()));
    Result graphql = load(post.get());
    ASSERT_TRUE(graphql.done);
    ASSERT_FALSE(graphql.error);
    EXPECT_EQ(graphql.response->statusCode(), 200);
    EXPECT_NE(std::string(static_cast<const char*>(graphql.data->bytes()), graphql.data->length()).find("Harbor Bakery"),
        std::string::npos);

    auto received = server.received();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].method, "GET");
    EXPECT_EQ(received[0].path, "me");
    EXPECT_EQ(received[0].listener, "https");
    EXPECT_EQ(received[1].method, "POST");
    EXPECT_EQ(received[1].params["q"], "node(200001){name}");
}

TEST_F(HalvoraServerTest, CertificateFaultsFailTheLoad)
{
    Testing::HalvoraServer::Options options;
    options.faults = R"({"certificate": "untrusted"})";
    options.broker = false;
    Testing::HalvoraServer server(options);
    SecTrustSetSystemAnchorCertificatesFile(server.authorityFile());
    struct Case {
        const char* certificate;
        NSInteger code;
    } cases[] = {
        { "untrusted", NSURLErrorServerCertificateUntrusted },
        { "expired", NSURLErrorServerCertificateHasBadDate },
        { "wrong_host", NSURLErrorServerCertificateUntrusted },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.certificate);
        server.setFaults(std::string(R"({"certificate": ")") + c.certificate + "\"}");
        Result result = load(requestFor(server.url("me?access_token=trellion-admin-token")));
        ASSERT_TRUE(result.done);
        ASSERT_TRUE(result.error);
        EXPECT_EQ(result.error->code(), c.code);
    }
    EXPECT_TRUE(server.received().empty()) << "nothing reaches a server that is not trusted";

    server.setFaults(R"({"certificate": "good"})");
    Result result = load(requestFor(server.url("me?access_token=trellion-admin-token")));
    ASSERT_TRUE(result.done);
    EXPECT_FALSE(result.error);
}

TEST_F(HalvoraServerTest, ServerErrorsAndTruncatedBodiesReachTheLoader)
{
    Testing::HalvoraServer::Options options;
    options.faults = R"({"rules": [
        {"match": {"path": "me"}, "times": 1, "status": 503},
        {"match": {"path": "me"}, "skip": 1, "times": 1, "truncate_after": 5}]})";
    options.broker = false;
    Testing::HalvoraServer server(options);
    SecTrustSetSystemAnchorCertificatesFile(server.authorityFile());

    Result burst = load(requestFor(server.url("me?access_token=trellion-admin-token")));
    ASSERT_TRUE(burst.done);
    ASSERT_FALSE(burst.error);
    EXPECT_EQ(burst.response->statusCode(), 503);

    Result truncated = load(requestFor(server.url("me?access_token=trellion-admin-token")));
    ASSERT_TRUE(truncated.done);
    ASSERT_TRUE(truncated.error);
    EXPECT_EQ(truncated.error->code(), NSURLErrorNetworkConnectionLost);
}

} // namespace
