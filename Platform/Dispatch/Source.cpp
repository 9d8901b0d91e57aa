// Source.cpp: data and timer sources.
#include <dispatch/source.h>

#include "DispatchInternal.h"

#include <memory>

namespace dispatch_detail {

class Source : public dispatch_source_s {
public:
    Source(dispatch_source_type_t type, Queue* target)
        : m_type(type)
        , m_target(target)
    {
    }

    void setTarget(Queue* target) EXCLUDES(m_lock)
    {
        Locker locker { m_lock };
        m_target = target ? target : globalQueue(DISPATCH_QUEUE_PRIORITY_DEFAULT);
    }

    void setEventHandler(dispatch_block_t&& handler) EXCLUDES(m_lock)
    {
        Locker locker { m_lock };
        if (m_isCancelled)
            return;
        m_eventHandler = handler ? std::make_shared<dispatch_block_t>(std::move(handler)) : nullptr;
    }

    void setCancelHandler(dispatch_block_t&& handler) EXCLUDES(m_lock)
    {
        Locker locker { m_lock };
        if (m_isCancelled)
            return;
        m_cancelHandler = handler ? std::make_shared<dispatch_block_t>(std::move(handler)) : nullptr;
    }

    void merge(unsigned long value) EXCLUDES(m_lock)
    {
        Locker locker { m_lock };
        if (m_isCancelled || value == 0)
            return;
        if (m_type == DISPATCH_SOURCE_TYPE_DATA_OR)
            m_pendingData |= value;
        else
            m_pendingData += value;
        scheduleIfNeeded();
    }

    void suspend() EXCLUDES(m_lock)
    {
        Locker locker { m_lock };
        ++m_suspendCount;
    }

    void resume() EXCLUDES(m_lock)
    {
        Locker locker { m_lock };
        if (m_suspendCount == 0)
            crash("over-resume of a source");
        if (--m_suspendCount > 0)
            return;
        if (!m_isActivated) {
            m_isActivated = true;
            armTimer();
        }
        scheduleIfNeeded();
    }

    void cancel() EXCLUDES(m_lock)
    {
        Locker locker { m_lock };
        if (m_isCancelled)
            return;
        m_isCancelled = true;
        disarmTimer();
        scheduleIfNeeded();
    }

    bool isCancelled() EXCLUDES(m_lock)
    {
        Locker locker { m_lock };
        return m_isCancelled;
    }

    unsigned long data() EXCLUDES(m_lock)
    {
        Locker locker { m_lock };
        return m_deliveredData;
    }

    void setTimer(dispatch_time_t start, uint64_t interval) EXCLUDES(m_lock)
    {
        Locker locker { m_lock };
        if (m_type != DISPATCH_SOURCE_TYPE_TIMER || m_isCancelled)
            return;
        disarmTimer();
        m_pendingData = 0;
        m_start = start == DISPATCH_TIME_NOW ? dispatch_time(DISPATCH_TIME_NOW, 0) : start;
        m_interval = interval == DISPATCH_TIME_FOREVER ? 0 : std::max(interval, NSEC_PER_MSEC);
        m_hasTimer = true;
        if (m_isActivated)
            armTimer();
    }

private:
    // With the lock held: puts a delivery on the target when there is
    // something to deliver and none is on its way.
    void scheduleIfNeeded() REQUIRES(m_lock)
    {
        if (m_isDeliveryScheduled || m_suspendCount > 0)
            return;
        bool hasEvents = !m_isCancelled && m_pendingData != 0;
        bool owesCancel = m_isCancelled && !m_didFinishCancel;
        if (!hasEvents && !owesCancel)
            return;
        m_isDeliveryScheduled = true;
        Ref<Source> protectedThis = this;
        dispatch_async(m_target, [protectedThis] { protectedThis->deliver(); });
    }

    void deliver() EXCLUDES(m_lock)
    {
        Locker locker { m_lock };
        if (m_isCancelled) {
            m_didFinishCancel = true;
            m_isDeliveryScheduled = false;
            auto cancelHandler = std::move(m_cancelHandler);
            // Released here, which breaks cycles through blocks that hold
            // the source.
            auto eventHandler = std::move(m_eventHandler);
            locker.unlock();
            if (cancelHandler && *cancelHandler)
                (*cancelHandler)();
            return;
        }
        if (m_suspendCount > 0 || m_pendingData == 0) {
            m_isDeliveryScheduled = false;
            return;
        }
        m_deliveredData = m_pendingData;
        m_pendingData = 0;
        auto handler = m_eventHandler;
        locker.unlock();
        if (handler && *handler)
            (*handler)();
        locker.lock();
        m_isDeliveryScheduled = false;
        scheduleIfNeeded();
    }

    void armTimer() REQUIRES(m_lock)
    {
        if (!m_hasTimer || m_isCancelled)
            return;
        Ref<Source> protectedThis = this;
        m_timerId = TimerManager::shared().schedule(m_start, [protectedThis] { protectedThis->timerFired(); });
    }

