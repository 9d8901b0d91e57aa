// HVTimerDispatchSource.cpp: a dispatch timer source with an owner.
#include <HVFoundation/HVTimerDispatchSource.h>

#include <HVBase/HVAssert.h>

OBJC_REGISTER_CLASS(HVTimerDispatchSource)

HVTimerDispatchSource::HVTimerDispatchSource(dispatch_source_t timer)
{
    setTimer(std::move(timer));
}

HVTimerDispatchSource::~HVTimerDispatchSource()
{
    cancel();
}

void HVTimerDispatchSource::setTimer(dispatch_source_t timer)
{
    if (timer.get() == m_timer.get())
        return;
    if (m_timer)
        dispatch_source_cancel(m_timer.get());
    m_timer = std::move(timer);
    if (m_timer)
        dispatch_resume(m_timer.get());
}

Ref<HVTimerDispatchSource> HVTimerDispatchSource::timerOnQueue(dispatch_queue_s* queue, dispatch_time_t start, uint64_t interval, uint64_t leeway, dispatch_block_t handler)
{
    dispatch_source_t source = dispatch_source_create(DISPATCH_SOURCE_TYPE_TIMER, 0, 0, queue);
    if (!source)
        return nullptr;
    dispatch_source_set_timer(source.get(), start, interval, leeway);
    dispatch_source_set_event_handler(source.get(), std::move(handler));
    return make<HVTimerDispatchSource>(std::move(source));
}

Ref<HVTimerDispatchSource> HVTimerDispatchSource::timerOnQueue(dispatch_queue_s* queue, uint64_t interval, uint64_t leeway, dispatch_block_t handler)
{
    HVAssert(static_cast<int64_t>(interval) >= 0, "Must have a valid interval");
    return timerOnQueue(queue, dispatch_time(DISPATCH_TIME_NOW, static_cast<int64_t>(interval)), interval, leeway, std::move(handler));
}

Ref<HVTimerDispatchSource> HVTimerDispatchSource::wallTimerOnQueue(dispatch_queue_s* queue, uint64_t interval, uint64_t leeway, dispatch_block_t handler)
{
    HVAssert(static_cast<int64_t>(interval) >= 0, "Must have a valid interval");
    return timerOnQueue(queue, dispatch_walltime(nullptr, static_cast<int64_t>(interval)), interval, leeway, std::move(handler));
}

Ref<HVTimerDispatchSource> HVTimerDispatchSource::timerWithInterval(uint64_t interval, uint64_t leeway, dispatch_block_t handler)
{
    return timerOnQueue(dispatch_get_current_queue().get(), interval, leeway, std::move(handler));
}

Ref<HVTimerDispatchSource> HVTimerDispatchSource::wallTimerWithInterval(uint64_t interval, uint64_t leeway, dispatch_block_t handler)
{
    return wallTimerOnQueue(dispatch_get_current_queue().get(), interval, leeway, std::move(handler));
}
