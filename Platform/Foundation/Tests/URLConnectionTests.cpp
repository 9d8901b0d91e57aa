// NSURLConnection against real servers on loopback: callbacks and their
// order and context, bodies and headers both ways, redirects, the error
// codes of failures, cancellation and TLS server trust.
#include "URLTestServer.h"

#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSError.h>
#include <Foundation/NSOperationQueue.h>
#include <Foundation/NSThread.h>
#include <Foundation/NSURL.h>
#include <Foundation/NSURLConnection.h>
#include <Foundation/NSURLProtectionSpace.h>
#include <Foundation/NSURLResponse.h>
#include <ObjC/Lock.h>
#include <ObjC/Runtime.h>
#include <Testing/HostileHTTPValues.h>
#include <Testing/RunLoopPump.h>
#include <Testing/ScopedHostAddresses.h>
#include <Testing/Strings.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace URLTests;

namespace {

Ref<NSURL> url(const std::string& string)
{
    return NSURL::URLWithString(NSString::stringWithUTF8String(std::string_view(string)));
}

// Records every callback with the context it ran in.
class RecordingDelegate : public NSObject, public NSURLConnectionDataDelegate {
    OBJC_CLASS(RecordingDelegate, NSObject, NSURLConnectionDataDelegate)
public:
    Ref<NSURLRequest> connectionWillSendRequest(NSURLConnection*, NSURLRequest* request, NSURLResponse* redirect) override
    {
        auto* http = dyn_cast<NSHTTPURLResponse>(redirect);
        record("willSend " + str(request->URL()->absoluteString()) + (http ? " after " + std::to_string(http->statusCode()) : ""));
        return onRedirect ? onRedirect(request, redirect) : Ref<NSURLRequest>(request);
    }
    void connectionDidReceiveResponse(NSURLConnection* connection, NSURLResponse* response) override
    {
        record("response " + std::to_string(dyn_cast<NSHTTPURLResponse>(response)->statusCode()));
        this->response = dyn_cast<NSHTTPURLResponse>(response);
        if (onResponse)
            onResponse(connection);
    }
    void connectionDidReceiveData(NSURLConnection*, NSData* data) override
    {
        noteContext();
        Locker locker { m_lock };
        if (events.empty() || events.back() != "data")
            events.push_back("data");
        body += data->view();
    }
    void connectionDidFinishLoading(NSURLConnection*) override
    {
        record("finish");
        done = true;
    }
    void connectionDidFailWithError(NSURLConnection*, NSError* error) override
    {
        record("fail " + std::to_string(error->code()));
        this->error = error;
        done = true;
    }

    void record(const std::string& event)
    {
        noteContext();
        Locker locker { m_lock };
        events.push_back(event);
    }
    // Callbacks must run in the expected context, one at a time.
    void noteContext()
    {
        bool expected = expectedQueue ? NSOperationQueue::currentQueue() == expectedQueue.get() : NSThread::isMainThread();
        if (!expected)
            wrongContext = true;
        if (inCallback.exchange(true))
            overlapping = true;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
        inCallback = false;
    }
    std::vector<std::string> snapshot()
    {
        Locker locker { m_lock };
        return events;
    }

    std::function<Ref<NSURLRequest>(NSURLRequest*, NSURLResponse*)> onRedirect;
    std::function<void(NSURLConnection*)> onResponse;
    Ref<NSOperationQueue> expectedQueue;
    Lock m_lock;
    std::vector<std::string> events GUARDED_BY(m_lock);
    std::string body;
    Ref<NSHTTPURLResponse> response;
    Ref<NSError> error;
    std::atomic<bool> done { false };
    std::atomic<bool> wrongContext { false };
    std::atomic<bool> inCallback { false };
    std::atomic<bool> overlapping { false };
};

// Also answers server-trust challenges.
class TrustDelegate : public RecordingDelegate {
    OBJC_CLASS(TrustDelegate, RecordingDelegate)
public:
    void connectionWillSendRequestForAuthenticationChallenge(NSURLConnection*, NSURLAuthenticationChallenge* challenge) override
    {
        record("challenge");
        this->challenge = challenge;
        onChallenge(challenge);
    }
    std::function<void(NSURLAuthenticationChallenge*)> onChallenge;
    Ref<NSURLAuthenticationChallenge> challenge;
};

}

