// NSURLConnection.cpp: the delegate side of a load. The exchanges run on
// the engine thread (NSURLConnectionEngine.cpp); what they report is queued
// here and handled one item at a time in the delegate's context, where the
// redirects, trust challenges and delegate calls are decided.
#include <Foundation/NSURLConnection.h>

#include "NSURLConnectionEngine.h"
#include "StringInternal.h"

#include <CoreFoundation/CFRunLoop.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSDate.h>
#include <Foundation/NSError.h>
#include <Foundation/NSHTTPCookie.h>
#include <Foundation/NSHTTPCookieStorage.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSOperationQueue.h>
#include <Foundation/NSRunLoop.h>
#include <Foundation/NSStream.h>
#include <Foundation/NSURL.h>
#include <Foundation/NSURLCache.h>
#include <Foundation/NSURLProtocol.h>
#include <Foundation/NSURLResponse.h>
#include <ObjC/Lock.h>
#include <ObjC/Runtime.h>

#include <ctime>
#include <deque>
#include <optional>
#include <strings.h>

OBJC_REGISTER_CLASS(NSURLConnection)

Ref<NSCachedURLResponse> NSURLConnectionDataDelegate::connectionWillCacheResponse(NSURLConnection*, NSCachedURLResponse* cachedResponse)
{
    return cachedResponse;
}

namespace {

constexpr int kMaximumRedirects = 16;

enum class ChallengeAnswer { UseCredential, DefaultHandling, Cancel };

bool isHTTPScheme(NSURL* URL)
{
    Ref<NSString> scheme = URL ? URL->scheme() : nullptr;
    return scheme && (strcasecmp(scheme->UTF8String(), "http") == 0 || strcasecmp(scheme->UTF8String(), "https") == 0);
}

Ref<NSString> descriptionForCode(NSInteger code, NSURL* URL)
{
    Ref<NSString> host = URL ? URL->host() : nullptr;
    const char* pretending = "You might be connecting to a server that is pretending to be “%@” which could put your confidential information at risk.";
    switch (code) {
    case NSURLErrorCancelled:
        return NSSTR("cancelled");
    case NSURLErrorBadURL:
        return NSSTR("bad URL");
    case NSURLErrorTimedOut:
        return NSSTR("The request timed out.");
    case NSURLErrorUnsupportedURL:
        return NSSTR("unsupported URL");
    case NSURLErrorCannotFindHost:
        return NSSTR("A server with the specified hostname could not be found.");
    case NSURLErrorCannotConnectToHost:
        return NSSTR("Could not connect to the server.");
    case NSURLErrorNetworkConnectionLost:
        return NSSTR("The network connection was lost.");
    case NSURLErrorHTTPTooManyRedirects:
        return NSSTR("too many HTTP redirects");
    case NSURLErrorBadServerResponse:
        return NSSTR("bad server response");
    case NSURLErrorCannotDecodeContentData:
        return NSSTR("cannot decode content data");
    case NSURLErrorSecureConnectionFailed:
        return NSSTR("An SSL error has occurred and a secure connection to the server cannot be made.");
    case NSURLErrorServerCertificateHasBadDate:
        return NSString::stringWithFormat(NSString::stringWithFormat("The certificate for this server has expired. %s", pretending), host);
    case NSURLErrorServerCertificateUntrusted:
    case NSURLErrorServerCertificateHasUnknownRoot:
        return NSString::stringWithFormat(NSString::stringWithFormat("The certificate for this server is invalid. %s", pretending), host);
    case NSURLErrorServerCertificateNotYetValid:
        return NSString::stringWithFormat(NSString::stringWithFormat("The certificate for this server is not yet valid. %s", pretending), host);
    default:
        return nullptr;
    }
}

// A folded line (CR LF, then spaces or tabs) of a header value goes out as
// one space, which means the same to the server.
std::string unfolded(std::string value)
{
    for (size_t at = value.find("\r\n"); at != std::string::npos; at = value.find("\r\n", at + 1)) {
        size_t end = at + 2;
        while (end < value.size() && (value[end] == ' ' || value[end] == '\t'))
            ++end;
        if (end > at + 2)
            value.replace(at, end - at, " ");
    }
    return value;
}

NSString* headerValue(NSURLResponse* response, NSString* name)
{
    auto* http = dyn_cast<NSHTTPURLResponse>(response);
    if (!http)
        return nullptr;
    for (NSObject* key : *http->allHeaderFields()) {
        auto* field = dyn_cast<NSString>(key);
        if (field && field->caseInsensitiveCompare(name) == NSOrderedSame)
            return dyn_cast<NSString>(http->allHeaderFields()->objectForKey(key));
    }
    return nullptr;
}

// The seconds of "max-age=N" in a Cache-Control value; whether no-cache or
// no-store is there.
struct CacheControl {
    std::optional<double> maxAge;
    bool noCache { false };
    bool noStore { false };
};

CacheControl parseCacheControl(NSString* value)
{
    CacheControl control;
    if (!value)
        return control;
    std::string text = value->lowercaseString()->utf8();
    size_t start = 0;
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        std::string directive = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        while (!directive.empty() && directive.front() == ' ')
            directive.erase(0, 1);
        if (directive.starts_with("max-age="))
            control.maxAge = std::atof(directive.c_str() + 8);
        else if (directive.starts_with("no-cache"))
            control.noCache = true;
        else if (directive.starts_with("no-store"))
            control.noStore = true;
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return control;
}

// An HTTP date ("Sun, 06 Nov 1994 08:49:37 GMT"); nullopt when it is not one.
std::optional<double> parseHTTPDate(NSString* value)
{
    if (!value)
        return std::nullopt;
    struct tm parts {};
    std::string text = value->utf8();
    const char* end = strptime(text.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &parts);
    if (!end)
        return std::nullopt;
    return static_cast<double>(timegm(&parts));
}

// Whether a stored response may be used without asking the server.
bool isFresh(NSCachedURLResponse* cached)
{
    NSURLResponse* response = cached->response();
    if (!dyn_cast<NSHTTPURLResponse>(response))
        return true;
    CacheControl control = parseCacheControl(headerValue(response, NSSTR("Cache-Control")));
    if (control.noCache)
        return false;
    std::optional<double> date = parseHTTPDate(headerValue(response, NSSTR("Date")));
    if (!date)
        return false;
    double lifetime = 0;
    if (control.maxAge)
        lifetime = *control.maxAge;
    else if (std::optional<double> expires = parseHTTPDate(headerValue(response, NSSTR("Expires"))))
        lifetime = *expires - *date;
    double age = NSDate::date()->timeIntervalSince1970() - *date;
    if (NSString* ageHeader = headerValue(response, NSSTR("Age")))
        age += ageHeader->doubleValue();
    return age < lifetime;
}

bool hasValidator(NSCachedURLResponse* cached)
{
    return headerValue(cached->response(), NSSTR("ETag")) || headerValue(cached->response(), NSSTR("Last-Modified"));
}

bool sameOrigin(NSURL* a, NSURL* b)
{
    auto same = [](NSObject* x, NSObject* y) { return x == y || (x && y && x->isEqual(y)); };
    Ref<NSString> hostA = a->host(), hostB = b->host();
    bool sameHost = hostA && hostB && hostA->caseInsensitiveCompare(hostB) == NSOrderedSame;
    return sameHost && a->scheme()->caseInsensitiveCompare(b->scheme()) == NSOrderedSame && same(a->port().get(), b->port().get());
}

// The delegate of sendAsynchronousRequest and sendSynchronousRequest.
class NSURLConnectionBlockDelegate : public NSObject, public NSURLConnectionDataDelegate {
    OBJC_CLASS(NSURLConnectionBlockDelegate, NSObject, NSURLConnectionDataDelegate)
public:
    using Handler = std::function<void(NSURLResponse*, NSData*, NSError*)>;
    explicit NSURLConnectionBlockDelegate(Handler handler) : m_handler(std::move(handler)) { }

