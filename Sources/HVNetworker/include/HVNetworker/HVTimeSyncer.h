// HVTimeSyncer.h: the estimated offset between the server's clock and the
// device's, from the servers' Date headers: at most one value is taken per
// 10 seconds, each measured at its receipt. Calls from any thread; its
// state changes on its queue "com.halvora.TimeSyncer".
#pragma once

#include <HVBase/HVTestable.h>

#include <Foundation/NSString.h>
#include <dispatch/queue.h>

#include <atomic>

class NSDate;
class NSDateFormatter;

class HVTimeSyncer : public NSObject, public HVTestable {
    OBJC_CLASS(HVTimeSyncer, NSObject, HVTestable)
public:
    HVTimeSyncer();
    ~HVTimeSyncer() override;

    static HVTimeSyncer* sharedTimeSyncer();

    // didReceiveHalvoraDateString: — the receipt time is now; the value is
    // taken later on the queue. Nil is ignored.
    void didReceiveHalvoraDateString(NSString* dateString);
    // Nil until a value was taken; else now plus the delta.
    Ref<NSDate> estimatedCurrentServerTime() const;
    // Server time minus device time at receipt, in seconds.
    double serverTimeDelta() const { return m_serverTimeDelta.load(); }
    void setServerTimeDelta(double delta) { m_serverTimeDelta = delta; }

    // Waits for the queue (tests).
    void flush();

private:
    void _processDateString(NSString* dateString, NSDate* receiptTime);

    const Ref<dispatch_queue_s> m_queue;
    Ref<NSDateFormatter> m_dateStringFormatter; // queue only
    double m_lastServerTimeSyncUnixTime { 0 }; // queue only
    std::atomic<bool> m_hasTimeEstimate { false };
    std::atomic<double> m_serverTimeDelta { 0 };
};
