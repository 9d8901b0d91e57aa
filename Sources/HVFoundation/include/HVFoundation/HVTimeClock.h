// HVTimeClock.h: tells a delegate when the displayed time of day changes.
//
// Ticks once per minute on the minute boundary, on the main queue. A change
// of the system clock realigns it to the minute; a change of the date
// formats ("HVDateStringFormatterChangedNotification") tells the delegate at
// once. Made and used on the main thread.
#pragma once

#include <ObjC/Id.h>
#include <ObjC/NSObject.h>

class NSString;

class HVTimeClock;
class HVTimerDispatchSource;

class HVTimeClockDelegate {
    OBJC_PROTOCOL(HVTimeClockDelegate)
public:
    virtual ~HVTimeClockDelegate() = default;
    virtual void timeClockDidUpdate(HVTimeClock* clock) = 0;
};

class HVTimeClock : public NSObject {
    OBJC_CLASS(HVTimeClock, NSObject)
public:
    // init: observes the notifications and starts.
    HVTimeClock();
    ~HVTimeClock() override;

    // Not retained.
    Id<HVTimeClockDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const Id<HVTimeClockDelegate>& delegate) { m_delegate = delegate; }

    // The current time of day as the shared date string formatter writes it.
    static Ref<NSString> timeString();

private:
    void start();
    void tick();

    Ref<HVTimerDispatchSource> m_timeTimer;
    WeakId<HVTimeClockDelegate> m_delegate;
    Ref<NSObject> m_dateFormatObservation;
    Ref<NSObject> m_systemClockObservation;
};
