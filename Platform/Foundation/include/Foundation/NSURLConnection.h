// NSURLConnection.h: loading a URL request over HTTP or HTTPS, with the
// delegate callbacks of the platform.
//
// The network work happens on the URL-loading thread; the delegate hears of
// it on its delegate queue (setDelegateQueue) or, by default, on the run
// loop of the thread that created the connection, in the default mode
// (scheduleInRunLoop adds others). Callbacks come one at a time, in order:
// willSendRequest (before the first request with a nil redirect response,
// then for each redirect), willSendRequestForAuthenticationChallenge (TLS
// server trust, for delegates that implement it), didReceiveResponse,
// didReceiveData (any number), then didFinishLoading or didFailWithError.
// An HTTP error status is a response, not a failure. After cancel() the
// delegate hears nothing more.
//
// The connection keeps itself and its delegate alive until it finishes,
// fails or is cancelled. Delegate methods are optional and called only when
// the delegate's class overrides them (respondsToSelector:), as on the
// platform.
//
// Server trust: without a delegate answer the server's chain must verify
// against the trust store and name the host (see NSURLProtectionSpace.h).
// A delegate that implements willSendRequestForAuthenticationChallenge gets
// a challenge with the server trust for each new TLS connection; nothing is
// sent before its answer. Answering with credentialForTrust of the
// challenge's trust accepts that server certificate for this connection;
// performDefaultHandling, continueWithoutCredential and
// rejectProtectionSpace apply the trust store; cancelAuthenticationChallenge
// fails the load with NSURLErrorUserCancelledAuthentication.
//
// A request that cannot go onto the wire as it stands fails before anything
// is sent, with NSURLErrorDomain NSURLErrorBadURL (NSDebugDescriptionErrorKey
// says what): a method or header field name that is not a token, a header
// value with a control character other than tab (NUL among them) or DEL.
// A folded header value (CR LF, then spaces or tabs) is sent with one space
// for the fold.
//
// URL protocols: a request that a registered protocol class can load is
// loaded by an instance of it (see NSURLProtocol.h); the protocol's client
// calls become the same delegate callbacks. Redirects a protocol reports
// ask the delegate and load the new request anew; its authentication
// challenges reach the delegate unchanged.
//
// Server trust, older delegates: a delegate that does not implement
// willSendRequestForAuthenticationChallenge but answers YES to
// canAuthenticateAgainstProtectionSpace for the server-trust method gets
// didReceiveAuthenticationChallenge instead.
//
// Cookies: a request that handles cookies (HTTPShouldHandleCookies, the
// default) and has no "Cookie" field is sent with the cookies of the shared
// NSHTTPCookieStorage for its URL, and the "Set-Cookie" fields of its
// responses (redirects included) go into the storage under its accept
// policy, with the request's main document URL.
//
// The URL cache: GET requests consult NSURLCache's shared cache by their
// cache policy: ReloadIgnoring... never read it; ReturnCacheDataElseLoad
// takes any stored response; ReturnCacheDataDontLoad takes it or fails with
// NSURLErrorResourceUnavailable; UseProtocolCachePolicy takes a fresh one
// (HTTP freshness: max-age, else Expires, against the response's Date) and
// revalidates a stale one that has a validator (ETag, Last-Modified) with a
// conditional request, delivering the stored response on 304;
// ReloadRevalidatingCacheData revalidates always. A complete 200 response
// to a GET without "Cache-Control: no-store" is offered to the delegate
// (willCacheResponse, which may change or refuse it) and stored.
//
// Upload: the body (HTTPBody, or HTTPBodyStream read while it is sent)
// reports its progress with didSendBodyData.
#pragma once

#include <Foundation/NSURLAuthenticationChallenge.h>
#include <Foundation/NSURLCache.h>
#include <Foundation/NSURLRequest.h>

#include <functional>
#include <string>

class CFRunLoop;
class NSCachedURLResponse;
class NSData;
class NSError;
class NSOperationQueue;
class NSRunLoop;
class NSURLConnection;
class NSURLResponse;