    void connectionDidReceiveResponse(NSURLConnection*, NSURLResponse* response) override
    {
        m_response = response;
        m_data->setLength(0);
    }
    void connectionDidReceiveData(NSURLConnection*, NSData* data) override { m_data->appendData(data); }
    void connectionDidFinishLoading(NSURLConnection*) override { m_handler(m_response, m_data, nullptr); }
    void connectionDidFailWithError(NSURLConnection*, NSError* error) override { m_handler(nullptr, nullptr, error); }

private:
    Handler m_handler;
    Ref<NSURLResponse> m_response;
    Ref<NSMutableData> m_data { NSMutableData::data() };
};

}

OBJC_REGISTER_CLASS(NSURLConnectionBlockDelegate)

// Shared between threads, guarded by `lock`.
struct NSURLConnection::Schedule {
    Lock lock;
    std::deque<std::function<void()>> pending GUARDED_BY(lock);
    bool drainScheduled GUARDED_BY(lock) { false };
    bool draining GUARDED_BY(lock) { false };
    Ref<NSOperationQueue> queue GUARDED_BY(lock);
    std::vector<std::pair<Ref<CFRunLoop>, std::string>> runLoops GUARDED_BY(lock);
    Ref<NSObject> delegate GUARDED_BY(lock);
    Ref<NSURLRequest> currentRequest GUARDED_BY(lock);
    bool started GUARDED_BY(lock) { false };
    bool cancelled GUARDED_BY(lock) { false };
    bool ended GUARDED_BY(lock) { false };
    URLLoading::TransferID transfer GUARDED_BY(lock) { 0 };
    // The protocol loading the current request, if one does.
    Ref<NSURLProtocol> protocol GUARDED_BY(lock);
    // The connection keeps itself alive while it loads.
    Ref<NSURLConnection> selfReference GUARDED_BY(lock);
};

// The delegate context's state; also the engine's client.
struct NSURLConnection::Loader {
    class Client : public URLLoading::TransferClient {
    public:
        explicit Client(NSURLConnection* connection) : m_connection(connection) { }

        void transferDidReceiveHead(URLLoading::TransferHead head) override
        {
            if (Ref<NSURLConnection> connection = m_connection.lock())
                connection->perform([connection, head = std::move(head)] { connection->m_loader->didReceiveHead(connection, head); });
        }
        void transferDidReceiveData(std::string_view bytes) override
        {
            if (Ref<NSURLConnection> connection = m_connection.lock()) {
                Ref<NSData> data = NSData::dataWithBytes(bytes.data(), static_cast<NSUInteger>(bytes.size()));
                connection->perform([connection, data] { connection->m_loader->didReceiveData(connection, data); });
            }
        }
        void transferDidSendBodyData(long long written, long long expected) override
        {
            if (Ref<NSURLConnection> connection = m_connection.lock())
                connection->perform([connection, written, expected] { connection->m_loader->didSendBodyData(connection, written, expected); });
        }
        void transferDidComplete(URLLoading::TransferResult result) override
        {
            if (Ref<NSURLConnection> connection = m_connection.lock())
                connection->perform([connection, result = std::move(result)] { connection->m_loader->didComplete(connection, result); });
        }

    private:
        Weak<NSURLConnection> m_connection;
    };

    Ref<NSHTTPURLResponse> redirectResponse; // a redirect waiting for its body's end
    Ref<NSMutableData> redirectBody;
    int redirectCount { 0 };
    Ref<NSURLAuthenticationChallenge> challenge; // not answered yet
    std::string pinnedLeaf; // for the next exchange only
    // A redirect a protocol reported: delivered as the final response when
    // the delegate declines the new request.
    Ref<NSURLResponse> protocolRedirectResponse;
    // The stored response the current conditional request revalidates.
    Ref<NSCachedURLResponse> revalidating;
    // The response being collected for the cache, if it may be stored.
    Ref<NSURLResponse> cacheResponse;
    Ref<NSMutableData> cacheBody;
    NSURLCacheStoragePolicy cacheStoragePolicy { NSURLCacheStorageAllowed };
    long long bytesWritten { 0 };

