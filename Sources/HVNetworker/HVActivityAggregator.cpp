// HVActivityAggregator.cpp
#include <HVNetworker/HVActivityAggregator.h>

#include <HVBase/HVAssert.h>

#include <Foundation/NSMutableString.h>
#include <ObjC/Lock.h>
#include <dispatch/time.h>

OBJC_REGISTER_CLASS(HVActivityAggregator)

HVActivityAggregator::HVActivityAggregator()
    : m_activities(make<NSCountedSet>())
{
}

HVActivityAggregator::~HVActivityAggregator()
{
    setQueue(nullptr);
}

void HVActivityAggregator::beginActivity(NSObject* key)
{
    HVAssertWithConditionText(key, "(aKey)");
    if (!key)
        return;
    Locker locker { m_lock };
    m_activities->addObject(key);
    if (m_activities->count() == 1)
        _updateActivity(true);
}

void HVActivityAggregator::endActivity(NSObject* key)
{
    HVAssertWithConditionText(key, "(aKey)");
    if (!key)
        return;
    Locker locker { m_lock };
    m_activities->removeObject(key);
    if (!m_activities->count())
        _updateActivity(false, m_endHysteresis.load());
}

void HVActivityAggregator::setActive(bool active)
{
    if (active == m_active.load())
        return;
    willChangeValueForKey(NSSTR("active"));
    m_active = active;
    didChangeValueForKey(NSSTR("active"));
}

bool HVActivityAggregator::_isActive() const
{
    Locker locker { m_lock };
    return m_activities->count() > 0;
}

void HVActivityAggregator::_updateActivity(bool active)
{
    if (!m_queue) {
        setActive(active);
        return;
    }
    dispatch_async(m_queue.get(), [self = Ref(this), active] { self->setActive(active); });
}

void HVActivityAggregator::_updateActivity(bool active, double delay)
{
    if (delay == 0) {
        _updateActivity(active);
        return;
    }
    Ref<dispatch_queue_s> queue = m_queue ? m_queue : dispatch_get_main_queue();
    // A key that begins within the delay keeps the state.
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, static_cast<int64_t>(delay * NSEC_PER_SEC)), queue.get(), [self = Ref(this), active] {
        if (self->_isActive() == active)
            self->setActive(active);
    });
}

dispatch_queue_s* HVActivityAggregator::queue() const
{
    Locker locker { m_lock };
    return m_queue.get();
}

void HVActivityAggregator::setQueue(dispatch_queue_s* queue)
{
    Locker locker { m_lock };
    m_queue = queue;
}

Ref<NSString> HVActivityAggregator::debugDescription() const
{
    Locker locker { m_lock };
    Ref<NSMutableString> text = NSMutableString::stringWithFormat("<%s:%p", getClass()->name(), this);
    text->appendFormat(" active:%s", isActive() ? "YES" : "NO");
    if (m_activities->count())
        text->appendFormat(" activities:%@", m_activities.get());
    text->appendString(NSSTR(">"));
    return text;
}