class NSURLConnectionDelegate {
    OBJC_PROTOCOL(NSURLConnectionDelegate)
public:
    virtual ~NSURLConnectionDelegate() = default;
    // connection:didFailWithError:
    virtual void connectionDidFailWithError(NSURLConnection* connection, NSError* error) { }
    // connectionShouldUseCredentialStorage:
    virtual bool connectionShouldUseCredentialStorage(NSURLConnection* connection) { return true; }
    // connection:willSendRequestForAuthenticationChallenge:
    virtual void connectionWillSendRequestForAuthenticationChallenge(NSURLConnection* connection, NSURLAuthenticationChallenge* challenge) { }
    // connection:canAuthenticateAgainstProtectionSpace:
    virtual bool connectionCanAuthenticateAgainstProtectionSpace(NSURLConnection* connection, NSURLProtectionSpace* protectionSpace) { return false; }
    // connection:didReceiveAuthenticationChallenge:
    virtual void connectionDidReceiveAuthenticationChallenge(NSURLConnection* connection, NSURLAuthenticationChallenge* challenge) { }
    // connection:didCancelAuthenticationChallenge:
    virtual void connectionDidCancelAuthenticationChallenge(NSURLConnection* connection, NSURLAuthenticationChallenge* challenge) { }
};

class NSURLConnectionDataDelegate : public NSURLConnectionDelegate {
    OBJC_PROTOCOL(NSURLConnectionDataDelegate, NSURLConnectionDelegate)
public:
    // connection:willSendRequest:redirectResponse: — the request to send
    // (possibly changed), or nil: for a redirect, the redirect response is
    // then delivered as the final one; before the first request, the load
    // ends without further callbacks.
    virtual Ref<NSURLRequest> connectionWillSendRequest(NSURLConnection* connection, NSURLRequest* request, NSURLResponse* redirectResponse)
    {
        return request;
    }
    // connection:didReceiveResponse:
    virtual void connectionDidReceiveResponse(NSURLConnection* connection, NSURLResponse* response) { }
    // connection:didReceiveData:
    virtual void connectionDidReceiveData(NSURLConnection* connection, NSData* data) { }
    // connectionDidFinishLoading:
    virtual void connectionDidFinishLoading(NSURLConnection* connection) { }
    // connection:didSendBodyData:totalBytesWritten:totalBytesExpectedToWrite:
    // (the expected total is -1 when the body's length is not known).
    virtual void connectionDidSendBodyData(NSURLConnection* connection, NSInteger bytesWritten, NSInteger totalBytesWritten, NSInteger totalBytesExpectedToWrite) { }
    // connection:willCacheResponse: — the response to store, or nil.
    virtual Ref<NSCachedURLResponse> connectionWillCacheResponse(NSURLConnection* connection, NSCachedURLResponse* cachedResponse);
};

OBJC_METHOD_SELECTORS(NSURLConnectionDelegate,
    (connectionDidFailWithError, "connection:didFailWithError:"),
    (connectionShouldUseCredentialStorage, "connectionShouldUseCredentialStorage:"),
    (connectionWillSendRequestForAuthenticationChallenge, "connection:willSendRequestForAuthenticationChallenge:"),
    (connectionCanAuthenticateAgainstProtectionSpace, "connection:canAuthenticateAgainstProtectionSpace:"),
    (connectionDidReceiveAuthenticationChallenge, "connection:didReceiveAuthenticationChallenge:"),
    (connectionDidCancelAuthenticationChallenge, "connection:didCancelAuthenticationChallenge:"))
OBJC_METHOD_SELECTORS(NSURLConnectionDataDelegate,
    (connectionWillSendRequest, "connection:willSendRequest:redirectResponse:"),
    (connectionDidReceiveResponse, "connection:didReceiveResponse:"),
    (connectionDidReceiveData, "connection:didReceiveData:"),
    (connectionDidFinishLoading, "connectionDidFinishLoading:"),
    (connectionDidSendBodyData, "connection:didSendBodyData:totalBytesWritten:totalBytesExpectedToWrite:"),
    (connectionWillCacheResponse, "connection:willCacheResponse:"))

