// HVSingleProgressTracker.cpp: one value, announced on change.
#include <HVFoundation/HVSingleProgressTracker.h>

OBJC_REGISTER_CLASS(HVSingleProgressTracker)

HVSingleProgressTracker::HVSingleProgressTracker()
    : HVSingleProgressTracker(dispatch_get_main_queue().get())
{
}

HVSingleProgressTracker::HVSingleProgressTracker(dispatch_queue_s* listenerQueue)
    : HVProgressTrackerBase(listenerQueue)
    , m_singleProgress(make<HVProgress>())
{
}

void HVSingleProgressTracker::setProgress(double progress)
{
    m_singleProgress->setProgress(progress);
    setNeedsProgressUpdateAnnouncement();
}

double HVSingleProgressTracker::progress() const
{
    return m_singleProgress->progress();
}
