// EventBase.cpp: the loop body, loop callbacks, cross-thread functions and
// timers.
#include <mossbank/io/async/EventBase.h>

#include <mossbank/io/async/AsyncTimeout.h>
#include <mossbank/io/async/EventUtil.h>
#include <mossbank/io/async/NotificationQueue.h>
#include <mossbank/io/async/RequestContext.h>

#include <glog/logging.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <system_error>
#include <typeinfo>

namespace mossbank {

namespace {

// Iterations are numbered from this value (the pattern of -40), so the
// counter wraps early in every process's life.
constexpr uint64_t kFirstIteration = static_cast<uint64_t>(-40);
constexpr uint64_t kSmoothingIntervalUs = 2000000;
constexpr uint32_t kMaxFunctionsPerWakeup = 10;

uint64_t steadyNowUs()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count())
        / 1000;
}

} // namespace

class EventBase::FunctionRunner final : public EventBase::FunctionQueue::Consumer {
public:
    void messageAvailable(std::pair<void (*)(void*), void*>&& message) noexcept override
    {
        // Let the loop go on to its loop callbacks once the handlers that
        // are running now return.
        event_base_loopbreak(getEventBase()->getLibeventBase());

        if (message.first == nullptr) {
            // A null argument too is a pure wake-up.
            if (message.second != nullptr)
                LOG(ERROR) << "nullptr callback registered to be run in event base thread";
            return;
        }
        try {
            message.first(message.second);
        } catch (const std::exception& ex) {
            LOG(ERROR) << "runInEventBaseThread() function threw a " << typeid(ex).name()
                       << " exception: " << ex.what();
            abort();
        } catch (...) {
            LOG(ERROR) << "runInEventBaseThread() function threw an exception";
            abort();
        }
    }
};

class EventBase::RunInLoopCallback final : public EventBase::LoopCallback {
public:
    RunInLoopCallback(void (*fn)(void*), void* arg)
        : fn_(fn)
        , arg_(arg)
    {
    }
    void runLoopCallback() noexcept override
    {
        fn_(arg_);
        delete this;
    }

private:
    void (*fn_)(void*);
    void* arg_;
};

class EventBase::FunctionLoopCallback final : public EventBase::LoopCallback {
public:
    explicit FunctionLoopCallback(Func&& function)
        : function_(std::move(function))
    {
    }
    void runLoopCallback() noexcept override
    {
        // An exception escaping here ends the process (noexcept).
        function_();
        delete this;
    }

private:
    Func function_;
};

EventBase::LoopCallback::~LoopCallback() = default;

EventBase::SmoothLoopTime::SmoothLoopTime(uint64_t timeInterval)
    : expCoeff_(-1.0 / static_cast<double>(timeInterval))
{
    VLOG(11) << "expCoeff_ " << expCoeff_ << " "
             << "mossbank::EventBase::SmoothLoopTime::SmoothLoopTime(uint64_t)";
}

void EventBase::SmoothLoopTime::addSample(int64_t idle, int64_t busy)
{
    // The busy sample sits at the middle of its busy period; the older
    // average decays with the time since the previous sample's middle.
    VLOG(11) << "idle " << idle << " oldBusyLeftover_ " << oldBusyLeftover_ << " idle + oldBusyLeftover_ "
             << idle + oldBusyLeftover_ << " busy " << busy << " "
             << "void mossbank::EventBase::SmoothLoopTime::addSample(int64_t, int64_t)";
    int64_t total = idle + oldBusyLeftover_ + busy;
    oldBusyLeftover_ = busy / 2;
    total -= oldBusyLeftover_;
    double coeff = exp(static_cast<double>(total) * expCoeff_);
    value_ = value_ * coeff + (1.0 - coeff) * static_cast<double>(busy);
}

EventBase::EventBase()
    : loopThreadId_(0)
    , avgLoopTime_(kSmoothingIntervalUs)
    , maxLatencyLoopTime_(avgLoopTime_)
    , nextIteration_(kFirstIteration)
    , latestHandledIteration_(kFirstIteration)
{
    libeventBase_ = event_base_new();
    if (libeventBase_ == nullptr)
        throw std::runtime_error("EventBase(): failed to create the libevent base");
    VLOG(5) << "EventBase(): Created.";
    try {
        initNotificationQueue();
    } catch (...) {
        event_base_free(libeventBase_);
        throw;
    }
    RequestContext::staticContext();
}

EventBase::~EventBase()
{
    // Callbacks queued now run; the ones they queue do not.
    runLoopCallbacks(false);

    functionRunner_->stopConsuming();
    event_base_free(libeventBase_);
    libeventBase_ = nullptr;
    VLOG(5) << "EventBase(): Destroyed.";
    functionRunner_.reset();
    // Messages still queued never run; the copies the base made for them
    // (runInEventBaseThread with a function object) are its own to free.
    for (auto& [fn, arg] : notificationQueue_->takeAllMessages()) {
        if (fn == &EventBase::runFunctionPtr)
            delete static_cast<Func*>(arg);
    }
    notificationQueue_.reset();
    // Still-queued callbacks are unlinked, not run; the base's own wrappers
    // are freed, the callers' callbacks stay theirs.
    pendingLoopCallbacks_.clear_and_dispose([](LoopCallback* callback) {
        if (dynamic_cast<FunctionLoopCallback*>(callback) || dynamic_cast<RunInLoopCallback*>(callback))
            delete callback;
    });
}

