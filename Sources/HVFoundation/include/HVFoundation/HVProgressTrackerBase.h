// HVProgressTrackerBase.h: progress trackers that announce changes of their
// value to listeners on a chosen queue.
//
// Changes ask for an announcement from any thread; the announcements run on
// the listener queue, one for any number of requests since the last one,
// with the value of that moment. Listeners are held weakly. A tracker that
// is gone by then announces nothing.
#pragma once

#include <HVFoundation/HVProgress.h>

#include <HVBase/HVAnnouncerBase.h>
#include <dispatch/dispatch.h>

using HVProgressListenerAnnouncer = HVListenerAnnouncer<HVProgressListener>;

class HVProgressTrackerBase : public NSObject, public HVProgressTracking {
    OBJC_CLASS(HVProgressTrackerBase, NSObject, HVProgressTracking)
public:
    explicit HVProgressTrackerBase(dispatch_queue_s* listenerQueue);
    ~HVProgressTrackerBase() override;

    void addListener(const Id<HVProgressListener>& listener) override;
    void removeListener(const Id<HVProgressListener>& listener) override;
    // Any thread.
    void setNeedsProgressUpdateAnnouncement();
    // Tells every listener the current value; on the listener queue.
    void announceProgressUpdate();
    // Subclasses answer their value (the base reports and answers 0).
    double progress() const override;

private:
    dispatch_queue_t m_listenerQueue;
    dispatch_source_t m_source;
    Ref<HVProgressListenerAnnouncer> m_announcer;
};
