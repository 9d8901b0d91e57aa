// The response cache and cookies as connections use them, request bodies
// read from streams with their upload progress, and the streams themselves.
#include "URLTestServer.h"

#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDate.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSError.h>
#include <Foundation/NSHTTPCookie.h>
#include <Foundation/NSHTTPCookieStorage.h>
#include <Foundation/NSStream.h>
#include <Foundation/NSURL.h>
#include <Foundation/NSURLCache.h>
#include <Foundation/NSURLConnection.h>
#include <Foundation/NSURLResponse.h>
#include <ObjC/Lock.h>
#include <Testing/RunLoopPump.h>
#include <Testing/Strings.h>

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <fstream>

using namespace URLTests;

namespace {

Ref<NSURL> url(const std::string& string)
{
    return NSURL::URLWithString(NSString::stringWithUTF8String(std::string_view(string)));
}

std::string httpDateNow()
{
    char buffer[64];
    time_t now = time(nullptr);
    struct tm parts;
    gmtime_r(&now, &parts);
    strftime(buffer, sizeof(buffer), "%a, %d %b %Y %H:%M:%S GMT", &parts);
    return buffer;
}

class Loader : public NSObject, public NSURLConnectionDataDelegate {
    OBJC_CLASS(Loader, NSObject, NSURLConnectionDataDelegate)
public:
    void connectionDidReceiveResponse(NSURLConnection*, NSURLResponse* response) override { status = dyn_cast<NSHTTPURLResponse>(response)->statusCode(); }
    void connectionDidReceiveData(NSURLConnection*, NSData* data) override { body += data->view(); }
    void connectionDidFinishLoading(NSURLConnection*) override { done = true; }
    void connectionDidFailWithError(NSURLConnection*, NSError* error) override
    {
        this->error = error;
        done = true;
    }
    void connectionDidSendBodyData(NSURLConnection*, NSInteger written, NSInteger total, NSInteger expected) override
    {
        sentTotal += written;
        lastTotal = total;
        lastExpected = expected;
        ++uploadReports;
    }

    NSInteger status { 0 };
    std::string body;
    Ref<NSError> error;
    std::atomic<bool> done { false };
    NSInteger sentTotal { 0 }, lastTotal { 0 }, lastExpected { 0 };
    int uploadReports { 0 };
};

// Refuses or counts what the connection offers to the cache.
class CacheGate : public Loader {
    OBJC_CLASS(CacheGate, Loader)
public:
    Ref<NSCachedURLResponse> connectionWillCacheResponse(NSURLConnection*, NSCachedURLResponse* cached) override
    {
        ++offers;
        return refuse ? nullptr : Ref<NSCachedURLResponse>(cached);
    }
    bool refuse { false };
    int offers { 0 };
};

}

OBJC_REGISTER_CLASS(Loader)
OBJC_REGISTER_CLASS(CacheGate)

namespace {

class URLCacheCookieTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_cache = make<NSURLCache>(1 << 20, 1 << 20, ns(testing::TempDir() + "/url-cache-" + std::to_string(time(nullptr))));
        m_cache->removeAllCachedResponses();
        NSURLCache::setSharedURLCache(m_cache);
    }
    void TearDown() override
    {
        NSURLCache::setSharedURLCache(nullptr);
        Ref<NSArray> cookies = NSHTTPCookieStorage::sharedHTTPCookieStorage()->cookies();
        for (NSObject* cookie : *cookies)
            NSHTTPCookieStorage::sharedHTTPCookieStorage()->deleteCookie(cast<NSHTTPCookie>(cookie));
        NSHTTPCookieStorage::sharedHTTPCookieStorage()->setCookieAcceptPolicy(NSHTTPCookieAcceptPolicyAlways);
    }
    template<class Delegate = Loader>
    Ref<Delegate> load(NSURLRequest* request, Ref<Delegate> delegate = make<Delegate>())
    {
        auto connection = make<NSURLConnection>(request, delegate.get(), true);
        EXPECT_TRUE(Testing::pumpMainRunLoopUntil([&] { return delegate->done.load(); }, 10));
        return delegate;
    }
    Ref<NSMutableURLRequest> request(const std::string& address, NSURLRequestCachePolicy policy = NSURLRequestUseProtocolCachePolicy)
    {
        return NSMutableURLRequest::requestWithURL(url(address), policy, 30);
    }

    Ref<NSURLCache> m_cache;
};

