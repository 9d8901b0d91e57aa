// HVNetworkerSlots.h: how many networker requests may run at once. A
// request that may use SPDY always gets a slot and never counts; one
// preempting request may run beyond the limit; prefetch requests may use
// only the prefetch share of the limit; every other request has the rest
// reserved and may also use what prefetching leaves free.
//
// All state lives on the serial queue "com.halvora.networker.slots".
// Check-out and the readers wait for it, check-in and the setters do not;
// nothing on that queue calls out, so callers may wait on it.
#pragma once

#include <HVBase/HVTestable.h>

#include <Foundation/NSString.h>
#include <ObjC/Weak.h>
#include <dispatch/queue.h>

#include <vector>

class HVNetworkerRequest;
class NSArray;

class HVNetworkerSlots : public NSObject, public HVTestable {
    OBJC_CLASS(HVNetworkerSlots, NSObject, HVTestable)
public:
    // initWithPrefetchFactor:concurrency: — the factor as given.
    HVNetworkerSlots(float prefetchFactor, uint32_t concurrency);
    ~HVNetworkerSlots() override;

    // Whether the request may start now; a granted request holds its slot
    // until checked in.
    bool checkoutSlotForRequest(HVNetworkerRequest* request);
    // Frees the request's slot (a non-fatal assertion when it holds none).
    void checkinSlotForRequest(HVNetworkerRequest* request);
    bool hasAvailableSlots() const;

    uint32_t concurrency() const;
    void setConcurrency(uint32_t concurrency);
    float prefetchFactor() const;
    // Kept within 0 to 1.
    void setPrefetchFactor(float factor);
    int32_t preemptiveSlots() const;
    int32_t prefetchSlots() const;
    int32_t nonPrefetchSlots() const;
    // The counts of prefetch, non-prefetch and preempting requests holding
    // a slot.
    Ref<NSArray> _stateOfUsedSlots() const;

    // "<HVNetworkerSlots:0x... prefetchFactor:%f concurrency:%d free
    // slots:(%d, %d, %d) used slots:(%d, %d, %d)>"
    Ref<NSString> description() const override;

private:
    using Table = std::vector<Weak<HVNetworkerRequest>>;
    // On the queue.
    void _updateState();
    template<class T>
    T readOnQueue(T HVNetworkerSlots::*field) const;

    Ref<dispatch_queue_s> m_queue;
    uint32_t m_concurrency;
    float m_prefetchFactor;
    int32_t m_preemptiveSlots { 0 };
    int32_t m_prefetchSlots { 0 };
    int32_t m_nonPrefetchSlots { 0 };
    // Readers drop released members as they count.
    mutable Table m_prefetchTable;
    mutable Table m_nonPrefetchTable;
    mutable Table m_preemptingTable;
    Table m_SPDYTable;
};
