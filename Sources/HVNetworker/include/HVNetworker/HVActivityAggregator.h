// HVActivityAggregator.h: activities counted by key from any thread, and
// one observable state "active": on as soon as a key begins, off only when
// the last key ended and none began within the end hysteresis. A key begun
// twice must end twice. The state is published on the queue when one is
// set (else at once, on the caller's thread).
#pragma once

#include <HVBase/Mutex.h>

#include <Foundation/NSCountedSet.h>
#include <dispatch/queue.h>

#include <atomic>

class HVActivityAggregator : public NSObject {
    OBJC_CLASS(HVActivityAggregator, NSObject)
public:
    HVActivityAggregator();
    ~HVActivityAggregator() override;

    // A nil key is ignored (with a non-fatal assertion).
    void beginActivity(NSObject* key) EXCLUDES(m_lock);
    void endActivity(NSObject* key) EXCLUDES(m_lock);

    // The published state (observable as "active").
    bool isActive() const { return m_active.load(); }
    // Announces "active" only on a real change.
    void setActive(bool active);
    // The live state: whether any key is held.
    bool _isActive() const EXCLUDES(m_lock);

    dispatch_queue_s* queue() const;
    void setQueue(dispatch_queue_s* queue);
    double endHysteresis() const { return m_endHysteresis.load(); }
    void setEndHysteresis(double seconds) { m_endHysteresis = seconds; }

    // "<Class:0x... active:YES activities:...>"
    Ref<NSString> debugDescription() const override EXCLUDES(m_lock);

private:
    void _updateActivity(bool active) REQUIRES(m_lock);
    void _updateActivity(bool active, double delay) REQUIRES(m_lock);

    mutable RecursiveMutex m_lock;
    const Ref<NSCountedSet> m_activities GUARDED_BY(m_lock);
    std::atomic<double> m_endHysteresis { 0 };
    std::atomic<bool> m_active { false };
    Ref<dispatch_queue_s> m_queue GUARDED_BY(m_lock);
};
