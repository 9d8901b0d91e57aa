// HVAnalytics.h: the analytics logger of the process.
//
// Events are named, belong to a module and carry extra values; each is
// stamped with the media clock when it is logged. The logger keeps the
// recorded events as event records ("name", "time", "module", "extra")
// until the analytics context batches them. It serves the soft-error logger
// as its reporter. May be used from any thread.
#pragma once

#include <HVBase/HVSoftErrorLogger.h>

#include <ObjC/Lock.h>

class NSArray;
class NSDictionary;
class NSMutableArray;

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

private:
    mutable Lock m_lock;
    Ref<NSMutableArray> m_pendingEvents GUARDED_BY(m_lock);
};
