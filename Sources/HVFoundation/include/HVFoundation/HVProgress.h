// HVProgress.h: a progress value and the protocols of progress reporting.
//
// The value is 0 to 1 by convention, not validated. HVProgress stores it
// atomically, so it may be set and read from any thread.
#pragma once

#include <ObjC/Id.h>
#include <ObjC/NSObject.h>

#include <atomic>

// The HVProgress protocol (the class of the same name adopts it).
class HVProgressProtocol {
    OBJC_PROTOCOL_NAMED(HVProgressProtocol, "HVProgress")
public:
    virtual ~HVProgressProtocol() = default;
    virtual double progress() const = 0;
};

class HVProgressListener {
    OBJC_PROTOCOL(HVProgressListener)
public:
    virtual ~HVProgressListener() = default;
    // progressTracker:didUpdateProgress:
    virtual void progressTracker(NSObject* tracker, double progress) = 0;
};

class HVProgressTracking : public HVProgressProtocol {
    OBJC_PROTOCOL(HVProgressTracking, HVProgressProtocol)
public:
    virtual void addListener(const Id<HVProgressListener>& listener) = 0;
    virtual void removeListener(const Id<HVProgressListener>& listener) = 0;
};

class HVProgress : public NSObject, public HVProgressProtocol {
    OBJC_CLASS(HVProgress, NSObject, HVProgressProtocol)
public:
    HVProgress() = default;
    double progress() const override { return m_progress.load(std::memory_order_seq_cst); }
    void setProgress(double progress) { m_progress.store(progress, std::memory_order_seq_cst); }

private:
    std::atomic<double> m_progress { 0 };
};
