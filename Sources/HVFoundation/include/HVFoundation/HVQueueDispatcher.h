// HVQueueDispatcher.h: stands in for a listener of a protocol and delivers
// every message of that protocol to the listener asynchronously, through a
// performer, on the listener's chosen queue.
//
// A protocol's dispatcher is a subclass that adopts the protocol and whose
// methods (void ones only) hand the call to forwardInvocation (where the
// protocol declares its optional methods, respondsToSelector answers YES
// exactly for those the dispatcher overrides):
//
//   void threadDidChange(HVThread* thread) override
//   {
//       forward<HVThreadListener>("threadDidChange:", [thread = Ref(thread)](HVThreadListener& l) { l.threadDidChange(thread); });
//   }
//
// The caller never waits and gets no result. Messages reach the listener in
// the order they were sent when the performer's queue is serial. A weakly
// held listener that has gone receives nothing. Any thread.
#pragma once

#include <HVBase/HVPerforming.h>

#include <ObjC/Id.h>
#include <ObjC/NSObject.h>
#include <ObjC/Weak.h>
#include <dispatch/dispatch.h>

#include <functional>

// The listener memory semantic: held strongly; any other value is weak.
inline constexpr NSUInteger HVQueueDispatcherListenerMemorySemanticStrong = 1;

class HVQueueDispatcher : public NSObject {
    OBJC_CLASS(HVQueueDispatcher, NSObject)
public:
    // With a queue performer for the queue.
    HVQueueDispatcher(NSObject* listener, const Protocol* protocol, dispatch_queue_s* queue, NSUInteger listenerMemorySemantic);
    HVQueueDispatcher(NSObject* listener, const Protocol* protocol, const Id<HVPerforming>& performer, NSUInteger listenerMemorySemantic);

    const Protocol* protocol() const { return m_protocol; }
    // The listener, or nil once a weakly held one has gone.
    Ref<NSObject> listener() const;

    // Hands `invocation` to the performer; on its queue the invocation is
    // called with the listener (not at all when it has gone), inside a
    // thread trace labelled "[dispatched]<listener class>" and, with tracing
    // on, a tracer named after the selector.
    void forwardInvocation(const char* selectorName, std::function<void(NSObject* listener)> invocation);

    template <class P>
    void forward(const char* selectorName, std::function<void(P& listener)> call)
    {
        forwardInvocation(selectorName, [call = std::move(call)](NSObject* listener) {
            if (auto* target = dyn_cast<P>(listener))
                call(*target);
        });
    }

    // "<proxy> - listener: <listener>, performer: <performer>"
    Ref<NSString> description() const override;

private:
    Ref<NSObject> m_listener;
    Weak<NSObject> m_weakListener;
    const Protocol* m_protocol;
    Id<HVPerforming> m_performer;
};