void EventBase::initNotificationQueue()
{
    notificationQueue_ = std::make_unique<FunctionQueue>();
    functionRunner_ = std::make_unique<FunctionRunner>();
    functionRunner_->setMaxReadAtOnce(kMaxFunctionsPerWakeup);
    // Internal: an idle base with only the queue still runs out of events.
    functionRunner_->startConsumingInternal(this, notificationQueue_.get());
}

void EventBase::loopForever()
{
    // A normal registration keeps libevent from ever running out of events.
    functionRunner_->stopConsuming();
    functionRunner_->startConsuming(this, notificationQueue_.get());
    bool ok = loopBody();
    int savedErrno = errno;
    functionRunner_->stopConsuming();
    functionRunner_->startConsumingInternal(this, notificationQueue_.get());
    if (!ok)
        throw std::system_error(savedErrno, std::system_category(), "error in EventBase::loopForever()");
}

bool EventBase::loop()
{
    return loopBody();
}

bool EventBase::loopBody()
{
    VLOG(5) << "EventBase(): Starting loop.";
    std::atomic_thread_fence(std::memory_order_seq_cst);
    loopThreadId_.store(pthread_self(), std::memory_order_relaxed);

    int res = 0;
    uint64_t prev = steadyNowUs();
    uint64_t idleStart = steadyNowUs();
    for (;;) {
        ++nextIteration_;
        int flags = EVLOOP_ONCE;
        if (!pendingLoopCallbacks_.empty())
            flags |= EVLOOP_NONBLOCK;
        res = event_base_loop(libeventBase_, flags);
        bool ranLoopCallbacks = runLoopCallbacks(true);

        uint64_t now = steadyNowUs();
        int64_t busy = static_cast<int64_t>(now - startWork_);
        int64_t idle = static_cast<int64_t>(startWork_ - idleStart);
        avgLoopTime_.addSample(idle, busy);
        maxLatencyLoopTime_.addSample(idle, busy);
        VLOG(11) << "EventBase " << this << " did not timeout "
                 << " loop time guess: " << busy + idle << " idle time: " << idle << " busy time: " << busy
                 << " avgLoopTime: " << avgLoopTime_.get() << " maxLatencyLoopTime: " << maxLatencyLoopTime_.get()
                 << " maxLatency_: " << maxLatency_ << " nothingHandledYet(): " << nothingHandledYet();
        idleStart = steadyNowUs();

        if (res != 0 && !ranLoopCallbacks) {
            // libevent does not poll an internal event when nothing else is
            // registered: deliver queued messages ourselves.
            if (functionRunner_->isConsuming() && notificationQueue_->size() > 0)
                functionRunner_->handlerReady(0);
            else
                break;
        }

        if (VLOG_IS_ON(5)) {
            uint64_t current = steadyNowUs();
            VLOG(5) << "EventBase " << this << " loop time: " << (current - prev) / 1000;
            prev = current;
        }
    }

    if (res < 0) {
        LOG(ERROR) << "EventBase: -- error in event loop, res = " << res;
        return false;
    }
    if (res == 1) {
        VLOG(5) << "EventBase: ran out of events (exiting loop)!";
    } else if (res > 1) {
        LOG(ERROR) << "EventBase: unknown event loop result = " << res;
        return false;
    }
    std::atomic_thread_fence(std::memory_order_seq_cst);
    loopThreadId_.store(0, std::memory_order_relaxed);
    VLOG(5) << "EventBase(): Done with loop.";
    return true;
}

bool EventBase::runLoopCallbacks(bool setContext)
{
    if (pendingLoopCallbacks_.empty())
        return false;
    bumpHandlingTime();

    LoopCallbackList currentCallbacks;
    currentCallbacks.swap(pendingLoopCallbacks_);
    currentPassCallbacks_ = &currentCallbacks;
    while (!currentCallbacks.empty()) {
        LoopCallback* callback = &currentCallbacks.front();
        currentCallbacks.pop_front();
        if (setContext)
            RequestContext::setContext(callback->context_);
        callback->runLoopCallback();
    }
    currentPassCallbacks_ = nullptr;
    return true;
}

void EventBase::queueLoopCallback(LoopCallback* callback, bool thisIteration)
{
    if (thisIteration && currentPassCallbacks_ != nullptr)
        currentPassCallbacks_->push_back(*callback);
    else
        pendingLoopCallbacks_.push_back(*callback);
}

void EventBase::runInLoop(LoopCallback* callback, bool thisIteration)
{
    DCHECK(isInEventBaseThread());
    callback->cancelLoopCallback();
    callback->context_ = RequestContext::saveContext();
    queueLoopCallback(callback, thisIteration);
}