    void didReceiveHead(NSURLConnection* connection, const URLLoading::TransferHead& head)
    {
        if (connection->isCancelled())
            return;
        Ref<NSMutableDictionary> fields = NSMutableDictionary::dictionary();
        std::vector<std::string> setCookieLines;
        for (const auto& [name, value] : head.fields) {
            if (strcasecmp(name.c_str(), "Set-Cookie") == 0)
                setCookieLines.push_back(value);
            Ref<NSString> key = NSString::stringWithUTF8String(std::string_view(name));
            Ref<NSString> text = NSString::stringWithUTF8String(std::string_view(value));
            if (!key || !text)
                continue; // not UTF-8
            if (auto* earlier = dyn_cast<NSString>(fields->objectForKey(key)))
                text = NSString::stringWithFormat("%@, %@", earlier, text);
            fields->setObject(text, key);
        }
        Ref<NSURLRequest> current = connection->currentRequest();
        Ref<NSURL> URL = current->URL();
        if (!setCookieLines.empty() && current->HTTPShouldHandleCookies()) {
            Ref<NSArray> cookies = NSHTTPCookie::cookiesWithSetCookieLines(setCookieLines, URL);
            NSHTTPCookieStorage::sharedHTTPCookieStorage()->setCookies(cookies, URL, current->mainDocumentURL());
        }
        auto response = make<NSHTTPURLResponse>(URL, static_cast<NSInteger>(head.statusCode),
            NSString::stringWithUTF8String(std::string_view(head.version)), fields);
        NSInteger status = response->statusCode();
        if (status == 304 && revalidating) {
            // The stored response stands; its body follows from the store.
            Ref<NSCachedURLResponse> cached = std::exchange(revalidating, nullptr);
            cacheResponse = nullptr;
            cacheBody = nullptr;
            connection->deliverResponse(cached->response());
            if (!connection->isCancelled() && cached->data()->length())
                connection->deliverData(cached->data());
            revalidatedBody = true;
            return;
        }
        revalidating = nullptr;
        bool redirect = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
        if (redirect && response->allHeaderFields()->objectForKey(NSSTR("Location"))) {
            redirectResponse = response;
            redirectBody = NSMutableData::data();
            return;
        }
        cacheResponse = nullptr;
        cacheBody = nullptr;
        CacheControl control = parseCacheControl(headerValue(response, NSSTR("Cache-Control")));
        if (status == 200 && !control.noStore && !NSURLCache::keyForRequest(current).empty()
            && current->cachePolicy() != NSURLRequestReloadIgnoringLocalAndRemoteCacheData) {
            cacheResponse = response;
            cacheBody = NSMutableData::data();
            cacheStoragePolicy = NSURLCacheStorageAllowed;
        }
        connection->deliverResponse(response);
    }

    void didReceiveData(NSURLConnection* connection, NSData* data)
    {
        if (connection->isCancelled() || revalidatedBody)
            return;
        if (redirectResponse) {
            redirectBody->appendData(data);
            return;
        }
        if (cacheBody)
            cacheBody->appendData(data);
        connection->deliverData(data);
    }

    void didSendBodyData(NSURLConnection* connection, long long written, long long expected)
    {
        if (connection->isCancelled())
            return;
        long long delta = written - bytesWritten;
        bytesWritten = written;
        Ref<NSObject> delegate = connection->delegate();
        if (delegate && delegate->respondsToSelector(SELECTOR(connection:didSendBodyData:totalBytesWritten:totalBytesExpectedToWrite:))) {
            if (auto* dataDelegate = dyn_cast<NSURLConnectionDataDelegate>(delegate.get()))
                dataDelegate->connectionDidSendBodyData(connection, static_cast<NSInteger>(delta), static_cast<NSInteger>(written), static_cast<NSInteger>(expected));
        }
    }

    void didComplete(NSURLConnection* connection, const URLLoading::TransferResult& result)
    {
        if (connection->isCancelled())
            return;
        if (result.needsTrustDecision) {
            askForTrust(connection, result.peerChain);
            return;
        }
        if (result.errorCode) {
            Ref<SecTrust> trust;
            if (!result.peerChain.empty() && result.errorCode <= NSURLErrorServerCertificateHasBadDate
                && result.errorCode >= NSURLErrorServerCertificateNotYetValid)
                trust = make<SecTrust>(result.peerChain, connection->currentRequest()->URL()->host()->utf8());
            connection->fail(result.errorCode, trust);
            return;
        }
        if (redirectResponse) {
            followRedirect(connection);
            return;
        }
        if (revalidatedBody) {
            revalidatedBody = false;
            connection->finish();
            return;
        }
        if (cacheResponse)
            connection->offerToCache(cacheResponse, cacheBody, cacheStoragePolicy);
        if (!connection->isCancelled())
            connection->finish();
    }

    void followRedirect(NSURLConnection* connection)
    {
        Ref<NSURLRequest> current = connection->currentRequest();
        auto* location = dyn_cast<NSString>(redirectResponse->allHeaderFields()->objectForKey(NSSTR("Location")));
        Ref<NSURL> relative = NSURL::URLWithString(location, current->URL());
        Ref<NSURL> target = relative ? relative->absoluteURL() : nullptr;
        if (!target || !isHTTPScheme(target)) {
            deliverRedirectAsFinal(connection);
            return;
        }
        if (++redirectCount > kMaximumRedirects) {
            connection->fail(NSURLErrorHTTPTooManyRedirects);
            return;
        }
        Ref<NSMutableURLRequest> next = current->mutableCopy();
        next->setURL(target);
        NSInteger status = redirectResponse->statusCode();
        bool keepsMethod = current->HTTPMethod()->isEqualToString(NSSTR("GET")) || current->HTTPMethod()->isEqualToString(NSSTR("HEAD"));
        if (status == 303 || ((status == 301 || status == 302) && !keepsMethod)) {
            next->setHTTPMethod(NSSTR("GET"));
            next->setHTTPBody(nullptr);
            next->setValueForHTTPHeaderField(nullptr, NSSTR("Content-Type"));
        }
        // Credentials stay with the origin they were meant for.
        if (!sameOrigin(current->URL(), target)) {
            next->setValueForHTTPHeaderField(nullptr, NSSTR("Authorization"));
            next->setValueForHTTPHeaderField(nullptr, NSSTR("Cookie"));
        } else if (current->HTTPShouldHandleCookies() && addedCookieHeader) {
            // The cookies go anew from the storage for the new URL.
            next->setValueForHTTPHeaderField(nullptr, NSSTR("Cookie"));
        }
        Ref<NSHTTPURLResponse> response = redirectResponse;
        connection->sendRequest(next, response);
    }

