// HVRequesterStateAnnouncer.cpp
#include <HVNetworker/HVRequesterStateAnnouncer.h>

#include <HVNetworker/HVRequesterState.h>

#include <HVBase/HVAssert.h>

OBJC_REGISTER_CLASS(HVRequesterStateAnnouncer)

HVRequesterStateAnnouncer::HVRequesterStateAnnouncer()
    : m_queue(dispatch_queue_create(getClass()->name(), DISPATCH_QUEUE_SERIAL))
    , m_announcer(make<HVRequesterStateListenerAnnouncer>())
{
    HVAssert(m_announcer, "failed to allocate, HVStateChangeAnnouncer");
}

HVRequesterStateAnnouncer::~HVRequesterStateAnnouncer() = default;

HVRequesterStateAnnouncer* HVRequesterStateAnnouncer::sharedInstance()
{
    static HVRequesterStateAnnouncer* const shared = make<HVRequesterStateAnnouncer>().leakRef();
    return shared;
}

void HVRequesterStateAnnouncer::addListener(const Id<HVRequesterStateListener>& listener)
{
    dispatch_async(m_queue.get(), [announcer = m_announcer, listener] { announcer->addListener(listener); });
}

void HVRequesterStateAnnouncer::removeListener(const Id<HVRequesterStateListener>& listener)
{
    dispatch_async(m_queue.get(), [announcer = m_announcer, listener] { announcer->removeListener(listener); });
}

void HVRequesterStateAnnouncer::processFinalizedState(NSObject* state)
{
    auto* finalized = dyn_cast<HVRequesterState>(state);
    HVAssert(finalized);
    // Listeners take states only.
    if (!finalized)
        return;
    dispatch_async(m_queue.get(), [announcer = m_announcer, state = Ref(finalized)] {
        announcer->announce(&HVRequesterStateListener::stateFinalized, state.get());
    });
}

void HVRequesterStateAnnouncer::flushInternalQueue()
{
    dispatch_sync(m_queue.get(), [] {});
}

void HVRequesterStateAnnouncer::simulateState(HVRequesterState* state)
{
    processFinalizedState(state);
}

Ref<NSString> HVRequesterStateAnnouncer::description() const
{
    return NSString::stringWithFormat("<%@ %@>", NSObject::description().get(), m_announcer->description().get());
}
