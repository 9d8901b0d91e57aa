// HVAggregatedProgressTracker.cpp: listens to its parts and announces the
// aggregate.
#include <HVFoundation/HVAggregatedProgressTracker.h>

OBJC_REGISTER_CLASS(HVAggregatedProgressTracker)

HVAggregatedProgressTracker::HVAggregatedProgressTracker()
    : HVAggregatedProgressTracker(dispatch_get_main_queue().get())
{
}

HVAggregatedProgressTracker::HVAggregatedProgressTracker(dispatch_queue_s* listenerQueue)
    : HVProgressTrackerBase(listenerQueue)
    , m_aggregatedProgress(make<HVAggregatedProgress>())
{
}

void HVAggregatedProgressTracker::addProgressTracker(const Id<HVProgressTracking>& tracker)
{
    addProgressTracker(tracker, 1.0);
}

void HVAggregatedProgressTracker::addProgressTracker(const Id<HVProgressTracking>& tracker, double weight)
{
    m_aggregatedProgress->addProgress(Id<HVProgressProtocol>(tracker.object()), weight);
    tracker->addListener(Id<HVProgressListener>(this));
    setNeedsProgressUpdateAnnouncement();
}

void HVAggregatedProgressTracker::removeProgressTracker(const Id<HVProgressTracking>& tracker)
{
    m_aggregatedProgress->removeProgress(Id<HVProgressProtocol>(tracker.object()));
    if (tracker)
        tracker->removeListener(Id<HVProgressListener>(this));
    setNeedsProgressUpdateAnnouncement();
}

void HVAggregatedProgressTracker::progressTracker(NSObject*, double)
{
    setNeedsProgressUpdateAnnouncement();
}

double HVAggregatedProgressTracker::progress() const
{
    return m_aggregatedProgress->progress();
}
