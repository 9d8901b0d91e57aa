// HVSingleProgressTracker.h: a tracker of one settable value. setProgress
// may come from any thread.
#pragma once

#include <HVFoundation/HVProgressTrackerBase.h>

class HVSingleProgressTracker : public HVProgressTrackerBase {
    OBJC_CLASS(HVSingleProgressTracker, HVProgressTrackerBase)
public:
    // Announces on the main queue.
    HVSingleProgressTracker();
    explicit HVSingleProgressTracker(dispatch_queue_s* listenerQueue);

    // Stores the value, then asks for an announcement.
    void setProgress(double progress);
    double progress() const override;

private:
    Ref<HVProgress> m_singleProgress;
};
