// HVRequesterStateAnnouncer.h: tells listeners about every finalized
// transfer state (finished or failed, never cancelled), one at a time and
// in the order the requesters finalized them, on its serial queue
// "HVRequesterStateAnnouncer". Listeners are held weakly.
#pragma once

#include <HVBase/HVAnnouncerBase.h>

#include <dispatch/queue.h>

class HVRequesterState;

class HVRequesterStateListener {
    OBJC_PROTOCOL(HVRequesterStateListener, NSObjectProtocol)
public:
    virtual ~HVRequesterStateListener() = default;
    virtual void stateFinalized(HVRequesterState* state) = 0;
};

using HVRequesterStateListenerAnnouncer = HVListenerAnnouncer<HVRequesterStateListener>;

class HVRequesterStateAnnouncer : public NSObject {
    OBJC_CLASS(HVRequesterStateAnnouncer, NSObject)
public:
    HVRequesterStateAnnouncer();
    ~HVRequesterStateAnnouncer() override;
    static HVRequesterStateAnnouncer* sharedInstance();

    // Both take effect on the queue, in order with the announcements.
    void addListener(const Id<HVRequesterStateListener>& listener);
    void removeListener(const Id<HVRequesterStateListener>& listener);
    // Announces the state on the queue; returns at once.
    void processFinalizedState(NSObject* state);
    // Test hooks: waits for the queue; announces a state.
    void flushInternalQueue();
    void simulateState(HVRequesterState* state);

    // "<%@ %@>" of the inherited description and the listener announcer.
    Ref<NSString> description() const override;

private:
    const Ref<dispatch_queue_s> m_queue;
    const Ref<HVRequesterStateListenerAnnouncer> m_announcer;
};