OBJC_REGISTER_CLASS(RecordingDelegate)
OBJC_REGISTER_CLASS(TrustDelegate)

namespace {

class URLConnectionTest : public testing::Test {
protected:
    void TearDown() override { SecTrustSetSystemAnchorCertificatesFile(""); }

    // Starts a connection on the main run loop and pumps until it ends.
    template<class Delegate>
    Ref<NSURLConnection> load(NSURLRequest* request, Delegate* delegate, double limit = 10)
    {
        auto connection = make<NSURLConnection>(request, delegate, true);
        EXPECT_TRUE(Testing::pumpMainRunLoopUntil([&] { return delegate->done.load(); }, limit));
        return connection;
    }
};

}

TEST_F(URLConnectionTest, GetDeliversHeadersAndChunkedBodyInOrderOnTheRunLoop)
{
    TestHTTPServer server([](const ReceivedRequest& request, Exchange& exchange) {
        exchange.send("HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=UTF-8\r\nx-reply: yes\r\nX-Reply: again\r\n"
                      "Transfer-Encoding: chunked\r\n\r\n");
        for (const char* chunk : { "5\r\nhello\r\n", "6\r\n world\r\n", "0\r\n\r\n" }) {
            exchange.send(chunk);
            exchange.sleep(0.02);
        }
    });
    auto request = NSMutableURLRequest::requestWithURL(url(server.url("/path?q=1")));
    request->setValueForHTTPHeaderField(NSSTR("abc"), NSSTR("X-Custom"));
    request->setValueForHTTPHeaderField(NSSTR("a\r\nInjected: 1"), NSSTR("X-Evil"));
    auto delegate = make<RecordingDelegate>();
    load(request, delegate.get());

    EXPECT_EQ(delegate->snapshot(), (std::vector<std::string> { "willSend " + server.url("/path?q=1"), "response 200", "data", "finish" }));
    EXPECT_EQ(delegate->body, "hello world");
    EXPECT_FALSE(delegate->wrongContext);
    ASSERT_TRUE(delegate->response);
    EXPECT_EQ(str(delegate->response->MIMEType()), "text/plain");
    EXPECT_EQ(str(delegate->response->textEncodingName()), "utf-8");
    EXPECT_EQ(str(dyn_cast<NSString>(delegate->response->allHeaderFields()->objectForKey(NSSTR("X-Reply")))), "yes, again");
    EXPECT_EQ(str(delegate->response->URL()->absoluteString()), server.url("/path?q=1"));

    ASSERT_EQ(server.requestCount(), 1);
    ReceivedRequest received = server.requests().front();
    EXPECT_EQ(received.method, "GET");
    EXPECT_EQ(received.target, "/path?q=1");
    EXPECT_EQ(received.field("X-Custom"), "abc");
    EXPECT_FALSE(received.hasField("Injected"));
    EXPECT_FALSE(received.hasField("X-Evil"));
}

