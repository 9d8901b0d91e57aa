// HVRequesterMap.cpp
#include <HVNetworker/HVRequesterMap.h>

#include <HVNetworker/HVNetworkerRequest.h>

#include <Foundation/NSEnumerator.h>
#include <Foundation/NSException.h>
#include <Foundation/NSPointerFunctions.h>

OBJC_REGISTER_CLASS(HVRequesterMap)

namespace {

Ref<NSMapTable> identityTable(NSUInteger capacity)
{
    return make<NSMapTable>(NSPointerFunctionsStrongMemory | NSPointerFunctionsObjectPointerPersonality, NSPointerFunctionsStrongMemory, capacity);
}

} // namespace

HVRequesterMap::HVRequesterMap()
    : m_queue(dispatch_queue_create("com.halvora.networker.requestermap", DISPATCH_QUEUE_SERIAL))
    , m_requesterForRequest(identityTable(10))
    , m_requestForRequester(identityTable(10))
{
}

HVRequesterMap::~HVRequesterMap() = default;

void HVRequesterMap::setRequestForRequester(HVNetworkerRequest* request, NSObject* requester)
{
    if (!request)
        NSException::raise(NSInvalidArgumentException, "attempt to set nil request in requester map");
    if (!requester)
        NSException::raise(NSInvalidArgumentException, "attempt to set nil requester in requester map");
    dispatch_async(m_queue.get(), [self = Ref(this), request = Ref(request), requester = Ref(requester)] {
        Ref<NSObject> oldRequester = self->m_requesterForRequest->objectForKey(request.get());
        Ref<NSObject> oldRequest = self->m_requestForRequester->objectForKey(requester.get());
        if (oldRequester == requester && oldRequest.get() == request.get())
            return;
        if (oldRequester) {
            self->m_requesterForRequest->removeObjectForKey(request.get());
            self->m_requestForRequester->removeObjectForKey(oldRequester.get());
        }
        if (oldRequest) {
            self->m_requesterForRequest->removeObjectForKey(oldRequest.get());
            self->m_requestForRequester->removeObjectForKey(requester.get());
        }
        self->m_requesterForRequest->setObject(requester.get(), request.get());
        self->m_requestForRequester->setObject(request.get(), requester.get());
    });
}

Ref<HVNetworkerRequest> HVRequesterMap::requestForRequester(NSObject* requester) const
{
    Ref<NSObject> request;
    dispatch_sync(m_queue.get(), [&] { request = m_requestForRequester->objectForKey(requester); });
    return dyn_cast<HVNetworkerRequest>(std::move(request));
}

Ref<NSObject> HVRequesterMap::requesterForRequest(HVNetworkerRequest* request) const
{
    Ref<NSObject> requester;
    dispatch_sync(m_queue.get(), [&] { requester = m_requesterForRequest->objectForKey(request); });
    return requester;
}

void HVRequesterMap::removeRequest(HVNetworkerRequest* request)
{
    dispatch_async(m_queue.get(), [self = Ref(this), request = Ref(request)] {
        Ref<NSObject> requester = self->m_requesterForRequest->objectForKey(request.get());
        self->m_requesterForRequest->removeObjectForKey(request.get());
        if (requester)
            self->m_requestForRequester->removeObjectForKey(requester.get());
    });
}

void HVRequesterMap::removeRequester(NSObject* requester)
{
    dispatch_async(m_queue.get(), [self = Ref(this), requester = Ref(requester)] {
        Ref<NSObject> request = self->m_requestForRequester->objectForKey(requester.get());
        self->m_requestForRequester->removeObjectForKey(requester.get());
        if (request)
            self->m_requesterForRequest->removeObjectForKey(request.get());
    });
}

NSUInteger HVRequesterMap::count() const
{
    NSUInteger count = 0;
    dispatch_sync(m_queue.get(), [&] { count = m_requesterForRequest->count(); });
    return count;
}

Ref<NSMapTable> HVRequesterMap::removeAndReturnAllRequests()
{
    Ref<NSMapTable> all;
    dispatch_sync(m_queue.get(), [&] {
        if (!m_requesterForRequest->count())
            return;
        all = identityTable(m_requesterForRequest->count());
        Ref<NSEnumerator> keys = m_requesterForRequest->keyEnumerator();
        while (Ref<NSObject> request = keys->nextObject())
            all->setObject(m_requesterForRequest->objectForKey(request.get()).get(), request.get());
        m_requesterForRequest->removeAllObjects();
        m_requestForRequester->removeAllObjects();
    });
    return all;
}