TEST_F(URLCacheCookieTest, TheCachePolicyDecidesWhetherTheStoreOrTheServerAnswers)
{
    std::atomic<int> served { 0 };
    TestHTTPServer server([&](const ReceivedRequest& request, Exchange& exchange) {
        ++served;
        if (request.target == "/fresh")
            exchange.respond(200, { { "Cache-Control", "max-age=600" }, { "Date", httpDateNow() } }, "fresh " + std::to_string(served.load()));
        else
            exchange.respond(200, { { "Date", httpDateNow() } }, "plain " + std::to_string(served.load()));
    });
    EXPECT_EQ(load(request(server.url("/fresh")))->body, "fresh 1");
    EXPECT_EQ(load(request(server.url("/fresh")))->body, "fresh 1") << "a fresh stored response";
    EXPECT_EQ(load(request(server.url("/fresh"), NSURLRequestReloadIgnoringLocalCacheData))->body, "fresh 2");
    EXPECT_EQ(load(request(server.url("/fresh"), NSURLRequestReturnCacheDataDontLoad))->body, "fresh 2") << "the reload was stored";

    // Without a lifetime a response is stored but not fresh.
    EXPECT_EQ(load(request(server.url("/plain")))->body, "plain 3");
    EXPECT_EQ(load(request(server.url("/plain")))->body, "plain 4");
    EXPECT_EQ(load(request(server.url("/plain"), NSURLRequestReturnCacheDataElseLoad))->body, "plain 4");
    EXPECT_EQ(served.load(), 4);

    Ref<Loader> missing = load(request(server.url("/never"), NSURLRequestReturnCacheDataDontLoad));
    ASSERT_TRUE(missing->error);
    EXPECT_EQ(missing->error->code(), NSURLErrorResourceUnavailable);
    EXPECT_EQ(served.load(), 4);
}

TEST_F(URLCacheCookieTest, AStaleResponseWithAValidatorIsRevalidated)
{
    Lock lock;
    std::vector<std::string> conditions;
    TestHTTPServer server([&](const ReceivedRequest& request, Exchange& exchange) {
        {
            Locker locker { lock };
            conditions.push_back(request.field("If-None-Match"));
        }
        if (request.field("If-None-Match") == "\"v1\"")
            exchange.send("HTTP/1.1 304 Not Modified\r\nETag: \"v1\"\r\nContent-Length: 0\r\n\r\n");
        else
            exchange.respond(200, { { "ETag", "\"v1\"" }, { "Cache-Control", "max-age=0" }, { "Date", httpDateNow() } }, "version one");
    });
    EXPECT_EQ(load(request(server.url("/doc")))->body, "version one");
    Ref<Loader> again = load(request(server.url("/doc")));
    EXPECT_EQ(again->status, 200);
    EXPECT_EQ(again->body, "version one");
    Ref<Loader> revalidating = load(request(server.url("/doc"), NSURLRequestReloadRevalidatingCacheData));
    EXPECT_EQ(revalidating->body, "version one");
    Locker locker { lock };
    EXPECT_EQ(conditions, (std::vector<std::string> { "", "\"v1\"", "\"v1\"" }));
}

