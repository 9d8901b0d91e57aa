// SpdyLoadingLayer.cpp
#include <HVNetworker/SpdyLoadingLayer.h>

#include <Foundation/NSString.h>
#include <Foundation/NSURL.h>

NSString* const kSpdyAllowedKey = NSString::constantString("kSpdyAllowedKey");
NSString* const kSpdyPriorityKey = NSString::constantString("kSpdyPriorityKey");
NSString* const kSpdyConnectTimeoutDelegateKey = NSString::constantString("kSpdyConnectTimeoutDelegateKey");
NSString* const SpdyErrorDomain = NSString::constantString("SpdyErrorDomain");

OBJC_REGISTER_CLASS(SpdyLoadingLayer)

SpdyLoadingLayer* SpdyLoadingLayer::shared()
{
    static SpdyLoadingLayer* const shared = make<SpdyLoadingLayer>().leakRef();
    return shared;
}

void SpdyLoadingLayer::setCallback(const Id<SpdyLoadingCallback>& callback)
{
    Id<SpdyLoadingCallback> previous;
    Locker locker { m_lock };
    previous = std::exchange(m_callback, callback);
}

Id<SpdyLoadingCallback> SpdyLoadingLayer::callback() const
{
    Locker locker { m_lock };
    return m_callback;
}

bool SpdyLoadingLayer::shouldUseSpdyForURL(NSURL* URL) const
{
    Id<SpdyLoadingCallback> callback = this->callback();
    return callback && callback->shouldUseSpdyForURL(URL);
}

void SpdyLoadingLayer::forgetDisabledHosts()
{
    Locker locker { m_lock };
    ++m_forgetCount;
}

unsigned SpdyLoadingLayer::forgetCount() const
{
    Locker locker { m_lock };
    return m_forgetCount;
}
