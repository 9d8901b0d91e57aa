// HVTelephonyCache.h: the mobile carrier and the radio access technology,
// read from the telephony service on a thread of the cache's own and kept.
//
// Readers go through a serial queue that opens once the thread has stored
// the first values, so the first read waits for them. start once; stop
// before the cache goes away (the shared cache is never stopped).
#pragma once

#include <HVBase/HVCarrier.h>

#include <CoreFoundation/CFRunLoop.h>
#include <Foundation/NSNotificationCenter.h>
#include <Foundation/NSThread.h>
#include <ObjC/Lock.h>
#include <dispatch/queue.h>

#include <functional>

class CTCarrier;
class CTTelephonyNetworkInfo;

// Posted on the cache's centre, without sender, after each change of the
// radio technology.
extern NSString* const kRadioTechnologyChangedNotification; // "kRadioTechnologyChangedNotification"

class HVTelephonyCache : public NSObject {
    OBJC_CLASS(HVTelephonyCache, NSObject)
public:
    using CreateTelephonyNetworkInfoBlock = std::function<Ref<CTTelephonyNetworkInfo>()>;

    // init: a new platform telephony object and the default centre.
    HVTelephonyCache();
    // initWithCreateTelephonyNetworkInfoBlock:andNotificationCenter:
    HVTelephonyCache(CreateTelephonyNetworkInfoBlock createBlock, NSNotificationCenter* notificationCenter);
    ~HVTelephonyCache() override;

    void start();
    void stop();

    // Wait for the first values.
    Ref<HVCarrier> cachedCarrier_DEPRECATED();
    Ref<NSString> cachedRadioTechnology();
    // The block gets the carrier asynchronously on the queue.
    void getCachedCarrier(std::function<void(HVCarrier*)> block, dispatch_queue_s* queue);

    NSNotificationCenter* notificationCenter() const { return m_notificationCenter.get(); }
    Ref<HVCarrier> carrier() const EXCLUDES(m_propertiesLock);
    Ref<NSString> radioTechnology() const EXCLUDES(m_propertiesLock);
    NSObject* radioTechnologyObserver() const EXCLUDES(m_propertiesLock);

    // _updateHVCarrier:
    void updateHVCarrier(CTCarrier* carrier);

private:
    void telephonyCacheThreadMain();
    void setCarrier(Ref<HVCarrier> carrier) EXCLUDES(m_propertiesLock);
    void setRadioTechnology(NSString* radioTechnology) EXCLUDES(m_propertiesLock);

    CreateTelephonyNetworkInfoBlock m_createTelephonyNetworkInfoBlock;
    Ref<NSNotificationCenter> m_notificationCenter;
    dispatch_queue_t m_telephonySerialQueue;
    Ref<NSThread> m_coreTelephonyThread;
    Ref<CFRunLoopSource> m_threadStopSignal;
    bool m_supportIOS7 { false };

    mutable Lock m_propertiesLock;
    Ref<HVCarrier> m_carrier GUARDED_BY(m_propertiesLock);
    Ref<NSString> m_radioTechnology GUARDED_BY(m_propertiesLock);
    // The centre keeps the token; cleared by stop.
    NSObject* m_radioTechnologyObserver GUARDED_BY(m_propertiesLock) { nullptr };
};

// The process-wide cache, made and started on first use.
HVTelephonyCache* HVSharedTelephonyCache();

class HVRadioTechnologyFetcher : public NSObject {
    OBJC_CLASS(HVRadioTechnologyFetcher, NSObject)
public:
    HVRadioTechnologyFetcher()
        : HVRadioTechnologyFetcher(HVSharedTelephonyCache())
    {
    }
    explicit HVRadioTechnologyFetcher(HVTelephonyCache* cache)
        : m_radioTechnologyCache(cache)
    {
    }

    // Off the main thread (asserted).
    Ref<NSString> radioTechnology() const;

private:
    Ref<HVTelephonyCache> m_radioTechnologyCache;
};
