// HVProgressTrackerBase.cpp: coalesced announcements through an or-data
// dispatch source.
#include <HVFoundation/HVProgressTrackerBase.h>

#include <HVBase/HVAssert.h>

OBJC_REGISTER_CLASS(HVProgressTrackerBase)

HVProgressTrackerBase::HVProgressTrackerBase(dispatch_queue_s* listenerQueue)
    : m_listenerQueue(listenerQueue)
    , m_source(dispatch_source_create(DISPATCH_SOURCE_TYPE_DATA_OR, 0, 0, listenerQueue))
    , m_announcer(make<HVProgressListenerAnnouncer>())
{
    dispatch_source_set_event_handler(m_source.get(), [weakSelf = Weak<HVProgressTrackerBase>(this)] {
        if (Ref<HVProgressTrackerBase> self = weakSelf.lock())
            self->announceProgressUpdate();
    });
    dispatch_resume(m_source.get());
}

HVProgressTrackerBase::~HVProgressTrackerBase()
{
    dispatch_source_cancel(m_source.get());
}

void HVProgressTrackerBase::addListener(const Id<HVProgressListener>& listener)
{
    m_announcer->addListener(listener);
}

void HVProgressTrackerBase::removeListener(const Id<HVProgressListener>& listener)
{
    m_announcer->removeListener(listener);
}

void HVProgressTrackerBase::setNeedsProgressUpdateAnnouncement()
{
    dispatch_source_merge_data(m_source.get(), 1);
}

void HVProgressTrackerBase::announceProgressUpdate()
{
    m_announcer->announce(&HVProgressListener::progressTracker, this, progress());
}

double HVProgressTrackerBase::progress() const
{
    HVFailAssert("Subclass needs to override this");
    return 0;
}
