// HVRequesterConnectionDelegate.h: hands URL-connection messages on to a
// delegate it holds strongly; authentication messages are not forwarded.
// (The requester is its own connection delegate and does not use it.)
#pragma once

#include <Foundation/NSURLConnection.h>
#include <ObjC/Id.h>

class HVRequesterConnectionDelegate : public NSObject, public NSURLConnectionDataDelegate {
    OBJC_CLASS(HVRequesterConnectionDelegate, NSObject, NSURLConnectionDataDelegate)
public:
    // initWithDelegate:
    explicit HVRequesterConnectionDelegate(const Id<NSURLConnectionDataDelegate>& delegate) : m_forwardee(delegate) { }

    const Id<NSURLConnectionDataDelegate>& delegate() const { return m_forwardee; }

    void connectionDidSendBodyData(NSURLConnection* connection, NSInteger bytesWritten, NSInteger totalBytesWritten, NSInteger totalBytesExpectedToWrite) override;
    Ref<NSCachedURLResponse> connectionWillCacheResponse(NSURLConnection* connection, NSCachedURLResponse* cachedResponse) override;
    void connectionDidReceiveResponse(NSURLConnection* connection, NSURLResponse* response) override;
    void connectionDidReceiveData(NSURLConnection* connection, NSData* data) override;
    void connectionDidFailWithError(NSURLConnection* connection, NSError* error) override;
    void connectionDidFinishLoading(NSURLConnection* connection) override;

private:
    // Held strongly: the connection holds only this object.
    const Id<NSURLConnectionDataDelegate> m_forwardee;
};