TEST_F(URLConnectionTest, PostsAFormBodyWithItsTrueLength)
{
    TestHTTPServer server([](const ReceivedRequest& request, Exchange& exchange) {
        exchange.respond(201, { { "Content-Type", "text/plain" } }, request.method + " " + std::to_string(request.body.size()));
    });
    std::string form = "report=" + std::string(1200, 'x') + "&name=a%20b";
    auto request = NSMutableURLRequest::requestWithURL(url(server.url("/upload")));
    request->setHTTPMethod(NSSTR("POST"));
    request->setHTTPBody(NSData::dataWithBytes(form.data(), static_cast<NSUInteger>(form.size())));
    request->setValueForHTTPHeaderField(NSSTR("application/x-www-form-urlencoded"), NSSTR("Content-Type"));
    request->setValueForHTTPHeaderField(NSSTR("5"), NSSTR("Content-Length"));
    request->setValueForHTTPHeaderField(NSSTR("Uploader/1.0"), NSSTR("User-Agent"));

    bool called = false;
    Ref<NSHTTPURLResponse> response;
    std::string body;
    NSURLConnection::sendAsynchronousRequest(request, NSOperationQueue::mainQueue(), [&](NSURLResponse* r, NSData* data, NSError* error) {
        EXPECT_TRUE(NSThread::isMainThread());
        EXPECT_FALSE(error);
        response = dyn_cast<NSHTTPURLResponse>(r);
        body = data ? std::string(data->view()) : "(nil)";
        called = true;
    });
    ASSERT_TRUE(Testing::pumpMainRunLoopUntil([&] { return called; }, 10));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->statusCode(), 201);
    EXPECT_EQ(body, "POST " + std::to_string(form.size()));
    ReceivedRequest received = server.requests().front();
    EXPECT_EQ(received.body, form);
    EXPECT_EQ(received.field("Content-Length"), std::to_string(form.size()));
    EXPECT_EQ(received.field("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(received.field("User-Agent"), "Uploader/1.0");
}

TEST_F(URLConnectionTest, RedirectsAskTheDelegateAndChangeTheMethodAsThePlatformDoes)
{
    TestHTTPServer server([](const ReceivedRequest& request, Exchange& exchange) {
        if (request.target.starts_with("/to/")) {
            std::string status = request.target.substr(4, 3);
            exchange.respond(std::stoi(status), { { "Location", "/final" } }, "moved");
        } else
            exchange.respond(200, {}, request.method + ":" + request.body);
    });
    struct Case {
        const char* status;
        const char* method;
        const char* finalBody;
    } cases[] = {
        { "301", "GET", "GET:" },
        { "302", "POST", "GET:" },
        { "303", "POST", "GET:" },
        { "307", "POST", "POST:payload" },
        { "308", "PUT", "PUT:payload" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        auto request = NSMutableURLRequest::requestWithURL(url(server.url(std::string("/to/") + c.status)));
        request->setHTTPMethod(ns(c.method));
        if (std::string(c.method) != "GET")
            request->setHTTPBody(NSData::dataWithBytes("payload", 7));
        auto delegate = make<RecordingDelegate>();
        load(request, delegate.get());
        EXPECT_EQ(delegate->snapshot(),
            (std::vector<std::string> { "willSend " + server.url(std::string("/to/") + c.status),
                "willSend " + server.url("/final") + " after " + c.status, "response 200", "data", "finish" }));
        EXPECT_EQ(delegate->body, c.finalBody);
        EXPECT_EQ(str(delegate->response->URL()->absoluteString()), server.url("/final"));
    }

    // A delegate that refuses the redirect gets the redirect response itself.
    auto refusing = make<RecordingDelegate>();
    refusing->onRedirect = [](NSURLRequest* request, NSURLResponse* redirect) { return redirect ? nullptr : Ref<NSURLRequest>(request); };
    load(NSURLRequest::requestWithURL(url(server.url("/to/302"))), refusing.get());
    EXPECT_EQ(refusing->snapshot().back(), "finish");
    EXPECT_EQ(refusing->response->statusCode(), 302);
    EXPECT_EQ(refusing->body, "moved");
}

TEST_F(URLConnectionTest, AnHTTPErrorStatusIsAResponse)
{
    TestHTTPServer server([](const ReceivedRequest&, Exchange& exchange) { exchange.respond(404, {}, "no such page"); });
    Ref<NSURLResponse> response;
    Ref<NSError> error = NSError::errorWithDomain(NSURLErrorDomain, 1, nullptr);
    Ref<NSData> data = NSURLConnection::sendSynchronousRequest(NSURLRequest::requestWithURL(url(server.url("/missing"))), &response, &error);
    EXPECT_FALSE(error);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->view(), "no such page");
    auto* http = dyn_cast<NSHTTPURLResponse>(response.get());
    ASSERT_TRUE(http);
    EXPECT_EQ(http->statusCode(), 404);
    EXPECT_EQ(http->expectedContentLength(), 12);
}

TEST_F(URLConnectionTest, FailuresCarryThePlatformCodesAndTheFailingURL)
{
    TestHTTPServer server([](const ReceivedRequest& request, Exchange& exchange) {
        if (request.target == "/slow") {
            exchange.sleep(5);
            exchange.respond(200, {}, "late");
        } else if (request.target == "/drop")
            exchange.close();
        else if (request.target == "/cut") {
            exchange.send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly ten b");
            exchange.close();
        } else if (request.target == "/garbage") {
            exchange.send("NOT HTTP AT ALL\r\n\r\n");
            exchange.close();
        }
    });
    struct Case {
        std::string url;
        double timeout;
        NSInteger code;
    } cases[] = {
        { server.url("/slow"), 0.5, NSURLErrorTimedOut },
        { "http://127.0.0.1:" + std::to_string(unusedLoopbackPort()) + "/", 10, NSURLErrorCannotConnectToHost },
        { "http://no-such-host.invalid/", 15, NSURLErrorCannotFindHost },
        { server.url("/drop"), 10, NSURLErrorNetworkConnectionLost },
        { server.url("/cut"), 10, NSURLErrorNetworkConnectionLost },
        { server.url("/garbage"), 10, NSURLErrorBadServerResponse },
        { "ftp://127.0.0.1/file", 10, NSURLErrorUnsupportedURL },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        auto request = NSMutableURLRequest::requestWithURL(url(c.url));
        request->setTimeoutInterval(c.timeout);
        auto delegate = make<RecordingDelegate>();
        auto began = std::chrono::steady_clock::now();
        load(request, delegate.get(), c.timeout + 5);
        ASSERT_TRUE(delegate->error);
        EXPECT_EQ(delegate->snapshot().back(), "fail " + std::to_string(c.code));
        EXPECT_TRUE(delegate->error->domain()->isEqualToString(NSURLErrorDomain));
        NSDictionary* info = delegate->error->userInfo();
        EXPECT_TRUE(url(c.url)->isEqual(info->objectForKey(NSURLErrorFailingURLErrorKey)));
        EXPECT_EQ(str(dyn_cast<NSString>(info->objectForKey(NSURLErrorFailingURLStringErrorKey))), c.url);
        if (c.code == NSURLErrorTimedOut) {
            EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(3));
        }
    }
}