TEST_F(URLCacheCookieTest, NoStoreAndTheDelegatesRefusalKeepResponsesOut)
{
    std::atomic<int> served { 0 };
    TestHTTPServer server([&](const ReceivedRequest& request, Exchange& exchange) {
        ++served;
        std::vector<std::pair<std::string, std::string>> fields { { "Cache-Control", "max-age=600" }, { "Date", httpDateNow() } };
        if (request.target == "/secret")
            fields[0].second = "no-store";
        exchange.respond(200, fields, "n" + std::to_string(served.load()));
    });
    Ref<CacheGate> secret = load<CacheGate>(request(server.url("/secret")));
    EXPECT_EQ(secret->offers, 0);
    EXPECT_FALSE(m_cache->cachedResponseForRequest(request(server.url("/secret"))));

    auto refusing = make<CacheGate>();
    refusing->refuse = true;
    load<CacheGate>(request(server.url("/refused")), refusing);
    EXPECT_EQ(refusing->offers, 1);
    EXPECT_FALSE(m_cache->cachedResponseForRequest(request(server.url("/refused"))));

    // A POST is never offered; a stored response survives in the files.
    auto post = request(server.url("/posted"));
    post->setHTTPMethod(NSSTR("POST"));
    EXPECT_EQ(load<CacheGate>(post)->offers, 0);
    load(request(server.url("/kept")));
    auto reopened = make<NSURLCache>(0, 1 << 20, ns(testing::TempDir() + "/url-cache-" + std::to_string(time(nullptr))));
    Ref<NSCachedURLResponse> fromDisk = reopened->cachedResponseForRequest(request(server.url("/kept")));
    ASSERT_TRUE(fromDisk);
    EXPECT_EQ(std::string(fromDisk->data()->view()), "n4");
    EXPECT_EQ(cast<NSHTTPURLResponse>(fromDisk->response())->statusCode(), 200);
}

