// SpdyLoadingLayer.h: what the networker needs of the SPDY URL-loading
// layer of the platform: the callback it asks whether a URL may travel over
// SPDY, the command that makes it forget the hosts it switched SPDY off for,
// and the delegate it asks about connect time-outs (found under the request
// property "kSpdyConnectTimeoutDelegateKey"). The layer that carries
// requests over SPDY registers itself here; until one does, no request
// travels over SPDY. Thread-safe.
#pragma once

#include <ObjC/Id.h>
#include <ObjC/Lock.h>

class NSURL;

// The request properties the layer reads.
extern NSString* const kSpdyAllowedKey; // "kSpdyAllowedKey"
extern NSString* const kSpdyPriorityKey; // "kSpdyPriorityKey"
extern NSString* const kSpdyConnectTimeoutDelegateKey; // "kSpdyConnectTimeoutDelegateKey"
// The error domain of the layer's failures: 1 SPDY not supported by the
// peer's TLS, 3 the connection is not SPDY, 4 a SPDY protocol error.
extern NSString* const SpdyErrorDomain; // "SpdyErrorDomain"

class SpdyLoadingCallback {
    OBJC_PROTOCOL(SpdyLoadingCallback, NSObjectProtocol)
public:
    virtual ~SpdyLoadingCallback() = default;
    // Whether the layer may carry a request for the URL.
    virtual bool shouldUseSpdyForURL(NSURL* URL) = 0;
};

class SpdyConnectTimeoutDelegate {
    OBJC_PROTOCOL(SpdyConnectTimeoutDelegate, NSObjectProtocol)
public:
    virtual ~SpdyConnectTimeoutDelegate() = default;
    virtual bool hasConnectAttemptRemaining() = 0;
    // Counts one connect attempt and gives its time-out, in seconds.
    virtual double nextConnectTimeout() = 0;
};

class SpdyLoadingLayer : public NSObject {
    OBJC_CLASS(SpdyLoadingLayer, NSObject)
public:
    static SpdyLoadingLayer* shared();

    // The callback the layer asks (held strongly, as the layer does).
    void setCallback(const Id<SpdyLoadingCallback>& callback) EXCLUDES(m_lock);
    Id<SpdyLoadingCallback> callback() const EXCLUDES(m_lock);
    // Whether a request for the URL may go over SPDY now: the callback's
    // answer, NO without one.
    bool shouldUseSpdyForURL(NSURL* URL) const;
    // Forgets the hosts the layer switched SPDY off for on its own.
    void forgetDisabledHosts() EXCLUDES(m_lock);
    unsigned forgetCount() const EXCLUDES(m_lock);

private:
    mutable Lock m_lock;
    Id<SpdyLoadingCallback> m_callback GUARDED_BY(m_lock);
    unsigned m_forgetCount GUARDED_BY(m_lock) { 0 };
};