    void deliverRedirectAsFinal(NSURLConnection* connection)
    {
        Ref<NSHTTPURLResponse> response = std::exchange(redirectResponse, nullptr);
        Ref<NSMutableData> body = std::exchange(redirectBody, nullptr);
        connection->deliverResponse(response);
        if (body && body->length() && !connection->isCancelled())
            connection->deliverData(body);
        if (!connection->isCancelled())
            connection->finish();
    }

    void askForTrust(NSURLConnection* connection, const std::vector<std::string>& chain)
    {
        NSURL* URL = connection->currentRequest()->URL();
        Ref<NSString> host = URL->host();
        auto trust = make<SecTrust>(chain, host->utf8());
        Ref<NSNumber> port = URL->port();
        auto space = make<NSURLProtectionSpace>(host, port ? port->intValue() : 443, NSURLProtectionSpaceHTTPS, trust);
        challenge = make<NSURLAuthenticationChallenge>(space, nullptr, 0, nullptr, nullptr, Id<NSURLAuthenticationChallengeSender>(connection));
        Ref<NSURLAuthenticationChallenge> asked = challenge;
        connection->askDelegate(asked);
    }

    bool revalidatedBody { false };
    bool addedCookieHeader { false };
};

// The client of the connection's protocols: every call goes to the
// delegate context, where calls of a protocol that is no longer the
// current one are dropped.
class NSURLConnectionProtocolClient : public NSObject, public NSURLProtocolClient {
    OBJC_CLASS(NSURLConnectionProtocolClient, NSObject, NSURLProtocolClient)
public:
    explicit NSURLConnectionProtocolClient(NSURLConnection* connection) : m_connection(connection) { }

    void URLProtocolWasRedirectedToRequest(NSURLProtocol* protocol, NSURLRequest* request, NSURLResponse* redirectResponse) override
    {
        Ref<NSURLRequest> next = request ? request->copy() : nullptr;
        Ref<NSURLResponse> response(redirectResponse);
        forward(protocol, [next, response](NSURLConnection* connection) {
            connection->stopProtocol();
            if (++connection->m_loader->redirectCount > kMaximumRedirects) {
                connection->fail(NSURLErrorHTTPTooManyRedirects);
                return;
            }
            connection->m_loader->protocolRedirectResponse = response;
            connection->sendRequest(next, response);
        });
    }
    void URLProtocolCachedResponseIsValid(NSURLProtocol* protocol, NSCachedURLResponse* cachedResponse) override
    {
        Ref<NSCachedURLResponse> cached(cachedResponse);
        forward(protocol, [cached](NSURLConnection* connection) {
            if (!cached)
                return;
            connection->deliverResponse(cached->response());
            if (!connection->isCancelled() && cached->data()->length())
                connection->deliverData(cached->data());
            if (connection->isCancelled())
                return;
            connection->stopProtocol();
            connection->finish();
        });
    }
    void URLProtocolDidReceiveResponse(NSURLProtocol* protocol, NSURLResponse* response, NSURLCacheStoragePolicy policy) override
    {
        Ref<NSURLResponse> received(response);
        forward(protocol, [received, policy](NSURLConnection* connection) {
            NSURLConnection::Loader& loader = *connection->m_loader;
            loader.cacheResponse = nullptr;
            loader.cacheBody = nullptr;
            if (policy != NSURLCacheStorageNotAllowed && !NSURLCache::keyForRequest(connection->currentRequest()).empty()) {
                loader.cacheResponse = received;
                loader.cacheBody = NSMutableData::data();
                loader.cacheStoragePolicy = policy;
            }
            connection->deliverResponse(received);
        });
    }
    void URLProtocolDidLoadData(NSURLProtocol* protocol, NSData* data) override
    {
        Ref<NSData> loaded = data ? data->copy() : nullptr;
        forward(protocol, [loaded](NSURLConnection* connection) {
            if (!loaded)
                return;
            if (connection->m_loader->cacheBody)
                connection->m_loader->cacheBody->appendData(loaded);
            connection->deliverData(loaded);
        });
    }
    void URLProtocolDidFinishLoading(NSURLProtocol* protocol) override
    {
        forward(protocol, [](NSURLConnection* connection) {
            NSURLConnection::Loader& loader = *connection->m_loader;
            connection->stopProtocol();
            if (loader.cacheResponse)
                connection->offerToCache(loader.cacheResponse, loader.cacheBody, loader.cacheStoragePolicy);
            if (!connection->isCancelled())
                connection->finish();
        });
    }
    void URLProtocolDidFailWithError(NSURLProtocol* protocol, NSError* error) override
    {
        Ref<NSError> failure(error);
        forward(protocol, [failure](NSURLConnection* connection) {
            connection->stopProtocol();
            if (failure)
                connection->failWithError(failure);
            else
                connection->fail(NSURLErrorUnknown);
        });
    }
    void URLProtocolDidReceiveAuthenticationChallenge(NSURLProtocol* protocol, NSURLAuthenticationChallenge* challenge) override
    {
        Ref<NSURLAuthenticationChallenge> received(challenge);
        forward(protocol, [received](NSURLConnection* connection) { connection->askDelegate(received); });
    }
    void URLProtocolDidCancelAuthenticationChallenge(NSURLProtocol* protocol, NSURLAuthenticationChallenge* challenge) override
    {
        Ref<NSURLAuthenticationChallenge> cancelled(challenge);
        forward(protocol, [cancelled](NSURLConnection* connection) {
            Ref<NSObject> delegate = connection->delegate();
            if (delegate && delegate->respondsToSelector(SELECTOR(connection:didCancelAuthenticationChallenge:))) {
                if (auto* connectionDelegate = dyn_cast<NSURLConnectionDelegate>(delegate.get()))
                    connectionDelegate->connectionDidCancelAuthenticationChallenge(connection, cancelled);
            }
        });
    }

private:
    void forward(NSURLProtocol* protocol, std::function<void(NSURLConnection*)> work)
    {
        Ref<NSURLConnection> connection = m_connection.lock();
        if (!connection)
            return;
        Ref<NSURLProtocol> caller(protocol);
        connection->perform([connection, caller, work = std::move(work)] {
            if (connection->isCancelled())
                return;
            {
                Locker locker { connection->m_schedule->lock };
                if (connection->m_schedule->protocol.get() != caller.get())
                    return;
            }
            work(connection.get());
        });
    }

