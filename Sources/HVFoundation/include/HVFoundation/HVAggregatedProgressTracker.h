// HVAggregatedProgressTracker.h: a tracker whose value is the weighted
// average of other trackers; a change in any of them leads to one
// announcement of the average.
#pragma once

#include <HVFoundation/HVAggregatedProgress.h>
#include <HVFoundation/HVProgressTrackerBase.h>

class HVAggregatedProgressTracker : public HVProgressTrackerBase, public HVProgressListener {
    OBJC_CLASS(HVAggregatedProgressTracker, HVProgressTrackerBase, HVProgressListener)
public:
    // Announces on the main queue.
    HVAggregatedProgressTracker();
    explicit HVAggregatedProgressTracker(dispatch_queue_s* listenerQueue);

    // Weight 1.0.
    void addProgressTracker(const Id<HVProgressTracking>& tracker);
    void addProgressTracker(const Id<HVProgressTracking>& tracker, double weight);
    void removeProgressTracker(const Id<HVProgressTracking>& tracker);

    void progressTracker(NSObject* tracker, double progress) override;
    double progress() const override;

private:
    Ref<HVAggregatedProgress> m_aggregatedProgress;
};
