// URL protocols: which registered class loads a request, the canonical
// request, the client's calls as the delegate sees them (responses, data,
// redirects, cached responses, failures, challenges), cancellation, and a
// protocol that loads through a connection of its own.
#include "URLTestServer.h"

#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSError.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSThread.h>
#include <Foundation/NSURL.h>
#include <Foundation/NSURLCache.h>
#include <Foundation/NSURLConnection.h>
#include <Foundation/NSURLProtocol.h>
#include <Foundation/NSURLResponse.h>
#include <ObjC/Lock.h>
#include <ObjC/Reflection.h>
#include <Testing/RunLoopPump.h>
#include <Testing/Strings.h>

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

using namespace URLTests;

namespace {

Ref<NSURL> url(const std::string& string)
{
    return NSURL::URLWithString(NSString::stringWithUTF8String(std::string_view(string)));
}

// What the test protocols did, in order, from any thread.
struct Journal {
    Lock lock;
    std::vector<std::string> events GUARDED_BY(lock);
    void add(const std::string& event)
    {
        Locker locker { lock };
        events.push_back(event);
    }
    std::vector<std::string> take()
    {
        Locker locker { lock };
        return std::exchange(events, {});
    }
};
Journal& journal()
{
    static Journal* const shared = new Journal;
    return *shared;
}

std::string schemeOf(NSURLRequest* request)
{
    Ref<NSString> scheme = request && request->URL() ? request->URL()->scheme() : nullptr;
    return scheme ? scheme->utf8() : std::string();
}

std::string pathOf(NSURLRequest* request)
{
    Ref<NSString> host = request->URL()->host();
    return host ? host->utf8() : std::string();
}

// Loads "script://<what>" URLs by a script chosen by the host name.
class ScriptProtocol : public NSURLProtocol {
    OBJC_CLASS(ScriptProtocol, NSURLProtocol)
public:
    static bool canInitWithRequest(NSURLRequest* request) { return schemeOf(request) == "script" || schemeOf(request) == "both"; }
    static Ref<NSURLRequest> canonicalRequestForRequest(NSURLRequest* request)
    {
        Ref<NSMutableURLRequest> canonical = request->mutableCopy();
        canonical->setValueForHTTPHeaderField(NSSTR("yes"), NSSTR("X-Canonical"));
        return canonical;
    }
    // Stored requests stand for any request to the same host.
    static bool requestIsCacheEquivalent(NSURLRequest* a, NSURLRequest* b) { return pathOf(a) == pathOf(b); }