    Weak<NSURLConnection> m_connection;
};

OBJC_REGISTER_CLASS(NSURLConnectionProtocolClient)

NSURLConnection::NSURLConnection(NSURLRequest* request, NSObject* delegate, bool startImmediately)
    : m_originalRequest(request ? request->copy() : nullptr)
    , m_schedule(new Schedule)
    , m_loader(new Loader)
{
    m_schedule->delegate = delegate;
    m_schedule->currentRequest = m_originalRequest;
    if (startImmediately)
        start();
}

NSURLConnection::~NSURLConnection()
{
    delete m_loader;
    delete m_schedule;
}

Ref<NSURLConnection> NSURLConnection::connectionWithRequest(NSURLRequest* request, NSObject* delegate)
{
    return make<NSURLConnection>(request, delegate, true);
}

bool NSURLConnection::canHandleRequest(NSURLRequest* request)
{
    return request && (isHTTPScheme(request->URL()) || NSURLProtocol::protocolClassForRequest(request));
}

Ref<NSURLRequest> NSURLConnection::currentRequest() const
{
    Locker locker { m_schedule->lock };
    return m_schedule->currentRequest;
}

Ref<NSObject> NSURLConnection::delegate() const
{
    Locker locker { m_schedule->lock };
    return m_schedule->delegate;
}

bool NSURLConnection::isCancelled() const
{
    Locker locker { m_schedule->lock };
    return m_schedule->cancelled;
}

void NSURLConnection::scheduleInRunLoop(NSRunLoop* runLoop, NSString* mode)
{
    if (!runLoop || !mode)
        return;
    Locker locker { m_schedule->lock };
    m_schedule->runLoops.emplace_back(runLoop->getCFRunLoop(), mode->utf8());
}

void NSURLConnection::unscheduleFromRunLoop(NSRunLoop* runLoop, NSString* mode)
{
    if (!runLoop || !mode)
        return;
    Locker locker { m_schedule->lock };
    std::erase_if(m_schedule->runLoops, [&](const auto& entry) {
        return entry.first.get() == runLoop->getCFRunLoop() && entry.second == mode->utf8();
    });
}

void NSURLConnection::setDelegateQueue(NSOperationQueue* queue)
{
    Locker locker { m_schedule->lock };
    m_schedule->queue = queue;
}

void NSURLConnection::start()
{
    {
        Locker locker { m_schedule->lock };
        if (m_schedule->started || m_schedule->cancelled)
            return;
        m_schedule->started = true;
        if (!m_schedule->queue && m_schedule->runLoops.empty())
            m_schedule->runLoops.emplace_back(CFRunLoopGetCurrent(), kCFRunLoopDefaultMode);
        m_schedule->selfReference = Ref<NSURLConnection>(this);
    }
    perform([this] { sendRequest(m_originalRequest, nullptr); });
}

void NSURLConnection::cancel()
{
    Ref<NSObject> delegate;
    Ref<NSURLConnection> protect;
    Ref<NSURLProtocol> protocol;
    URLLoading::TransferID transfer = 0;
    {
        Locker locker { m_schedule->lock };
        if (m_schedule->cancelled)
            return;
        m_schedule->cancelled = true;
        transfer = m_schedule->transfer;
        delegate = std::move(m_schedule->delegate);
        protect = std::move(m_schedule->selfReference);
        protocol = std::move(m_schedule->protocol);
    }
    if (transfer)
        URLLoading::cancelTransfer(transfer);
    if (protocol)
        NSURLProtocolPerformOnLoadingThread([protocol] { protocol->stopLoading(); });
    // An unanswered challenge holds the connection as its sender.
    if (protect)
        perform([protect] { protect->m_loader->challenge = nullptr; });
}

void NSURLConnection::perform(std::function<void()> work)
{
    Ref<NSOperationQueue> queue;
    std::vector<std::pair<Ref<CFRunLoop>, std::string>> runLoops;
    {
        Locker locker { m_schedule->lock };
        m_schedule->pending.push_back(std::move(work));
        if (m_schedule->drainScheduled)
            return;
        m_schedule->drainScheduled = true;
        queue = m_schedule->queue;
        runLoops = m_schedule->runLoops;
    }
    Ref<NSURLConnection> protect(this);
    if (queue) {
        queue->addOperationWithBlock([protect] { protect->drain(); });
        return;
    }
    for (const auto& [runLoop, mode] : runLoops) {
        CFRunLoopPerformBlock(runLoop.get(), mode, [protect] { protect->drain(); });
        CFRunLoopWakeUp(runLoop.get());
    }
}

void NSURLConnection::drain()
{
    Ref<NSURLConnection> protect(this);
    {
        Locker locker { m_schedule->lock };
        if (m_schedule->draining)
            return;
        m_schedule->draining = true;
    }
    for (;;) {
        std::function<void()> work;
        {
            Locker locker { m_schedule->lock };
            if (m_schedule->pending.empty()) {
                m_schedule->draining = false;
                m_schedule->drainScheduled = false;
                return;
            }
            work = std::move(m_schedule->pending.front());
            m_schedule->pending.pop_front();
        }
        work();
    }
}

void NSURLConnection::sendRequest(Ref<NSURLRequest> request, NSURLResponse* redirectResponse)
{
    if (isCancelled())
        return;
    Ref<NSObject> delegate = this->delegate();
    Ref<NSURLRequest> toSend = request;
    if (delegate && delegate->respondsToSelector(SELECTOR(connection:willSendRequest:redirectResponse:))) {
        if (auto* dataDelegate = dyn_cast<NSURLConnectionDataDelegate>(delegate.get()))
            toSend = dataDelegate->connectionWillSendRequest(this, request, redirectResponse);
    }
    if (isCancelled())
        return;
    if (!toSend) {
        if (Ref<NSURLResponse> protocolRedirect = std::exchange(m_loader->protocolRedirectResponse, nullptr)) {
            deliverResponse(protocolRedirect);
            if (!isCancelled())
                finish();
        } else if (redirectResponse)
            m_loader->deliverRedirectAsFinal(this);
        else
            end();
        return;
    }
    m_loader->protocolRedirectResponse = nullptr;
    m_loader->redirectResponse = nullptr;
    m_loader->redirectBody = nullptr;
    load(toSend->copy());
}