TEST_F(URLConnectionTest, RequestPartsTheWireCannotCarryAreEncodedIgnoredOrFailTheLoad)
{
    using Testing::HTTPPart;
    TestHTTPServer server([](const ReceivedRequest&, Exchange& exchange) { exchange.respond(200, {}, "ok"); });
    for (const Testing::HostileHTTPValue& hostile : Testing::hostileHTTPValues()) {
        SCOPED_TRACE(hostile.label);
        Ref<NSString> hostileString = ns(hostile.text);
        ASSERT_TRUE(hostileString);
        const int requestsBefore = server.requestCount();

        if (hostile.part == HTTPPart::Target) {
            // The URL classes refuse such a string, and escape it as a path
            // component.
            EXPECT_FALSE(url(server.url(hostile.text)));
            Ref<NSURL> escaped = url(server.url("/"))->URLByAppendingPathComponent(ns(hostile.text.substr(1)));
            ASSERT_TRUE(escaped);
            auto delegate = make<RecordingDelegate>();
            load(NSURLRequest::requestWithURL(escaped), delegate.get());
            EXPECT_EQ(delegate->snapshot().back(), "finish");
            ASSERT_EQ(server.requestCount(), requestsBefore + 1);
            const std::string target = server.requests().back().target;
            EXPECT_EQ(target, escaped->absoluteParts().path);
            EXPECT_EQ(target.find_first_of(std::string("\0\t\r\n \x7f", 6)), std::string::npos) << target;
            if (hostile.text == "/foo bar/") {
                EXPECT_EQ(target, "/foo%20bar/");
            }
            continue;
        }

        auto request = NSMutableURLRequest::requestWithURL(url(server.url("/hostile")));
        if (hostile.part == HTTPPart::Method)
            request->setHTTPMethod(hostileString);
        else if (hostile.part == HTTPPart::HeaderName)
            request->setValueForHTTPHeaderField(NSSTR("v"), hostileString);
        else
            request->setValueForHTTPHeaderField(hostileString, NSSTR("X-Value"));
        auto delegate = make<RecordingDelegate>();
        load(request, delegate.get());

        const bool breaksLine = hostile.part == HTTPPart::HeaderValue && hostile.text.find_first_of("\r\n") != std::string::npos;
        if (breaksLine) {
            // Ignored by the request (or unfolded), as on the platform.
            EXPECT_EQ(delegate->snapshot().back(), "finish");
            ASSERT_EQ(server.requestCount(), requestsBefore + 1) << "one request, nothing smuggled";
            ReceivedRequest received = server.requests().back();
            EXPECT_EQ(received.target, "/hostile");
            EXPECT_FALSE(received.hasField("X-Injected"));
            EXPECT_EQ(received.field("X-Value"), hostile.isFold ? "a b" : "");
            continue;
        }
        // Nothing is sent; the failure says why.
        ASSERT_TRUE(delegate->error);
        EXPECT_EQ(delegate->snapshot().back(), "fail " + std::to_string(NSURLErrorBadURL));
        EXPECT_TRUE(delegate->error->domain()->isEqualToString(NSURLErrorDomain));
        NSDictionary* info = delegate->error->userInfo();
        EXPECT_EQ(str(dyn_cast<NSString>(info->objectForKey(NSURLErrorFailingURLStringErrorKey))), server.url("/hostile"));
        EXPECT_FALSE(str(dyn_cast<NSString>(info->objectForKey(NSDebugDescriptionErrorKey))).empty());
        EXPECT_EQ(server.requestCount(), requestsBefore);
    }

    // A line break escaped into the host fails the load as a bad URL.
    auto delegate = make<RecordingDelegate>();
    Ref<NSURL> escapedHost = url("http://a%0d%0aX-Injected%3a%201.invalid/");
    ASSERT_TRUE(escapedHost);
    load(NSURLRequest::requestWithURL(escapedHost), delegate.get());
    EXPECT_EQ(delegate->snapshot().back(), "fail " + std::to_string(NSURLErrorBadURL));
}