    void startLoading() override
    {
        journal().add("start " + str(request()->URL()->absoluteString()) + (request()->valueForHTTPHeaderField(NSSTR("X-Canonical")) ? " canonical" : "")
            + (NSThread::isMainThread() ? " main" : ""));
        Id<NSURLProtocolClient> client = this->client();
        std::string what = pathOf(request());
        auto response = make<NSURLResponse>(request()->URL(), NSSTR("text/plain"), 5, nullptr);
        if (what == "hello") {
            client->URLProtocolDidReceiveResponse(this, response, NSURLCacheStorageNotAllowed);
            client->URLProtocolDidLoadData(this, NSData::dataWithBytes("hel", 3));
            client->URLProtocolDidLoadData(this, NSData::dataWithBytes("lo", 2));
            client->URLProtocolDidFinishLoading(this);
        } else if (what == "redirect") {
            auto next = NSURLRequest::requestWithURL(url("script://hello"));
            auto redirect = make<NSHTTPURLResponse>(request()->URL(), 302, NSSTR("HTTP/1.1"), NSDictionary::dictionaryWithObject(NSSTR("script://hello"), NSSTR("Location")));
            client->URLProtocolWasRedirectedToRequest(this, next, redirect);
        } else if (what == "fail") {
            client->URLProtocolDidFailWithError(this, NSError::errorWithDomain(NSSTR("ScriptDomain"), 42, nullptr));
        } else if (what == "cached") {
            if (cachedResponse())
                client->URLProtocolCachedResponseIsValid(this, cachedResponse());
            else
                client->URLProtocolDidFailWithError(this, NSError::errorWithDomain(NSSTR("ScriptDomain"), 404, nullptr));
        } else if (what == "store") {
            client->URLProtocolDidReceiveResponse(this, response, NSURLCacheStorageAllowedInMemoryOnly);
            client->URLProtocolDidLoadData(this, NSData::dataWithBytes("saved", 5));
            client->URLProtocolDidFinishLoading(this);
        }
        // "hang": nothing until stopped.
    }
    void stopLoading() override { journal().add("stop " + pathOf(request()) + (NSThread::isMainThread() ? " main" : "")); }
};

// Also claims "both:" requests; registered after ScriptProtocol, it wins
// them.
class OtherProtocol : public NSURLProtocol {
    OBJC_CLASS(OtherProtocol, NSURLProtocol)
public:
    static bool canInitWithRequest(NSURLRequest* request) { return schemeOf(request) == "both"; }
    void startLoading() override
    {
        journal().add("other start");
        client()->URLProtocolDidFailWithError(this, NSError::errorWithDomain(NSSTR("OtherDomain"), 1, nullptr));
    }
};

// Loads http and https through a connection of its own, which it marks so
// that the connection is not taken over by the protocol again.
class PassThroughProtocol : public NSURLProtocol, public NSURLConnectionDataDelegate {
    OBJC_CLASS(PassThroughProtocol, NSURLProtocol, NSURLConnectionDataDelegate)
public:
    static bool canInitWithRequest(NSURLRequest* request)
    {
        std::string scheme = schemeOf(request);
        return (scheme == "http" || scheme == "https") && !propertyForKey(NSSTR("PassedThrough"), request);
    }
    static Ref<NSURLRequest> canonicalRequestForRequest(NSURLRequest* request)
    {
        Ref<NSMutableURLRequest> marked = request->mutableCopy();
        setProperty(NSNumber::numberWithBool(true), NSSTR("PassedThrough"), marked);
        return marked;
    }
    void startLoading() override { m_connection = make<NSURLConnection>(request(), this, true); }
    void stopLoading() override
    {
        journal().add("pass-through stop");
        if (m_connection)
            m_connection->cancel();
    }
    void connectionWillSendRequestForAuthenticationChallenge(NSURLConnection*, NSURLAuthenticationChallenge* challenge) override
    {
        journal().add("pass-through challenge");
        client()->URLProtocolDidReceiveAuthenticationChallenge(this, challenge);
    }
    void connectionDidReceiveResponse(NSURLConnection*, NSURLResponse* response) override
    {
        client()->URLProtocolDidReceiveResponse(this, response, NSURLCacheStorageNotAllowed);
    }
    void connectionDidReceiveData(NSURLConnection*, NSData* data) override { client()->URLProtocolDidLoadData(this, data); }
    void connectionDidFinishLoading(NSURLConnection*) override { client()->URLProtocolDidFinishLoading(this); }
    void connectionDidFailWithError(NSURLConnection*, NSError* error) override { client()->URLProtocolDidFailWithError(this, error); }

private:
    Ref<NSURLConnection> m_connection;
};

class Recorder : public NSObject, public NSURLConnectionDataDelegate {
    OBJC_CLASS(Recorder, NSObject, NSURLConnectionDataDelegate)
public:
    Ref<NSURLRequest> connectionWillSendRequest(NSURLConnection*, NSURLRequest* request, NSURLResponse* redirect) override
    {
        add("willSend " + str(request->URL()->absoluteString()) + (redirect ? " after redirect" : ""));
        return redirect && refuseRedirects ? nullptr : Ref<NSURLRequest>(request);
    }
    void connectionDidReceiveResponse(NSURLConnection*, NSURLResponse* response) override
    {
        auto* http = dyn_cast<NSHTTPURLResponse>(response);
        add(http ? "response " + std::to_string(http->statusCode()) : "response");
    }
    void connectionDidReceiveData(NSURLConnection*, NSData* data) override { body += data->view(); }
    void connectionDidFinishLoading(NSURLConnection*) override
    {
        add("finish " + body);
        done = true;
    }
    void connectionDidFailWithError(NSURLConnection*, NSError* error) override
    {
        add("fail " + str(error->domain()) + " " + std::to_string(error->code()));
        done = true;
    }
    void connectionWillSendRequestForAuthenticationChallenge(NSURLConnection*, NSURLAuthenticationChallenge* challenge) override
    {
        add("challenge");
        if (trustAll)
            challenge->sender()->useCredential(NSURLCredential::credentialForTrust(challenge->protectionSpace()->serverTrust()), challenge);
        else
            challenge->sender()->cancelAuthenticationChallenge(challenge);
    }
    void add(const std::string& event)
    {
        Locker locker { m_lock };
        events.push_back(event);
    }
    std::vector<std::string> snapshot()
    {
        Locker locker { m_lock };
        return events;
    }