void EventBase::runFunctionInLoop(const Func& function, bool thisIteration)
{
    runFunctionInLoop(Func(function), thisIteration);
}

void EventBase::runFunctionInLoop(Func&& function, bool thisIteration)
{
    DCHECK(isInEventBaseThread());
    auto* callback = new FunctionLoopCallback(std::move(function));
    callback->context_ = RequestContext::saveContext();
    queueLoopCallback(callback, thisIteration);
}

bool EventBase::runInEventBaseThread(void (*fn)(void*), void* arg)
{
    if (fn == nullptr) {
        LOG(ERROR) << "EventBase " << this << ": Scheduling nullptr callbacks is not allowed";
        return false;
    }
    // Only a running loop on this very thread takes the direct path; it
    // still runs the function later, at the end of the next pass.
    if (pthread_equal(loopThreadId_.load(std::memory_order_relaxed), pthread_self())) {
        runInLoop(new RunInLoopCallback(fn, arg));
        return true;
    }
    try {
        notificationQueue_->putMessage(std::make_pair(fn, arg));
    } catch (const std::exception& ex) {
        LOG(ERROR) << "EventBase " << this << ": failed to schedule function " << reinterpret_cast<void*>(fn)
                   << "for EventBase thread: " << ex.what();
        return false;
    }
    return true;
}

bool EventBase::runInEventBaseThread(const Func& function)
{
    if (pthread_equal(loopThreadId_.load(std::memory_order_relaxed), pthread_self())) {
        runFunctionInLoop(function);
        return true;
    }
    Func* copy = nullptr;
    try {
        copy = new Func(function);
    } catch (const std::bad_alloc&) {
        LOG(ERROR) << "failed to allocate tr::function copy for runInEventBaseThread()";
        return false;
    }
    if (!runInEventBaseThread(&EventBase::runFunctionPtr, copy)) {
        delete copy;
        return false;
    }
    return true;
}

void EventBase::runFunctionPtr(void* arg)
{
    auto* function = static_cast<Func*>(arg);
    try {
        (*function)();
    } catch (const std::exception& ex) {
        LOG(ERROR) << "runInEventBaseThread() std::function threw a " << typeid(ex).name()
                   << " exception: " << ex.what();
        abort();
    } catch (...) {
        LOG(ERROR) << "runInEventBaseThread() std::function threw an exception";
        abort();
    }
    delete function;
}

bool EventBase::isInEventBaseThread() const
{
    pthread_t loopThread = loopThreadId_.load(std::memory_order_relaxed);
    return loopThread == 0 || pthread_equal(loopThread, pthread_self());
}

bool EventBase::inRunningEventBaseThread() const
{
    pthread_t loopThread = loopThreadId_.load(std::memory_order_relaxed);
    return loopThread != 0 && pthread_equal(loopThread, pthread_self());
}

bool EventBase::nothingHandledYet()
{
    VLOG(11) << "latest " << latestHandledIteration_ << " next " << nextIteration_;
    return nextIteration_ != latestHandledIteration_;
}

bool EventBase::bumpHandlingTime()
{
    VLOG(11) << "EventBase " << this << " "
             << "virtual bool mossbank::EventBase::bumpHandlingTime()"
             << " (loop) latest " << latestHandledIteration_ << " next " << nextIteration_;
    if (!nothingHandledYet())
        return false;
    latestHandledIteration_ = nextIteration_;
    startWork_ = steadyNowUs();
    VLOG(11) << "EventBase " << this << " "
             << "virtual bool mossbank::EventBase::bumpHandlingTime()"
             << " (loop) startWork_ " << startWork_;
    return true;
}

void EventBase::attachTimeoutManager(AsyncTimeout* timeout, InternalEnum internal)
{
    struct event* ev = timeout->getEvent();
    DCHECK(!event_util::isRegistered(ev));
    event_util::setBase(ev, libeventBase_);
    if (internal == InternalEnum::INTERNAL)
        event_util::setInternal(ev);
    else
        event_util::clearInternal(ev);
}

void EventBase::detachTimeoutManager(AsyncTimeout* timeout)
{
    cancelTimeout(timeout);
    event_util::setBase(timeout->getEvent(), nullptr);
}

bool EventBase::scheduleTimeout(AsyncTimeout* timeout, std::chrono::milliseconds interval)
{
    DCHECK(isInEventBaseThread());
    int64_t ms = interval.count();
    struct timeval tv;
    tv.tv_sec = static_cast<time_t>(ms / 1000);
    tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
    if (event_add(timeout->getEvent(), &tv) < 0) {
        LOG(ERROR) << "EventBase: failed to schedule timeout: " << strerror(errno);
        return false;
    }
    return true;
}

void EventBase::cancelTimeout(AsyncTimeout* timeout)
{
    struct event* ev = timeout->getEvent();
    if (event_util::isRegistered(ev))
        event_del(ev);
}

} // namespace mossbank