TEST_F(URLConnectionTest, ANameWhoseFirstAddressRefusesIsReachedAtTheNext)
{
    // Loading tries the next address of a name after a refused one, so a
    // machine that answers ::1 first reaches a server on 127.0.0.1 alone.
    // The names are made up, so only the table answers them ("localhost"
    // itself libcurl answers without asking the resolver), and differ per
    // case, as resolved names are kept for a while.
    TestHTTPServer server([](const ReceivedRequest&, Exchange& exchange) { exchange.respond(200, {}, "reached"); });
    struct Case {
        const char* host;
        std::vector<std::string> addresses;
    };
    const Case cases[] = {
        { "ipv6-first.trellion.test", { "::1", "127.0.0.1" } },
        { "ipv4-first.trellion.test", { "127.0.0.1", "::1" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        Testing::ScopedHostAddresses hosts(c.host, c.addresses);
        auto delegate = make<RecordingDelegate>();
        load(NSURLRequest::requestWithURL(url("http://" + std::string(c.host) + ":" + std::to_string(server.port()) + "/")),
            delegate.get());
        EXPECT_EQ(delegate->snapshot(), (std::vector<std::string> { "willSend " + std::string("http://") + c.host + ":"
                                                + std::to_string(server.port()) + "/",
                                            "response 200", "data", "finish" }));
        EXPECT_EQ(delegate->body, "reached");
    }
    EXPECT_EQ(server.requestCount(), 2);
}

TEST_F(URLConnectionTest, NothingIsDeliveredAfterCancel)
{
    TestHTTPServer server([](const ReceivedRequest&, Exchange& exchange) {
        exchange.send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n");
        exchange.sleep(0.3);
        exchange.send("0123456789");
    });
    auto delegate = make<RecordingDelegate>();
    Weak<RecordingDelegate> weakDelegate(delegate);
    delegate->onResponse = [](NSURLConnection* connection) { connection->cancel(); };
    auto connection = make<NSURLConnection>(NSURLRequest::requestWithURL(url(server.url("/"))), delegate, true);
    ASSERT_TRUE(Testing::pumpMainRunLoopUntil([&] { return delegate->response.get() != nullptr; }, 10));
    Testing::pumpMainRunLoop(0.8);
    EXPECT_EQ(delegate->snapshot().back(), "response 200");
    EXPECT_TRUE(delegate->body.empty());
    // The connection let go of its delegate.
    delegate = nullptr;
    EXPECT_TRUE(weakDelegate.expired());
}

TEST_F(URLConnectionTest, CallbacksRunInOrderOnTheDelegateQueue)
{
    TestHTTPServer server([](const ReceivedRequest&, Exchange& exchange) {
        std::string body;
        exchange.send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
        for (int i = 0; i < 60; ++i) {
            std::string piece = std::to_string(i) + ",";
            char size[16];
            snprintf(size, sizeof(size), "%zx\r\n", piece.size());
            exchange.send(size + piece + "\r\n");
            if (i % 10 == 0)
                exchange.sleep(0.01);
        }
        exchange.send("0\r\n\r\n");
    });
    auto queue = make<NSOperationQueue>();
    auto delegate = make<RecordingDelegate>();
    delegate->expectedQueue = queue;
    auto connection = make<NSURLConnection>(NSURLRequest::requestWithURL(url(server.url("/"))), delegate, false);
    connection->setDelegateQueue(queue);
    connection->start();
    auto began = std::chrono::steady_clock::now();
    while (!delegate->done && std::chrono::steady_clock::now() - began < std::chrono::seconds(10))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(delegate->done);
    std::string expected;
    for (int i = 0; i < 60; ++i)
        expected += std::to_string(i) + ",";
    EXPECT_EQ(delegate->body, expected);
    EXPECT_EQ(delegate->snapshot(), (std::vector<std::string> { "willSend " + server.url("/"), "response 200", "data", "finish" }));
    EXPECT_FALSE(delegate->wrongContext);
    EXPECT_FALSE(delegate->overlapping);
}

// MARK: - TLS server trust

TEST_F(URLConnectionTest, ServerTrustFollowsTheTrustStoreByDefault)
{
    const TestCertificates& certificates = TestCertificates::shared();
    SecTrustSetSystemAnchorCertificatesFile(certificates.authorityFile());
    auto handler = [](const ReceivedRequest&, Exchange& exchange) { exchange.respond(200, {}, "secret"); };
    struct Case {
        const char* name;
        const TestHTTPServer::TLSIdentity& identity;
        NSInteger code;
    } cases[] = {
        { "good", certificates.good(), 0 },
        { "untrusted", certificates.untrusted(), NSURLErrorServerCertificateUntrusted },
        { "expired", certificates.expired(), NSURLErrorServerCertificateHasBadDate },
        { "other host", certificates.otherHost(), NSURLErrorServerCertificateUntrusted },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestHTTPServer server(handler, c.identity);
        auto delegate = make<RecordingDelegate>();
        load(NSURLRequest::requestWithURL(url(server.url("/"))), delegate.get());
        if (!c.code) {
            EXPECT_EQ(delegate->snapshot().back(), "finish");
            EXPECT_EQ(delegate->body, "secret");
            continue;
        }
        ASSERT_TRUE(delegate->error);
        EXPECT_EQ(delegate->error->code(), c.code);
        EXPECT_TRUE(dyn_cast<SecTrust>(delegate->error->userInfo()->objectForKey(NSURLErrorFailingURLPeerTrustErrorKey)));
        // Nothing reached a server that was not trusted.
        EXPECT_EQ(server.requestCount(), 0);
    }

    // The same good server is untrusted once the store lacks its authority.
    SecTrustSetSystemAnchorCertificatesFile("");
    TestHTTPServer server(handler, certificates.good());
    auto delegate = make<RecordingDelegate>();
    load(NSURLRequest::requestWithURL(url(server.url("/"))), delegate.get());
    ASSERT_TRUE(delegate->error);
    EXPECT_EQ(delegate->error->code(), NSURLErrorServerCertificateUntrusted);
}

TEST_F(URLConnectionTest, TheDelegateAnswersTheServerTrustChallenge)
{
    const TestCertificates& certificates = TestCertificates::shared();
    SecTrustSetSystemAnchorCertificatesFile(certificates.authorityFile());
    TestHTTPServer server([](const ReceivedRequest&, Exchange& exchange) { exchange.respond(200, {}, "hello"); }, certificates.untrusted());

    enum class Answer { Trust, Default, Cancel };
    struct Case {
        const char* name;
        Answer answer;
        NSInteger code; // 0: loads
    } cases[] = {
        { "trust", Answer::Trust, 0 },
        { "default", Answer::Default, NSURLErrorServerCertificateUntrusted },
        { "cancel", Answer::Cancel, NSURLErrorUserCancelledAuthentication },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int requestsBefore = server.requestCount();
        auto delegate = make<TrustDelegate>();
        delegate->onChallenge = [&c](NSURLAuthenticationChallenge* challenge) {
            NSURLProtectionSpace* space = challenge->protectionSpace();
            EXPECT_TRUE(space->authenticationMethod()->isEqualToString(NSURLAuthenticationMethodServerTrust));
            EXPECT_EQ(str(space->host()), "localhost");
            SecTrustResultType result = kSecTrustResultInvalid;
            EXPECT_EQ(SecTrustEvaluate(space->serverTrust(), &result), errSecSuccess);
            EXPECT_EQ(result, kSecTrustResultRecoverableTrustFailure);
            EXPECT_EQ(SecTrustGetCertificateCount(space->serverTrust()), 2);
            // The answer may come later and from another thread.
            Ref<NSURLAuthenticationChallenge> held(challenge);
            std::thread([held, answer = c.answer] {
                const auto& sender = held->sender();
                if (answer == Answer::Trust)
                    sender->useCredential(NSURLCredential::credentialForTrust(held->protectionSpace()->serverTrust()), held);
                else if (answer == Answer::Default)
                    sender->performDefaultHandlingForAuthenticationChallenge(held);
                else
                    sender->cancelAuthenticationChallenge(held);
            }).detach();
        };
        load(NSURLRequest::requestWithURL(url(server.url("/"))), delegate.get());
        std::vector<std::string> events = delegate->snapshot();
        ASSERT_GE(events.size(), 2u);
        EXPECT_EQ(events[1], "challenge");
        if (c.code == 0) {
            EXPECT_EQ(events.back(), "finish");
            EXPECT_EQ(delegate->body, "hello");
            EXPECT_EQ(server.requestCount(), requestsBefore + 1);
        } else {
            EXPECT_EQ(events.back(), "fail " + std::to_string(c.code));
            EXPECT_EQ(server.requestCount(), requestsBefore);
        }
        delegate->challenge = nullptr;
    }
}