    bool refuseRedirects { false };
    bool trustAll { false };
    std::string body;
    std::atomic<bool> done { false };
    Lock m_lock;
    std::vector<std::string> events GUARDED_BY(m_lock);
};

// Only this one answers challenges (a plain Recorder takes the default).
class ChallengeRecorder : public Recorder {
    OBJC_CLASS(ChallengeRecorder, Recorder)
};

}

OBJC_REGISTER_CLASS(ScriptProtocol,
    .classMethods = {
        objc_class_method<&ScriptProtocol::canInitWithRequest, "canInitWithRequest:">(),
        objc_class_method<&ScriptProtocol::canonicalRequestForRequest, "canonicalRequestForRequest:">(),
        objc_class_method<&ScriptProtocol::requestIsCacheEquivalent, "requestIsCacheEquivalent:toRequest:">(),
    })
OBJC_REGISTER_CLASS(OtherProtocol, .classMethods = { objc_class_method<&OtherProtocol::canInitWithRequest, "canInitWithRequest:">() })
OBJC_REGISTER_CLASS(PassThroughProtocol,
    .classMethods = {
        objc_class_method<&PassThroughProtocol::canInitWithRequest, "canInitWithRequest:">(),
        objc_class_method<&PassThroughProtocol::canonicalRequestForRequest, "canonicalRequestForRequest:">(),
    })
OBJC_REGISTER_CLASS(Recorder)
OBJC_REGISTER_CLASS(ChallengeRecorder)

namespace {

class URLProtocolTest : public testing::Test {
protected:
    void SetUp() override
    {
        journal().take();
        NSURLProtocol::registerClass(ScriptProtocol::classObject());
    }
    void TearDown() override
    {
        for (Class cls : { ScriptProtocol::classObject(), OtherProtocol::classObject(), PassThroughProtocol::classObject() })
            NSURLProtocol::unregisterClass(cls);
        SecTrustSetSystemAnchorCertificatesFile("");
    }

