// HVQueueDispatcher.cpp: asynchronous delivery of listener messages.
#include <HVFoundation/HVQueueDispatcher.h>

#include <HVBase/HVQueuePerformer.h>
#include <HVBase/HVTrace.h>
#include <HVBase/HVTracer.h>

#include <Foundation/NSObjCRuntime.h>
#include <Foundation/NSString.h>

OBJC_REGISTER_CLASS(HVQueueDispatcher)

HVQueueDispatcher::HVQueueDispatcher(NSObject* listener, const Protocol* protocol, dispatch_queue_s* queue, NSUInteger listenerMemorySemantic)
    : HVQueueDispatcher(listener, protocol, Id<HVPerforming>(HVQueuePerformer::queuePerformerWithQueue(queue)), listenerMemorySemantic)
{
}

HVQueueDispatcher::HVQueueDispatcher(NSObject* listener, const Protocol* protocol, const Id<HVPerforming>& performer, NSUInteger listenerMemorySemantic)
    : m_protocol(protocol)
    , m_performer(performer)
{
    if (listenerMemorySemantic == HVQueueDispatcherListenerMemorySemanticStrong)
        m_listener = listener;
    else
        m_weakListener = listener;
}

Ref<NSObject> HVQueueDispatcher::listener() const
{
    return m_listener ? m_listener : m_weakListener.lock();
}

void HVQueueDispatcher::forwardInvocation(const char* selectorName, std::function<void(NSObject* listener)> invocation)
{
    if (!m_performer)
        return;
    Ref<HVQueueDispatcher> self(this);
    m_performer->performBlock([self, selectorName, invocation = std::move(invocation)] {
        HVThreadTraceBegin();
        Ref<NSObject> listener = self->listener();
        {
            Ref<HVTracer> tracer;
            if (HVTracingEnabled())
                tracer = make<HVTracer>(NSString::stringWithUTF8String(selectorName).get());
            if (listener)
                invocation(listener.get());
        }
        HVThreadTraceEnd(NSString::stringWithFormat("[dispatched]%@", listener ? NSStringFromClass(listener->getClass()) : nullptr).get());
    });
}

Ref<NSString> HVQueueDispatcher::description() const
{
    return NSString::stringWithFormat("%@ - listener: %@, performer: %@", NSObject::description(), listener(), m_performer.object());
}