void NSURLConnection::load(Ref<NSURLRequest> request)
{
    {
        Locker locker { m_schedule->lock };
        m_schedule->currentRequest = request;
    }
    NSURL* URL = request ? request->URL() : nullptr;
    if (!URL || !URL->scheme()) {
        fail(NSURLErrorBadURL);
        return;
    }
    if (Class protocolClass = NSURLProtocol::protocolClassForRequest(request)) {
        loadWithProtocol(protocolClass, request);
        return;
    }
    if (!isHTTPScheme(URL)) {
        fail(NSURLErrorUnsupportedURL);
        return;
    }
    Ref<NSString> host = URL->host();
    if (!host || !host->length()) {
        fail(NSURLErrorBadURL);
        return;
    }

    // The cache first, by the request's policy.
    m_loader->revalidating = nullptr;
    m_loader->revalidatedBody = false;
    Ref<NSURLRequest> toSend = request;
    NSURLRequestCachePolicy policy = request->cachePolicy();
    bool readsCache = policy != NSURLRequestReloadIgnoringLocalCacheData && policy != NSURLRequestReloadIgnoringLocalAndRemoteCacheData;
    Ref<NSCachedURLResponse> cached = readsCache ? NSURLCache::sharedURLCache()->cachedResponseForRequest(request) : nullptr;
    if (policy == NSURLRequestReturnCacheDataDontLoad && !cached) {
        fail(NSURLErrorResourceUnavailable);
        return;
    }
    bool useStored = cached
        && (policy == NSURLRequestReturnCacheDataElseLoad || policy == NSURLRequestReturnCacheDataDontLoad
            || (policy == NSURLRequestUseProtocolCachePolicy && isFresh(cached)));
    if (useStored) {
        deliverResponse(cached->response());
        if (!isCancelled() && cached->data()->length())
            deliverData(cached->data());
        if (!isCancelled())
            finish();
        return;
    }
    if (cached && hasValidator(cached)) {
        Ref<NSMutableURLRequest> conditional = request->mutableCopy();
        if (NSString* tag = headerValue(cached->response(), NSSTR("ETag")))
            conditional->setValueForHTTPHeaderField(tag, NSSTR("If-None-Match"));
        if (NSString* modified = headerValue(cached->response(), NSSTR("Last-Modified")))
            conditional->setValueForHTTPHeaderField(modified, NSSTR("If-Modified-Since"));
        m_loader->revalidating = cached;
        toSend = conditional;
    }
    m_loader->addedCookieHeader = false;
    if (toSend->HTTPShouldHandleCookies() && !toSend->valueForHTTPHeaderField(NSSTR("Cookie"))) {
        Ref<NSArray> cookies = NSHTTPCookieStorage::sharedHTTPCookieStorage()->cookiesForURL(URL);
        Ref<NSDictionary> fields = NSHTTPCookie::requestHeaderFieldsWithCookies(cookies);
        if (auto* header = dyn_cast<NSString>(fields->objectForKey(NSSTR("Cookie")))) {
            Ref<NSMutableURLRequest> withCookies = toSend->mutableCopy();
            withCookies->setValueForHTTPHeaderField(header, NSSTR("Cookie"));
            toSend = withCookies;
            m_loader->addedCookieHeader = true;
        }
    }
    loadOverHTTP(toSend);
}

void NSURLConnection::loadWithProtocol(Class protocolClass, NSURLRequest* request)
{
    Ref<NSURLRequest> canonical = NSURLProtocol::canonicalRequestForClass(protocolClass, request);
    Ref<NSObject> instance = protocolClass->createInstance();
    Ref<NSURLProtocol> protocol = dyn_cast<NSURLProtocol>(instance.get());
    if (!protocol) {
        fail(NSURLErrorUnsupportedURL);
        return;
    }
    NSURLRequestCachePolicy policy = request->cachePolicy();
    Ref<NSCachedURLResponse> cached;
    if (policy != NSURLRequestReloadIgnoringLocalCacheData && policy != NSURLRequestReloadIgnoringLocalAndRemoteCacheData) {
        cached = NSURLCache::sharedURLCache()->cachedResponseForRequest(canonical, [protocolClass](NSURLRequest* stored, NSURLRequest* asked) {
            return NSURLProtocol::requestIsCacheEquivalentForClass(protocolClass, stored, asked);
        });
    }
    {
        Locker locker { m_schedule->lock };
        m_schedule->protocol = protocol;
    }
    m_loader->cacheResponse = nullptr;
    m_loader->cacheBody = nullptr;
    Id<NSURLProtocolClient> client(make<NSURLConnectionProtocolClient>(this));
    NSURLProtocolPerformOnLoadingThread([protocol, canonical, cached, client] {
        protocol->initWithRequest(canonical, cached, client);
        protocol->startLoading();
    });
}

void NSURLConnection::stopProtocol()
{
    Ref<NSURLProtocol> protocol;
    {
        Locker locker { m_schedule->lock };
        protocol = std::move(m_schedule->protocol);
    }
    if (protocol)
        NSURLProtocolPerformOnLoadingThread([protocol] { protocol->stopLoading(); });
}