    template<class Delegate>
    Ref<NSURLConnection> load(NSURLRequest* request, Delegate* delegate)
    {
        auto connection = make<NSURLConnection>(request, delegate, true);
        EXPECT_TRUE(Testing::pumpMainRunLoopUntil([&] { return delegate->done.load(); }, 10));
        return connection;
    }
    // The protocols' stops come after the delegate heard the end.
    std::vector<std::string> journalAfter(size_t count)
    {
        Testing::pumpMainRunLoopUntil([&] {
            Locker locker { journal().lock };
            return journal().events.size() >= count;
        });
        return journal().take();
    }
};

TEST_F(URLProtocolTest, TheNewestRegisteredClassThatCanLoadTheRequestLoadsIt)
{
    EXPECT_FALSE(NSURLProtocol::registerClass(NSURLProtocol::classObject()));
    EXPECT_FALSE(NSURLProtocol::registerClass(Recorder::classObject()));
    EXPECT_EQ(NSURLProtocol::protocolClassForRequest(NSURLRequest::requestWithURL(url("both://x"))), ScriptProtocol::classObject());
    ASSERT_TRUE(NSURLProtocol::registerClass(OtherProtocol::classObject()));
    EXPECT_EQ(NSURLProtocol::protocolClassForRequest(NSURLRequest::requestWithURL(url("both://x"))), OtherProtocol::classObject());
    EXPECT_EQ(NSURLProtocol::protocolClassForRequest(NSURLRequest::requestWithURL(url("script://x"))), ScriptProtocol::classObject());
    EXPECT_FALSE(NSURLProtocol::protocolClassForRequest(NSURLRequest::requestWithURL(url("http://localhost/"))));
    EXPECT_TRUE(NSURLConnection::canHandleRequest(NSURLRequest::requestWithURL(url("script://x"))));
    EXPECT_FALSE(NSURLConnection::canHandleRequest(NSURLRequest::requestWithURL(url("nobody://x"))));

    // Registering the older class again puts it in front.
    NSURLProtocol::registerClass(ScriptProtocol::classObject());
    EXPECT_EQ(NSURLProtocol::protocolClassForRequest(NSURLRequest::requestWithURL(url("both://x"))), ScriptProtocol::classObject());
    NSURLProtocol::unregisterClass(ScriptProtocol::classObject());
    auto delegate = make<Recorder>();
    load(NSURLRequest::requestWithURL(url("both://x")), delegate.get());
    EXPECT_EQ(delegate->snapshot().back(), "fail OtherDomain 1");
}

TEST_F(URLProtocolTest, ClientCallsBecomeTheDelegatesCallbacksAndTheLoadEndsWithAStop)
{
    auto delegate = make<Recorder>();
    load(NSURLRequest::requestWithURL(url("script://hello")), delegate.get());
    EXPECT_EQ(delegate->snapshot(), (std::vector<std::string> { "willSend script://hello", "response", "finish hello" }));
    EXPECT_EQ(journalAfter(2), (std::vector<std::string> { "start script://hello canonical", "stop hello" }));

    auto failing = make<Recorder>();
    load(NSURLRequest::requestWithURL(url("script://fail")), failing.get());
    EXPECT_EQ(failing->snapshot().back(), "fail ScriptDomain 42");
    EXPECT_EQ(journalAfter(2), (std::vector<std::string> { "start script://fail canonical", "stop fail" }));
}

TEST_F(URLProtocolTest, RedirectsAskTheDelegateAndLoadTheNewRequestAnew)
{
    auto delegate = make<Recorder>();
    load(NSURLRequest::requestWithURL(url("script://redirect")), delegate.get());
    EXPECT_EQ(delegate->snapshot(), (std::vector<std::string> { "willSend script://redirect", "willSend script://hello after redirect", "response", "finish hello" }));
    EXPECT_EQ(journalAfter(4), (std::vector<std::string> { "start script://redirect canonical", "stop redirect", "start script://hello canonical", "stop hello" }));

    // A delegate that declines gets the redirect response as the result.
    auto refusing = make<Recorder>();
    refusing->refuseRedirects = true;
    load(NSURLRequest::requestWithURL(url("script://redirect")), refusing.get());
    EXPECT_EQ(refusing->snapshot(), (std::vector<std::string> { "willSend script://redirect", "willSend script://hello after redirect", "response 302", "finish " }));
}

TEST_F(URLProtocolTest, CancellingStopsTheProtocolOnTheLoadingThreadAndSilencesIt)
{
    auto delegate = make<Recorder>();
    auto connection = make<NSURLConnection>(NSURLRequest::requestWithURL(url("script://hang")), delegate.get(), true);
    EXPECT_EQ(journalAfter(1), (std::vector<std::string> { "start script://hang canonical" }));
    connection->cancel();
    EXPECT_EQ(journalAfter(1), (std::vector<std::string> { "stop hang" }));
    Testing::pumpMainRunLoop(0.05);
    EXPECT_EQ(delegate->snapshot(), (std::vector<std::string> { "willSend script://hang" }));
}

TEST_F(URLProtocolTest, ProtocolsGetTheCachedResponseByTheirEquivalenceAndMayStoreTheirOwn)
{
    auto cache = make<NSURLCache>(1 << 20, 0, ns(testing::TempDir() + "/protocol-cache"));
    NSURLCache::setSharedURLCache(cache);
    auto storing = make<Recorder>();
    load(NSURLRequest::requestWithURL(url("script://store?first")), storing.get());
    EXPECT_EQ(storing->snapshot().back(), "finish saved");
    EXPECT_TRUE(cache->cachedResponseForRequest(NSURLRequest::requestWithURL(url("script://store?first"))));

    // "cached" finds nothing under its own URL; stored under another URL
    // of the same host, it counts as the same request for this protocol.
    auto missing = make<Recorder>();
    load(NSURLRequest::requestWithURL(url("script://cached?a")), missing.get());
    EXPECT_EQ(missing->snapshot().back(), "fail ScriptDomain 404");
    auto stored = make<NSCachedURLResponse>(make<NSURLResponse>(url("script://cached?b"), NSSTR("text/plain"), 6, nullptr).get(), NSData::dataWithBytes("stored", 6));
    cache->storeCachedResponse(stored, NSURLRequest::requestWithURL(url("script://cached?b")));
    auto found = make<Recorder>();
    load(NSURLRequest::requestWithURL(url("script://cached?a")), found.get());
    EXPECT_EQ(found->snapshot(), (std::vector<std::string> { "willSend script://cached?a", "response", "finish stored" }));
    NSURLCache::setSharedURLCache(nullptr);
}

TEST_F(URLProtocolTest, AProtocolLoadsThroughItsOwnConnectionAndPassesItsChallengesOn)
{
    NSURLProtocol::registerClass(PassThroughProtocol::classObject());
    TestHTTPServer plain([](const ReceivedRequest& request, Exchange& exchange) { exchange.respond(200, {}, "through " + request.target); });
    auto delegate = make<Recorder>();
    load(NSURLRequest::requestWithURL(url(plain.url("/a"))), delegate.get());
    EXPECT_EQ(delegate->snapshot().back(), "finish through /a");
    EXPECT_EQ(plain.requestCount(), 1);
    EXPECT_EQ(journalAfter(1), (std::vector<std::string> { "pass-through stop" }));

    const TestCertificates& certificates = TestCertificates::shared();
    SecTrustSetSystemAnchorCertificatesFile(certificates.authorityFile());
    TestHTTPServer untrusted([](const ReceivedRequest&, Exchange& exchange) { exchange.respond(200, {}, "past the challenge"); }, certificates.untrusted());
    for (bool trust : { true, false }) {
        SCOPED_TRACE(trust ? "trusted by the delegate" : "refused by the delegate");
        auto answering = make<ChallengeRecorder>();
        answering->trustAll = trust;
        load(NSURLRequest::requestWithURL(url(untrusted.url("/"))), answering.get());
        std::vector<std::string> events = answering->snapshot();
        ASSERT_GE(events.size(), 2u);
        EXPECT_EQ(events[1], "challenge");
        EXPECT_EQ(events.back(), trust ? "finish past the challenge" : "fail NSURLErrorDomain " + std::to_string(NSURLErrorUserCancelledAuthentication));
        EXPECT_EQ(journalAfter(2), (std::vector<std::string> { "pass-through challenge", "pass-through stop" }));
    }
}

} // namespace
