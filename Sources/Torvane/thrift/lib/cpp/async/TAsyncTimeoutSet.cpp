// TAsyncTimeoutSet.cpp: the callback list and the set's expiry processing.
#include <thrift/lib/cpp/async/TAsyncTimeoutSet.h>

#include <mossbank/io/async/RequestContext.h>

#include <glog/logging.h>

#include <sys/time.h>

namespace apache {
namespace thrift {
namespace async {

TAsyncTimeoutSet::Callback::~Callback()
{
    cancelTimeout();
}

void TAsyncTimeoutSet::Callback::cancelTimeout()
{
    if (timeoutSet_ != nullptr)
        timeoutSet_->unlinkCallback(this);
}

TAsyncTimeoutSet::TAsyncTimeoutSet(mossbank::TimeoutManager* timeoutManager, std::chrono::milliseconds interval,
    std::chrono::milliseconds atMostEveryN)
    : mossbank::AsyncTimeout(timeoutManager)
    , interval_(interval.count())
    , atMostEveryN_(atMostEveryN.count())
{
}

TAsyncTimeoutSet::~TAsyncTimeoutSet()
{
    // destroy() has emptied the list; the timer goes with the base class.
    DCHECK(head_ == nullptr);
    mossbank::AsyncTimeout::cancelTimeout();
}

int64_t TAsyncTimeoutSet::currentTimeMs()
{
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    int64_t ms = static_cast<int64_t>(tv.tv_sec) * 1000 + tv.tv_usec / 1000;
    if (tv.tv_usec % 1000 >= 500)
        ++ms;
    return ms;
}

void TAsyncTimeoutSet::destroy()
{
    while (head_ != nullptr)
        head_->cancelTimeout();
    TDelayedDestruction::destroy();
}

void TAsyncTimeoutSet::scheduleTimeout(Callback* callback)
{
    if (callback->timeoutSet_ != nullptr)
        callback->timeoutSet_->unlinkCallback(callback);
    callback->context_ = mossbank::RequestContext::saveContext();

    if (tail_ != nullptr) {
        tail_->next_ = callback;
    } else {
        head_ = callback;
        if (!inTimeoutExpired_)
            mossbank::AsyncTimeout::scheduleTimeout(static_cast<uint32_t>(interval_));
    }
    callback->timeoutSet_ = this;
    callback->expiration_ = currentTimeMs() + interval_;
    callback->prev_ = tail_;
    callback->next_ = nullptr;
    tail_ = callback;
}

void TAsyncTimeoutSet::unlinkCallback(Callback* callback)
{
    DCHECK(callback->timeoutSet_ == this);
    if (callback->next_ != nullptr)
        callback->next_->prev_ = callback->prev_;
    else
        tail_ = callback->prev_;

    bool isHead = callback->prev_ == nullptr;
    if (!isHead)
        callback->prev_->next_ = callback->next_;
    else
        head_ = callback->next_;

    callback->timeoutSet_ = nullptr;
    callback->prev_ = nullptr;
    callback->next_ = nullptr;
    callback->expiration_ = 0;
    if (isHead)
        headChanged();
}

void TAsyncTimeoutSet::headChanged()
{
    // Expiry processing re-arms the timer itself before it returns.
    if (inTimeoutExpired_)
        return;
    if (head_ == nullptr) {
        mossbank::AsyncTimeout::cancelTimeout();
        return;
    }
    int64_t now = currentTimeMs();
    int64_t remaining = head_->expiration_ > now ? head_->expiration_ - now : 0;
    mossbank::AsyncTimeout::scheduleTimeout(static_cast<uint32_t>(remaining));
}

void TAsyncTimeoutSet::timeoutExpired() noexcept
{
    // A callback may destroy the set; it goes when this guard does.
    DestructorGuard guard(this);
    inTimeoutExpired_ = true;
    int64_t now = currentTimeMs();
    while (head_ != nullptr) {
        int64_t remaining = now < head_->expiration_ ? head_->expiration_ - now : 0;
        if (remaining > 0) {
            if (remaining < atMostEveryN_)
                remaining = atMostEveryN_;
            mossbank::AsyncTimeout::scheduleTimeout(static_cast<uint32_t>(remaining));
            break;
        }
        Callback* callback = head_;
        unlinkCallback(callback);
        auto previous = mossbank::RequestContext::setContext(callback->context_);
        callback->timeoutExpired();
        mossbank::RequestContext::setContext(std::move(previous));
    }
    inTimeoutExpired_ = false;
}

} // namespace async
} // namespace thrift
} // namespace apache
