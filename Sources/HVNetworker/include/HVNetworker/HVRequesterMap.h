// HVRequesterMap.h: the two-way index between the networker requests in
// flight and the requesters carrying them; each request and each requester
// occurs at most once. Changes are asynchronous on the serial queue
// "com.halvora.networker.requestermap", reads wait for it (and must not be
// made from it), so a read sees every change made before it.
#pragma once

#include <HVBase/HVTestable.h>

#include <Foundation/NSMapTable.h>
#include <dispatch/queue.h>

class HVNetworkerRequest;

class HVRequesterMap : public NSObject, public HVTestable {
    OBJC_CLASS(HVRequesterMap, NSObject, HVTestable)
public:
    HVRequesterMap();
    ~HVRequesterMap() override;

    // setRequest:forRequester: — NSInvalidArgumentException for a nil
    // argument; a request or requester mapped before loses its old pair.
    void setRequestForRequester(HVNetworkerRequest* request, NSObject* requester);
    Ref<HVNetworkerRequest> requestForRequester(NSObject* requester) const;
    Ref<NSObject> requesterForRequest(HVNetworkerRequest* request) const;
    void removeRequest(HVNetworkerRequest* request);
    void removeRequester(NSObject* requester);
    NSUInteger count() const;
    // Every request with its requester, taken out; nil when empty.
    Ref<NSMapTable> removeAndReturnAllRequests();

private:
    const Ref<dispatch_queue_s> m_queue;
    // Keys compared by identity; on the queue only.
    const Ref<NSMapTable> m_requesterForRequest;
    const Ref<NSMapTable> m_requestForRequester;
};
