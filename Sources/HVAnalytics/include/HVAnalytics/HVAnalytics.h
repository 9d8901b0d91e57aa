// HVAnalytics.h: the analytics logger of the process.
//
// Events are named, belong to a module and carry extra values; each is
// stamped with the media clock when it is logged. The logger keeps the
// recorded events as event records ("name", "time", "module", "extra")
// until the analytics context batches them. It serves the soft-error logger
// as its reporter. Counters and network-request records are kept on the
// analytics queue. May be used from any thread.
#pragma once

#include <HVBase/HVSoftErrorLogger.h>

#include <ObjC/Lock.h>
#include <dispatch/queue.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

class NSArray;
class NSDictionary;
class NSMutableArray;
class NSURL;

// The analytics names the networker logs.
extern NSString* const HVAnalyticsEventDataRequestNetwork; // "data_request_network"
extern NSString* const HVAnalyticsModuleNetworker; // "networker"
extern NSString* const HVAnalyticsModuleApp; // "app"

class HVAnalytics : public NSObject, public HVSoftErrorReporter {
    OBJC_CLASS(HVAnalytics, NSObject, HVSoftErrorReporter)
public:
    HVAnalytics();
    ~HVAnalytics() override;

    // The shared logger, made once.
    static HVAnalytics* sharedAnalytics();

    // A batched event stamped now, with a mutable copy of the extra values.
    void logEvent(NSString* eventName, NSString* module, NSDictionary* extra) override;
    // A batched event with the given media-clock time and the extra as is.
    void logEvent(NSString* eventName, NSString* module, NSDictionary* extra, double timestamp) EXCLUDES(m_lock);

    // Seconds of the media clock (CACurrentMediaTime).
    double currentTimestamp() const;
    // The events recorded and not yet batched, oldest first.
    Ref<NSArray> pendingEvents() const EXCLUDES(m_lock);

    // logCounterEvent: adds 1 to the named counter, later, on the analytics
    // queue, while analytics is enabled.
    void logCounterEvent(NSString* eventName);
    // logSampledEvent_DEPRECATED:module:extraBlock: — when this
    // installation is sampled, calls the block at once on this thread and
    // logs the event with a mutable copy of its dictionary; otherwise only
    // counts the event as a counter event of the same name.
    void logSampledEvent_DEPRECATED(NSString* eventName, NSString* module, const std::function<Ref<NSDictionary>()>& extraBlock);

    // One network transfer, as the requesters report it (times in seconds
    // of the media clock).
    struct NetworkRequestRecord {
        Ref<NSURL> URL;
        double queueAddTime, requestBeginTime, requestEndTime, responseBeginTime, responseEndTime;
        int64_t bytesUp, bytesDown;
        bool success;
    };
    // logNetworkRequestWithURL:queueAddTime:requestBeginTime:requestEndTime:
    // responseBeginTime:responseEndTime:bytesUp:bytesDown:success: —
    // nothing for a nil URL; non-fatal assertions on times out of order or
    // negative byte counts; recorded later on the analytics queue.
    void logNetworkRequestWithURL(NSURL* URL, double queueAddTime, double requestBeginTime, double requestEndTime, double responseBeginTime,
        double responseEndTime, int64_t bytesUp, int64_t bytesDown, bool success);

    // Whether events are logged at all (counters); on at start.
    bool isEnabled() const EXCLUDES(m_lock);
    void setEnabled(bool enabled) EXCLUDES(m_lock);
    // Whether this installation is sampled for sampled events; on at start.
    bool isSampled() const EXCLUDES(m_lock);
    void setSampled(bool sampled) EXCLUDES(m_lock);

    // What the queue has recorded so far (waits for it): a counter's value,
    // and the network requests in the order they were logged.
    int64_t counterValue(NSString* eventName) EXCLUDES(m_lock);
    std::vector<NetworkRequestRecord> networkRequests() EXCLUDES(m_lock);
    // Forgets the counters and network requests (tests).
    void resetRecords() EXCLUDES(m_lock);

private:
    mutable Lock m_lock;
    Ref<NSMutableArray> m_pendingEvents GUARDED_BY(m_lock);
    bool m_enabled GUARDED_BY(m_lock) { true };
    bool m_sampled GUARDED_BY(m_lock) { true };
    std::map<std::string, int64_t> m_counters GUARDED_BY(m_lock);
    std::vector<NetworkRequestRecord> m_networkRequests GUARDED_BY(m_lock);
    const Ref<dispatch_queue_s> m_queue;
};