TEST_F(URLCacheCookieTest, SetCookieLinesFollowTheRFCsRules)
{
    Ref<NSURL> origin = url("https://www.example.com/shop/cart");
    struct Case {
        const char* line;
        const char* name; // null: no cookie
        const char* domain;
        const char* path;
        bool session;
        bool secure;
    } cases[] = {
        { "a=1", "a", "www.example.com", "/shop", true, false },
        { "b=2; Path=/; Domain=example.com; Secure; HttpOnly", "b", ".example.com", "/", true, true },
        { "c=3; Expires=Wed, 09 Jun 2100 10:18:14 GMT", "c", "www.example.com", "/shop", false, false },
        { "d=4; Max-Age=3600; Path=/x", "d", "www.example.com", "/x", false, false },
        { "e=5; Domain=other.org", nullptr, nullptr, nullptr, false, false },
        { "=6", nullptr, nullptr, nullptr, false, false },
        { "no equals sign", nullptr, nullptr, nullptr, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Ref<NSArray> cookies = NSHTTPCookie::cookiesWithSetCookieLines({ c.line }, origin);
        if (!c.name) {
            EXPECT_EQ(cookies->count(), 0);
            continue;
        }
        ASSERT_EQ(cookies->count(), 1);
        auto* cookie = cast<NSHTTPCookie>(cookies->objectAtIndex(0));
        EXPECT_EQ(str(cookie->name()), c.name);
        EXPECT_EQ(str(cookie->domain()), c.domain);
        EXPECT_EQ(str(cookie->path()), c.path);
        EXPECT_EQ(cookie->isSessionOnly(), c.session);
        EXPECT_EQ(cookie->isSecure(), c.secure);
    }
    // Lines joined with "," in a header dictionary are told apart, dates and
    // all.
    Ref<NSDictionary> joined = NSDictionary::dictionaryWithObject(ns("a=1; Expires=Wed, 09 Jun 2100 10:18:14 GMT, b=2; Path=/"), NSSTR("Set-Cookie"));
    Ref<NSArray> split = NSHTTPCookie::cookiesWithResponseHeaderFields(joined, origin);
    ASSERT_EQ(split->count(), 2);
    EXPECT_EQ(str(cast<NSHTTPCookie>(split->objectAtIndex(0))->name()), "a");
    EXPECT_FALSE(cast<NSHTTPCookie>(split->objectAtIndex(0))->isSessionOnly());
    EXPECT_EQ(str(cast<NSHTTPCookie>(split->objectAtIndex(1))->name()), "b");
}

TEST_F(URLCacheCookieTest, CookiesGoBackWithTheRequestsThatHandleThem)
{
    Lock lock;
    std::vector<std::string> sent;
    TestHTTPServer server([&](const ReceivedRequest& request, Exchange& exchange) {
        {
            Locker locker { lock };
            sent.push_back(request.field("Cookie"));
        }
        if (request.target == "/login")
            exchange.send("HTTP/1.1 302 Found\r\nLocation: /home\r\nSet-Cookie: session=abc; Path=/\r\nSet-Cookie: theme=dark; Path=/home\r\n"
                          "Set-Cookie: gone=x; Max-Age=0\r\nContent-Length: 0\r\n\r\n");
        else
            exchange.respond(200, {}, "ok");
    });
    load(request(server.url("/login")));
    auto quiet = request(server.url("/home"));
    quiet->setHTTPShouldHandleCookies(false);
    load(quiet);
    load(request(server.url("/elsewhere")));
    Locker locker { lock };
    // The redirect's cookies went with the redirected request already.
    EXPECT_EQ(sent, (std::vector<std::string> { "", "theme=dark; session=abc", "", "session=abc" }));
    EXPECT_EQ(NSHTTPCookieStorage::sharedHTTPCookieStorage()->cookies()->count(), 2);

    NSHTTPCookieStorage::sharedHTTPCookieStorage()->setCookieAcceptPolicy(NSHTTPCookieAcceptPolicyNever);
    NSHTTPCookieStorage::sharedHTTPCookieStorage()->setCookies(NSHTTPCookie::cookiesWithSetCookieLines({ "more=1" }, url(server.url("/"))), url(server.url("/")), nullptr);
    EXPECT_EQ(NSHTTPCookieStorage::sharedHTTPCookieStorage()->cookies()->count(), 2);
}

TEST_F(URLCacheCookieTest, ABodyStreamIsSentWithItsLengthAndReportsUploadProgress)
{
    std::string payload(300000, 'p');
    for (size_t i = 0; i < payload.size(); i += 7)
        payload[i] = static_cast<char>('a' + i % 26);
    std::string path = testing::TempDir() + "/upload-body";
    std::ofstream(path, std::ios::binary) << payload;
    TestHTTPServer server([](const ReceivedRequest& request, Exchange& exchange) { exchange.respond(200, {}, request.body); });
    for (bool fromFile : { false, true }) {
        SCOPED_TRACE(fromFile ? "file stream" : "data stream");
        auto post = request(server.url("/upload"), NSURLRequestReloadIgnoringLocalCacheData);
        post->setHTTPMethod(NSSTR("POST"));
        post->setHTTPBodyStream(fromFile ? NSInputStream::inputStreamWithFileAtPath(ns(path)) : NSInputStream::inputStreamWithData(NSData::dataWithBytes(payload.data(), payload.size())));
        post->setValueForHTTPHeaderField(ns(std::to_string(payload.size())), NSSTR("Content-Length"));
        Ref<Loader> loader = load(post);
        EXPECT_FALSE(loader->error);
        EXPECT_EQ(loader->body, payload);
        EXPECT_GE(loader->uploadReports, 1);
        EXPECT_EQ(loader->sentTotal, NSInteger(payload.size()));
        EXPECT_EQ(loader->lastTotal, NSInteger(payload.size()));
        EXPECT_EQ(loader->lastExpected, NSInteger(payload.size()));
    }
}

TEST_F(URLCacheCookieTest, InputStreamsReadTheirBytesInPiecesThenEnd)
{
    auto stream = NSInputStream::inputStreamWithData(NSData::dataWithBytes("abcdefg", 7));
    EXPECT_EQ(stream->streamStatus(), NSStreamStatusNotOpen);
    stream->open();
    uint8_t buffer[4];
    EXPECT_TRUE(stream->hasBytesAvailable());
    EXPECT_EQ(stream->read(buffer, 4), 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 4), "abcd");
    EXPECT_EQ(stream->read(buffer, 4), 3);
    EXPECT_EQ(stream->read(buffer, 4), 0);
    EXPECT_EQ(stream->streamStatus(), NSStreamStatusAtEnd);
    stream->close();
    EXPECT_EQ(stream->streamStatus(), NSStreamStatusClosed);

    auto missing = NSInputStream::inputStreamWithFileAtPath(ns(testing::TempDir() + "/no-such-file"));
    missing->open();
    EXPECT_EQ(missing->streamStatus(), NSStreamStatusError);
    EXPECT_EQ(missing->read(buffer, 4), -1);
    ASSERT_TRUE(missing->streamError());
    EXPECT_EQ(missing->streamError()->code(), ENOENT);
}

} // namespace