    void disarmTimer() REQUIRES(m_lock)
    {
        if (m_timerId)
            TimerManager::shared().cancel(m_timerId);
        m_timerId = 0;
    }

    void timerFired() EXCLUDES(m_lock)
    {
        Locker locker { m_lock };
        if (m_isCancelled || !m_timerId)
            return;
        m_timerId = 0;
        unsigned long firings = 1;
        if (m_interval) {
            // Firings missed while the clock jumped count as well.
            int64_t late = -nanosecondsUntil(m_start);
            if (late > 0)
                firings += late / int64_t(m_interval);
            m_start = dispatch_time(m_start, int64_t(firings * m_interval));
            armTimer();
        } else {
            m_hasTimer = false;
        }
        m_pendingData += firings;
        scheduleIfNeeded();
    }

    const dispatch_source_type_t m_type;
    Lock m_lock;
    Ref<Queue> m_target GUARDED_BY(m_lock);
    std::shared_ptr<dispatch_block_t> m_eventHandler GUARDED_BY(m_lock);
    std::shared_ptr<dispatch_block_t> m_cancelHandler GUARDED_BY(m_lock);
    unsigned long m_pendingData GUARDED_BY(m_lock) { 0 };
    unsigned long m_deliveredData GUARDED_BY(m_lock) { 0 };
    int m_suspendCount GUARDED_BY(m_lock) { 1 };
    bool m_isActivated GUARDED_BY(m_lock) { false };
    bool m_isDeliveryScheduled GUARDED_BY(m_lock) { false };
    bool m_isCancelled GUARDED_BY(m_lock) { false };
    bool m_didFinishCancel GUARDED_BY(m_lock) { false };
    // Timers.
    bool m_hasTimer GUARDED_BY(m_lock) { false };
    dispatch_time_t m_start GUARDED_BY(m_lock) { 0 };
    uint64_t m_interval GUARDED_BY(m_lock) { 0 };
    uint64_t m_timerId GUARDED_BY(m_lock) { 0 };
};

static Source* asSource(dispatch_source_s* source)
{
    if (!source)
        crash("nil source");
    return static_cast<Source*>(source);
}

}

using namespace dispatch_detail;

dispatch_source_t dispatch_source_create(dispatch_source_type_t type, uintptr_t handle, unsigned long mask, dispatch_queue_s* queue)
{
    if (handle != 0 || mask != 0)
        return nullptr;
    Queue* target = queue ? asQueue(queue) : globalQueue(DISPATCH_QUEUE_PRIORITY_DEFAULT);
    return adopt<dispatch_source_s>(new Source(type, target));
}

void dispatch_source_set_event_handler(dispatch_source_s* source, dispatch_block_t handler)
{
    asSource(source)->setEventHandler(std::move(handler));
}

void dispatch_source_set_cancel_handler(dispatch_source_s* source, dispatch_block_t handler)
{
    asSource(source)->setCancelHandler(std::move(handler));
}

void dispatch_source_cancel(dispatch_source_s* source)
{
    asSource(source)->cancel();
}

long dispatch_source_testcancel(dispatch_source_s* source)
{
    return asSource(source)->isCancelled() ? 1 : 0;
}

unsigned long dispatch_source_get_data(dispatch_source_s* source)
{
    return asSource(source)->data();
}

void dispatch_source_merge_data(dispatch_source_s* source, unsigned long value)
{
    asSource(source)->merge(value);
}

void dispatch_source_set_timer(dispatch_source_s* source, dispatch_time_t start, uint64_t interval, uint64_t)
{
    asSource(source)->setTimer(start, interval);
}

// `object` as a queue or a source (null when it is another kind).
static Queue* queueOf(dispatch_object_s* object)
{
    return object && object->kind() == dispatch_object_s::Kind::Queue ? static_cast<Queue*>(object) : nullptr;
}

static Source* sourceOf(dispatch_object_s* object)
{
    return object && object->kind() == dispatch_object_s::Kind::Source ? static_cast<Source*>(object) : nullptr;
}

void dispatch_suspend(dispatch_object_s* object)
{
    if (Queue* queue = queueOf(object))
        return queue->suspend();
    if (Source* source = sourceOf(object))
        return source->suspend();
    crash("dispatch_suspend of an object that is neither a queue nor a source");
}

void dispatch_resume(dispatch_object_s* object)
{
    if (Queue* queue = queueOf(object))
        return queue->resume();
    if (Source* source = sourceOf(object))
        return source->resume();
    crash("dispatch_resume of an object that is neither a queue nor a source");
}

void dispatch_set_target_queue(dispatch_object_s* object, dispatch_queue_s* queue)
{
    Queue* target = queue ? asQueue(queue) : nullptr;
    if (Queue* dispatchQueue = queueOf(object))
        return dispatchQueue->setTarget(target);
    if (Source* source = sourceOf(object))
        return source->setTarget(target);
    crash("dispatch_set_target_queue of an object that is neither a queue nor a source");
}
