// NSURLProtocol.h: URL protocols, the pluggable loaders of the URL loading
// system, and the request properties that protocols and their clients
// attach to requests.
//
// A protocol is a subclass registered with registerClass. For every
// request a connection loads, the registered classes are asked, the most
// recently registered first, whether they can load it (the class method
// canInitWithRequest:); the first that says yes loads it, with the
// canonical form of the request (canonicalRequestForRequest:). When none
// does, the built-in HTTP loader does. A protocol class lists its class
// methods in its registration:
//
//   OBJC_REGISTER_CLASS(HVQuietProtocol, .classMethods = {
//       objc_class_method<&HVQuietProtocol::canInitWithRequest, "canInitWithRequest:">(),
//       objc_class_method<&HVQuietProtocol::canonicalRequestForRequest, "canonicalRequestForRequest:">() })
//
// canInitWithRequest: is required; canonicalRequestForRequest: (default:
// the request itself) and requestIsCacheEquivalent:toRequest: (default:
// equal keys of the URL cache) are optional. The class's default
// constructor stands for alloc, and initWithRequest(...) for the init; a
// subclass that overrides initWithRequest calls the base first.
//
// Protocol instances live on the URL-loading thread, which runs a run loop
// of its own: initWithRequest, startLoading and stopLoading are called
// there, and connections a protocol makes in startLoading deliver there.
// The client may be called from any thread; the connection it stands for
// takes the calls in order. After stopLoading the client ignores the
// protocol.
#pragma once

#include <Foundation/NSURLCache.h>
#include <Foundation/NSURLRequest.h>
#include <ObjC/Id.h>

class NSData;
class NSError;
class NSURLAuthenticationChallenge;
class NSURLProtocol;
class NSURLResponse;

class NSURLProtocolClient {
    OBJC_PROTOCOL(NSURLProtocolClient, NSObjectProtocol)
public:
    virtual ~NSURLProtocolClient() = default;
    // URLProtocol:wasRedirectedToRequest:redirectResponse: — the
    // connection asks its delegate, stops the protocol and loads the new
    // request (through the protocols again).
    virtual void URLProtocolWasRedirectedToRequest(NSURLProtocol* protocol, NSURLRequest* request, NSURLResponse* redirectResponse) = 0;
    // URLProtocol:cachedResponseIsValid: — the cached response the protocol
    // was given is delivered as the load's result.
    virtual void URLProtocolCachedResponseIsValid(NSURLProtocol* protocol, NSCachedURLResponse* cachedResponse) = 0;
    // URLProtocol:didReceiveResponse:cacheStoragePolicy:
    virtual void URLProtocolDidReceiveResponse(NSURLProtocol* protocol, NSURLResponse* response, NSURLCacheStoragePolicy policy) = 0;
    // URLProtocol:didLoadData:
    virtual void URLProtocolDidLoadData(NSURLProtocol* protocol, NSData* data) = 0;
    // URLProtocolDidFinishLoading:
    virtual void URLProtocolDidFinishLoading(NSURLProtocol* protocol) = 0;
    // URLProtocol:didFailWithError: — the error reaches the delegate as is.
    virtual void URLProtocolDidFailWithError(NSURLProtocol* protocol, NSError* error) = 0;
    // URLProtocol:didReceiveAuthenticationChallenge: — passed to the
    // delegate unchanged; the answer goes to the challenge's own sender.
    virtual void URLProtocolDidReceiveAuthenticationChallenge(NSURLProtocol* protocol, NSURLAuthenticationChallenge* challenge) = 0;
    // URLProtocol:didCancelAuthenticationChallenge:
    virtual void URLProtocolDidCancelAuthenticationChallenge(NSURLProtocol* protocol, NSURLAuthenticationChallenge* challenge) = 0;
};

class NSURLProtocol : public NSObject {
    OBJC_CLASS(NSURLProtocol, NSObject)
public:
    NSURLProtocol();
    ~NSURLProtocol() override;

    // initWithRequest:cachedResponse:client: — keeps the three.
    virtual void initWithRequest(NSURLRequest* request, NSCachedURLResponse* cachedResponse, const Id<NSURLProtocolClient>& client);

    // The class methods of the base: nobody can load anything.
    static bool canInitWithRequest(NSURLRequest* request) { return false; }
    static Ref<NSURLRequest> canonicalRequestForRequest(NSURLRequest* request) { return request; }
    static bool requestIsCacheEquivalent(NSURLRequest* a, NSURLRequest* b);

    // registerClass: — NO for a class that is not a subclass of
    // NSURLProtocol or lacks canInitWithRequest:. A class registered again
    // moves to the front.
    static bool registerClass(Class protocolClass);
    static void unregisterClass(Class protocolClass);
    // The class that loads the request: the first registered class, newest
    // first, whose canInitWithRequest: answers YES; null for none.
    static Class protocolClassForRequest(NSURLRequest* request);
    // The class's canonicalRequestForRequest: (the request when the class
    // has none), and its cache equivalence.
    static Ref<NSURLRequest> canonicalRequestForClass(Class protocolClass, NSURLRequest* request);
    static bool requestIsCacheEquivalentForClass(Class protocolClass, NSURLRequest* a, NSURLRequest* b);

    NSURLRequest* request() const { return m_request.get(); }
    NSCachedURLResponse* cachedResponse() const { return m_cachedResponse.get(); }
    Id<NSURLProtocolClient> client() const { return m_client; }

    virtual void startLoading() { }
    virtual void stopLoading() { }

    // propertyForKey:inRequest: — nil when the request has none under the key.
    static Ref<NSObject> propertyForKey(NSString* key, NSURLRequest* request);
    // setProperty:forKey:inRequest: — copies of the request keep the property.
    static void setProperty(NSObject* value, NSString* key, NSMutableURLRequest* request);
    // removePropertyForKey:inRequest:
    static void removePropertyForKey(NSString* key, NSMutableURLRequest* request);

private:
    Ref<NSURLRequest> m_request;
    Ref<NSCachedURLResponse> m_cachedResponse;
    Id<NSURLProtocolClient> m_client;
};

// Runs the block on the URL-loading thread (after what was queued before);
// protocols' instances live there.
void NSURLProtocolPerformOnLoadingThread(std::function<void()> block);
