// HVSpdyCallbackHandler.h: the SPDY layer's answer to whether a URL may
// travel over SPDY: only HTTPS URLs of the network's API and graph hosts and
// of its CDN, and never a host and port on which SPDY has failed. Those
// failures are forgotten when the application comes back after more than
// 30 minutes in the background. Thread-safe.
#pragma once

#include <HVNetworker/SpdyLoadingLayer.h>

#include <HVBase/Mutex.h>

#include <Foundation/NSDictionary.h>

class HVSpdyCallbackHandler : public NSObject, public SpdyLoadingCallback {
    OBJC_CLASS(HVSpdyCallbackHandler, NSObject, SpdyLoadingCallback)
public:
    HVSpdyCallbackHandler();
    ~HVSpdyCallbackHandler() override;

    // SpdyLoadingCallback. A host that is an address the DNS cache put into
    // the URL counts by the names cached for it.
    bool shouldUseSpdyForURL(NSURL* URL) override;

    // Refuses SPDY for the URL's port, or ports 80 and 443 without one.
    void disableSPDYForUrl(NSURL* URL) EXCLUDES(m_spdyLock);
    void onAppDidEnterBackground() EXCLUDES(m_spdyLock);
    // After more than 1800 seconds in the background: forgets every
    // refusal, here and in the SPDY layer.
    void onAppWillEnterForeground() EXCLUDES(m_spdyLock);

    // HTTPS, and the host and port not refused.
    bool _canUseSPDYWithUrl(NSURL* URL) EXCLUDES(m_spdyLock);
    // Under the network's domain with "api" or "graph" in the first label,
    // or under the CDN domain.
    static bool _isWhitelistedSpdyHost(NSString* host);

private:
    RecursiveMutex m_spdyLock;
    const Ref<NSMutableDictionary> m_disabledSPDYHosts GUARDED_BY(m_spdyLock);
    double m_timeAppWasBackgrounded GUARDED_BY(m_spdyLock);
};