void NSURLConnection::loadOverHTTP(NSURLRequest* request)
{
    NSURL* URL = request->URL();
    Ref<NSString> host = URL->host();
    // Whole strings (a NUL does not end them), and a folded line unfolded:
    // what cannot go out then fails the load before anything is sent.
    URLLoading::TransferRequest transfer;
    transfer.method = Strings::encodeUTF8(request->HTTPMethod()->characters());
    for (const NSURLRequest::HeaderField& field : request->headerFields())
        transfer.headerFields.emplace_back(Strings::encodeUTF8(field.name->characters()), unfolded(Strings::encodeUTF8(field.value->characters())));
    if (std::optional<std::string> refusal = URLLoading::unsendablePart(transfer)) {
        fail(NSURLErrorBadURL, nullptr, *refusal);
        return;
    }
    Ref<NSURL> absolute = URL->absoluteURL();
    NSURL::Parts parts = absolute->absoluteParts();
    parts.fragment.reset();
    transfer.url = *parts.scheme + "://" + *parts.authority + (parts.path.empty() ? "/" : parts.path)
        + (parts.query ? "?" + *parts.query : "");
    transfer.host = host->utf8();
    bool sendsBody = transfer.method != "GET" && transfer.method != "HEAD";
    if (NSData* body = request->HTTPBody(); body && sendsBody)
        transfer.body = std::string(body->view());
    else if (NSInputStream* stream = request->HTTPBodyStream(); stream && sendsBody) {
        Ref<NSInputStream> bodyStream(stream);
        if (bodyStream->streamStatus() == NSStreamStatusNotOpen)
            bodyStream->open();
        transfer.readBody = [bodyStream](char* buffer, size_t capacity) -> long long {
            NSInteger read = bodyStream->read(reinterpret_cast<uint8_t*>(buffer), static_cast<NSUInteger>(std::min<size_t>(capacity, 1u << 20)));
            if (read <= 0)
                bodyStream->close();
            return read;
        };
        if (Ref<NSString> length = request->valueForHTTPHeaderField(NSSTR("Content-Length")))
            transfer.bodyLength = length->longLongValue();
    }
    transfer.timeoutInterval = request->timeoutInterval() > 0 ? request->timeoutInterval() : 60;
    Ref<NSObject> delegate = this->delegate();
    if (!m_loader->pinnedLeaf.empty()) {
        transfer.trustPolicy = URLLoading::TrustPolicy::Pinned;
        transfer.pinnedLeaf = std::exchange(m_loader->pinnedLeaf, {});
    } else if (delegate && (delegate->respondsToSelector(SELECTOR(connection:willSendRequestForAuthenticationChallenge:))
                   || delegate->respondsToSelector(SELECTOR(connection:canAuthenticateAgainstProtectionSpace:))))
        transfer.trustPolicy = URLLoading::TrustPolicy::AskClient;

    m_loader->bytesWritten = 0;
    URLLoading::TransferID id = URLLoading::startTransfer(std::move(transfer), std::make_shared<Loader::Client>(this));
    bool cancelled;
    {
        Locker locker { m_schedule->lock };
        m_schedule->transfer = id;
        cancelled = m_schedule->cancelled;
    }
    if (cancelled)
        URLLoading::cancelTransfer(id);
}

void NSURLConnection::askDelegate(NSURLAuthenticationChallenge* challenge)
{
    Ref<NSObject> delegate = this->delegate();
    auto* connectionDelegate = dyn_cast<NSURLConnectionDelegate>(delegate.get());
    if (connectionDelegate && delegate->respondsToSelector(SELECTOR(connection:willSendRequestForAuthenticationChallenge:))) {
        connectionDelegate->connectionWillSendRequestForAuthenticationChallenge(this, challenge);
        return;
    }
    if (connectionDelegate && delegate->respondsToSelector(SELECTOR(connection:canAuthenticateAgainstProtectionSpace:))
        && connectionDelegate->connectionCanAuthenticateAgainstProtectionSpace(this, challenge->protectionSpace())
        && delegate->respondsToSelector(SELECTOR(connection:didReceiveAuthenticationChallenge:))) {
        connectionDelegate->connectionDidReceiveAuthenticationChallenge(this, challenge);
        return;
    }
    if (const Id<NSURLAuthenticationChallengeSender>& sender = challenge->sender())
        sender->performDefaultHandlingForAuthenticationChallenge(challenge);
}

void NSURLConnection::offerToCache(NSURLResponse* responseToStore, NSData* dataToStore, NSURLCacheStoragePolicy policy)
{
    // The arguments may be the loader's own, which are cleared here.
    Ref<NSURLResponse> response(responseToStore);
    Ref<NSData> data(dataToStore);
    m_loader->cacheResponse = nullptr;
    m_loader->cacheBody = nullptr;
    Ref<NSURLRequest> request = currentRequest();
    auto offered = make<NSCachedURLResponse>(response, data, nullptr, policy);
    Ref<NSCachedURLResponse> toStore = offered;
    Ref<NSObject> delegate = this->delegate();
    if (delegate && delegate->respondsToSelector(SELECTOR(connection:willCacheResponse:))) {
        if (auto* dataDelegate = dyn_cast<NSURLConnectionDataDelegate>(delegate.get()))
            toStore = dataDelegate->connectionWillCacheResponse(this, offered);
    }
    if (toStore)
        NSURLCache::sharedURLCache()->storeCachedResponse(toStore, request);
}

void NSURLConnection::deliverResponse(NSURLResponse* response)
{
    Ref<NSObject> delegate = this->delegate();
    if (delegate && delegate->respondsToSelector(SELECTOR(connection:didReceiveResponse:))) {
        if (auto* dataDelegate = dyn_cast<NSURLConnectionDataDelegate>(delegate.get()))
            dataDelegate->connectionDidReceiveResponse(this, response);
    }
}

void NSURLConnection::deliverData(NSData* data)
{
    Ref<NSObject> delegate = this->delegate();
    if (delegate && delegate->respondsToSelector(SELECTOR(connection:didReceiveData:))) {
        if (auto* dataDelegate = dyn_cast<NSURLConnectionDataDelegate>(delegate.get()))
            dataDelegate->connectionDidReceiveData(this, data);
    }
}

void NSURLConnection::fail(NSInteger code, SecTrust* trust, const std::string& detail)
{
    if (isCancelled())
        return;
    Ref<NSURL> URL = currentRequest() ? currentRequest()->URL() : nullptr;
    Ref<NSMutableDictionary> userInfo = NSMutableDictionary::dictionary();
    if (URL) {
        userInfo->setObject(URL, NSURLErrorFailingURLErrorKey);
        userInfo->setObject(URL->absoluteString(), NSURLErrorFailingURLStringErrorKey);
    }
    if (Ref<NSString> description = descriptionForCode(code, URL))
        userInfo->setObject(description, NSLocalizedDescriptionKey);
    if (!detail.empty())
        userInfo->setObject(NSString::stringWithUTF8String(std::string_view(detail)), NSDebugDescriptionErrorKey);
    if (trust) {
        userInfo->setObject(trust, NSURLErrorFailingURLPeerTrustErrorKey);
        userInfo->setObject(NSSTR("Would you like to connect to the server anyway?"), NSLocalizedRecoverySuggestionErrorKey);
    }
    failWithError(NSError::errorWithDomain(NSURLErrorDomain, code, userInfo));
}

