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

    void setTarget(Queue* target)
    {
        std::lock_guard lock(m_lock);
        m_target = target ? target : globalQueue(DISPATCH_QUEUE_PRIORITY_DEFAULT);
    }

    void setEventHandler(dispatch_block_t&& handler)
    {
        std::lock_guard lock(m_lock);
        if (m_isCancelled)
            return;
        m_eventHandler = handler ? std::make_shared<dispatch_block_t>(std::move(handler)) : nullptr;
    }

    void setCancelHandler(dispatch_block_t&& handler)
    {
        std::lock_guard lock(m_lock);
        if (m_isCancelled)
            return;
        m_cancelHandler = handler ? std::make_shared<dispatch_block_t>(std::move(handler)) : nullptr;
    }

    void merge(unsigned long value)
    {
        std::unique_lock lock(m_lock);
        if (m_isCancelled || value == 0)
            return;
        if (m_type == DISPATCH_SOURCE_TYPE_DATA_OR)
            m_pendingData |= value;
        else
            m_pendingData += value;
        scheduleIfNeeded(lock);
    }

    void suspend()
    {
        std::lock_guard lock(m_lock);
        ++m_suspendCount;
    }

    void resume()
    {
        std::unique_lock lock(m_lock);
        if (m_suspendCount == 0)
            crash("over-resume of a source");
        if (--m_suspendCount > 0)
            return;
        if (!m_isActivated) {
            m_isActivated = true;
            armTimer(lock);
        }
        scheduleIfNeeded(lock);
    }

    void cancel()
    {
        std::unique_lock lock(m_lock);
        if (m_isCancelled)
            return;
        m_isCancelled = true;
        disarmTimer();
        scheduleIfNeeded(lock);
    }

    bool isCancelled()
    {
        std::lock_guard lock(m_lock);
        return m_isCancelled;
    }

    unsigned long data()
    {
        std::lock_guard lock(m_lock);
        return m_deliveredData;
    }

    void setTimer(dispatch_time_t start, uint64_t interval)
    {
        std::unique_lock lock(m_lock);
        if (m_type != DISPATCH_SOURCE_TYPE_TIMER || m_isCancelled)
            return;
        disarmTimer();
        m_pendingData = 0;
        m_start = start == DISPATCH_TIME_NOW ? dispatch_time(DISPATCH_TIME_NOW, 0) : start;
        m_interval = interval == DISPATCH_TIME_FOREVER ? 0 : std::max(interval, NSEC_PER_MSEC);
        m_hasTimer = true;
        if (m_isActivated)
            armTimer(lock);
    }

private:
    // With the lock held: puts a delivery on the target when there is
    // something to deliver and none is on its way.
    void scheduleIfNeeded(std::unique_lock<std::mutex>&)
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

    void deliver()
    {
        std::unique_lock lock(m_lock);
        if (m_isCancelled) {
            finishCancel(lock);
            return;
        }
        if (m_suspendCount > 0 || m_pendingData == 0) {
            m_isDeliveryScheduled = false;
            return;
        }
        m_deliveredData = m_pendingData;
        m_pendingData = 0;
        auto handler = m_eventHandler;
        lock.unlock();
        if (handler && *handler)
            (*handler)();
        lock.lock();
        m_isDeliveryScheduled = false;
        scheduleIfNeeded(lock);
    }

    void finishCancel(std::unique_lock<std::mutex>& lock)
    {
        m_didFinishCancel = true;
        m_isDeliveryScheduled = false;
        auto cancelHandler = std::move(m_cancelHandler);
        // Released here, which breaks cycles through blocks that hold the
        // source.
        auto eventHandler = std::move(m_eventHandler);
        lock.unlock();
        if (cancelHandler && *cancelHandler)
            (*cancelHandler)();
    }

    void armTimer(std::unique_lock<std::mutex>&)
    {
        if (!m_hasTimer || m_isCancelled)
            return;
        Ref<Source> protectedThis = this;
        m_timerId = TimerManager::shared().schedule(m_start, [protectedThis] { protectedThis->timerFired(); });
    }

    void disarmTimer()
    {
        if (m_timerId)
            TimerManager::shared().cancel(m_timerId);
        m_timerId = 0;
    }

    void timerFired()
    {
        std::unique_lock lock(m_lock);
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
            armTimer(lock);
        } else {
            m_hasTimer = false;
        }
        m_pendingData += firings;
        scheduleIfNeeded(lock);
    }

    const dispatch_source_type_t m_type;
    std::mutex m_lock;
    Ref<Queue> m_target;
    std::shared_ptr<dispatch_block_t> m_eventHandler;
    std::shared_ptr<dispatch_block_t> m_cancelHandler;
    unsigned long m_pendingData { 0 };
    unsigned long m_deliveredData { 0 };
    int m_suspendCount { 1 };
    bool m_isActivated { false };
    bool m_isDeliveryScheduled { false };
    bool m_isCancelled { false };
    bool m_didFinishCancel { false };
    // Timers.
    bool m_hasTimer { false };
    dispatch_time_t m_start { 0 };
    uint64_t m_interval { 0 };
    uint64_t m_timerId { 0 };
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

void dispatch_suspend(dispatch_object_s* object)
{
    if (auto* queue = dynamic_cast<Queue*>(object))
        return queue->suspend();
    if (auto* source = dynamic_cast<Source*>(object))
        return source->suspend();
    crash("dispatch_suspend of an object that is neither a queue nor a source");
}

void dispatch_resume(dispatch_object_s* object)
{
    if (auto* queue = dynamic_cast<Queue*>(object))
        return queue->resume();
    if (auto* source = dynamic_cast<Source*>(object))
        return source->resume();
    crash("dispatch_resume of an object that is neither a queue nor a source");
}

void dispatch_set_target_queue(dispatch_object_s* object, dispatch_queue_s* queue)
{
    Queue* target = queue ? asQueue(queue) : nullptr;
    if (auto* dispatchQueue = dynamic_cast<Queue*>(object))
        return dispatchQueue->setTarget(target);
    if (auto* source = dynamic_cast<Source*>(object))
        return source->setTarget(target);
    crash("dispatch_set_target_queue of an object that is neither a queue nor a source");
}
