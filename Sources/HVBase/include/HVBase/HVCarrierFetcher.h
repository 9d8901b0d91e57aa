// HVCarrierFetcher.h: the mobile carrier, from the telephony cache.
#pragma once

#include <HVBase/HVTelephonyCache.h>

class HVCarrierFetcher : public NSObject {
    OBJC_CLASS(HVCarrierFetcher, NSObject)
public:
    // With the process-wide cache.
    HVCarrierFetcher()
        : HVCarrierFetcher(HVSharedTelephonyCache())
    {
    }
    explicit HVCarrierFetcher(HVTelephonyCache* telephonyCache)
        : m_carrierCache(telephonyCache)
    {
    }

    // Waits on the cache's queue.
    Ref<HVCarrier> carrier_DEPRECATED() const { return m_carrierCache->cachedCarrier_DEPRECATED(); }
    // The block gets the carrier (or nil) asynchronously on the queue.
    void fetchCarrierInfo(std::function<void(HVCarrier*)> block, dispatch_queue_s* queue) const { m_carrierCache->getCachedCarrier(std::move(block), queue); }

private:
    Ref<HVTelephonyCache> m_carrierCache;
};