class NSURLConnection : public NSObject, public NSURLAuthenticationChallengeSender {
    OBJC_CLASS(NSURLConnection, NSObject, NSURLAuthenticationChallengeSender)
public:
    // initWithRequest:delegate:startImmediately: — the delegate is any
    // object adopting NSURLConnectionDelegate or NSURLConnectionDataDelegate.
    // Scheduled in the current run loop's default mode unless scheduled
    // elsewhere before start.
    NSURLConnection(NSURLRequest* request, NSObject* delegate, bool startImmediately);
    ~NSURLConnection() override;

    // connectionWithRequest:delegate: and initWithRequest:delegate: start
    // at once.
    static Ref<NSURLConnection> connectionWithRequest(NSURLRequest* request, NSObject* delegate);
    // Whether a connection can load the request (http and https URLs).
    static bool canHandleRequest(NSURLRequest* request);

    // Loads on the URL-loading thread and blocks the caller until done. The
    // response slot gets the response (also for HTTP error statuses), the
    // error slot the failure; nil data on failure.
    static Ref<NSData> sendSynchronousRequest(NSURLRequest* request, Ref<NSURLResponse>* response, Ref<NSError>* error);
    // The handler runs on the queue once: with response and data, or with
    // the error (nil data, nil response).
    static void sendAsynchronousRequest(NSURLRequest* request, NSOperationQueue* queue,
        std::function<void(NSURLResponse* response, NSData* data, NSError* error)> handler);

    NSURLRequest* originalRequest() const { return m_originalRequest.get(); }
    // The request of the current (or last) exchange, after redirects.
    Ref<NSURLRequest> currentRequest() const;

    // Call before start; a queue replaces any run loop scheduling.
    void scheduleInRunLoop(NSRunLoop* runLoop, NSString* mode);
    void unscheduleFromRunLoop(NSRunLoop* runLoop, NSString* mode);
    void setDelegateQueue(NSOperationQueue* queue);

    // Starts loading (once; later calls do nothing).
    void start();
    // Stops loading; no delegate callback follows, the delegate is released.
    // Any thread.
    void cancel();

    // NSURLAuthenticationChallengeSender: the delegate's answers.
    void useCredential(NSURLCredential* credential, NSURLAuthenticationChallenge* challenge) override;
    void continueWithoutCredentialForAuthenticationChallenge(NSURLAuthenticationChallenge* challenge) override;
    void cancelAuthenticationChallenge(NSURLAuthenticationChallenge* challenge) override;
    void performDefaultHandlingForAuthenticationChallenge(NSURLAuthenticationChallenge* challenge) override;
    void rejectProtectionSpaceAndContinueWithChallenge(NSURLAuthenticationChallenge* challenge) override;

    struct Loader;

private:
    friend struct Loader;
    friend class NSURLConnectionProtocolClient;
    struct Schedule;

    // Runs `work` in the delegate's context, after the work queued before.
    void perform(std::function<void()> work);
    void drain();
    Ref<NSObject> delegate() const;
    bool isCancelled() const;

    void sendRequest(Ref<NSURLRequest> request, NSURLResponse* redirectResponse);
    void load(Ref<NSURLRequest> request);
    void loadWithProtocol(Class protocolClass, NSURLRequest* request);
    void loadOverHTTP(NSURLRequest* request);
    void stopProtocol();
    void askDelegate(NSURLAuthenticationChallenge* challenge);
    void offerToCache(NSURLResponse* response, NSData* data, NSURLCacheStoragePolicy policy);
    void answerChallenge(NSURLAuthenticationChallenge* challenge, int answer, NSURLCredential* credential);
    void deliverResponse(NSURLResponse* response);
    void deliverData(NSData* data);
    // `detail`, when given, goes to NSDebugDescriptionErrorKey.
    void fail(NSInteger code, SecTrust* trust = nullptr, const std::string& detail = {});
    void failWithError(NSError* error);
    void finish();
    // Releases the delegate and the connection's hold on itself.
    void end();

    Ref<NSURLRequest> m_originalRequest;
    Schedule* m_schedule;
    Loader* m_loader; // delegate context only
};
