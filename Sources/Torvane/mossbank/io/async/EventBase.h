// EventBase.h: the single-threaded event loop over one libevent base.
//
// On top of libevent's I/O and timer events the event base runs loop
// callbacks (objects queued to run once at the end of the current or next
// loop iteration), runs functions sent from other threads
// (`runInEventBaseThread`), and arms timeouts as a TimeoutManager.
//
// Threading: everything except `runInEventBaseThread` runs on the loop
// thread, or on the owning thread while no loop runs. Every object that
// registers events or timeouts on a base must be destroyed or detached
// before the base.
#pragma once

#include <mossbank/io/async/TimeoutManager.h>

#include <boost/intrusive/list.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <pthread.h>
#include <utility>

struct event_base;

namespace mossbank {

class RequestContext;
template <class MessageT>
class NotificationQueue;

class EventBase : public TimeoutManager {
public:
    using Func = std::function<void()>;

    /// Something to run once at the end of a loop iteration. Queuing
    /// allocates nothing; destroying a queued callback unqueues it.
    class LoopCallback {
    public:
        virtual ~LoopCallback();
        /// Runs on the loop thread. Must not throw.
        virtual void runLoopCallback() noexcept = 0;
        /// Unqueues the callback; nothing when it is not queued.
        void cancelLoopCallback() { hook_.unlink(); }
        bool isLoopCallbackScheduled() const { return hook_.is_linked(); }

    private:
        friend class EventBase;
        using ListHook = boost::intrusive::list_member_hook<boost::intrusive::link_mode<boost::intrusive::auto_unlink>>;
        ListHook hook_;
        std::shared_ptr<RequestContext> context_;
    };

    /// Smoothed busy time per loop iteration (exponential decay).
    class SmoothLoopTime {
    public:
        explicit SmoothLoopTime(uint64_t timeInterval);
        void addSample(int64_t idle, int64_t busy);
        double get() const { return value_; }

    private:
        double expCoeff_;
        double value_ = 0.0;
        int64_t oldBusyLeftover_ = 0;
    };

    EventBase();
    /// Runs the callbacks queued at this moment (not those they queue),
    /// then frees libevent's base and drops undelivered cross-thread
    /// messages without running them.
    ~EventBase() override;
    EventBase(const EventBase&) = delete;
    EventBase& operator=(const EventBase&) = delete;

    /// Runs the loop on the calling thread for as long as the process
    /// needs it; cross-thread messages keep it alive. Throws std::system_error
    /// when libevent fails.
    void loopForever();

    /// Runs the loop on the calling thread until no event that keeps it
    /// running (I/O handlers, NORMAL timeouts) is left and no loop callback
    /// is pending. False when libevent failed.
    bool loop();

    /// Queues `callback` to run at the end of the next loop-callback pass,
    /// or of the pass in progress when `thisIteration` is true.
    void runInLoop(LoopCallback* callback, bool thisIteration = false);
    void runFunctionInLoop(const Func& function, bool thisIteration = false);
    void runFunctionInLoop(Func&& function, bool thisIteration = false);

    /// Runs `fn(arg)` on the loop thread. Any thread. Never runs it
    /// synchronously; false (and nothing queued) when it could not be
    /// queued. `fn` must not throw.
    bool runInEventBaseThread(void (*fn)(void*), void* arg);
    /// Runs a copy of `function` on the loop thread. Any thread.
    bool runInEventBaseThread(const Func& function);

    /// True when no loop runs or the caller is the loop thread.
    bool isInEventBaseThread() const;
    /// True only on the thread of a running loop.
    bool inRunningEventBaseThread() const;

    struct event_base* getLibeventBase() const { return libeventBase_; }
    double getAvgLoopTime() const { return avgLoopTime_.get(); }
    bool nothingHandledYet();

    // TimeoutManager
    void attachTimeoutManager(AsyncTimeout* timeout, InternalEnum internal) override;
    void detachTimeoutManager(AsyncTimeout* timeout) override;
    bool scheduleTimeout(AsyncTimeout* timeout, std::chrono::milliseconds interval) override;
    void cancelTimeout(AsyncTimeout* timeout) override;
    bool bumpHandlingTime() override;
    bool isInTimeoutManagerThread() override { return isInEventBaseThread(); }

private:
    class FunctionRunner;
    class RunInLoopCallback;
    class FunctionLoopCallback;
    friend class EventBaseTestPeer;

    using LoopCallbackList = boost::intrusive::list<LoopCallback,
        boost::intrusive::member_hook<LoopCallback, LoopCallback::ListHook, &LoopCallback::hook_>,
        boost::intrusive::constant_time_size<false>>;
    using FunctionQueue = NotificationQueue<std::pair<void (*)(void*), void*>>;

    void initNotificationQueue();
    bool loopBody();
    bool runLoopCallbacks(bool setContext);
    void queueLoopCallback(LoopCallback* callback, bool thisIteration);
    static void runFunctionPtr(void* function);

    LoopCallbackList pendingLoopCallbacks_;
    LoopCallbackList* currentPassCallbacks_ = nullptr;
    std::atomic<pthread_t> loopThreadId_;
    struct event_base* libeventBase_ = nullptr;
    std::unique_ptr<FunctionQueue> notificationQueue_;
    std::unique_ptr<FunctionRunner> functionRunner_;
    int64_t maxLatency_ = 0;
    SmoothLoopTime avgLoopTime_;
    SmoothLoopTime maxLatencyLoopTime_;
    uint64_t nextIteration_;
    uint64_t latestHandledIteration_;
    uint64_t startWork_ = 0;
};

} // namespace mossbank