void NSURLConnection::failWithError(NSError* error)
{
    if (isCancelled())
        return;
    Ref<NSError> failure(error);
    Ref<NSObject> delegate = this->delegate();
    if (delegate && delegate->respondsToSelector(SELECTOR(connection:didFailWithError:))) {
        if (auto* connectionDelegate = dyn_cast<NSURLConnectionDelegate>(delegate.get()))
            connectionDelegate->connectionDidFailWithError(this, failure);
    }
    end();
}

void NSURLConnection::finish()
{
    Ref<NSObject> delegate = this->delegate();
    if (delegate && delegate->respondsToSelector(SELECTOR(connectionDidFinishLoading:))) {
        if (auto* dataDelegate = dyn_cast<NSURLConnectionDataDelegate>(delegate.get()))
            dataDelegate->connectionDidFinishLoading(this);
    }
    end();
}

void NSURLConnection::end()
{
    m_loader->challenge = nullptr;
    Ref<NSObject> delegate;
    Ref<NSURLConnection> protect;
    Ref<NSURLProtocol> protocol;
    {
        Locker locker { m_schedule->lock };
        m_schedule->ended = true;
        m_schedule->transfer = 0;
        delegate = std::move(m_schedule->delegate);
        protect = std::move(m_schedule->selfReference);
        protocol = std::move(m_schedule->protocol);
    }
    if (protocol)
        NSURLProtocolPerformOnLoadingThread([protocol] { protocol->stopLoading(); });
}

// MARK: - Challenge answers

void NSURLConnection::answerChallenge(NSURLAuthenticationChallenge* challenge, int answer, NSURLCredential* credential)
{
    Ref<NSURLConnection> protect(this);
    Ref<NSURLAuthenticationChallenge> answered(challenge);
    Ref<NSURLCredential> usedCredential(credential);
    perform([protect, answered, answer, usedCredential] {
        Loader& loader = *protect->m_loader;
        if (protect->isCancelled() || !answered || loader.challenge.get() != answered.get())
            return;
        loader.challenge = nullptr;
        SecTrust* trust = answered->protectionSpace()->serverTrust();
        switch (static_cast<ChallengeAnswer>(answer)) {
        case ChallengeAnswer::Cancel:
            protect->fail(NSURLErrorUserCancelledAuthentication);
            return;
        case ChallengeAnswer::UseCredential:
            if (usedCredential && usedCredential->serverTrust() && !usedCredential->serverTrust()->certificates().empty()) {
                loader.pinnedLeaf = usedCredential->serverTrust()->certificates().front()->der();
                protect->load(protect->currentRequest());
                return;
            }
            [[fallthrough]];
        case ChallengeAnswer::DefaultHandling:
            if (NSInteger code = trust->evaluationErrorCode()) {
                protect->fail(code, trust);
                return;
            }
            // The chain just evaluated is the one accepted for the exchange.
            loader.pinnedLeaf = trust->certificates().front()->der();
            protect->load(protect->currentRequest());
            return;
        }
    });
}

void NSURLConnection::useCredential(NSURLCredential* credential, NSURLAuthenticationChallenge* challenge)
{
    answerChallenge(challenge, static_cast<int>(ChallengeAnswer::UseCredential), credential);
}

void NSURLConnection::continueWithoutCredentialForAuthenticationChallenge(NSURLAuthenticationChallenge* challenge)
{
    answerChallenge(challenge, static_cast<int>(ChallengeAnswer::DefaultHandling), nullptr);
}

void NSURLConnection::cancelAuthenticationChallenge(NSURLAuthenticationChallenge* challenge)
{
    answerChallenge(challenge, static_cast<int>(ChallengeAnswer::Cancel), nullptr);
}

void NSURLConnection::performDefaultHandlingForAuthenticationChallenge(NSURLAuthenticationChallenge* challenge)
{
    answerChallenge(challenge, static_cast<int>(ChallengeAnswer::DefaultHandling), nullptr);
}

void NSURLConnection::rejectProtectionSpaceAndContinueWithChallenge(NSURLAuthenticationChallenge* challenge)
{
    answerChallenge(challenge, static_cast<int>(ChallengeAnswer::DefaultHandling), nullptr);
}

// MARK: - Convenience loads

void NSURLConnection::sendAsynchronousRequest(NSURLRequest* request, NSOperationQueue* queue,
    std::function<void(NSURLResponse* response, NSData* data, NSError* error)> handler)
{
    auto delegate = make<NSURLConnectionBlockDelegate>(std::move(handler));
    auto connection = make<NSURLConnection>(request, delegate, false);
    connection->setDelegateQueue(queue ? queue : NSOperationQueue::mainQueue());
    connection->start();
}

Ref<NSData> NSURLConnection::sendSynchronousRequest(NSURLRequest* request, Ref<NSURLResponse>* response, Ref<NSError>* error)
{
    struct Outcome {
        Lock lock;
        Condition condition;
        bool done GUARDED_BY(lock) { false };
        Ref<NSURLResponse> response GUARDED_BY(lock);
        Ref<NSData> data GUARDED_BY(lock);
        Ref<NSError> error GUARDED_BY(lock);
    };
    auto outcome = std::make_shared<Outcome>();
    // The callbacks run on a private queue, so the calling thread may block
    // whatever it is (the main thread included).
    auto queue = make<NSOperationQueue>();
    queue->setMaxConcurrentOperationCount(1);
    sendAsynchronousRequest(request, queue, [outcome](NSURLResponse* response, NSData* data, NSError* error) {
        Locker locker { outcome->lock };
        outcome->response = response;
        outcome->data = data ? data->copy() : nullptr;
        outcome->error = error;
        outcome->done = true;
        outcome->condition.notifyAll();
    });
    Locker locker { outcome->lock };
    outcome->condition.wait(outcome->lock, [&]() REQUIRES(outcome->lock) { return outcome->done; });
    if (response)
        *response = outcome->response;
    if (error)
        *error = outcome->error;
    return outcome->data;
}
