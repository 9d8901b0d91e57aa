// AsyncTimeout.cpp: one libevent timer and its dispatch.
#include <mossbank/io/async/AsyncTimeout.h>

#include <mossbank/io/async/EventBase.h>
#include <mossbank/io/async/EventUtil.h>
#include <mossbank/io/async/RequestContext.h>

#include <glog/logging.h>

#include <cstdlib>

namespace mossbank {

static_assert(sizeof(struct event) <= 128, "libevent's event record does not fit");

TimeoutManager::~TimeoutManager() = default;

struct event* AsyncTimeout::getEvent()
{
    return reinterpret_cast<struct event*>(event_);
}

void AsyncTimeout::prepareEvent()
{
    event_assign(getEvent(), nullptr, -1, EV_TIMEOUT, &AsyncTimeout::libeventCallback, this);
    event_util::setBase(getEvent(), nullptr);
}

AsyncTimeout::AsyncTimeout(TimeoutManager* timeoutManager, InternalEnum internal)
    : timeoutManager_(timeoutManager)
{
    CHECK(timeoutManager_ != nullptr);
    prepareEvent();
    timeoutManager_->attachTimeoutManager(this, internal);
    RequestContext::staticContext();
}

AsyncTimeout::AsyncTimeout(TimeoutManager* timeoutManager)
    : AsyncTimeout(timeoutManager, InternalEnum::NORMAL)
{
}

AsyncTimeout::AsyncTimeout(EventBase* eventBase)
    : AsyncTimeout(static_cast<TimeoutManager*>(eventBase), InternalEnum::NORMAL)
{
}

AsyncTimeout::~AsyncTimeout()
{
    cancelTimeout();
}

bool AsyncTimeout::scheduleTimeout(std::chrono::milliseconds timeout)
{
    DCHECK(timeoutManager_ != nullptr);
    context_ = RequestContext::saveContext();
    return timeoutManager_->scheduleTimeout(this, timeout);
}

bool AsyncTimeout::scheduleTimeout(uint32_t milliseconds)
{
    return scheduleTimeout(std::chrono::milliseconds(milliseconds));
}

void AsyncTimeout::cancelTimeout()
{
    if (isScheduled())
        timeoutManager_->cancelTimeout(this);
}

bool AsyncTimeout::isScheduled() const
{
    return event_util::isRegistered(reinterpret_cast<const struct event*>(event_));
}

void AsyncTimeout::attachTimeoutManager(TimeoutManager* timeoutManager, InternalEnum internal)
{
    DCHECK(timeoutManager_ == nullptr);
    timeoutManager_ = timeoutManager;
    timeoutManager_->attachTimeoutManager(this, internal);
}

void AsyncTimeout::attachEventBase(EventBase* eventBase, InternalEnum internal)
{
    attachTimeoutManager(eventBase, internal);
}

void AsyncTimeout::detachTimeoutManager()
{
    if (isScheduled()) {
        LOG(ERROR) << "detachEventBase() called on scheduled timeout; aborting";
        abort();
    }
    if (timeoutManager_ != nullptr) {
        timeoutManager_->detachTimeoutManager(this);
        timeoutManager_ = nullptr;
    }
}

void AsyncTimeout::libeventCallback(int, short, void* arg)
{
    auto* timeout = static_cast<AsyncTimeout*>(arg);
    timeout->timeoutManager_->bumpHandlingTime();
    // The copy keeps the context alive should the timeout destroy itself.
    auto previous = RequestContext::setContext(timeout->context_);
    timeout->timeoutExpired();
    RequestContext::setContext(std::move(previous));
}

} // namespace mossbank
